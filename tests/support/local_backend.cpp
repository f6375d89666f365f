/*
 * A TLS HTTP/1.x server on localhost for tests, with a certificate chain made by the openssl tool
 * at each start, and WebSocket upgrades on /ws handed to a QWebSocketServer. Each accepted socket
 * gets an HttpConnection; process() reads its request head and body from the socket buffer,
 * handle() records the request and picks an answer (one-shot scripts, then standing scripts, then
 * the fallback handler, then 404), and deliver() writes it as scripted, at once, delayed, cut,
 * trickled or never. The connection and WebSocket maps in Private are the state all of this
 * shares. stop() tears WebSockets down before HTTP connections and the servers.
 */
#include "local_backend.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtDebug>

#include <chrono>
#include <exception>
#include <map>

namespace {

// A head with no blank line within 64 KiB is refused with 431; a body over 512 MiB, declared or
// decoded, with 413.
constexpr qsizetype kMaxHeadBytes = 64 * 1024;
constexpr qint64 kMaxBodyBytes = 512LL * 1024 * 1024;

// Steady clock, so receivedAtMs differences between requests are not moved by changes to the wall
// clock.
qint64 monotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Any status not listed still gets a well-formed status line, with the phrase "Status".
QByteArray reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 409:
            return "Conflict";
        case 413:
            return "Payload Too Large";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// Parsed request line and headers; header names are lower-cased, so lookups must use lower-case
// keys.
struct RequestHead {
    QByteArray method;
    QByteArray target;
    QByteArray version;
    QHash<QByteArray, QByteArray> headers;
    // Filled in by process(), not by parseHead(): the number of bytes to skip, including the final
    // CRLF CRLF.
    qsizetype size = 0;  // request line, headers and the blank line
};

// The HTTP token characters: letters, digits and the listed punctuation.
bool isTokenChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(const QByteArray& s) {
    if (s.isEmpty()) return false;
    for (char c : s)
        if (!isTokenChar(c)) return false;
    return true;
}

// The request line and headers, without the blank line that ends them.
std::optional<RequestHead> parseHead(const QByteArray& text) {
    // Splitting on LF and chopping a trailing CR accepts both CRLF and bare LF line ends.
    const QList<QByteArray> lines = text.split('\n');
    if (lines.isEmpty()) return std::nullopt;
    auto chomp = [](QByteArray line) {
        if (line.endsWith('\r')) line.chop(1);
        return line;
    };
    RequestHead head;
    const QList<QByteArray> parts = chomp(lines.first()).split(' ');
    if (parts.size() != 3) return std::nullopt;
    head.method = parts[0];
    head.target = parts[1];
    head.version = parts[2];
    // Only origin-form targets starting with '/' are accepted; "*" and absolute URLs are rejected.
    if (!isToken(head.method) || !head.target.startsWith('/')) return std::nullopt;
    if (head.version != "HTTP/1.1" && head.version != "HTTP/1.0") return std::nullopt;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = chomp(lines[i]);
        const qsizetype colon = line.indexOf(':');
        // A line with no colon, or with the colon first (an empty name), rejects the whole head,
        // folded continuation lines included.
        if (colon <= 0) return std::nullopt;
        const QByteArray name = line.left(colon).toLower();
        if (!isToken(name)) return std::nullopt;
        const QByteArray value = line.mid(colon + 1).trimmed();
        // Repeated headers are joined with ", ": "Accept: a" and then "accept: b" give "a, b".
        auto it = head.headers.find(name);
        if (it == head.headers.end())
            head.headers.insert(name, value);
        else
            *it += ", " + value;
    }
    return head;
}

// Checks a comma-separated header value for a token, case-insensitively on the value side; token
// must be given in lower case. "keep-alive, Upgrade" holds "upgrade".
bool headerHasToken(const QByteArray& value, const QByteArray& token) {
    for (const QByteArray& part : value.split(','))
        if (part.trimmed().toLower() == token) return true;
    return false;
}

// Only the Upgrade header is looked at; the Connection header is not checked for "upgrade".
bool isWebSocketUpgrade(const RequestHead& head) { return headerHasToken(head.headers.value("upgrade"), "websocket"); }

// consumed is set only in the complete state: the bytes of chunk framing, data and trailers to
// skip.
struct ChunkedBody {
    enum class State { kIncomplete, kComplete, kInvalid } state = State::kIncomplete;
    QByteArray body;
    qsizetype consumed = 0;
};

