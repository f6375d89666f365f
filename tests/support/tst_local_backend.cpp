/*
 * Tests the local HTTPS and WebSocket test backend from the outside. init() starts a fresh
 * LocalBackend for every test function and data row, and cleanup() destroys it. Each test then
 * talks to the backend through QNetworkAccessManager, QWebSocket or a raw TLS socket that trusts
 * the backend's CA file. Requests are recorded and answered from scripts, then a fallback handler,
 * then 404. The tests check recording, answer order, drops, hangs, malformed HTTP, WebSocket
 * frames and close codes, and the DemoWorld routes for sign-in, messages and the guestbook. Every
 * wait runs the event loop, up to 30 seconds, because the backend serves on this same thread.
 */
#include "support/demo_world.h"
#include "support/local_backend.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTest>
#include <QWebSocket>

#include <memory>

namespace {

// The backend's CA is added to the default trust store rather than replacing it, and peer
// verification is required, so a certificate that does not chain to that CA fails the handshake.
QSslConfiguration trusting(const QString& caFile) {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(QSslCertificate::fromPath(caFile));
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return config;
}

// Holds everything a test checks about one reply, copied out before the reply is deleted. status
// stays 0 when no HTTP answer came back, as with a dropped request or a failed handshake.
struct Reply {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QByteArray contentType;
    Json json() const { return json::tryParse(body); }
};

}  // namespace

// QtTest runs each private slot as a test function; init and cleanup run around each function and
// each of its data rows.
class TestLocalBackend : public QObject {
    Q_OBJECT

private:
    // Recreated for every test, so scripts, recorded requests, the fallback handler and sockets
    // never carry over from one test to the next.
    std::unique_ptr<LocalBackend> backend_;
    QNetworkAccessManager nam_;

    // The manual redirect policy keeps Qt from following a 3xx, so a test sees exactly the status
    // the backend sent. With trustOurCa false only the default CAs are trusted, and the backend's
    // certificate fails against them.
    QNetworkRequest request(const QString& pathAndQuery, bool trustOurCa = true) {
        QNetworkRequest r(QUrl(QStringLiteral("https://") + backend_->host() + pathAndQuery));
        r.setSslConfiguration(trustOurCa ? trusting(backend_->caFile()) : QSslConfiguration::defaultConfiguration());
        r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        return r;
    }

    // The spy is created before isFinished is checked, so a reply that finishes between the two
    // calls is not missed, and an already finished reply skips the wait. After 30 seconds the
    // reply is read in whatever state it is in, and the caller's comparisons fail. deleteLater
    // frees the reply from the event loop once the test moves on.
    Reply wait(QNetworkReply* reply) {
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished()) finished.wait(30000);
        Reply out;
        // The status attribute is empty when no HTTP answer arrived, and toInt() turns that into
        // 0.
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.error = reply->error();
        out.body = reply->readAll();
        out.contentType = reply->rawHeader("Content-Type");
        reply->deleteLater();
        return out;
    }

    // The Bearer header is added only for a non-empty token, so the default argument sends an
    // anonymous request.
    Reply post(const QString& pathAndQuery, const Json& body, QByteArray token = {}) {
        QNetworkRequest r = request(pathAndQuery);
        r.setRawHeader("Content-Type", "application/json; charset=utf-8");
        if (!token.isEmpty()) r.setRawHeader("Authorization", "Bearer " + token);
        return wait(nam_.post(r, json::dumpUtf8(body)));
    }

    Reply get(const QString& pathAndQuery, QByteArray token = {}) {
        QNetworkRequest r = request(pathAndQuery);
        if (!token.isEmpty()) r.setRawHeader("Authorization", "Bearer " + token);
        return wait(nam_.get(r));
    }

    // One TLS connection that speaks raw bytes, for what a well-behaved client never sends.
    std::unique_ptr<QSslSocket> rawConnection() {
        auto socket = std::make_unique<QSslSocket>();
        socket->setSslConfiguration(trusting(backend_->caFile()));
        QSignalSpy encrypted(socket.get(), &QSslSocket::encrypted);
        // The backend runs on this thread: wait with the event loop running, never blocking.
        socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), backend_->port());
        // Null on timeout, so the caller's QVERIFY fails instead of writing to a socket that never
        // finished its handshake.
        if (!encrypted.wait(30000)) return nullptr;
        return socket;
    }

    // Opens /ws over TLS with the backend's CA trusted, and returns null when the connection does
    // not come up within 30 seconds.
    std::unique_ptr<QWebSocket> openWebSocket() {
        auto socket = std::make_unique<QWebSocket>();
        socket->setSslConfiguration(trusting(backend_->caFile()));
        QSignalSpy connected(socket.get(), &QWebSocket::connected);
        socket->open(QUrl(QStringLiteral("wss://") + backend_->host() + QStringLiteral("/ws")));
        if (!connected.wait(30000)) return nullptr;
        return socket;
    }

