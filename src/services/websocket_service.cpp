/*
 * Keeps one WebSocket to the backend alive for a stored identity. connect() builds a socket, wires
 * its signals to the handlers below, arms a silence watchdog and a repeating ping, then opens it;
 * once open, onConnected() sends the "auth" frame. Incoming text goes through websocket_frames and
 * becomes a signal or a desktop notification. Every close, error or silence ends in
 * scheduleReconnect(), which runs connect() again with the same identity after kReconnectDelay
 * until disconnect() clears the identity. dropConnection() detaches any socket it lets go, so that
 * socket's close never starts a reconnect.
 */
#include "services/websocket_service.h"

#include "async/async.h"
#include "platform/clock.h"
#include "platform/key_value_store.h"
#include "services/log_service.h"
#include "services/notification_gateway.h"
#include "services/websocket_frames.h"

#include <QCoreApplication>
#include <QNetworkRequest>
#include <QTimer>
#include <QWebSocket>

#include <stdexcept>

WebSocketService::WebSocketService(BackendConfig config, KeyValueStore& settings, NotificationGateway& notifications,
                                   Clock& clock, QObject* parent)
    : QObject(parent), config_(std::move(config)), settings_(settings), notifications_(notifications), clock_(clock) {}

// Handlers are detached before abort() so that the abort's error and disconnected signals never
// reach onDone() or scheduleReconnect() on an object being destroyed.
WebSocketService::~WebSocketService() {
    if (connection_) {
        QObject::disconnect(connection_, nullptr, this, nullptr);
        connection_->abort();
    }
}

bool WebSocketService::isConnected() const {
    return connection_ && connection_->state() == QAbstractSocket::ConnectedState;
}

bool WebSocketService::isReconnectPending() const { return reconnectTimer_ && reconnectTimer_->isActive(); }

// connection_ is cleared first, so isConnected() and the ping lambda see no connection from this
// point on.
void WebSocketService::dropConnection() {
    QWebSocket* old = connection_;
    connection_ = nullptr;
    if (!old) return;
    // Its close must not reach our handlers (no reconnect for a connection we let go).
    QObject::disconnect(old, nullptr, this, nullptr);
    // A socket that never opened has no closing handshake to wait for, so it is deleted on the
    // next event loop pass.
    if (old->state() == QAbstractSocket::UnconnectedState) {
        old->deleteLater();
        return;
    }
    // The closing handshake outlives this service (a session that ends closes its socket and
    // goes at once): the application object holds the socket until the peer has answered.
    old->setParent(QCoreApplication::instance());
    // Deletion comes from the peer's answer or from the limit, whichever is first; the timer's
    // context is the socket itself, so once the socket is gone the timer never fires.
    QObject::connect(old, &QWebSocket::disconnected, old, &QObject::deleteLater);
    QTimer::singleShot(kClosingHandshakeLimit, old, [old] {
        old->abort();
        old->deleteLater();
    });
    old->close(QWebSocketProtocol::CloseCodeGoingAway);
}