// Decodes from the start of data on each call, so an incomplete body is decoded again once more
// bytes arrive. "4\r\nWiki\r\n0\r\n\r\n" gives body "Wiki" and consumed 14.
ChunkedBody decodeChunked(const QByteArray& data) {
    ChunkedBody out;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype lineEnd = data.indexOf("\r\n", pos);
        if (lineEnd < 0) return out;
        QByteArray sizeText = data.mid(pos, lineEnd - pos);
        // Chunk extensions after ';' are ignored.
        if (const qsizetype semi = sizeText.indexOf(';'); semi >= 0) sizeText.truncate(semi);
        bool ok = false;
        const qint64 size = sizeText.trimmed().toLongLong(&ok, 16);
        // The size is hexadecimal; a bad size, or a running total over the limit, makes the whole
        // body invalid.
        if (!ok || size < 0 || size > kMaxBodyBytes || out.body.size() + size > kMaxBodyBytes) {
            out.state = ChunkedBody::State::kInvalid;
            return out;
        }
        pos = lineEnd + 2;
        // The last chunk: trailer lines are skipped, not kept, up to the empty line.
        if (size == 0) {
            // Trailers until an empty line.
            for (;;) {
                const qsizetype end = data.indexOf("\r\n", pos);
                if (end < 0) return out;
                const bool empty = end == pos;
                pos = end + 2;
                if (empty) break;
            }
            out.state = ChunkedBody::State::kComplete;
            out.consumed = pos;
            return out;
        }
        // The chunk's data and its CRLF must be buffered in full; until then the body stays
        // incomplete.
        if (data.size() < pos + size + 2) return out;
        if (data.mid(pos + size, 2) != "\r\n") {
            out.state = ChunkedBody::State::kInvalid;
            return out;
        }
        out.body += data.mid(pos, size);
        pos += size + 2;
    }
}

// Runs the openssl tool in dir, with stdin closed so no step waits on input and with stderr merged
// into stdout so a failure message carries openssl's own output. It allows 30 s to start and 60 s
// to finish; the error names the subcommand, the first argument.
bool runOpenssl(const QString& dir, const QStringList& arguments, QString* error) {
    QProcess process;
    process.setWorkingDirectory(dir);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForStarted(30000)) {
        *error = QStringLiteral("openssl could not be started: ") + process.errorString();
        return false;
    }
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = QStringLiteral("openssl %1 failed: %2")
                     .arg(arguments.value(0), QString::fromLocal8Bit(process.readAll()).trimmed());
        return false;
    }
    return true;
}

// Configuration for "openssl ca". Its paths are relative, so the steps must run in the certificate
// directory, which runOpenssl() sets. copy_extensions = none drops whatever a request asks for: a
// certificate gets only the extensions of the section named with -extensions.
const char kCaConfig[] = R"(# Signing configuration of the local test CA.
[ca]
default_ca = local_ca

[local_ca]
database = ./index.txt
new_certs_dir = ./issued
rand_serial = yes
default_md = sha256
policy = policy_any
email_in_dn = no
unique_subject = no
copy_extensions = none

[policy_any]
commonName = supplied

[v3_ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash

[v3_server]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1, DNS:localhost
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
)";

