/*
 * Puts a dialog into a saving state for as long as a guard object lives, and restores it when the
 * guard is destroyed. The constructor disables each given way out that was not already disabled by
 * hand and marks the busy button busy. It also filters the dialog's events and turns off a bottom
 * sheet's dismissibility. The destructor undoes only what the constructor recorded. QPointers let
 * the dialog or any widget be deleted during the save; a deleted widget is simply skipped on
 * restore.
 */
#include "widgets/saving_guard.h"

#include "widgets/bottom_sheet.h"
#include "widgets/busy_button.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QWidget>

SavingGuard::SavingGuard(QWidget* dialog, QAbstractButton* busyButton, const QList<QWidget*>& waysOut,
                         const QString& busyText)
    : dialog_(dialog), busy_(busyButton) {
    const QString text = busyText.isEmpty() ? defaultBusyText() : busyText;
    // What was disabled by hand stays so; what is disabled only through its parent is not.
    if (busy_) busyWasEnabled_ = !busy_->testAttribute(Qt::WA_ForceDisabled);
    for (QWidget* widget : waysOut) {
        // Widgets already disabled by hand are neither touched nor recorded, so the destructor
        // never enables something the guard did not disable.
        if (!widget || widget->testAttribute(Qt::WA_ForceDisabled)) continue;
        widget->setEnabled(false);
        disabled_.append(widget);
    }
    if (busy_) {
        // The text and accessible name are saved before any change so the destructor can put them
        // back.
        busyText_ = busy_->text();
        busyName_ = busy_->accessibleName();
        // A BusyButton shows its own busy state, so only a plain button gets its text replaced;
        // both kinds get the busy accessible name.
        if (auto* button = qobject_cast<BusyButton*>(busy_.data()))
            button->setBusy(true);
        else
            busy_->setText(text);
        busy_->setEnabled(false);
        busy_->setAccessibleName(text);
    }
    if (dialog_) dialog_->installEventFilter(this);
    // A sheet's drag handle is a way out too.
    if (auto* sheet = qobject_cast<BottomSheet*>(dialog); sheet && sheet->isDismissible()) {
        sheet->setDismissible(false);
        sheetWasDismissible_ = true;
    }
}

SavingGuard::~SavingGuard() {
    if (dialog_) dialog_->removeEventFilter(this);
    // The sheet is made dismissible again only if the guard itself turned that off.
    if (auto* sheet = qobject_cast<BottomSheet*>(dialog_.data()); sheet && sheetWasDismissible_)
        sheet->setDismissible(true);
    for (const QPointer<QWidget>& widget : disabled_)
        if (widget) widget->setEnabled(true);
    if (busy_) {
        if (auto* button = qobject_cast<BusyButton*>(busy_.data()))
            button->setBusy(false);
        else
            busy_->setText(busyText_);
        busy_->setEnabled(busyWasEnabled_);
        busy_->setAccessibleName(busyName_);
    }
}

QString SavingGuard::defaultBusyText() { return QStringLiteral("保存中..."); }

bool SavingGuard::eventFilter(QObject* watched, QEvent* event) {
    // Events of any other object pass through untouched.
    if (watched != dialog_) return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            // Accepting and consuming Escape keeps it from reaching the dialog, where it would
            // close it.
            key->accept();
            return true;
        }
    }
    // On a bottom sheet every mouse press is swallowed while saving, which is how its barrier is
    // kept from dismissing it.
    if (event->type() == QEvent::MouseButtonPress && qobject_cast<BottomSheet*>(watched)) return true;
    // The window's close button (a spontaneous close); a close by the program still goes.
    if (event->type() == QEvent::Close && event->spontaneous()) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
