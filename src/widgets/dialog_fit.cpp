#include "widgets/dialog_fit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace {

// The title bar's buttons and paddings, beside the title's own width.
constexpr int kTitleBarExtra = 150;
// A message box's margins beside its text.
constexpr int kMessageBoxSides = 48;

// The main window a dialog stands over: its parent's window, else the application's widest one.
QWidget* mainWindowOf(QWidget* dialog) {
    if (QWidget* parent = dialog->parentWidget()) {
        QWidget* window = parent->window();
        // A dialog over a dialog stands over the first one's main window.
        while (qobject_cast<QDialog*>(window) && window->parentWidget()) window = window->parentWidget()->window();
        return window;
    }
    QWidget* widest = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != dialog && window->isVisible() && !qobject_cast<QDialog*>(window) &&
            !qobject_cast<QMenu*>(window) && (!widest || window->width() > widest->width()))
            widest = window;
    return widest;
}

// The title as the window manager shows it, with the application's name after it.
int titleWidth(const QWidget* dialog) {
    QString title = dialog->windowTitle();
    const QString appName = QGuiApplication::applicationDisplayName();
    if (!title.isEmpty() && !appName.isEmpty() && title != appName) title += QStringLiteral(" — ") + appName;
    if (title.isEmpty()) return 0;
    QFont font = QApplication::font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title) + kTitleBarExtra;
}

void neverDefaultOnCancel(QWidget* dialog) {
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        QString text = button->text();
        text.remove(QLatin1Char('&'));
        if (text != QStringLiteral("取消")) continue;
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

// A message box sizes itself as it shows, by its text and a title without the application's
// name or the title bar's buttons: its text is given the width the whole title needs.
void widenForTitle(QMessageBox* box) {
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    QWidget* main = mainWindowOf(box);
    if (!label || !main) return;
    const int room = std::max(120, main->width() - 2 * kDialogWindowMargin);
    const int wanted = std::min(titleWidth(box), room) - kMessageBoxSides;
    if (label->minimumWidth() < wanted) label->setMinimumWidth(wanted);
}

void keepMenuOnScreen(QMenu* menu) {
    QScreen* screen = menu->screen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    QRect shown = menu->geometry();
    if (area.contains(shown)) return;
    shown.moveRight(std::min(shown.right(), area.right()));
    shown.moveBottom(std::min(shown.bottom(), area.bottom()));
    shown.moveLeft(std::max(shown.left(), area.left()));
    shown.moveTop(std::max(shown.top(), area.top()));
    menu->move(shown.topLeft());
}

class DialogConventions : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType()) return QObject::eventFilter(watched, event);
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow()) return QObject::eventFilter(watched, event);
        if (auto* menu = qobject_cast<QMenu*>(widget)) {
            keepMenuOnScreen(menu);
        } else if (auto* dialog = qobject_cast<QDialog*>(widget)) {
            neverDefaultOnCancel(dialog);
            // A frameless dialog is an overlay that covers its window on purpose (a picture viewer).
            if (dialog->windowFlags() & Qt::FramelessWindowHint) return QObject::eventFilter(watched, event);
            if (auto* box = qobject_cast<QMessageBox*>(dialog)) widenForTitle(box);
            fitDialogToWindow(dialog);
            // Once it has its size (a message box takes it as it shows): centred again.
            QTimer::singleShot(0, dialog, [dialog] { fitDialogToWindow(dialog); });
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void installDialogConventions() {
    static QObject* installed = nullptr;
    if (installed || !qApp) return;
    installed = new DialogConventions(qApp);
    qApp->installEventFilter(installed);
}

void fitDialogToWindow(QWidget* dialog) {
    if (!dialog) return;
    QWidget* main = mainWindowOf(dialog);
    if (!main || main == dialog) return;
    const QRect frame = main->geometry();
    const int maxWidth = std::max(120, frame.width() - 2 * kDialogWindowMargin);
    const int maxHeight = std::max(120, frame.height() - 2 * kDialogWindowMargin);
    // The dialog's own limit, kept apart so that a dialog shown again over a larger window grows.
    constexpr char kOwnMaximum[] = "tovimoOwnMaximumSize";
    if (!dialog->property(kOwnMaximum).isValid()) dialog->setProperty(kOwnMaximum, dialog->maximumSize());
    const QSize own = dialog->property(kOwnMaximum).toSize();
    dialog->setMaximumSize(std::min(own.width(), maxWidth), std::min(own.height(), maxHeight));
    // A layout's minimum that is wider than the window gives way: the window's edge holds.
    if (QLayout* layout = dialog->layout()) {
        const QSize least = layout->minimumSize();
        if ((least.width() > maxWidth || least.height() > maxHeight) &&
            layout->sizeConstraint() == QLayout::SetDefaultConstraint)
            layout->setSizeConstraint(QLayout::SetNoConstraint);
    }
    if (dialog->minimumWidth() > maxWidth) dialog->setMinimumWidth(maxWidth);
    if (dialog->minimumHeight() > maxHeight) dialog->setMinimumHeight(maxHeight);
    const int wantedWidth =
        std::clamp(std::max({dialog->width(), titleWidth(dialog), dialog->minimumWidth()}), 0, maxWidth);
    const int wantedHeight = std::min(dialog->height(), maxHeight);
    dialog->resize(wantedWidth, wantedHeight);
    const QPoint centre = main->mapToGlobal(main->rect().center());
    dialog->move(centre.x() - wantedWidth / 2, centre.y() - wantedHeight / 2);
}