private Q_SLOTS:
    // The backend must start, listen and report a nonzero port before any test sends to it.
    void init() {
        backend_ = std::make_unique<LocalBackend>();
        QVERIFY(backend_->start());
        QVERIFY(backend_->isListening());
        QVERIFY(backend_->port() != 0);
    }

    // Resetting here, instead of waiting for the next init() to replace it, ends this test's
    // backend and its connections before the next test starts.
    void cleanup() { backend_.reset(); }

    void recordsTheRequestAndSendsTheScriptedAnswer() {
        backend_->script(QStringLiteral("POST"), QStringLiteral("/ai/api/things"),
                         ScriptedAnswer::json(Json{{"success", true}, {"名字", "值"}}));
        QSignalSpy received(backend_.get(), &LocalBackend::requestReceived);

        // %26 and %3D must reach rawQuery unchanged while queryValue decodes them, so name is the
        // single value A&status=completed and not split into name and status.
        QNetworkRequest r = request(QStringLiteral("/ai/api/things?name=A%26status%3Dcompleted&page=2"));
        r.setRawHeader("Content-Type", "application/json; charset=utf-8");
        r.setRawHeader("X-Session-ID", "1700000000000-1234");
        r.setRawHeader("Authorization", "Bearer abc");
        const Reply reply = wait(nam_.post(r, QByteArray(R"({"username":"张三","n":5})")));

        QCOMPARE(reply.error, QNetworkReply::NoError);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.contentType, QByteArray("application/json; charset=utf-8"));
        // Non-ASCII keys and values survive the round trip: the scripted JSON goes out and comes
        // back as UTF-8 with the JSON content type.
        QCOMPARE(json::dump(reply.json()), QStringLiteral(R"({"success":true,"名字":"值"})"));

        QCOMPARE(received.count(), 1);
        QCOMPARE(backend_->requests().size(), 1);
        const RecordedRequest& got = backend_->requests().first();
        QCOMPARE(got.method, QStringLiteral("POST"));
        QCOMPARE(got.path, QStringLiteral("/ai/api/things"));
        QCOMPARE(got.rawQuery, QByteArray("name=A%26status%3Dcompleted&page=2"));
        QCOMPARE(got.queryValue(QStringLiteral("name")), QStringLiteral("A&status=completed"));
        QCOMPARE(got.queryValue(QStringLiteral("page")), QStringLiteral("2"));
        // Header lookup ignores case: Authorization and Content-Type were sent capitalised and are
        // found here in lower case.
        QCOMPARE(got.header("X-Session-ID"), QByteArray("1700000000000-1234"));
        QCOMPARE(got.header("authorization"), QByteArray("Bearer abc"));
        QCOMPARE(got.header("content-type"), QByteArray("application/json; charset=utf-8"));
        QCOMPARE(got.json().value("username", ""), std::string("张三"));
        QCOMPARE(got.json().value("n", 0), 5);
        // requestsTo filters the recorded requests by path; a path nobody called gives an empty
        // list.
        QCOMPARE(backend_->requestsTo(QStringLiteral("/ai/api/things")).size(), 1);
        QVERIFY(backend_->requestsTo(QStringLiteral("/ai/api/other")).isEmpty());
    }

    // The loop checks precedence. The two one-shot scripts answer first, in the order they were
    // queued, and each is used only once. After that the standing script for the exact path
    // answers every time, even though the standing {id} pattern was scripted before it.
    void answersQueuedScriptsFirstThenStandingOnesThen404() {
        const QString path = QStringLiteral("/ai/api/items/7");
        backend_->scriptOnce(QStringLiteral("GET"), path, ScriptedAnswer::json(201, Json{{"n", 1}}));
        backend_->scriptOnce(QStringLiteral("GET"), QStringLiteral("/ai/api/items/{id}"),
                             ScriptedAnswer::raw(500, "boom"));
        backend_->script(QStringLiteral("GET"), QStringLiteral("/ai/api/items/{id}"),
                         ScriptedAnswer::json(Json{{"n", 3}}));
        backend_->script(QStringLiteral("GET"), path, ScriptedAnswer::json(Json{{"n", 4}}));

        const QList<QPair<int, QByteArray>> expected = {
            {201, R"({"n":1})"}, {500, "boom"}, {200, R"({"n":4})"}, {200, R"({"n":4})"}};
        for (const auto& [status, body] : expected) {
            const Reply reply = get(path);
            QCOMPARE(reply.status, status);
            QCOMPARE(reply.body, body);
        }
        // Item 8 matches only the {id} pattern, so the pattern's standing script answers it.
        QCOMPARE(get(QStringLiteral("/ai/api/items/8")).body, QByteArray(R"({"n":3})"));
        // Another method on the same path is not scripted.
        const Reply other = post(path, Json::object());
        // Scripts are keyed by method as well as path, so a POST misses and gets the 404 JSON
        // body.
        QCOMPARE(other.status, 404);
        QCOMPARE(other.body, QByteArray(R"({"error":"not found"})"));

        // The fallback is consulted only after every script misses, and returning nullopt leaves
        // the usual 404.
        backend_->setFallbackHandler([](const RecordedRequest& r) -> std::optional<ScriptedAnswer> {
            if (r.path == QStringLiteral("/ai/api/fallback")) return ScriptedAnswer::json(Json{{"from", "fallback"}});
            return std::nullopt;
        });
        QCOMPARE(get(QStringLiteral("/ai/api/fallback")).body, QByteArray(R"({"from":"fallback"})"));
        QCOMPARE(get(QStringLiteral("/ai/api/nothing")).status, 404);
        backend_->clearScripts();
        // clearScripts removes the standing script for the path; the fallback stays but returns
        // nullopt for it, so 404 follows.
        QCOMPARE(get(path).status, 404);
        // Nine requests in all: four in the loop, item 8, the POST, the fallback hit, the miss and
        // the call after clearScripts. Unanswered requests are recorded too.
        QCOMPARE(backend_->requests().size(), 9);
    }

    void aClientWithoutOurCaFailsTheHandshake() {
        const Reply reply = wait(nam_.get(request(QStringLiteral("/ai/api/user/profile"), false)));
        QCOMPARE(reply.error, QNetworkReply::SslHandshakeFailedError);
        // The handshake fails before any HTTP is exchanged, so the backend records nothing.
        QVERIFY(backend_->requests().isEmpty());
    }

    void aDroppedRequestArrivesOnceAndGetsNoAnswer() {
        backend_->script(QStringLiteral("POST"), QStringLiteral("/ai/api/chat/send"), ScriptedAnswer::drop());
        auto socket = rawConnection();
        QVERIFY(socket);
        // Content-Length 12 matches the 12 bytes of the body exactly, so the backend sees one
        // whole request.
        socket->write("POST /ai/api/chat/send HTTP/1.1\r\nHost: x\r\nContent-Length: 12\r\n\r\n{\"text\":\"h\"}");
        // A drop closes the connection without writing anything, which is why the socket goes
        // unconnected with nothing to read.
        QTRY_COMPARE_WITH_TIMEOUT(socket->state(), QAbstractSocket::UnconnectedState, 30000);
        QCOMPARE(socket->readAll(), QByteArray());
        QCOMPARE(backend_->requests().size(), 1);
        QCOMPARE(backend_->requests().first().body, QByteArray("{\"text\":\"h\"}"));

        // Through Qt's HTTP client the drop is a connection error.
        backend_->script(QStringLiteral("GET"), QStringLiteral("/ai/api/dropped"), ScriptedAnswer::drop());
        const Reply dropped = get(QStringLiteral("/ai/api/dropped"));
        QCOMPARE(dropped.error, QNetworkReply::RemoteHostClosedError);
        QCOMPARE(dropped.status, 0);
        // (Qt's HTTP layer sends a dropped GET a second time on its own; the raw connection above
        // shows that the backend itself answers nothing.)
    }

    void aHungRequestStaysOpenUntilStop() {
        backend_->script(QStringLiteral("GET"), QStringLiteral("/ai/api/slow"), ScriptedAnswer::hang());
        QNetworkReply* hung = nam_.get(request(QStringLiteral("/ai/api/slow")));
        // Waiting for the record first makes sure the hung request has reached the backend before
        // anything else happens.
        QTRY_COMPARE_WITH_TIMEOUT(backend_->requests().size(), 1, 30000);
        // Another connection is still served while the first one waits.
        QNetworkAccessManager other;
        QNetworkRequest r = request(QStringLiteral("/ai/api/fast"));
        QNetworkReply* fast = other.get(r);
        // A separate manager opens its own connection, so this request never shares one with the
        // hung reply and can be answered while it waits.
        QCOMPARE(wait(fast).status, 404);
        QVERIFY(!hung->isFinished());
        // stop() ends the open connection, which finishes the hung reply with an error, and stops
        // listening.
        backend_->stop();
        const Reply reply = wait(hung);
        QVERIFY(reply.error != QNetworkReply::NoError);
        QVERIFY(!backend_->isListening());
    }

    // Each row is the raw bytes written on one TLS connection, the status codes expected in order,
    // and whether the backend closes the connection afterwards. Unrouted paths answer 404,
    // malformed input answers 400 and closes, and an oversized header answers 431.
    void survivesBadInputAndKeepsConnectionsAlive_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<bool>("closed");
        QTest::newRow("two requests on one connection")
            << QByteArray("GET /a HTTP/1.1\r\nHost: x\r\n\r\nPOST /b HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}")
            << QList<int>{404, 404} << false;
        QTest::newRow("connection close")
            << QByteArray("GET /a HTTP/1.1\r\nConnection: close\r\n\r\n") << QList<int>{404} << true;
        // The chunks of 3 and 5 bytes join into the body {"a":1} plus a newline, which /echo sends
        // back.
        QTest::newRow("chunked body") << QByteArray(
                                             "POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                                             "3\r\n{\"a\r\n5\r\n\":1}\n\r\n0\r\n\r\n")
                                      << QList<int>{200} << false;
        QTest::newRow("garbage line") << QByteArray("\x01\x02 garbage\r\n\r\n") << QList<int>{400} << true;
        QTest::newRow("no version") << QByteArray("GET /a\r\n\r\n") << QList<int>{400} << true;
        QTest::newRow("bad header") << QByteArray("GET /a HTTP/1.1\r\nno colon here\r\n\r\n") << QList<int>{400}
                                    << true;
        QTest::newRow("bad length") << QByteArray("POST /a HTTP/1.1\r\nContent-Length: -5\r\n\r\n") << QList<int>{400}
                                    << true;
        QTest::newRow("bad chunk") << QByteArray("POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n")
                                   << QList<int>{400} << true;
        // The header line never ends, and at 70000 bytes it passes the backend's header limit, so
        // the backend answers 431 instead of waiting for more.
        QTest::newRow("endless header") << QByteArray("GET /a HTTP/1.1\r\nX: ") + QByteArray(70000, 'a')
                                        << QList<int>{431} << true;
        // An upgrade asked for on a path other than /ws is refused with 404 and the connection is
        // closed.
        QTest::newRow("websocket elsewhere")
            << QByteArray("GET /other HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n") << QList<int>{404}
            << true;
    }

    void survivesBadInputAndKeepsConnectionsAlive() {
        QFETCH(QByteArray, input);
        QFETCH(QList<int>, statuses);
        QFETCH(bool, closed);
        // /echo answers with the decoded body it recorded, which lets the chunked row check the
        // joined chunks.
        backend_->setFallbackHandler([](const RecordedRequest& r) -> std::optional<ScriptedAnswer> {
            if (r.path == QStringLiteral("/echo")) return ScriptedAnswer::raw(200, r.body);
            return std::nullopt;
        });
        auto socket = rawConnection();
        QVERIFY(socket);
        socket->write(input);
        QByteArray received;
        // Reads pile up across polls because the answers can arrive in several pieces; the count
        // is the number of status lines seen so far.
        auto statusLines = [&] {
            received += socket->readAll();
            return received.count("HTTP/1.1 ");
        };
        QTRY_COMPARE_WITH_TIMEOUT(statusLines(), statuses.size(), 30000);
        qsizetype from = 0;
        for (int status : statuses) {
            // Each search starts one past the previous match, so the statuses are checked in
            // arrival order. from + 9 skips the nine characters of "HTTP/1.1 " to reach the
            // three-digit code.
            from = received.indexOf("HTTP/1.1 ", from);
            QCOMPARE(received.mid(from + 9, 3), QByteArray::number(status));
            ++from;
        }
        // Only the chunked row has a body to check, and the echoed body is the last thing
        // received.
        if (QTest::currentDataTag() == QByteArray("chunked body")) QVERIFY(received.endsWith("{\"a\":1}\n"));
        if (closed)
            QTRY_COMPARE_WITH_TIMEOUT(socket->state(), QAbstractSocket::UnconnectedState, 30000);
        else
            QCOMPARE(socket->state(), QAbstractSocket::ConnectedState);
        // The backend still serves others.
        QCOMPARE(get(QStringLiteral("/ai/api/after")).status, 404);
    }

    void webSocketFramesBothWaysAndCloseCodes() {
        QSignalSpy connected(backend_.get(), &LocalBackend::socketConnected);
        auto socket = openWebSocket();
        QVERIFY(socket);
        QTRY_COMPARE_WITH_TIMEOUT(backend_->openSocketCount(), 1, 30000);
        QCOMPARE(connected.count(), 1);
        // The upgrade to /ws is not recorded as an HTTP request.
        QVERIFY(backend_->requests().isEmpty());

        QSignalSpy frames(backend_.get(), &LocalBackend::frameReceived);
        QSignalSpy messages(socket.get(), &QWebSocket::textMessageReceived);
        socket->sendTextMessage(QStringLiteral(R"({"type":"auth","user_id":"1","token":"t"})"));
        socket->sendTextMessage(QStringLiteral(R"({"type":"ping"})"));
        // Frames are recorded in arrival order whether or not the backend answers them.
        QTRY_COMPARE_WITH_TIMEOUT(backend_->receivedFrames().size(), 2, 30000);
        QCOMPARE(backend_->receivedFrames().at(0), QStringLiteral(R"({"type":"auth","user_id":"1","token":"t"})"));
        QCOMPARE(frames.count(), 2);
        // The ping is answered; a slow client may read the answer only after this point.
        QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 1, 30000);
        QCOMPARE(messages.takeFirst().at(0).toString(), QStringLiteral(R"({"type":"pong"})"));

        // takeFirst removed the pong, so the spy is empty again and the pushed reminder becomes
        // its first message, serialised as compact JSON.
        backend_->pushFrame(Json{{"type", "reminder"}, {"data", {{"id", 5}}}});
        QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 1, 30000);
        QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral(R"({"type":"reminder","data":{"id":5}})"));

        QSignalSpy disconnected(socket.get(), &QWebSocket::disconnected);
        // The close with 4000 is started by the backend, so clientCloseCodes stays empty; only
        // codes that clients send are recorded there.
        backend_->closeSockets(4000);
        QTRY_COMPARE_WITH_TIMEOUT(disconnected.count(), 1, 30000);
        QCOMPARE(int(socket->closeCode()), 4000);
        QTRY_COMPARE_WITH_TIMEOUT(backend_->openSocketCount(), 0, 30000);
        QVERIFY(backend_->clientCloseCodes().isEmpty());

        // A client that goes away says so with its own code.
        auto second = openWebSocket();
        QVERIFY(second);
        QTRY_COMPARE_WITH_TIMEOUT(backend_->openSocketCount(), 1, 30000);
        second->close(QWebSocketProtocol::CloseCodeGoingAway);
        // CloseCodeGoingAway is 1001, and it is recorded as the client's code.
        QTRY_COMPARE_WITH_TIMEOUT(backend_->clientCloseCodes(), QList<int>{1001}, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(backend_->openSocketCount(), 0, 30000);

        // A connection lost without a close frame sends no code.
        auto third = openWebSocket();
        QVERIFY(third);
        QTRY_COMPARE_WITH_TIMEOUT(backend_->openSocketCount(), 1, 30000);
        QSignalSpy gone(backend_.get(), &LocalBackend::socketDisconnected);
        // abort() drops the connection with no close frame, so the list still holds only the
        // earlier 1001, while totalSocketConnections counts all three sockets, closed ones
        // included.
        third->abort();
        QVERIFY(gone.wait(30000));
        QCOMPARE(backend_->clientCloseCodes(), QList<int>{1001});
        QCOMPARE(backend_->totalSocketConnections(), 3);
    }

    void refusedWebSocketsGetNoConnection() {
        backend_->setRefuseWebSockets(true);
        QWebSocket socket;
        socket.setSslConfiguration(trusting(backend_->caFile()));
        QSignalSpy disconnected(&socket, &QWebSocket::disconnected);
        socket.open(QUrl(QStringLiteral("wss://") + backend_->host() + QStringLiteral("/ws")));
        // While refusing, the upgrade never completes and the client only sees a disconnect; no
        // connection is counted.
        QVERIFY(disconnected.wait(30000));
        QCOMPARE(backend_->totalSocketConnections(), 0);

        backend_->setRefuseWebSockets(false);
        // The returned socket is a temporary and closes at once, but the total counts connections
        // ever made, so it stays 1.
        QVERIFY(openWebSocket());
        QCOMPARE(backend_->totalSocketConnections(), 1);
    }

    void aWebSocketUpgradeAfterAnHttpRequestOnTheSameConnection() {
        auto socket = rawConnection();
        QVERIFY(socket);
        // The plain request and the upgrade go out in one write. The 404 must arrive first and the
        // 101 after it, so the connection switches to WebSocket only at the request that asks for
        // it.
        socket->write(
            "GET /a HTTP/1.1\r\n\r\n"
            "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        QByteArray received;
        QTRY_VERIFY_WITH_TIMEOUT((received += socket->readAll()).contains("101 Switching Protocols"), 30000);
        QVERIFY(received.startsWith("HTTP/1.1 404"));
        // This is the accept value that RFC 6455 derives from the Sec-WebSocket-Key sent above.
        QVERIFY(received.contains("s3pPLMBiTxaQ9kYGzzhZRbK+xOo="));
        QTRY_COMPARE_WITH_TIMEOUT(backend_->openSocketCount(), 1, 30000);
    }

    // A long conversation over the cap: the newest messages come, oldest first; the offset
    // steps back from the newest.
    void demoWorldConversationKeepsTheNewestWithinItsCap_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<qint64>>("ids");
        // Ten messages, 101 to 110, are added to what the world already holds between users 1 and
        // 2. Limit 3 keeps the newest three, 108 to 110, still in ascending order.
        QTest::newRow("capped at three") << "limit=3&offset=0" << QList<qint64>{108, 109, 110};
        // Offset 1 skips the newest message, 110, so the window of three moves back to 107 to 109.
        QTest::newRow("one back from the newest") << "limit=3&offset=1" << QList<qint64>{107, 108, 109};
        // A cap above the length returns everything: the world's own messages 1 and 2, then the
        // ten that were added.
        QTest::newRow("a cap above the length")
            << "limit=5000&offset=0" << QList<qint64>{1, 2, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110};
        // Offset 50 steps back past all twelve messages, so the list is empty.
        QTest::newRow("offset past the start") << "limit=3&offset=50" << QList<qint64>{};
    }
    void demoWorldConversationKeepsTheNewestWithinItsCap() {
        QFETCH(QString, query);
        QFETCH(QList<qint64>, ids);
        const std::shared_ptr<DemoWorld> world = DemoWorld::install(*backend_);
        // Odd ids go from user 2 to user 1 and even ids the other way, so every added message
        // belongs to the conversation asked for with friend_id=2.
        for (qint64 id = 101; id <= 110; ++id)
            world->state()["messages"].push_back({{"id", id},
                                                  {"sender_id", id % 2 ? 2 : 1},
                                                  {"receiver_id", id % 2 ? 1 : 2},
                                                  {"content", "第" + std::to_string(id) + "条"},
                                                  {"message_type", "text"},
                                                  {"file_id", nullptr},
                                                  {"is_read", 1},
                                                  {"created_at", "2024-05-03 10:00:00"}});
        // The token issued for user 1 goes out as the Bearer header, so toLatin1 turns the text
        // into header bytes.
        const QByteArray token = world->issueToken(1).toLatin1();
        const Reply reply = get(QStringLiteral("/ai/api/social/messages/conversation?friend_id=2&") + query, token);
        QCOMPARE(reply.status, 200);
        const Json answer = reply.json();
        QList<qint64> got;
        for (const Json& m : answer.at("messages")) got << m.at("id").get<qint64>();
        QCOMPARE(got, ids);
    }

    // A long wall: one page of notes, the newest first, as the limit and offset ask.
    void demoWorldWallAnswersOnePage_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<qint64>>("ids");
        // Sixty notes, 101 to 160, join the world's own notes on owner 1's wall; the first page
        // holds the three newest, newest first.
        QTest::newRow("the first page") << "limit=3&offset=0" << QList<qint64>{160, 159, 158};
        QTest::newRow("the next page") << "limit=3&offset=3" << QList<qint64>{157, 156, 155};
        // Offset 60 skips all sixty added notes and leaves only the world's notes 2 and 1, fewer
        // than the limit.
        QTest::newRow("the last page runs short") << "limit=50&offset=60" << QList<qint64>{2, 1};
        // Offset 70 is past the 62 notes, so the page is empty.
        QTest::newRow("offset past the end") << "limit=50&offset=70" << QList<qint64>{};
    }
    void demoWorldWallAnswersOnePage() {
        QFETCH(QString, query);
        QFETCH(QList<qint64>, ids);
        const std::shared_ptr<DemoWorld> world = DemoWorld::install(*backend_);
        for (qint64 id = 101; id <= 160; ++id)
            world->state()["notes"].push_back({{"id", id},
                                               {"owner_id", 1},
                                               {"author_id", 2},
                                               {"content", "第" + std::to_string(id) + "张"},
                                               {"parent_id", nullptr},
                                               {"reactions", Json::object()},
                                               {"created_at", "2024-05-03 10:00:00"}});
        const QByteArray token = world->issueToken(1).toLatin1();
        const Reply reply = get(QStringLiteral("/ai/api/social/guestbook/list-v2?owner_id=1&") + query, token);
        QCOMPARE(reply.status, 200);
        const Json answer = reply.json();
        QList<qint64> got;
        for (const Json& m : answer.at("messages")) got << m.at("id").get<qint64>();
        QCOMPARE(got, ids);
    }

    void demoWorldSignsInAndAnswersTheAccountRoutes() {
        const std::shared_ptr<DemoWorld> world = DemoWorld::install(*backend_);

        const Reply wrong =
            post(QStringLiteral("/ai/api/auth/login"), Json{{"username", "demo"}, {"password", "nope"}});
        QCOMPARE(wrong.status, 401);
        // A wrong password answers 401 with success false and the error message in the body.
        QCOMPARE(wrong.json().value("success", true), false);
        QCOMPARE(wrong.json().value("message", ""), std::string("用户名或密码错误"));

        const Reply login =
            post(QStringLiteral("/ai/api/auth/login"), Json{{"username", "demo"}, {"password", "demo1234"}});
        QCOMPARE(login.status, 200);
        const Json user = login.json();
        QCOMPARE(user.value("success", false), true);
        QCOMPARE(user.value("id", 0), 1);
        QCOMPARE(user.value("username", ""), std::string("demo"));
        QCOMPARE(user.value("email", ""), std::string("demo@example.com"));
        QCOMPARE(user.value("theme", ""), std::string("light"));
        // The login answer must not carry the password back.
        QVERIFY(!user.contains("password"));
        const QByteArray token = QByteArray::fromStdString(user.value("token", ""));
        QVERIFY(!token.isEmpty());

        QCOMPARE(get(QStringLiteral("/ai/api/user/profile")).status, 401);
        // A token with a prefix added is rejected the same way as a missing one, with the 未登录
        // error body.
        QCOMPARE(get(QStringLiteral("/ai/api/user/profile"), "forged." + token).body,
                 QByteArray(R"({"error":"未登录"})"));
        const Reply profile = get(QStringLiteral("/ai/api/user/profile"), token);
        QCOMPARE(profile.status, 200);
        QCOMPARE(profile.json()["user"].value("username", ""), std::string("demo"));
        QCOMPARE(json::dump(get(QStringLiteral("/ai/api/user/settings"), token).json()),
                 QStringLiteral(R"({"success":true,"settings":{"reminder_sound_type":"default",)"
                                R"("reminder_sound_volume":"0.7","reminder_mode":"app"}})"));

        // The changed theme must show on the next profile read, so the update is stored and not
        // only acknowledged.
        QCOMPARE(post(QStringLiteral("/ai/api/user/update-profile"), Json{{"theme", "dark"}}, token).status, 200);
        QCOMPARE(get(QStringLiteral("/ai/api/user/profile"), token).json()["user"].value("theme", ""),
                 std::string("dark"));

        // A token outlives the world that issued it (a restarted backend), but not a logout.
        DemoWorld restarted;
        // A new DemoWorld that was never installed still accepts the token, so checking a token
        // does not depend on the world that issued it; after logout, though, the profile answers
        // 401.
        QVERIFY(restarted.userForToken(QString::fromLatin1(token)));
        QCOMPARE(post(QStringLiteral("/ai/api/auth/logout"), Json::object(), token).status, 200);
        QCOMPARE(get(QStringLiteral("/ai/api/user/profile"), token).status, 401);

        // Over the WebSocket: auth with the right token, then ping.
        const QString fresh = world->issueToken(1);
        auto socket = openWebSocket();
        QVERIFY(socket);
        QSignalSpy messages(socket.get(), &QWebSocket::textMessageReceived);
        socket->sendTextMessage(json::dump(Json{{"type", "auth"}, {"user_id", "1"}, {"token", fresh}}));
        QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 1, 30000);
        QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral(R"({"type":"connected"})"));
        socket->sendTextMessage(QStringLiteral(R"({"type":"ping"})"));
        QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 2, 30000);
        QCOMPARE(messages.at(1).at(0).toString(), QStringLiteral(R"({"type":"pong"})"));
        // pushToUser reaches the socket that authenticated as user 1, which is its third message
        // after connected and pong.
        world->pushToUser(1, Json{{"type", "new_message"}});
        QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 3, 30000);

        auto stranger = openWebSocket();
        QVERIFY(stranger);
        QSignalSpy strangerMessages(stranger.get(), &QWebSocket::textMessageReceived);
        // User 1's token sent with user_id 2 is not accepted, so the first answer is anything but
        // connected.
        stranger->sendTextMessage(json::dump(Json{{"type", "auth"}, {"user_id", "2"}, {"token", fresh}}));
        QTRY_COMPARE_WITH_TIMEOUT(strangerMessages.count(), 1, 30000);
        QVERIFY(strangerMessages.at(0).at(0).toString() != QStringLiteral(R"({"type":"connected"})"));
    }

    // The demo's friends sign in with the demo's password, and a message is heard of by the one
    // it is sent to, not by its sender.
    void demoFriendsSignInAndHearOfMessages() {
        const std::shared_ptr<DemoWorld> world = DemoWorld::install(*backend_);
        const Reply login =
            post(QStringLiteral("/ai/api/auth/login"), Json{{"username", "小红"}, {"password", "demo1234"}});
        QCOMPARE(login.status, 200);
        // The friend 小红 signs in as user 3 with the demo's password.
        QCOMPARE(login.json().value("id", 0), 3);
        const QByteArray friendToken = QByteArray::fromStdString(login.json().value("token", ""));
        QCOMPARE(get(QStringLiteral("/ai/api/user/profile"), friendToken).json()["user"].value("username", ""),
                 std::string("小红"));

        // The spy is created before the auth frame goes out, so the answer to auth is never
        // missed; the returned unique_ptr owns the spy.
        auto listen = [this](qint64 userId, const QString& token) {
            auto socket = openWebSocket();
            auto* spy = new QSignalSpy(socket.get(), &QWebSocket::textMessageReceived);
            socket->sendTextMessage(
                json::dump(Json{{"type", "auth"}, {"user_id", QString::number(userId)}, {"token", token}}));
            return std::pair(std::move(socket), std::unique_ptr<QSignalSpy>(spy));
        };
        auto [friendSocket, friendFrames] = listen(3, QString::fromLatin1(friendToken));
        // The first frame is the answer to auth, and waiting for it means the auth has been
        // handled before any message is sent.
        QTRY_COMPARE_WITH_TIMEOUT(friendFrames->count(), 1, 30000);
        const QString demoToken = world->issueToken(1);
        auto [demoSocket, demoFrames] = listen(1, demoToken);
        QTRY_COMPARE_WITH_TIMEOUT(demoFrames->count(), 1, 30000);

        const Reply sent = post(QStringLiteral("/ai/api/social/messages/send"),
                                Json{{"receiver_id", 3}, {"content", "你好"}, {"message_type", "text"}},
                                demoToken.toLatin1());
        QCOMPARE(sent.status, 200);
        // The receiver's second frame is the new_message push, which carries the sender's id and
        // name.
        QTRY_COMPARE_WITH_TIMEOUT(friendFrames->count(), 2, 30000);
        const Json frame = json::parse(friendFrames->at(1).at(0).toString());
        QCOMPARE(frame.value("type", ""), std::string("new_message"));
        QCOMPARE(frame["data"].value("sender_id", 0), 1);
        QCOMPARE(frame["data"].value("sender_name", ""), std::string("demo"));
        // A ping round trip on the sender's socket: had a frame been pushed to it, it came first.
        demoSocket->sendTextMessage(QStringLiteral(R"({"type":"ping"})"));
        // The sender's second frame is the pong, so no push reached the sender before it.
        QTRY_COMPARE_WITH_TIMEOUT(demoFrames->count(), 2, 30000);
        QCOMPARE(demoFrames->at(1).at(0).toString(), QStringLiteral(R"({"type":"pong"})"));
    }
};

// QTEST_MAIN creates the application object and runs every private slot; the moc include supplies
// the Q_OBJECT code for a class declared in this .cpp file.
QTEST_MAIN(TestLocalBackend)
#include "tst_local_backend.moc"