// A CA and a server certificate for 127.0.0.1 and localhost, valid from a day ago for 30 days
// (a day of slack for clocks that differ a little).
bool makeCertificates(const QString& dir, QString* error) {
    // Six steps, each needing the files of the one before: CA key, CA request, self-signed CA,
    // server key, server request, server certificate signed by the CA. The && chain stops at the
    // first failure, whose message stays in error. index.txt must exist, even empty, and issued/
    // must exist before "openssl ca" runs.
    QFile config(dir + QStringLiteral("/ca.cnf"));
    QFile index(dir + QStringLiteral("/index.txt"));
    if (!config.open(QIODevice::WriteOnly) || config.write(kCaConfig) < 0 || !index.open(QIODevice::WriteOnly) ||
        !QDir(dir).mkpath(QStringLiteral("issued"))) {
        *error = QStringLiteral("cannot write the CA configuration in ") + dir + QStringLiteral(": ") +
                 (config.error() != QFileDevice::NoError ? config.errorString() : index.errorString()) +
                 QStringLiteral(" (exists: ") +
                 (QFileInfo::exists(dir) ? QStringLiteral("yes") : QStringLiteral("no")) + QStringLiteral(")");
        return false;
    }
    config.close();
    index.close();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Times in the YYYYMMDDHHMMSSZ form that -startdate and -enddate take.
    const QString start = now.addDays(-1).toString(QStringLiteral("yyyyMMddHHmmss'Z'"));
    const QString end = now.addDays(30).toString(QStringLiteral("yyyyMMddHHmmss'Z'"));
    const QStringList ecKey = {QStringLiteral("-algorithm"), QStringLiteral("EC"), QStringLiteral("-pkeyopt"),
                               QStringLiteral("ec_paramgen_curve:P-256")};
    const QStringList sign = {QStringLiteral("ca"),
                              QStringLiteral("-batch"),
                              QStringLiteral("-notext"),
                              QStringLiteral("-config"),
                              QStringLiteral("ca.cnf"),
                              QStringLiteral("-startdate"),
                              start,
                              QStringLiteral("-enddate"),
                              end,
                              QStringLiteral("-keyfile"),
                              QStringLiteral("ca.key")};
    return runOpenssl(dir,
                      QStringList{QStringLiteral("genpkey")} + ecKey +
                          QStringList{QStringLiteral("-out"), QStringLiteral("ca.key")},
                      error) &&
           runOpenssl(dir,
                      {QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-key"), QStringLiteral("ca.key"),
                       QStringLiteral("-subj"), QStringLiteral("/CN=Tovimo Local Test CA"), QStringLiteral("-out"),
                       QStringLiteral("ca.csr")},
                      error) &&
           runOpenssl(dir,
                      sign + QStringList{QStringLiteral("-selfsign"), QStringLiteral("-extensions"),
                                         QStringLiteral("v3_ca"), QStringLiteral("-in"), QStringLiteral("ca.csr"),
                                         QStringLiteral("-out"), QStringLiteral("ca.pem")},
                      error) &&
           runOpenssl(dir,
                      QStringList{QStringLiteral("genpkey")} + ecKey +
                          QStringList{QStringLiteral("-out"), QStringLiteral("server.key")},
                      error) &&
           runOpenssl(dir,
                      {QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-key"),
                       QStringLiteral("server.key"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                       QStringLiteral("-out"), QStringLiteral("server.csr")},
                      error) &&
           runOpenssl(
               dir,
               sign + QStringList{QStringLiteral("-cert"), QStringLiteral("ca.pem"), QStringLiteral("-extensions"),
                                  QStringLiteral("v3_server"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                                  QStringLiteral("-out"), QStringLiteral("server.pem")},
               error);
}

}  // namespace

Json RecordedRequest::json() const { return json::tryParse(body); }

ScriptedAnswer ScriptedAnswer::json(int status, const Json& body) {
    ScriptedAnswer a;
    a.status = status;
    a.body = json::dumpUtf8(body);
    return a;
}

ScriptedAnswer ScriptedAnswer::raw(int status, QByteArray body, QByteArray contentType) {
    ScriptedAnswer a;
    a.status = status;
    a.body = std::move(body);
    a.contentType = std::move(contentType);
    return a;
}

ScriptedAnswer ScriptedAnswer::drop() {
    ScriptedAnswer a;
    a.action = Action::kDrop;
    return a;
}

// Content-Length still announces the full body, but only cutAfter bytes are sent before the
// connection is closed.
ScriptedAnswer ScriptedAnswer::cut(int status, const Json& body, qsizetype cutAfter) {
    ScriptedAnswer a = json(status, body);
    a.action = Action::kCut;
    a.cutAfter = cutAfter;
    return a;
}

// Sent with no Content-Length and with Connection: close, so the client can only find the body's
// end when the connection closes.
ScriptedAnswer ScriptedAnswer::unannounced(int status, QByteArray body, QByteArray contentType) {
    ScriptedAnswer a = raw(status, std::move(body), std::move(contentType));
    a.action = Action::kUnannounced;
    return a;
}

// At least one piece; an interval of 0 still sends each piece from its own timer.
ScriptedAnswer ScriptedAnswer::trickle(int status, QByteArray body, int pieces, int intervalMs) {
    ScriptedAnswer a = raw(status, std::move(body), "application/json");
    a.action = Action::kTrickle;
    a.pieces = std::max(1, pieces);
    a.pieceIntervalMs = intervalMs;
    return a;
}

// Never answered: the connection stays busy, so no later request on it is read.
ScriptedAnswer ScriptedAnswer::hang() {
    ScriptedAnswer a;
    a.action = Action::kHang;
    return a;
}

// Matches segment by segment; "{name}" takes any non-empty segment and captures it.
// "/users/{id}/posts" matches "/users/42/posts" with id = "42", but not "/users/42/posts/" (more
// segments) or "/users//posts". "{}" is taken literally. params is written only on a match.
bool pathMatchesPattern(const QString& pattern, const QString& path, QHash<QString, QString>* params) {
    const QStringList want = pattern.split(QLatin1Char('/'));
    const QStringList have = path.split(QLatin1Char('/'));
    if (want.size() != have.size()) return false;
    QHash<QString, QString> found;
    for (qsizetype i = 0; i < want.size(); ++i) {
        const QString& w = want[i];
        if (w.size() > 2 && w.startsWith(QLatin1Char('{')) && w.endsWith(QLatin1Char('}'))) {
            if (have[i].isEmpty()) return false;
            found.insert(w.mid(1, w.size() - 2), have[i]);
        } else if (w != have[i]) {
            return false;
        }
    }
    if (params) *params = std::move(found);
    return true;
}

// One HTTP connection. head holds a parsed head while its body is still arriving, so the next
// readyRead resumes at the body.
struct HttpConnection {
    QPointer<QSslSocket> socket;
    std::optional<RequestHead> head;
    bool busy = false;  // an answer is still to come (delayed, or never)
    bool closing = false;
    bool continueSent = false;
    // Deleting the context cancels the connection's signal slots and timers at once.
    std::unique_ptr<QObject> context = std::make_unique<QObject>();  // owns timers and slots
};

struct ScriptEntry {
    QString method;
    QString path;
    ScriptedAnswer answer;
};

// One open WebSocket. The transport is kept for sendRawBytes(), which writes below the WebSocket
// framing.
struct WebSocketEntry {
    QPointer<QWebSocket> socket;
    QPointer<QSslSocket> transport;  // the connection under the WebSocket
    bool closedByServer = false;
    std::optional<int> clientCloseCode;
};

class LocalBackend::Private {
public:
    explicit Private(LocalBackend* q) : q(q) {}

    LocalBackend* q;
    std::unique_ptr<QTemporaryDir> certDir;
    QSslServer* server = nullptr;
    QWebSocketServer* wsServer = nullptr;
    QSslConfiguration sslConfiguration;
    QString caPath;

    // One-shot entries, tried in the order they were added; each is removed when used.
    QList<ScriptEntry> once;
    QList<ScriptEntry> always;
    RequestHandler fallback;
    FrameHandler frameHandler;

    QList<RecordedRequest> requests;
    QList<QString> frames;
    QList<int> closeCodes;
    bool refuseWebSockets = false;
    bool answerPings = true;
    // handleConnection() gives no way to tie the QWebSocket it makes back to its TCP socket, so
    // the client's port does it.
    std::map<quint16, QPointer<QSslSocket>> upgrading;  // by the client's port, until the WebSocket exists
    int totalSockets = 0;
    int nextSocketId = 1;

    // Shared pointers, so slots holding weak pointers find a forgotten connection gone.
    std::map<QSslSocket*, std::shared_ptr<HttpConnection>> connections;
    std::map<int, WebSocketEntry> sockets;

    bool makeServerConfiguration(QString* error);
    void onEncrypted();
    void process(const std::shared_ptr<HttpConnection>& c);
    void fail(const std::shared_ptr<HttpConnection>& c, int status, const QByteArray& message);
    void handOverWebSocket(const std::shared_ptr<HttpConnection>& c, const RequestHead& head);
    void handle(const std::shared_ptr<HttpConnection>& c, RecordedRequest request, bool keepAlive);
    void deliver(const std::shared_ptr<HttpConnection>& c, const ScriptedAnswer& answer, bool keepAlive);
    // Sends the rest of a trickled body, one piece per interval, then goes on with the connection.
    void trickle(const std::weak_ptr<HttpConnection>& weak, QByteArray rest, qsizetype pieceSize, int intervalMs,
                 bool keepAlive);
    ScriptedAnswer answerFor(const RecordedRequest& request);
    void closeConnection(const std::shared_ptr<HttpConnection>& c);
    void forget(QSslSocket* socket);
    void onWebSocket(QWebSocket* socket);
};

bool LocalBackend::Private::makeServerConfiguration(QString* error) {
    // The certificates live only as long as certDir, which QTemporaryDir removes when it is
    // destroyed.
    certDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tovimo-backend-XXXXXX"));
    if (!certDir->isValid()) {
        *error = QStringLiteral("cannot make a temporary directory: ") + certDir->errorString();
        return false;
    }
    const QString dir = certDir->path();
    if (!makeCertificates(dir, error)) return false;
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(dir + QStringLiteral("/server.pem"));
    const QList<QSslCertificate> ca = QSslCertificate::fromPath(dir + QStringLiteral("/ca.pem"));
    QFile keyFile(dir + QStringLiteral("/server.key"));
    if (chain.isEmpty() || ca.isEmpty() || !keyFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("the generated certificates cannot be read");
        return false;
    }
    const QSslKey key(&keyFile, QSsl::Ec, QSsl::Pem);
    if (key.isNull()) {
        *error = QStringLiteral("the generated server key cannot be read");
        return false;
    }
    sslConfiguration = QSslConfiguration::defaultConfiguration();
    // The CA goes out with the server certificate, so a client that trusts caFile() can build the
    // whole chain.
    sslConfiguration.setLocalCertificateChain(chain + ca);
    sslConfiguration.setPrivateKey(key);
    // Clients bring no certificate of their own; the client side verifies ours.
    sslConfiguration.setPeerVerifyMode(QSslSocket::VerifyNone);
    caPath = dir + QStringLiteral("/ca.pem");
    return true;
}

void LocalBackend::Private::onEncrypted() {
    // Reached through pendingConnectionAvailable, which QSslServer raises only for sockets whose
    // handshake has finished.
    while (server && server->hasPendingConnections()) {
        auto* socket = qobject_cast<QSslSocket*>(server->nextPendingConnection());
        if (!socket) continue;
        // Answers leave at once, as a real server's do, instead of waiting on a delayed ACK.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto c = std::make_shared<HttpConnection>();
        c->socket = socket;
        connections[socket] = c;
        std::weak_ptr<HttpConnection> weak = c;
        // The slot holds only a weak pointer, so it does not keep a forgotten connection alive.
        QObject::connect(socket, &QIODevice::readyRead, c->context.get(), [this, weak] {
            if (auto c = weak.lock()) process(c);
        });
        QObject::connect(socket, &QAbstractSocket::disconnected, c->context.get(), [this, socket] {
            forget(socket);
            socket->deleteLater();
        });
        // Bytes may have come in with the handshake, before readyRead was connected.
        process(c);
    }
}

// Can run inside a slot that the context owns, as the disconnected slot does, so the context is
// released and deleted later, not at once.
void LocalBackend::Private::forget(QSslSocket* socket) {
    auto it = connections.find(socket);
    if (it == connections.end()) return;
    // Keep the connection alive until the current call returns; its slots go with its context.
    std::shared_ptr<HttpConnection> c = std::move(it->second);
    connections.erase(it);
    c->closing = true;
    QObject* context = c->context.release();
    context->deleteLater();
}

// closing stops process() and deliver() at once; the socket's disconnected signal later calls
// forget().
void LocalBackend::Private::closeConnection(const std::shared_ptr<HttpConnection>& c) {
    c->closing = true;
    if (c->socket) c->socket->disconnectFromHost();
}

// Errors are sent as JSON {"error": message} with keepAlive false, so the connection closes after
// the answer.
void LocalBackend::Private::fail(const std::shared_ptr<HttpConnection>& c, int status, const QByteArray& message) {
    ScriptedAnswer answer = ScriptedAnswer::json(status, Json{{"error", message.toStdString()}});
    deliver(c, answer, false);
}

// Loops so that pipelined requests already buffered are all served, and stops while an answer is
// pending (busy), after a close, or when the data runs out. Head bytes are only peeked until the
// head is complete, so a partial head stays in the buffer for the next readyRead.
void LocalBackend::Private::process(const std::shared_ptr<HttpConnection>& c) {
    while (c->socket && !c->busy && !c->closing) {
        QSslSocket* socket = c->socket;
        if (!c->head) {
            const qint64 available = socket->bytesAvailable();
            if (available <= 0) return;
            // kMaxHeadBytes + 4 lets a head of exactly the limit still be found with its CRLF
            // CRLF.
            const QByteArray peeked = socket->peek(qMin<qint64>(available, kMaxHeadBytes + 4));
            const qsizetype end = peeked.indexOf("\r\n\r\n");
            if (end < 0) {
                // 431 only once more than the limit is buffered with no blank line yet; less waits
                // for more data.
                if (available > kMaxHeadBytes) fail(c, 431, "request header too large");
                return;
            }
            std::optional<RequestHead> head = parseHead(peeked.left(end));
            if (!head) {
                socket->skip(end + 4);
                fail(c, 400, "bad request");
                return;
            }
            head->size = end + 4;
            // The upgrade request is left unread in the socket, for the WebSocket server to read.
            if (isWebSocketUpgrade(*head)) {
                handOverWebSocket(c, *head);
                return;
            }
            socket->skip(head->size);
            c->head = std::move(head);
            // Each request may send its own 100 Continue.
            c->continueSent = false;
        }

        QByteArray body;
        const QByteArray transferEncoding = c->head->headers.value("transfer-encoding").trimmed().toLower();
        // "identity" counts as no transfer coding.
        if (!transferEncoding.isEmpty() && transferEncoding != "identity") {
            if (transferEncoding != "chunked") {
                fail(c, 501, "transfer encoding not supported");
                return;
            }
            // Peeked, not read, so an incomplete body stays buffered and is decoded again from its
            // start on the next readyRead.
            const ChunkedBody chunked = decodeChunked(socket->peek(socket->bytesAvailable()));
            if (chunked.state == ChunkedBody::State::kInvalid) {
                fail(c, 400, "bad chunked body");
                return;
            }
            if (chunked.state == ChunkedBody::State::kIncomplete) {
                // Raw chunked data may run a little over the decoded body, so the buffer is
                // allowed twice the body limit.
                if (socket->bytesAvailable() > kMaxBodyBytes * 2) fail(c, 413, "body too large");
                return;
            }
            socket->skip(chunked.consumed);
            body = chunked.body;
        } else {
            // With no Content-Length and no chunking the body is empty.
            qint64 length = 0;
            if (c->head->headers.contains("content-length")) {
                bool ok = false;
                length = c->head->headers.value("content-length").trimmed().toLongLong(&ok);
                if (!ok || length < 0) {
                    fail(c, 400, "bad content length");
                    return;
                }
                if (length > kMaxBodyBytes) {
                    fail(c, 413, "body too large");
                    return;
                }
            }
            if (socket->bytesAvailable() < length) {
                // 100 Continue is sent once, and only while the body has not all arrived and the
                // client asked for it.
                if (!c->continueSent && headerHasToken(c->head->headers.value("expect"), "100-continue")) {
                    c->continueSent = true;
                    socket->write("HTTP/1.1 100 Continue\r\n\r\n");
                }
                return;
            }
            body = socket->read(length);
        }

        // The head is taken out before handle() runs, so a nested process() starts on a new
        // request.
        const RequestHead head = std::move(*c->head);
        c->head.reset();
        const QByteArray connection = head.headers.value("connection");
        // HTTP/1.1 keeps the connection open unless the client sends "close"; HTTP/1.0 only when
        // it sends "keep-alive".
        const bool keepAlive = head.version == "HTTP/1.1" ? !headerHasToken(connection, "close")
                                                          : headerHasToken(connection, "keep-alive");
        RecordedRequest request;
        request.method = QString::fromLatin1(head.method);
        // The target splits at its first '?'; path is percent-decoded, while rawPath and rawQuery
        // are kept as sent.
        const qsizetype question = head.target.indexOf('?');
        request.rawPath = question < 0 ? head.target : head.target.left(question);
        request.rawQuery = question < 0 ? QByteArray() : head.target.mid(question + 1);
        request.path = QUrl::fromPercentEncoding(request.rawPath);
        request.query = QUrlQuery(QString::fromUtf8(request.rawQuery));
        request.headers = head.headers;
        request.httpVersion = head.version;
        request.body = std::move(body);
        request.receivedAtMs = monotonicMs();
        handle(c, std::move(request), keepAlive);
    }
}

// The path is compared before any '?', undecoded.
void LocalBackend::Private::handOverWebSocket(const std::shared_ptr<HttpConnection>& c, const RequestHead& head) {
    QSslSocket* socket = c->socket;
    const QByteArray path = head.target.split('?').first();
    if (refuseWebSockets || path != "/ws") {
        // A refused upgrade is answered like any failed request, and fail() then closes the
        // connection.
        socket->skip(head.size);
        fail(c, refuseWebSockets ? 403 : 404, refuseWebSockets ? "forbidden" : "not found");
        return;
    }
    // The upgrade request is still unread in the socket: QWebSocketServer reads it from there.
    QObject::disconnect(socket, nullptr, c->context.get(), nullptr);
    forget(socket);
    socket->setParent(wsServer);
    upgrading[socket->peerPort()] = socket;
    wsServer->handleConnection(socket);
}

// Order: the first one-shot entry that matches is used and removed; then among standing entries an
// exact path wins over a pattern, even one added earlier, and otherwise the first pattern that
// matches; then the fallback handler; then 404. With GET /items/{id} added before GET /items/7, a
// request for /items/7 gets the second. A fallback that returns nothing leads to 404; one that
// throws leads to 500.
ScriptedAnswer LocalBackend::Private::answerFor(const RecordedRequest& request) {
    for (qsizetype i = 0; i < once.size(); ++i) {
        if (once[i].method == request.method.toUpper() && pathMatchesPattern(once[i].path, request.path))
            return once.takeAt(i).answer;
    }
    const ScriptEntry* patternMatch = nullptr;
    for (const ScriptEntry& entry : always) {
        if (entry.method != request.method.toUpper()) continue;
        if (entry.path == request.path) return entry.answer;
        if (!patternMatch && pathMatchesPattern(entry.path, request.path)) patternMatch = &entry;
    }
    if (patternMatch) return patternMatch->answer;
    if (fallback) {
        try {
            if (std::optional<ScriptedAnswer> answer = fallback(request)) return *answer;
        } catch (const std::exception& e) {
            qWarning() << "local backend: handler failed:" << e.what();
            return ScriptedAnswer::json(500, Json{{"error", "internal error"}});
        } catch (...) {
            return ScriptedAnswer::json(500, Json{{"error", "internal error"}});
        }
    }
    return ScriptedAnswer::json(404, Json{{"error", "not found"}});
}

void LocalBackend::Private::handle(const std::shared_ptr<HttpConnection>& c, RecordedRequest request, bool keepAlive) {
    // Recorded before the answer is chosen, so a listener sees the request even if the answer
    // never comes.
    requests.append(request);
    Q_EMIT q->requestReceived(request);
    if (!c->socket || c->closing) return;  // a listener stopped the backend
    const ScriptedAnswer answer = answerFor(request);
    // A delayed answer marks the connection busy, so process() reads nothing more on it. The timer
    // lives on the context, so it is dropped with the connection; after delivering, process() goes
    // on with any pipelined requests.
    if (answer.delayMs > 0) {
        c->busy = true;
        std::weak_ptr<HttpConnection> weak = c;
        QTimer::singleShot(answer.delayMs, c->context.get(), [this, weak, answer, keepAlive] {
            auto c = weak.lock();
            if (!c) return;
            c->busy = false;
            deliver(c, answer, keepAlive);
            process(c);
        });
        return;
    }
    deliver(c, answer, keepAlive);
}

// Writes an answer as its action asks. Drop closes the connection without a reply; Hang leaves it
// busy for good.
void LocalBackend::Private::deliver(const std::shared_ptr<HttpConnection>& c, const ScriptedAnswer& answer,
                                    bool keepAlive) {
    if (!c->socket || c->closing) return;
    switch (answer.action) {
        case ScriptedAnswer::Action::kDrop:
            closeConnection(c);
            return;
        case ScriptedAnswer::Action::kHang:
            c->busy = true;
            return;
        case ScriptedAnswer::Action::kRespond:
        case ScriptedAnswer::Action::kCut:
        case ScriptedAnswer::Action::kUnannounced:
        case ScriptedAnswer::Action::kTrickle:
            break;
    }
    const bool cut = answer.action == ScriptedAnswer::Action::kCut;
    const bool unannounced = answer.action == ScriptedAnswer::Action::kUnannounced;
    // Without a length the body can only end at the close.
    if (unannounced) keepAlive = false;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonPhrase(answer.status) + "\r\n";
    if (!answer.contentType.isEmpty()) out += "Content-Type: " + answer.contentType + "\r\n";
    // For a cut answer this still announces the whole body.
    if (!unannounced) out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    for (const auto& [name, value] : answer.extraHeaders) out += name + ": " + value + "\r\n";
    out += "\r\n";
    if (answer.action == ScriptedAnswer::Action::kTrickle) {
        // Piece size rounds up: a 10-byte body in 3 pieces gives pieces of 4, 4 and 2 bytes.
        const qsizetype pieceSize = (answer.body.size() + answer.pieces - 1) / answer.pieces;
        c->socket->write(out + answer.body.left(pieceSize));
        c->busy = true;
        // The head leaves with the first piece; the connection stays busy until trickle() has sent
        // the rest.
        trickle(c, answer.body.mid(pieceSize), pieceSize, answer.pieceIntervalMs, keepAlive);
        return;
    }
    out += cut ? answer.body.left(answer.cutAfter) : answer.body;
    c->socket->write(out);
    // disconnectFromHost() lets the written bytes go out before the socket closes.
    if (!keepAlive || cut) closeConnection(c);
}

// Sends one piece per timer shot, calling itself for the rest; timers live on the connection's
// context. Once nothing is left it clears busy, then closes the connection or reads its next
// request.
void LocalBackend::Private::trickle(const std::weak_ptr<HttpConnection>& weak, QByteArray rest, qsizetype pieceSize,
                                    int intervalMs, bool keepAlive) {
    auto c = weak.lock();
    if (!c || !c->socket || c->closing) return;
    if (rest.isEmpty()) {
        c->busy = false;
        if (!keepAlive) {
            closeConnection(c);
            return;
        }
        process(c);
        return;
    }
    QTimer::singleShot(intervalMs, c->context.get(), [this, weak, rest, pieceSize, intervalMs, keepAlive] {
        auto c = weak.lock();
        if (!c || !c->socket || c->closing) return;
        c->socket->write(rest.left(pieceSize));
        trickle(weak, rest.mid(pieceSize), pieceSize, intervalMs, keepAlive);
    });
}

void LocalBackend::Private::onWebSocket(QWebSocket* socket) {
    // Ids start at 1 and are never reused.
    const int id = nextSocketId++;
    ++totalSockets;
    // A port with no entry in upgrading leaves the entry without a transport, so sendRawBytes()
    // does nothing for that socket.
    const auto transport = upgrading.find(socket->peerPort());
    sockets[id] =
        WebSocketEntry{socket, transport != upgrading.end() ? transport->second : nullptr, false, std::nullopt};
    if (transport != upgrading.end()) upgrading.erase(transport);
    QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [this, id](const QString& text) {
        frames.append(text);
        Q_EMIT q->frameReceived(text);
        // A frame that is exactly {"type":"ping"} is recorded and signalled, then answered with a
        // pong instead of reaching the frame handler.
        if (answerPings && json::tryParse(text.toUtf8()) == Json{{"type", "ping"}}) {
            q->sendTo(id, QStringLiteral(R"({"type":"pong"})"));
            return;
        }
        if (!frameHandler) return;
        QStringList replies;
        // A handler that throws sends no replies; the exception goes no further than here.
        try {
            replies = frameHandler(id, text);
        } catch (const std::exception& e) {
            qWarning() << "local backend: frame handler failed:" << e.what();
        } catch (...) {
        }
        for (const QString& reply : replies) q->sendTo(id, reply);
    });
    // A close frame from the client starts the closing handshake: Qt answers it, announcing
    // aboutToClose with the client's code. A connection that is just lost sends no code.
    QObject::connect(socket, &QWebSocket::aboutToClose, socket, [this, id, socket] {
        auto it = sockets.find(id);
        // Codes of closes the server started are not recorded as the client's.
        if (it != sockets.end() && !it->second.closedByServer) it->second.clientCloseCode = socket->closeCode();
    });
    QObject::connect(socket, &QWebSocket::disconnected, socket, [this, id, socket] {
        auto it = sockets.find(id);
        if (it != sockets.end()) {
            // The id is erased before the signal, so openSocketIds() no longer lists the socket
            // when listeners run.
            const std::optional<int> code = it->second.clientCloseCode;
            sockets.erase(it);
            if (code) {
                closeCodes.append(*code);
                Q_EMIT q->clientCloseCodeReceived(*code);
            }
        }
        socket->deleteLater();
        Q_EMIT q->socketDisconnected();
    });
    Q_EMIT q->socketConnected();
}

