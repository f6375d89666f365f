#include "widgets/page_owned.h"

#include "widgets/bottom_sheet.h"
#include "widgets/navigator.h"

#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QWidget>

namespace {

// Lives as a child of the dialog or sheet it closes, so it goes with it.
class PageBinding : public QObject {
public:
    PageBinding(QWidget* owned, QWidget* page) : QObject(owned), owned_(owned), page_(page) {
        connect(page, &QObject::destroyed, this, &PageBinding::closeOwned);
        // The page's entry in the navigator may be the page or one of its ancestors (a page
        // inside the home view).
        for (QWidget* widget = page; widget; widget = widget->parentWidget()) {
            if (auto* navigator = qobject_cast<Navigator*>(widget)) {
                navigator_ = navigator;
                break;
            }
        }
        if (!navigator_) return;
        const QList<QWidget*> pages = navigator_->pages();
        for (QWidget* widget = page; widget && widget != navigator_; widget = widget->parentWidget())
            if (pages.contains(widget)) entry_ = widget;
        if (entry_) connect(navigator_, &Navigator::stackChanged, this, &PageBinding::checkStack);
    }

private:
    void checkStack() {
        if (!navigator_ || !entry_ || !navigator_->pages().contains(entry_)) closeOwned();
    }

    void closeOwned() {
        if (closing_ || !owned_) return;
        closing_ = true;
        QWidget* owned = owned_;
        if (auto* sheet = qobject_cast<BottomSheet*>(owned)) {
            sheet->finish();  // it deletes itself once closed
            return;
        }
        if (auto* dialog = qobject_cast<QDialog*>(owned)) {
            dialog->reject();
        } else if (auto* menu = qobject_cast<QMenu*>(owned)) {
            menu->close();
        } else {
            owned->close();
        }
        owned->deleteLater();
    }

    QPointer<QWidget> owned_;
    QPointer<QWidget> page_;
    QPointer<Navigator> navigator_;
    QPointer<QWidget> entry_;
    bool closing_ = false;
};

}  // namespace

void closeWithPage(QWidget* dialogOrSheet, QWidget* page) {
    if (!dialogOrSheet || !page) return;
    new PageBinding(dialogOrSheet, page);
}
