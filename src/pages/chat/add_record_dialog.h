#pragma once
// Asks for the text of one new entry of a category, with an urgent or important mark and
// dictation over the chat page's speech service. It sends nothing itself: the list that opened it
// stores what it yields.

#include <QCoroTask>
#include <QDialog>
#include <QString>

#include <optional>

class Clock;
class DictationController;
class QCheckBox;
class QPlainTextEdit;
class QToolButton;
class SnackBarHost;
class SpeechService;

namespace add_record {
inline constexpr int kMaxLength = 5000;
// The text the dialog closes with: trimmed; a mark ticked replaces a typed 紧急 or 重要 at the
// start; with no mark the typed text stays as it is.
QString buildSubmittedText(const QString& typed, bool urgent, bool important);
}  // namespace add_record

class AddRecordDialog : public QDialog {
    Q_OBJECT
public:
    // The speech service is the chat page's, lent: a run of the dialog ends when it closes.
    AddRecordDialog(QString category, SpeechService& speech, Clock& clock, QWidget* parent);
    ~AddRecordDialog() override;

    const QString& category() const { return category_; }
    bool isListening() const;
    bool isUrgent() const;
    bool isImportant() const;
    QString submittedText() const;
    SnackBarHost& snackBars() const { return *snackBars_; }
    QPlainTextEdit* field() const { return field_; }

    QCoro::Task<> toggleSpeechRecognition();

    void done(int result) override;

private:
    void showListening(bool listening);

    QString category_;
    QCheckBox* urgent_ = nullptr;
    QCheckBox* important_ = nullptr;
    QPlainTextEdit* field_ = nullptr;
    QToolButton* microphone_ = nullptr;
    SnackBarHost* snackBars_ = nullptr;
    DictationController* dictation_ = nullptr;
};

// Opens the dialog over the window and yields its text, or none when it was cancelled.
QCoro::Task<std::optional<QString>> askForRecordText(QWidget* window, QString category, SpeechService& speech,
                                                     Clock& clock);
