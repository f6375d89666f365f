#pragma once
// The single gateway to local notifications: immediate ones, our own persisted schedule,
// cancellation, pending ids, the launch payload and the routing of taps.

#include "services/notification_gateway.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class ApiService;
class Clock;

class NotificationService : public QObject, public NotificationGateway {
    Q_OBJECT
public:
    // Set by the root to its tap router; called for every tap except "dismiss_action".
    std::function<void(QString payload)> onNotificationTap;

    QCoro::Task<> initialize();
    QCoro::Task<> showNotification(QString title, QString body, QString payload) override;
    QCoro::Task<> scheduleNotification(qint64 id, QString title, QString body, QDateTime when,
                                       QString payload) override;
    QCoro::Task<> cancelNotification(qint64 id) override;
    QCoro::Task<QSet<qint64>> getPendingNotificationIds() override;
    // The payload of the notification that launched the application, if any.
    QCoro::Task<std::optional<QString>> getNotificationAppLaunchDetails();
};
