#pragma once
// The network layer: Qt Network, Qt WebSockets and the keyring library live in a shared library
// of their own (tovimo_net), opened at the first request, socket or keyring job, so that none of
// them loads before the first frame. These interfaces use QtCore types only; the library
// implements them and hands them out through one C function.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

class QIODevice;
class QObject;
struct BackendConfig;

namespace net {

// Bumped whenever an interface below changes: a library of another version is not used.
constexpr int kInterfaceVersion = 2;

// What happens to one HTTP exchange, told from the event loop as Qt Network tells it.
class ReplyEvents {
public:
    virtual void onFinished() = 0;
    virtual void onReadyRead() = 0;
    virtual void onMetaDataChanged() = 0;
    virtual void onDownloadProgress(qint64 received, qint64 total) = 0;
    virtual void onUploadProgress(qint64 sent, qint64 total) = 0;

protected:
    ~ReplyEvents() = default;
};

struct Request {
    // kApi: the backend's requests: no redirects followed, HTTP/1.1 with an unbuffered body
    // that cannot be sent twice, no cookies. kFetch: pictures and downloads: redirects only
    // to places at least as safe.
    enum class Kind { kApi, kFetch };
    Kind kind = Kind::kFetch;
    QByteArray method = QByteArrayLiteral("GET");
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    // A Content-Length header, when not negative.
    qint64 contentLength = -1;
    // Requests of one kind share what they have in common: with a slot (0 to 3), the kind, the
    // headers and contentLength are made into a QNetworkRequest once per version and copied.
    int prototypeSlot = -1;
    quint64 prototypeVersion = 0;
    // Set on each copy: the URL above and the body's length, when not negative.
    qint64 bodyLength = -1;
    // Taken over by the exchange (kApi only).
    QIODevice* body = nullptr;
    // Qt's own transfer time-out; 0 for none.
    int transferTimeoutMs = 0;
    // Whether ReplyEvents::onUploadProgress and onDownloadProgress are told at all.
    bool reportUploadProgress = false;
    bool reportDownloadProgress = true;
};

// One HTTP exchange in flight; deleting it lets the reply go.
class Exchange {
public:
    virtual ~Exchange() = default;
    virtual bool isFinished() const = 0;
    // A QNetworkReply::NetworkError.
    virtual int error() const = 0;
    virtual QString errorString() const = 0;
    // The HTTP status; invalid when no answer came.
    virtual QVariant status() const = 0;
    virtual QByteArray rawHeader(const QByteArray& name) const = 0;
    // The announced length of the answer, 0 when none was.
    virtual qint64 contentLength() const = 0;
    // What has come of the answer and not been read yet.
    virtual qint64 bytesAvailable() const = 0;
    virtual QByteArray readAll() = 0;
    virtual void abort() = 0;
};

// Sends HTTP requests with the backend's TLS set-up (its roots and extra CA, always verified).
class Http {
public:
    virtual ~Http() = default;
    virtual std::unique_ptr<Exchange> send(const Request& request, ReplyEvents* events) = 0;
    // Forgets the QNetworkRequests made of prototypes (and the headers they hold).
    virtual void dropPrototypes() = 0;
    // The QNetworkAccessManager underneath.
    virtual QObject* manager() = 0;
};

// What happens to a WebSocket connection.
class WebSocketEvents {
public:
    virtual void onConnected() = 0;
    virtual void onTextMessage(const QString& text) = 0;
    // Any frame or pong: the peer is alive.
    virtual void onHeard() = 0;
    virtual void onSocketError(const QString& text) = 0;
    virtual void onDisconnected() = 0;

protected:
    ~WebSocketEvents() = default;
};

// A WebSocket connection, a child of the QObject it was made for.
class WebSocket {
public:
    virtual bool isOpen() const = 0;
    virtual void open(const QUrl& url) = 0;
    // The number of bytes sent, 0 or less when nothing was.
    virtual qint64 sendText(const QString& text) = 0;
    // Stops telling its events; closes with 1001 and deletes itself once closed (at once when
    // never connected).
    virtual void dispose() = 0;
    // Drops the connection at once and deletes itself later.
    virtual void abortAndDispose() = 0;

protected:
    ~WebSocket() = default;
};

// The system keyring (qtkeychain, no insecure fallback).
class Keyring {
public:
    enum class Status { kOk, kNotFound, kMissing, kFailed };
    struct Result {
        Status status = Status::kFailed;
        QString errorText;
        QString text;
    };
    enum class Job { kRead, kWrite, kRemove };
    virtual ~Keyring() = default;
    // Calls done once the job has ended (also from inside this call).
    virtual void start(Job job, const QString& service, const QString& key, const QString& value,
                       std::function<void(const Result&)> done) = 0;
};

class Layer {
public:
    virtual std::unique_ptr<Http> createHttp(const BackendConfig& config, QObject* parent) const = 0;
    virtual WebSocket* createWebSocket(const BackendConfig& config, qint64 maxIncomingBytes, WebSocketEvents* events,
                                       QObject* parent) const = 0;
    virtual std::unique_ptr<Keyring> createKeyring() const = 0;

protected:
    ~Layer() = default;
};

// The layer, loaded at the first call; nullptr when the library cannot be loaded (error says
// why, in Chinese, and the reason was logged once).
const Layer* layer(QString* error = nullptr);

}  // namespace net

// The one function the library exports.
extern "C" {
using TovimoNetLayerFunction = const net::Layer* (*)(int interfaceVersion);
}