// isConnecting_ makes a nested call return at once, such as a reconnect reached while this call is
// still running. shouldReconnect_ is set again, which undoes an earlier disconnect().
void WebSocketService::connect(SessionIdentity identity) {
    if (isConnecting_) return;
    identity_ = std::move(identity);
    isConnecting_ = true;
    shouldReconnect_ = true;

    dropConnection();
    const QUrl url = config_.webSocketUrl();
    print(QStringLiteral("🔌 正在连接 WebSocket: ") + url.toString());
    try {
        // A missing host goes through the same catch as any other failure, so it is retried every
        // kReconnectDelay while an identity is held.
        if (!config_.isConfigured() || !url.isValid()) throw std::runtime_error("no backend host configured");
        auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
        socket->setSslConfiguration(config_.sslConfiguration());
        // Both limits are kMaxIncomingBytes, so a single frame and a whole message are capped at
        // the same 1 MiB.
        socket->setMaxAllowedIncomingFrameSize(kMaxIncomingBytes);
        socket->setMaxAllowedIncomingMessageSize(kMaxIncomingBytes);
        connection_ = socket;
        QObject::connect(socket, &QWebSocket::connected, this, &WebSocketService::onConnected);
        QObject::connect(socket, &QWebSocket::textMessageReceived, this, &WebSocketService::onMessage);
        // Any frame or pong: the peer is alive.
        QObject::connect(socket, &QWebSocket::textFrameReceived, this, &WebSocketService::onHeard);
        QObject::connect(socket, &QWebSocket::binaryFrameReceived, this, &WebSocketService::onHeard);
        QObject::connect(socket, &QWebSocket::pong, this, &WebSocketService::onHeard);
        // The overload is picked explicitly because the error signal is overloaded; the lambda
        // captures the socket so that it reports that socket's own error text.
        QObject::connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
                         [this, socket](QAbstractSocket::SocketError) { onError(socket->errorString()); });
        QObject::connect(socket, &QWebSocket::disconnected, this, &WebSocketService::onDone);
        // The silence timer is created once and reused by later connections. Its single-shot 60 s
        // period starts before open(), so a connection that takes too long to open also ends in
        // onSilence().
        if (!silenceTimer_) {
            silenceTimer_ = clock_.createTimer(this);
            QObject::connect(silenceTimer_.get(), &ClockTimer::timeout, this, &WebSocketService::onSilence);
        }
        silenceTimer_->start(kSilenceLimit, true);
        socket->open(QNetworkRequest(url));
        // The first tick comes after 30 s. If the socket is not open by then, sendFrame() throws,
        // and the lambda catches and logs the error.
        startPing();
        print(QStringLiteral("✅ WebSocket 已连接"));
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ WebSocket 连接失败: ") + QString::fromUtf8(e.what()));
        scheduleReconnect();
    }
    // This is reached on the failure path too, so later connect() calls are not blocked.
    isConnecting_ = false;
}

// Clearing shouldReconnect_ and identity_ makes scheduleReconnect() do nothing and makes a
// reconnect timer that is already due return without connecting. After this, isStarted() is false.
void WebSocketService::disconnect() {
    shouldReconnect_ = false;
    stopPing();
    if (silenceTimer_) silenceTimer_->stop();
    if (reconnectTimer_) reconnectTimer_->stop();
    dropConnection();
    identity_.reset();
    print(QStringLiteral("⏹️ WebSocket 已断开"));
}

void WebSocketService::onConnected() {
    // The socket buffers nothing before it is open: "auth" goes out as the first frame once it is.
    if (identity_) sendFrame(Json{{"type", "auth"}, {"user_id", identity_->userIdText()}, {"token", identity_->token}});
}

// Each frame restarts the single-shot timer, moving the deadline to 60 s from now. A ping every 30
// s that the peer answers keeps the deadline moving forward.
void WebSocketService::onHeard() { silenceTimer_->start(kSilenceLimit, true); }

// Throws when the socket is not open or when it reports zero or fewer bytes written; the callers
// catch these errors.
void WebSocketService::sendFrame(const Json& frame) {
    if (!isConnected()) throw std::runtime_error("WebSocket is not open");
    const QString text = json::dump(frame);
    if (connection_->sendTextMessage(text) <= 0) throw std::runtime_error("frame not sent");
}

void WebSocketService::startPing() {
    if (!pingTimer_) {
        pingTimer_ = clock_.createTimer(this);
        QObject::connect(pingTimer_.get(), &ClockTimer::timeout, this, [this] {
            if (!connection_) return;
            try {
                sendFrame(Json{{"type", "ping"}});
            } catch (const std::exception& e) {
                print(QStringLiteral("❌ 发送心跳失败: ") + QString::fromUtf8(e.what()));
            }
        });
    }
    pingTimer_->start(kPingInterval, false);
}

void WebSocketService::stopPing() {
    if (pingTimer_) pingTimer_->stop();
}

