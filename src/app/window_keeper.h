#pragma once
// Keeps the application running in the system tray when its window is closed (so that
// scheduled reminders still fire), offers the tray menu, and brings the window forward when a
// notification is clicked. Without a tray, closing the window quits.

#include <QObject>
#include <QPointer>

class NotificationService;
class QAction;
class QIcon;
class QMenu;
class QSystemTrayIcon;
class QWidget;

// The application's icon (also the tray's and the windows').
QIcon applicationIcon();

class WindowKeeper : public QObject {
    Q_OBJECT
public:
    // trayAvailable: whether the desktop offers a system tray; without one, closing the window quits.
    WindowKeeper(QWidget* window, NotificationService& notifications, bool trayAvailable, QObject* parent = nullptr);
    ~WindowKeeper() override;

    bool keepsRunningInTray() const { return tray_ != nullptr; }
    QSystemTrayIcon* tray() const { return tray_; }
    QMenu* trayMenu() const { return menu_; }
    QAction* openAction() const { return openAction_; }
    QAction* quitAction() const { return quitAction_; }

    // Once the tray turns out to be there (asking Qt takes a round trip on the session bus, so
    // the application asks after its first page is on screen): keep running in it from now on.
    void offerTray(bool trayAvailable);

    // Shows the window, restores it from the task bar and gives it the focus.
    void bringForward();
    void quit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
    QSystemTrayIcon* tray_ = nullptr;
    QMenu* menu_ = nullptr;
    QAction* openAction_ = nullptr;
    QAction* quitAction_ = nullptr;
    bool quitting_ = false;
};
