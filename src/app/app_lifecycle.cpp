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

void AppLifecycle::markDetached() { moveTo(AppLifecycleState::detached); }

bool AppLifecycle::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && state_ != AppLifecycleState::detached) {
        switch (event->type()) {
            case QEvent::WindowActivate:
                moveTo(AppLifecycleState::resumed);
                break;
            case QEvent::WindowDeactivate:
                if (window_->isVisible() && !window_->isMinimized()) moveTo(AppLifecycleState::inactive);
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
    if (state_ == AppLifecycleState::paused) return;
    moveTo(AppLifecycleState::hidden);
    moveTo(AppLifecycleState::paused);
}

void AppLifecycle::moveTo(AppLifecycleState next) {
    if (next == state_) return;
    state_ = next;
    Q_EMIT stateChanged(next);
    switch (next) {
        case AppLifecycleState::resumed:
            Q_EMIT resumed();
            break;
        case AppLifecycleState::inactive:
            Q_EMIT inactive();
            break;
        case AppLifecycleState::hidden:
            Q_EMIT hidden();
            break;
        case AppLifecycleState::paused:
            Q_EMIT paused();
            break;
        case AppLifecycleState::detached:
            Q_EMIT detached();
            break;
    }
}

const char* toString(AppLifecycleState state) {
    switch (state) {
        case AppLifecycleState::resumed:
            return "resumed";
        case AppLifecycleState::inactive:
            return "inactive";
        case AppLifecycleState::hidden:
            return "hidden";
        case AppLifecycleState::paused:
            return "paused";
        case AppLifecycleState::detached:
            return "detached";
    }
    return "";
}
