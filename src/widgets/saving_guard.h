#pragma once
// While a dialog saves, its ways out are closed: the given buttons (cancel, those that open other
// dialogs) are disabled, Escape and the window's close button do nothing, and the busy button is
// disabled and says that it is busy. All comes back as it was when the guard goes.
//
//   SavingGuard guard(this, saveButton, {cancelButton, allRemindersButton});
//   co_await api.addReminder(...);
//
// A bottom sheet is guarded too (its barrier, its drag handle and Escape). The dialog itself may still be closed
// by the program (the page that owns it went); the guard then only gives back what is left.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QAbstractButton;
class QDialog;
class QWidget;

class SavingGuard : public QObject {
    Q_OBJECT
public:
    // `busyText` replaces the busy button's text and accessible name ("保存中..." when empty);
    // a BusyButton shows its spinner instead and is named by the text.
    SavingGuard(QWidget* dialog, QAbstractButton* busyButton, const QList<QWidget*>& waysOut = {},
                const QString& busyText = {});
    ~SavingGuard() override;

    SavingGuard(const SavingGuard&) = delete;
    SavingGuard& operator=(const SavingGuard&) = delete;

    static QString defaultBusyText();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> dialog_;
    QPointer<QAbstractButton> busy_;
    bool busyWasEnabled_ = false;
    bool sheetWasDismissible_ = false;
    QString busyText_;
    QString busyName_;
    QList<QPointer<QWidget>> disabled_;
};
