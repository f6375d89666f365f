/*
 * Derives one lifecycle state (resumed, inactive, hidden, paused or detached) from a single
 * watched window and from whether the application is active. Window events and application state
 * changes both feed settle(), which picks the state from visibility first and activity second.
 * moveTo() is the only place the state changes; it emits stateChanged and then the signal for that
 * state, and only on a real change. Once detached at quit, window events and settle() no longer
 * move the state. Nothing is derived until watch() has been given a window.
 */
#include "app/app_lifecycle.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

AppLifecycle::AppLifecycle(QObject* parent) : QObject(parent) {}

void AppLifecycle::watch(QWidget* window) {
    // Switching to another window takes the filter off the old one; UniqueConnection keeps
    // repeated calls from connecting the application signals twice.
    if (window_) window_->removeEventFilter(this);
    window_ = window;
    window->installEventFilter(this);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppLifecycle::markDetached, Qt::UniqueConnection);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &AppLifecycle::onApplicationStateChanged,
            Qt::UniqueConnection);
}

void AppLifecycle::onApplicationStateChanged(Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) {
        setApplicationActive(true);
        return;
    }
    // Between one of our windows losing the focus and the next gaining it the application may
    // pass through inactive for one turn of the event loop: only what holds after it counts.
    QTimer::singleShot(0, this, [this] {
        if (QGuiApplication::applicationState() != Qt::ApplicationActive) setApplicationActive(false);
    });
}

// The flag alone decides nothing: settle() still sends a hidden or minimized window to the
// background, whatever the activity.
void AppLifecycle::setApplicationActive(bool active) {
    applicationActive_ = active;
    settle();
}

void AppLifecycle::markDetached() { moveTo(AppLifecycleState::kDetached); }

bool AppLifecycle::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && state_ != AppLifecycleState::kDetached) {
        switch (event->type()) {
            case QEvent::WindowActivate:
                // The main window active is one of our windows active, whatever the application
                // state says yet.
                applicationActive_ = true;
                settle();
                break;
            case QEvent::WindowStateChange:
            case QEvent::Show:
                settle();
                break;
            case QEvent::Hide:
                goToBackground();
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void AppLifecycle::settle() {
    if (!window_ || state_ == AppLifecycleState::kDetached) return;
    // Visibility outranks activity, so an active but minimized window ends paused. For example, a
    // visible, unminimized window with applicationActive_ false gives inactive.
    if (!window_->isVisible() || window_->isMinimized()) {
        goToBackground();
        return;
    }
    moveTo(applicationActive_ ? AppLifecycleState::kResumed : AppLifecycleState::kInactive);
}

void AppLifecycle::goToBackground() {
    // From resumed this emits inactive, hidden, paused in turn; from inactive or hidden the
    // already current steps are skipped by moveTo(); from paused nothing is emitted.
    if (state_ == AppLifecycleState::kPaused) return;
    // As on a phone, leaving the front passes through inactive.
    if (state_ == AppLifecycleState::kResumed) moveTo(AppLifecycleState::kInactive);
    moveTo(AppLifecycleState::kHidden);
    moveTo(AppLifecycleState::kPaused);
}

void AppLifecycle::moveTo(AppLifecycleState next) {
    // Ignoring the current state lets settle() run on every event without repeating signals;
    // stateChanged fires after state_ is updated and before the specific signal.
    if (next == state_) return;
    state_ = next;
    Q_EMIT stateChanged(next);
    switch (next) {
        case AppLifecycleState::kResumed:
            Q_EMIT resumed();
            break;
        case AppLifecycleState::kInactive:
            Q_EMIT inactive();
            break;
        case AppLifecycleState::kHidden:
            Q_EMIT hidden();
            break;
        case AppLifecycleState::kPaused:
            Q_EMIT paused();
            break;
        case AppLifecycleState::kDetached:
            Q_EMIT detached();
            break;
    }
}

const char* toString(AppLifecycleState state) {
    switch (state) {
        case AppLifecycleState::kResumed:
            return "resumed";
        case AppLifecycleState::kInactive:
            return "inactive";
        case AppLifecycleState::kHidden:
            return "hidden";
        case AppLifecycleState::kPaused:
            return "paused";
        case AppLifecycleState::kDetached:
            return "detached";
    }
    // Reached only for a value outside the enumerators.
    return "";
}