LocalBackend::LocalBackend(QObject* parent) : QObject(parent), d(std::make_unique<Private>(this)) {}

LocalBackend::~LocalBackend() { stop(); }

// stop() first, so start() may be called again; each start makes new certificates in a new
// temporary directory. The WebSocket server runs unencrypted because TLS is already done on the
// transport by the QSslServer.
bool LocalBackend::start(quint16 port) {
    stop();
    QString error;
    if (!d->makeServerConfiguration(&error)) {
        qWarning().noquote() << "local backend:" << error;
        return false;
    }
    d->wsServer = new QWebSocketServer(QStringLiteral("tovimo-local-backend"), QWebSocketServer::NonSecureMode, this);
    connect(d->wsServer, &QWebSocketServer::newConnection, this, [this] {
        while (d->wsServer && d->wsServer->hasPendingConnections())
            if (QWebSocket* socket = d->wsServer->nextPendingConnection()) d->onWebSocket(socket);
    });
    d->server = new QSslServer(this);
    d->server->setSslConfiguration(d->sslConfiguration);
    connect(d->server, &QSslServer::startedEncryptionHandshake, this, &LocalBackend::connectionAccepted);
    connect(d->server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        Q_EMIT connectionEncrypted();
        d->onEncrypted();
    });
    // Port 0 lets the system choose a free port; port() then reports it.
    if (!d->server->listen(QHostAddress::LocalHost, port)) {
        qWarning().noquote() << "local backend: cannot listen:" << d->server->errorString();
        stop();
        return false;
    }
    return true;
}

