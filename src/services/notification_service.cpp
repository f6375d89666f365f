#include "services/notification_service.h"

QCoro::Task<> NotificationService::initialize() { co_return; }
QCoro::Task<> NotificationService::showNotification(QString, QString, QString) { co_return; }
QCoro::Task<> NotificationService::scheduleNotification(qint64, QString, QString, QDateTime, QString) { co_return; }
QCoro::Task<> NotificationService::cancelNotification(qint64) { co_return; }
QCoro::Task<QSet<qint64>> NotificationService::getPendingNotificationIds() { co_return {}; }
QCoro::Task<std::optional<QString>> NotificationService::getNotificationAppLaunchDetails() { co_return std::nullopt; }
