#pragma once
// The application's lifecycle, read from the main window: activated = resumed; deactivated while
// visible = inactive; minimised or hidden = hidden, then paused; quitting = detached.

#include <QObject>
#include <QPointer>

class QWidget;

enum class AppLifecycleState { kResumed, kInactive, kHidden, kPaused, kDetached };

class AppLifecycle : public QObject {
    Q_OBJECT
public:
    explicit AppLifecycle(QObject* parent = nullptr);

    // Follows the window's activation and visibility.
    void watch(QWidget* window);
    AppLifecycleState state() const { return state_; }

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
    void moveTo(AppLifecycleState next);
    void goToBackground();

    QPointer<QWidget> window_;
    AppLifecycleState state_ = AppLifecycleState::kResumed;
};

const char* toString(AppLifecycleState state);
