#pragma once
// A local backend for tests and for scripts/run: one 127.0.0.1 port serving the JSON API over
// HTTPS and the WebSocket /ws over WSS, with a CA and a server certificate made for each run.
//
// A test scripts answers per method and path, reads back every request and WebSocket frame,
// and can push frames and close sockets. Unscripted requests go to the demo world when one is
// attached, else get 404 {"error": "not found"}.
//
// Paths given to script()/scriptOnce() may hold "{name}" segments that match any one segment
// ("/ai/api/file/{id}/download"); an exact path wins over a pattern. WebSocket upgrades to /ws
// are not HTTP requests of the API and are not recorded in requests().

#include "models/json.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <optional>

class QWebSocket;

struct RecordedRequest {
    QString method;                         // "GET", "POST", ...
    QString path;                           // "/ai/api/auth/login", without the query
    QUrlQuery query;                        // decoded query items
    QByteArray rawQuery;                    // the query exactly as it arrived (percent-encoding kept)
    QHash<QByteArray, QByteArray> headers;  // names lower-cased
    QByteArray body;
    qint64 receivedAtMs = 0;  // monotonic time of arrival

    QByteArray rawPath;      // the path exactly as it arrived
    QByteArray httpVersion;  // "HTTP/1.1"

    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
    // A query value fully decoded ("A%26status%3Dcompleted" gives "A&status=completed").
    QString queryValue(const QString& key) const { return query.queryItemValue(key, QUrl::FullyDecoded); }
    // The body as JSON; a discarded value when it is not JSON.
    Json json() const;
};

struct ScriptedAnswer {
    enum class Action {
        kRespond,      // send status, headers and body
        kDrop,         // read the request, then close the connection without answering
        kHang,         // read the request and never answer
        kCut,          // send the headers and the first cutAfter bytes of the body, then close
        kUnannounced,  // send the body without a Content-Length, its end told by closing
        kTrickle,      // announce the whole body, then send it in pieces, one every pieceIntervalMs
    };
    Action action = Action::kRespond;
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json; charset=utf-8";
    QList<QPair<QByteArray, QByteArray>> extraHeaders;
    int delayMs = 0;  // wait before answering (or dropping)
    qsizetype cutAfter = 0;
    int pieces = 1;
    int pieceIntervalMs = 0;

    static ScriptedAnswer json(int status, const Json& body);
    static ScriptedAnswer json(const Json& body) { return json(200, body); }
    static ScriptedAnswer raw(int status, QByteArray body, QByteArray contentType = "text/plain");
    static ScriptedAnswer drop();
    static ScriptedAnswer hang();
    // Announces the whole body in Content-Length but closes the connection after cutAfter bytes.
    static ScriptedAnswer cut(int status, const Json& body, qsizetype cutAfter);
    // Announces the whole body in Content-Length and sends it in that many pieces, the first with
    // the headers and each further one intervalMs after the one before.
    static ScriptedAnswer trickle(int status, QByteArray body, int pieces, int intervalMs);
    // Announces no length: the answer ends where the connection does.
    static ScriptedAnswer unannounced(int status, QByteArray body, QByteArray contentType = "application/json");
    ScriptedAnswer& after(int ms) {
        delayMs = ms;
        return *this;
    }
};

// Answers an unscripted request, or nullopt to fall through to 404.
using RequestHandler = std::function<std::optional<ScriptedAnswer>(const RecordedRequest&)>;
// Sees every text frame a client sends (after it is recorded); the returned texts go back to
// that socket, in order.
using FrameHandler = std::function<QStringList(int socketId, const QString& text)>;

// Whether a path matches a pattern whose "{name}" segments match any one non-empty segment;
// the matched segments are put into params when given.
bool pathMatchesPattern(const QString& pattern, const QString& path, QHash<QString, QString>* params = nullptr);

class LocalBackend : public QObject {
    Q_OBJECT
public:
    explicit LocalBackend(QObject* parent = nullptr);
    ~LocalBackend() override;

    // Makes the certificates (openssl) and listens on 127.0.0.1 (port 0 = any free port).
    bool start(quint16 port = 0);
    void stop();  // stops listening and closes every connection
    bool isListening() const;

    quint16 port() const;
    QString host() const;    // "127.0.0.1:PORT"
    QString caFile() const;  // PEM of the CA that signed the server certificate

    // Answers the next request to method+path with the given answer (queued, first in first out).
    void scriptOnce(const QString& method, const QString& path, ScriptedAnswer answer);
    // Answers every request to method+path (after the queued ones are used up).
    void script(const QString& method, const QString& path, ScriptedAnswer answer);
    void clearScripts();
    // Handles what no script answers (the demo world).
    void setFallbackHandler(RequestHandler handler);
    void setFrameHandler(FrameHandler handler);

    const QList<RecordedRequest>& requests() const;
    QList<RecordedRequest> requestsTo(const QString& path) const;
    void clearRequests();

    // WebSocket side.
    int openSocketCount() const;
    int totalSocketConnections() const;            // connections accepted since start
    const QList<QString>& receivedFrames() const;  // text frames from every client, in order
    void clearFrames();
    void pushFrame(const Json& frame);  // to every open socket
    void pushText(const QString& text);
    void closeSockets(int closeCode = 1000);  // server-side close
    QList<int> clientCloseCodes() const;      // close codes sent by clients, in order
    // Answers each client "ping" frame with a "pong" frame, as the backend does (on by default).
    void setAnswerPings(bool answer);
    // Writes bytes straight to a socket's connection, below the WebSocket framing.
    void sendRawBytes(int socketId, const QByteArray& bytes);
    // Refuses WebSocket upgrades (answers 403) while set.
    void setRefuseWebSockets(bool refuse);
    // Open sockets by id (ids count up from 1 per backend and are never reused).
    QList<int> openSocketIds() const;
    void sendTo(int socketId, const QString& text);
    void closeSocket(int socketId, int closeCode = 1000);

Q_SIGNALS:
    void requestReceived(const RecordedRequest& request);
    // A client connected and its TLS handshake began; the handshake ended and the connection is
    // served (for benchmarks that tell the handshake from what comes before and after it).
    void connectionAccepted();
    void connectionEncrypted();
    void frameReceived(const QString& text);
    void socketConnected();
    void socketDisconnected();
    void clientCloseCodeReceived(int code);

private:
    class Private;
    std::unique_ptr<Private> d;
};