void LocalBackend::stop() {
    // Closing first stops new connections from coming in during the teardown.
    if (d->server) {
        d->server->close();
    }
    // Web sockets first: they hold TCP sockets that live under the servers.
    std::map<int, WebSocketEntry> sockets = std::move(d->sockets);
    d->sockets.clear();
    d->upgrading.clear();
    for (auto& [id, entry] : sockets) {
        if (!entry.socket) continue;
        // Slots are cut first, so abort() does not run the disconnected handlers against state
        // that is being torn down.
        QObject::disconnect(entry.socket, nullptr, nullptr, nullptr);
        entry.socket->abort();
        delete entry.socket.data();
    }
    auto connections = std::move(d->connections);
    d->connections.clear();
    for (auto& [socket, c] : connections) {
        c->closing = true;
        // Resetting the context drops pending timers and slots before the socket is deleted.
        c->context.reset();
        if (c->socket) {
            QObject::disconnect(c->socket, nullptr, nullptr, nullptr);
            c->socket->abort();
            delete c->socket.data();
        }
    }
    // Deleting the WebSocket server also deletes any handed-over socket still parented to it.
    delete d->wsServer;
    d->wsServer = nullptr;
    delete d->server;
    d->server = nullptr;
}

bool LocalBackend::isListening() const { return d->server && d->server->isListening(); }

