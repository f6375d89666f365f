#pragma once
// The application's lifecycle: one of our windows active (QGuiApplication::applicationState())
// = resumed; no window of ours active while the main window is visible = inactive; the main
// window minimised or hidden = hidden, then paused; quitting = detached. Our own dialogs taking
// the focus from the main window and giving it back are not a change.

#include <QObject>
#include <QPointer>

class QWidget;

enum class AppLifecycleState { kResumed, kInactive, kHidden, kPaused, kDetached };

class AppLifecycle : public QObject {
    Q_OBJECT
public:
    explicit AppLifecycle(QObject* parent = nullptr);

    // Follows the application's state and the window's visibility.
    void watch(QWidget* window);
    AppLifecycleState state() const { return state_; }

    // What QGuiApplication::applicationStateChanged tells (connected by watch()); tests call it
    // to stand for a desktop where another application takes the focus.
    void setApplicationActive(bool active);
    // Called on quitting (connected to aboutToQuit by watch()).
    void markDetached();

Q_SIGNALS:
    void stateChanged(AppLifecycleState state);
    void resumed();
    void inactive();
    void hidden();
    void paused();
    void detached();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onApplicationStateChanged(Qt::ApplicationState state);
    void settle();
    void moveTo(AppLifecycleState next);
    void goToBackground();

    QPointer<QWidget> window_;
    AppLifecycleState state_ = AppLifecycleState::kResumed;
    bool applicationActive_ = true;
};

const char* toString(AppLifecycleState state);
