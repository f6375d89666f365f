#pragma once
// One authenticated WebSocket connection to the backend for the signed-in user; the user's
// session owns it.

#include "models/json.h"
#include "services/backend_config.h"
#include "services/session_identity.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class Clock;
class ClockTimer;
class KeyValueStore;
class NotificationGateway;
class QWebSocket;

class WebSocketService : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kPingInterval{30};
    static constexpr std::chrono::seconds kReconnectDelay{5};
    // The backend answers every ping: this long without any frame means the connection is dead.
    static constexpr std::chrono::seconds kSilenceLimit{2 * kPingInterval};
    // Larger frames and messages close the connection (it then reconnects as after any close).
    static constexpr qint64 kMaxIncomingBytes = 1024 * 1024;
    // A connection let go finishes its closing handshake on its own, for this long at most.
    static constexpr std::chrono::seconds kClosingHandshakeLimit{5};

    WebSocketService(BackendConfig config, KeyValueStore& settings, NotificationGateway& notifications, Clock& clock,
                     QObject* parent = nullptr);
    ~WebSocketService() override;

    // Opens the connection for that identity (replacing any held one); returns once started.
    // Note: inside this class, write QObject::connect for signal connections.
    void connect(SessionIdentity identity);
    // Closes the connection for good (until the next connect), with code 1001.
    void disconnect();

    bool isAppInForeground = true;

    // For the shell and tests: a connection is held and open.
    bool isConnected() const;
    // Connected since the last disconnect: a connection is open, opening, or due to reconnect.
    bool isStarted() const { return identity_.has_value(); }
    bool isReconnectPending() const;

Q_SIGNALS:
    // The reminder stream: one ReminderRecord object per due reminder.
    void reminderReceived(const Json& reminder);
    // A reminder frame that came while the application was not in the foreground: not for the
    // in-app sheet, but the shell may still show it as a desktop notification.
    void backgroundReminderReceived(const Json& reminder);

private:
    void startPing();
    void stopPing();
    void scheduleReconnect();
    void onMessage(const QString& text);
    void onError(const QString& error);
    void onDone();
    void onSilence();
    void sendFrame(const Json& frame);
    void dropConnection();
    void onConnected();
    void onHeard();

    BackendConfig config_;
    KeyValueStore& settings_;
    NotificationGateway& notifications_;
    Clock& clock_;
    QPointer<QWebSocket> connection_;  // a child
    std::unique_ptr<ClockTimer> pingTimer_;
    std::unique_ptr<ClockTimer> reconnectTimer_;
    std::unique_ptr<ClockTimer> silenceTimer_;  // restarted by every frame that arrives
    bool isConnecting_ = false;
    bool shouldReconnect_ = true;
    // The identity of the last connect, reused by reconnects.
    std::optional<SessionIdentity> identity_;
};
