#pragma once
// The chat's input bar: the attachment button, a field that grows with its text up to a few
// lines and then scrolls, the microphone inside the field, and the send button. Enter sends,
// Shift+Enter breaks the line, the arrow keys browse the texts sent before.

#include <QString>
#include <QStringList>
#include <QTextEdit>
#include <QWidget>

#include <optional>

class QToolButton;

// The texts sent from the page, oldest first, and the position while browsing them.
class SentHistory {
public:
    static constexpr int kMaxEntries = 100;

    // A repeat of the last entry is not added again; browsing ends.
    void record(const QString& text);
    // The text to show, or nullopt when nothing changes.
    std::optional<QString> older(const QString& currentText);
    std::optional<QString> newer();

    const QStringList& entries() const { return entries_; }
    int index() const { return index_; }

private:
    QStringList entries_;
    int index_ = -1;
    QString draft_;
};

class ChatInputField : public QTextEdit {
    Q_OBJECT
public:
    static constexpr int kMaxVisibleLines = 5;

    explicit ChatInputField(QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    // Replaces the text, the cursor at its end.
    void setText(const QString& text);
    QToolButton* microphone() const { return microphone_; }

Q_SIGNALS:
    void submitted();
    void historyOlder();
    void historyNewer();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();

    QToolButton* microphone_ = nullptr;
};

class ChatInputBar : public QWidget {
    Q_OBJECT
public:
    explicit ChatInputBar(QWidget* parent = nullptr);

    ChatInputField* field() const { return field_; }
    SentHistory& history() { return history_; }
    void setListening(bool listening);
    void setTheme(const QString& theme);

Q_SIGNALS:
    void sendRequested();
    void attachRequested();
    void microphoneClicked();

private:
    void browse(std::optional<QString> text);

    ChatInputField* field_ = nullptr;
    QToolButton* attach_ = nullptr;
    QToolButton* send_ = nullptr;
    SentHistory history_;
    QString theme_;
};
