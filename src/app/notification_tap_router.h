#pragma once
// Routes a tapped local notification by its payload: a private chat, the social centre, or a
// reminder's action sheet. The root supplies what the router acts on.

#include "models/json.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class Navigator;
class QObject;
class QWidget;

class TapRouterHost {
public:
    virtual ~TapRouterHost() = default;

    // The object whose end stops a routing that is still waiting.
    virtual QObject* routerLifetime() = 0;

    // A home page for a signed-in user is shown.
    virtual bool isReadyForTaps() const = 0;
    // Keeps the payload until the home page is ready (a newer one replaces it).
    virtual void keepPendingNotificationPayload(QString payload) = 0;
    // Null when there is no navigation stack yet.
    virtual Navigator* tapNavigator() = 0;
    virtual QWidget* createSocialCenterPage() = 0;

    // An unconfirmed reminder on the backend as a reminder record, or nullopt. Never throws.
    virtual QCoro::Task<std::optional<Json>> loadReminderFromServer(std::optional<qint64> reminderId = std::nullopt,
                                                                    std::optional<QString> content = std::nullopt,
                                                                    int isFriendReminder = 0) = 0;
    // Shows the reminder action sheet for the record.
    virtual QCoro::Task<> presentReminderNotification(Json record) = 0;
};

// The payload of a notification without one.
QString notificationFallbackPayload();

// Never throws: every failure ends in the server lookup.
QCoro::Task<> routeNotificationTap(TapRouterHost* host, std::optional<QString> payload);