quint16 LocalBackend::port() const { return d->server ? d->server->serverPort() : 0; }

QString LocalBackend::host() const { return QStringLiteral("127.0.0.1:") + QString::number(port()); }

// Empty until start() has made the certificates.
QString LocalBackend::caFile() const { return d->caPath; }

// Methods are kept upper-case; several one-shot entries for one route are used in the order they
// were added.
void LocalBackend::scriptOnce(const QString& method, const QString& path, ScriptedAnswer answer) {
    d->once.append(ScriptEntry{method.toUpper(), path, std::move(answer)});
}

// An entry with the same method and the same path text is replaced in place, so it keeps its rank
// in answerFor(); a different pattern that matches the same paths is added beside it.
void LocalBackend::script(const QString& method, const QString& path, ScriptedAnswer answer) {
    for (ScriptEntry& entry : d->always) {
        if (entry.method == method.toUpper() && entry.path == path) {
            entry.answer = std::move(answer);
            return;
        }
    }
    d->always.append(ScriptEntry{method.toUpper(), path, std::move(answer)});
}

// The fallback and frame handlers are kept.
void LocalBackend::clearScripts() {
    d->once.clear();
    d->always.clear();
}

void LocalBackend::setFallbackHandler(RequestHandler handler) { d->fallback = std::move(handler); }

