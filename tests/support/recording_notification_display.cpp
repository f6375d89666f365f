/*
 * Records each notification shown or closed and replays clicks as actionInvoked signals. While
 * failing is set, show and close throw before recording anything.
 */
#include "support/recording_notification_display.h"

QCoro::Task<uint> RecordingNotificationDisplay::show(QString title, QString body, uint replacesId) {
    if (failing) throw NotificationError("no notification service");
    // A nonzero replacesId keeps its id, so replacing notification 3 records 3 again. Zero takes
    // the next fresh id, starting from 1.
    const uint id = replacesId ? replacesId : nextId_++;
    shown_.append({id, std::move(title), std::move(body), replacesId});
    co_return id;
}

QCoro::Task<> RecordingNotificationDisplay::close(uint id) {
    if (failing) throw NotificationError("no notification service");
    closed_.append(id);
    co_return;
}

void RecordingNotificationDisplay::click(uint id, const QString& actionKey) { Q_EMIT actionInvoked(id, actionKey); }
