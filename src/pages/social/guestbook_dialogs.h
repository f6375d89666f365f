#pragma once
// What a note card opens: the reply dialog with its quick emojis, the reaction sheet's content
// and the full-window picture viewer.

#include "models/json.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

struct PageContext;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class SavingGuard;
class ViewerSlide;

// The 18 quick emojis of the reply dialog, in their order.
const QStringList& quickReplyEmojis();

class ReplyDialog : public QDialog {
    Q_OBJECT
public:
    // dark: the user's theme is "dark" (white text, light grey hint).
    ReplyDialog(bool dark, QWidget* parent);
    ~ReplyDialog() override;

    QPlainTextEdit* field() const { return field_; }
    // Appends the emoji at the end of the text, wherever the cursor is.
    void appendEmoji(const QString& emoji);
    // While the reply is sent the dialog keeps its text and cannot send again or be left.
    void setSending(bool sending);
    bool isSending() const { return sending_ != nullptr; }

Q_SIGNALS:
    // "发送" with a text that is not blank: the text trimmed.
    void sendRequested(const QString& text);

private:
    QPlainTextEdit* field_;
    QPushButton* cancel_;
    QPushButton* send_;
    std::unique_ptr<SavingGuard> sending_;
};

// The content of the reaction sheet: the title and one round button per reaction type of the
// configuration, in its order; a tap answers with the type.
QWidget* buildReactionPicker(const Json& config, const std::function<void(const QString& type)>& chosen);

class NotePictureViewer : public QDialog {
    Q_OBJECT
public:
    NotePictureViewer(PageContext& context, QStringList urls, int index, QWidget* parent);

    int currentIndex() const { return index_; }
    // "2 / 3"; empty with a single picture.
    QString counterText() const;
    ViewerSlide* currentSlide() const;
    void goTo(int index);

Q_SIGNALS:
    void downloadRequested(const QString& url);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void cover();
    ViewerSlide* slideAt(int index);

    PageContext& context_;
    QStringList urls_;
    int index_ = 0;
    QStackedWidget* slides_;
    QList<ViewerSlide*> made_;
    QLabel* counter_;
    QWidget* close_;
    QWidget* download_;
    QPointer<QWidget> host_;
    QPoint pressAt_;
    bool pressed_ = false;
};