// Does nothing after disconnect(), or before any connect() has stored an identity.
void WebSocketService::scheduleReconnect() {
    if (!shouldReconnect_ || !identity_) return;
    if (!reconnectTimer_) {
        reconnectTimer_ = clock_.createTimer(this);
        QObject::connect(reconnectTimer_.get(), &ClockTimer::timeout, this, [this] {
            if (!identity_) return;
            print(QStringLiteral("🔄 尝试重新连接 WebSocket..."));
            // connect() takes the identity by value, so this passes a copy of the stored one.
            connect(*identity_);
        });
    }
    // Several triggers in a row give one attempt, counted from the last of them.
    reconnectTimer_->start(kReconnectDelay, true);
}

void WebSocketService::onError(const QString& error) {
    print(QStringLiteral("❌ WebSocket 错误: ") + error);
    scheduleReconnect();
}

// An error followed by a close calls scheduleReconnect() twice; the restart in that method turns
// this into one attempt.
void WebSocketService::onDone() {
    print(QStringLiteral("⚠️ WebSocket 连接已关闭"));
    stopPing();
    if (silenceTimer_) silenceTimer_->stop();
    scheduleReconnect();
}

// With the default values, kSilenceLimit.count() logs 60, the number of seconds.
void WebSocketService::onSilence() {
    if (!connection_) return;
    print(QStringLiteral("⚠️ WebSocket 已 ") + QString::number(kSilenceLimit.count()) +
          QStringLiteral(" 秒未收到任何消息，断开后重新连接"));
    // A silent peer would not answer a closing handshake either: drop it at once.
    QWebSocket* dead = connection_;
    // The socket is cleared and detached before abort(), so the abort's disconnected signal does
    // not call onDone() a second time; onDone() is then called once, directly.
    connection_ = nullptr;
    QObject::disconnect(dead, nullptr, this, nullptr);
    dead->abort();
    dead->deleteLater();
    onDone();
}

// A frame that read(), reminderRecord() or messageNotification() rejects is logged and dropped;
// the connection stays open.
void WebSocketService::onMessage(const QString& text) {
    try {
        const websocket_frames::Frame frame = websocket_frames::read(text);
        const QString& type = frame.type;
        print(QStringLiteral("📨 收到 WebSocket 消息: ") + type);

        if (type == QLatin1String("connected")) {
            print(QStringLiteral("✅ WebSocket 认证成功"));
        } else if (type == QLatin1String("reminder")) {
            // A missing setting counts as "app"; any other value skips both the in-app and the
            // background signals.
            const QString mode = settings_.getString(QStringLiteral("reminder_mode")).value_or(QStringLiteral("app"));
            if (mode != QLatin1String("app")) {
                print(QStringLiteral("⏭️ 跳过本地通知（用户选择了系统提醒事项）"));
            } else if (!isAppInForeground) {
                print(
                    QStringLiteral("⏭️ App 不在前台，跳过应用内弹窗，交由本地排程通知处理"));
                const Json data = websocket_frames::reminderRecord(frame);
                // Queued like the foreground path below, so listeners run from the event loop and
                // not inside frame handling.
                QMetaObject::invokeMethod(
                    this, [this, data] { Q_EMIT backgroundReminderReceived(data); }, Qt::QueuedConnection);
            } else {
                const Json data = websocket_frames::reminderRecord(frame);
                print(QStringLiteral("📨 提醒已加入提醒队列"));
                // Listeners get it from the event loop, never inside our frame handling.
                QMetaObject::invokeMethod(
                    this, [this, data] { Q_EMIT reminderReceived(data); }, Qt::QueuedConnection);
            }
        } else if (type == QLatin1String("new_message")) {
            // The notification is not awaited, so the log line below is written whether or not it
            // is shown.
            const websocket_frames::MessageNotification n = websocket_frames::messageNotification(frame);
            fireAndForget(notifications_.showNotification(n.title, n.body, n.payload));
            print(QStringLiteral("✅ 已显示新消息通知: ") + n.senderName + QStringLiteral(" - ") + n.body);
        } else if (type == QLatin1String("pong")) {
            // nothing to do
        } else {
            print(QStringLiteral("⚠️ 未知消息类型: ") + type);
        }
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ 处理消息失败: ") + QString::fromUtf8(e.what()));
    }
}