void LocalBackend::setFrameHandler(FrameHandler handler) { d->frameHandler = std::move(handler); }

const QList<RecordedRequest>& LocalBackend::requests() const { return d->requests; }

// Compares the decoded path exactly; the query is not considered.
QList<RecordedRequest> LocalBackend::requestsTo(const QString& path) const {
    QList<RecordedRequest> out;
    for (const RecordedRequest& r : d->requests)
        if (r.path == path) out.append(r);
    return out;
}

void LocalBackend::clearRequests() { d->requests.clear(); }

// Only sockets still in the connected state are counted, not ones that are closing.
int LocalBackend::openSocketCount() const {
    int n = 0;
    for (const auto& [id, entry] : d->sockets)
        if (entry.socket && entry.socket->state() == QAbstractSocket::ConnectedState) ++n;
    return n;
}

int LocalBackend::totalSocketConnections() const { return d->totalSockets; }

const QList<QString>& LocalBackend::receivedFrames() const { return d->frames; }

void LocalBackend::clearFrames() { d->frames.clear(); }

void LocalBackend::pushFrame(const Json& frame) { pushText(json::dump(frame)); }

// Sent to every connected WebSocket, in id order.
void LocalBackend::pushText(const QString& text) {
    for (int id : openSocketIds()) sendTo(id, text);
}

