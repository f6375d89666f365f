#include "async/dbus_reply.h"

#include "async/owned_wait.h"

#include <QDBusPendingCallWatcher>

#include <memory>

QCoro::Task<QDBusMessage> replyOf(QDBusPendingCall call, const QObject* owner) {
    if (!call.isFinished()) {
        // A watcher of a call that has finished meanwhile still signals, from the event loop.
        const auto watcher = std::make_unique<QDBusPendingCallWatcher>(call);
        co_await untilSignal(watcher.get(), &QDBusPendingCallWatcher::finished, owner);
    }
    co_return call.reply();
}
