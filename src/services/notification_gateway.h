#pragma once
// What the reminder scheduler and the message notifications need of local notifications.

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

// One change to the schedule: a cancel of an id, or a notification scheduled under it.
struct ScheduleChange {
    enum class Kind { kCancel, kSchedule };
    Kind kind = Kind::kCancel;
    qint64 id = 0;
    QString title;  // schedule only, like the rest
    QString body;
    QDateTime when;
    QString payload;
};

class NotificationGateway {
public:
    virtual ~NotificationGateway() = default;
    // Shows one notification now.
    virtual QCoro::Task<> showNotification(QString title, QString body, QString payload) = 0;
    // Schedules one notification for the given instant; the same id replaces an earlier one.
    virtual QCoro::Task<> scheduleNotification(qint64 id, QString title, QString body, QDateTime when,
                                               QString payload) = 0;
    // Cancels a pending notification or closes a shown one.
    virtual QCoro::Task<> cancelNotification(qint64 id) = 0;
    // Ids scheduled and not yet shown.
    virtual QCoro::Task<QSet<qint64>> getPendingNotificationIds() = 0;

    // The payload of every notification scheduled and not yet shown, by id. A gateway that
    // cannot tell payloads answers empty ones.
    virtual QCoro::Task<QHash<qint64, QString>> getPendingNotifications();

    // Makes a run's changes in order and calls made(i) for each change i that was made. The
    // first failure is rethrown; unless keepGoing it also stops the rest. This one makes one
    // call per change; a gateway that keeps its own schedule makes them all in one write.
    virtual QCoro::Task<> applyScheduleChanges(QList<ScheduleChange> changes, bool keepGoing,
                                               std::function<void(int)> made);
};