void LocalBackend::closeSockets(int closeCode) {
    for (int id : openSocketIds()) closeSocket(id, closeCode);
}

QList<int> LocalBackend::clientCloseCodes() const { return d->closeCodes; }

void LocalBackend::setRefuseWebSockets(bool refuse) { d->refuseWebSockets = refuse; }

QList<int> LocalBackend::openSocketIds() const {
    QList<int> ids;
    for (const auto& [id, entry] : d->sockets)
        if (entry.socket && entry.socket->state() == QAbstractSocket::ConnectedState) ids.append(id);
    return ids;
}

void LocalBackend::sendTo(int socketId, const QString& text) {
    auto it = d->sockets.find(socketId);
    if (it == d->sockets.end() || !it->second.socket) return;
    it->second.socket->sendTextMessage(text);
}

// closedByServer is set before close(), so the aboutToClose slot does not record this code as the
// client's.
void LocalBackend::closeSocket(int socketId, int closeCode) {
    auto it = d->sockets.find(socketId);
    if (it == d->sockets.end() || !it->second.socket) return;
    it->second.closedByServer = true;
    it->second.socket->close(static_cast<QWebSocketProtocol::CloseCode>(closeCode));
}

void LocalBackend::setAnswerPings(bool answer) { d->answerPings = answer; }

// Bytes go straight to the TLS transport, beneath the WebSocket framing.
void LocalBackend::sendRawBytes(int socketId, const QByteArray& bytes) {
    auto it = d->sockets.find(socketId);
    if (it == d->sockets.end() || !it->second.transport) return;
    it->second.transport->write(bytes);
}
