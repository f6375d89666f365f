#pragma once
// One authenticated WebSocket connection to the backend for the signed-in user.

#include "models/json.h"

#include <QObject>
#include <QString>

class WebSocketService : public QObject {
    Q_OBJECT
public:
    // Opens the connection for that user (replacing any held one); returns once started.
    // Note: inside this class, write QObject::connect for signal connections.
    void connect(QString userId, QString token);
    // Closes the connection for good (until the next connect), with code 1001.
    void disconnect();

    bool isAppInForeground = true;

Q_SIGNALS:
    // The reminder stream: one ReminderRecord object per due reminder.
    void reminderReceived(const Json& reminder);
};
