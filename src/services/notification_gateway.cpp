/*
 * Gives the two non-pure gateway methods default bodies built on the pure virtual calls. Pending
 * notifications are the pending ids, each with an empty payload. A batch of schedule changes
 * becomes one cancel or schedule call per change, in list order.
 */
#include "services/notification_gateway.h"

#include "async/owned_wait.h"

#include <exception>

QCoro::Task<QHash<qint64, QString>> NotificationGateway::getPendingNotifications() {
    const QSet<qint64> ids = co_await getPendingNotificationIds();
    QHash<qint64, QString> pending;
    for (const qint64 id : ids) pending.insert(id, QString());
    co_return pending;
}

QCoro::Task<> NotificationGateway::applyScheduleChanges(QList<ScheduleChange> changes, bool keepGoing,
                                                        std::function<void(int)> made) {
    std::exception_ptr firstError;
    for (int i = 0; i < changes.size(); ++i) {
        const ScheduleChange& c = changes[i];
        try {
            if (c.kind == ScheduleChange::Kind::kCancel)
                co_await cancelNotification(c.id);
            else
                co_await scheduleNotification(c.id, c.title, c.body, c.when, c.payload);
        } catch (const OwnerGone&) {
            // OwnerGone always propagates at once, even with keepGoing, and made is not called for
            // that change.
            throw;
        } catch (...) {
            if (!keepGoing) throw;
            // With keepGoing only the first failure is kept and rethrown after the loop. Later
            // failures are dropped, and made is skipped for every failed change.
            if (!firstError) firstError = std::current_exception();
            continue;
        }
        if (made) made(i);
    }
    if (firstError) std::rethrow_exception(firstError);
}
