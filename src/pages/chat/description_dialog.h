#pragma once
// Asks for the optional description of an upload: a field of up to three lines with the Chinese
// edit menu, "取消" and "确定". "取消", Escape, the window's close button and a click outside the
// dialog (on its window, dimmed meanwhile) close it with nothing.

#include <QCoroTask>
#include <QDialog>
#include <QPointer>

#include <optional>

class QPlainTextEdit;

class DescriptionDialog : public QDialog {
    Q_OBJECT
public:
    DescriptionDialog(const QString& title, QWidget* parent);
    ~DescriptionDialog() override;

    // Opens it over the parent's window and yields the text entered, trimmed (possibly empty),
    // or nothing when it was cancelled. Throws OwnerGone when the window goes meanwhile.
    static QCoro::Task<std::optional<QString>> ask(QWidget* parent, QString title);

    QPlainTextEdit* field() const { return field_; }
    // The dimmed window behind the dialog, while it is open.
    QWidget* barrier() const { return barrier_; }

    void setVisible(bool visible) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPlainTextEdit* field_ = nullptr;
    QPointer<QWidget> barrier_;
    QPointer<QWidget> focusBefore_;  // the window's, given back when the dialog closes
};
