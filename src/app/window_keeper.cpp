#include "app/window_keeper.h"

#include "services/log_service.h"
#include "services/notification_service.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

QIcon applicationIcon() {
    // The resource lives in a static library: make sure it is linked in and registered.
    static const bool registered = [] {
        Q_INIT_RESOURCE(tovimo);
        return true;
    }();
    Q_UNUSED(registered);
    // Pictures drawn once from data/tovimo.svg at the sizes the window manager is given: drawing
    // the SVG here would load Qt SVG and its plugin into every start.
    QIcon icon;
    for (const int size : {16, 32, 64, 128})
        icon.addPixmap(QPixmap(QStringLiteral(":/icons/tovimo-%1.png").arg(size), "PNG"));
    return icon;
}

WindowKeeper::WindowKeeper(QWidget* window, NotificationService& notifications, bool trayAvailable, QObject* parent)
    : QObject(parent), window_(window) {
    window->setWindowIcon(applicationIcon());
    window->installEventFilter(this);
    connect(&notifications, &NotificationService::activationRequested, this, &WindowKeeper::bringForward);
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { quitting_ = true; });
    offerTray(trayAvailable);
}

void WindowKeeper::offerTray(bool trayAvailable) {
    if (tray_) return;
    if (!trayAvailable) {
        QApplication::setQuitOnLastWindowClosed(true);
        return;
    }
    // The window may go; the process stays for the reminders until the user quits.
    QApplication::setQuitOnLastWindowClosed(false);
    menu_ = new QMenu;
    menu_->setObjectName(QStringLiteral("trayMenu"));
    openAction_ = menu_->addAction(QStringLiteral("打开 Tovimo"));
    openAction_->setObjectName(QStringLiteral("trayOpenAction"));
    connect(openAction_, &QAction::triggered, this, &WindowKeeper::bringForward);
    menu_->addSeparator();
    quitAction_ = menu_->addAction(QStringLiteral("退出"));
    quitAction_->setObjectName(QStringLiteral("trayQuitAction"));
    connect(quitAction_, &QAction::triggered, this, &WindowKeeper::quit);
    tray_ = new QSystemTrayIcon(applicationIcon(), this);
    tray_->setObjectName(QStringLiteral("trayIcon"));
    tray_->setToolTip(QStringLiteral("Tovimo"));
    tray_->setContextMenu(menu_);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) bringForward();
    });
    tray_->show();
}

WindowKeeper::~WindowKeeper() {
    if (window_) window_->removeEventFilter(this);
    delete menu_;
}

void WindowKeeper::bringForward() {
    if (!window_) return;
    if (window_->isMinimized()) window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void WindowKeeper::quit() {
    quitting_ = true;
    QCoreApplication::quit();
}

bool WindowKeeper::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Close && tray_ && !quitting_) {
        // Hidden, not closed: scheduled reminders keep firing from the tray.
        event->ignore();
        window_->hide();
        print(QStringLiteral("📱 窗口已隐藏到托盘，提醒继续运行"));
        return true;
    }
    return QObject::eventFilter(watched, event);
}
