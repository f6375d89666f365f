/*
 * Wraps a QWebSocket behind the WebSocket interface and forwards its signals to a WebSocketEvents
 * receiver. The constructor applies the backend's TLS settings and one size cap, then wires the
 * connect, text, error and disconnect signals. Any frame or pong is also reported as onHeard.
 * dispose() closes with a handshake and deletes the wrapper once the close ends, while
 * abortAndDispose() drops the connection at once. Both first cut every link to the events.
 */
#include "net/qt_layer.h"
#include "services/backend_config.h"

#include <QNetworkRequest>
#include <QWebSocket>

namespace net::qt {

namespace {

// A child of the owner, with its socket as its child: both go with the owner.
class QtWebSocket final : public QObject, public WebSocket {
public:
    QtWebSocket(const BackendConfig& config, qint64 maxIncomingBytes, WebSocketEvents* events, QObject* parent)
        : QObject(parent), socket_(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this)) {
        socket_->setSslConfiguration(config.sslConfiguration());
        // The same cap applies to a single frame and to a whole message, so a message split into
        // frames can't exceed it either.
        socket_->setMaxAllowedIncomingFrameSize(maxIncomingBytes);
        socket_->setMaxAllowedIncomingMessageSize(maxIncomingBytes);
        QWebSocket* socket = socket_;
        connect(socket, &QWebSocket::connected, this, [events] { events->onConnected(); });
        connect(socket, &QWebSocket::textMessageReceived, this,
                [events](const QString& text) { events->onTextMessage(text); });
        // Frames of either kind and pongs count as signs of life, apart from whole text messages.
        const auto heard = [events] { events->onHeard(); };
        connect(socket, &QWebSocket::textFrameReceived, this, heard);
        connect(socket, &QWebSocket::binaryFrameReceived, this, heard);
        connect(socket, &QWebSocket::pong, this, heard);
        connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
                [events, socket](QAbstractSocket::SocketError) { events->onSocketError(socket->errorString()); });
        connect(socket, &QWebSocket::disconnected, this, [events] { events->onDisconnected(); });
    }

    bool isOpen() const override { return socket_->state() == QAbstractSocket::ConnectedState; }
    void open(const QUrl& url) override { socket_->open(QNetworkRequest(url)); }
    qint64 sendText(const QString& text) override { return socket_->sendTextMessage(text); }

    void dispose() override {
        // Its close must not reach the events (no reconnect for a connection let go).
        QObject::disconnect(socket_, nullptr, this, nullptr);
        // An unconnected socket has nothing to close, so the wrapper goes at once. Otherwise it
        // lives until the close completes.
        if (socket_->state() == QAbstractSocket::UnconnectedState) {
            deleteLater();
            return;
        }
        // Made after the disconnect above, so this single link survives and deletes the wrapper,
        // and with it the socket, once the close handshake ends.
        connect(socket_, &QWebSocket::disconnected, this, &QObject::deleteLater);
        socket_->close(QWebSocketProtocol::CloseCodeGoingAway);
    }

    // The abort skips the handshake, so deletion need not wait for a disconnected signal.
    void abortAndDispose() override {
        QObject::disconnect(socket_, nullptr, this, nullptr);
        socket_->abort();
        deleteLater();
    }

private:
    QWebSocket* socket_;
};

}  // namespace

WebSocket* createWebSocket(const BackendConfig& config, qint64 maxIncomingBytes, WebSocketEvents* events,
                           QObject* parent) {
    return new QtWebSocket(config, maxIncomingBytes, events, parent);
}

}  // namespace net::qt
