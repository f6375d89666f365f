#pragma once
// A message's text in a dialog, selectable with the Chinese edit menu: "选择文字" for the long
// press, "完整内容" for the whole of a cut preview. "复制全部" copies it and says so. Its text and
// their ground both come from the application's light or dark scheme, and follow it.

#include <QDialog>

class SnackBarHost;
class QPlainTextEdit;

class ChatTextDialog : public QDialog {
    Q_OBJECT
public:
    enum class Kind { kSelection, kFullText };

    ChatTextDialog(Kind kind, const QString& text, SnackBarHost& snackBars, QWidget* parent);

    // Opens it over the parent's window without blocking; it deletes itself when closed.
    static ChatTextDialog* show(Kind kind, const QString& text, SnackBarHost& snackBars, QWidget* parent);

    QString text() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyScheme();

    Kind kind_;
    QPlainTextEdit* view_ = nullptr;
};
