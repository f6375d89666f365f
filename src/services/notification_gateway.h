#pragma once
// What the reminder scheduler and the message notifications need of local notifications.

#include <QCoroTask>
#include <QDateTime>
#include <QSet>
#include <QString>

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
};
