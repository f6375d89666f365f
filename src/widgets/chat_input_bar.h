#pragma once
// The chat kit's input bar, one for both chats: the "添加" button, a field that grows with its
// text up to a few lines and then scrolls, the microphone (inside the field or beside it), and
// a slot for the page's send button. Enter sends, Shift+Enter breaks the line, the arrow keys
// browse the texts sent before. Names, labels and looks are the page's.

#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QHBoxLayout;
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

// What tells one chat's bar from the other's: object and accessible names, texts, the place of
// the microphone.
struct ChatInputLook {
    QString fieldName;
    QString fieldLabel;
    QString placeholder;
    QString attachName;
    QString attachLabel;
    QString microphoneName;
    bool microphoneInField = true;
    // What the field's style sheet adds above and below the text.
    int fieldPadding = 0;
};

class ChatInputField : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kMaxVisibleLines = 5;

    ChatInputField(int padding, QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    // Replaces the text, the cursor at its end.
    void setText(const QString& text);
    // Room kept at the right end for a button lying inside the field.
    void setTrailingRoom(int width);

Q_SIGNALS:
    void submitted();
    void historyOlder();
    void historyNewer();
    void focused();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();

    int padding_ = 0;
};

class ChatInputBar : public QWidget {
    Q_OBJECT
public:
    ChatInputBar(const ChatInputLook& look, QWidget* parent = nullptr);

    ChatInputField* field() const { return field_; }
    QToolButton* attachButton() const { return attach_; }
    QToolButton* microphone() const { return microphone_; }
    SentHistory& history() { return history_; }
    QHBoxLayout* row() const { return row_; }
    // The page's send button, at the end of the bar; its click asks for a send.
    void setSendButton(QAbstractButton* button);
    // The microphone's icon: filled in the recording colour while listening, else outlined.
    void setListening(bool listening);
    void setMicrophoneColors(const QColor& idle, const QColor& recording);

Q_SIGNALS:
    void sendRequested();
    void attachRequested();
    void microphoneClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void browse(std::optional<QString> text);

    ChatInputField* field_ = nullptr;
    QToolButton* attach_ = nullptr;
    QToolButton* microphone_ = nullptr;
    QHBoxLayout* row_ = nullptr;
    SentHistory history_;
    bool listening_ = false;
    QColor idle_;
    QColor recording_;
};
