#include "app/app_lifecycle.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

AppLifecycle::AppLifecycle(QObject* parent) : QObject(parent) {}

void AppLifecycle::watch(QWidget* window) {
    if (window_) window_->removeEventFilter(this);
    window_ = window;
    window->installEventFilter(this);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppLifecycle::markDetached, Qt::UniqueConnection);
}

void AppLifecycle::markDetached() { moveTo(AppLifecycleState::kDetached); }

bool AppLifecycle::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && state_ != AppLifecycleState::kDetached) {
        switch (event->type()) {
            case QEvent::WindowActivate:
                moveTo(AppLifecycleState::kResumed);
                break;
            case QEvent::WindowDeactivate:
                if (window_->isVisible() && !window_->isMinimized()) moveTo(AppLifecycleState::kInactive);
                break;
            case QEvent::WindowStateChange:
                if (window_->isMinimized()) goToBackground();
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

void AppLifecycle::goToBackground() {
    if (state_ == AppLifecycleState::kPaused) return;
    moveTo(AppLifecycleState::kHidden);
    moveTo(AppLifecycleState::kPaused);
}

void AppLifecycle::moveTo(AppLifecycleState next) {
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
    return "";
}
