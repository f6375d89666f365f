/*
 * Tests for the WebSocket service against a local backend over real sockets. Timers for pings and
 * reconnects run on a fake clock, so time advances only on request, while network traffic needs
 * real waits with 20-second limits. init and cleanup build fresh objects for every test. The
 * helpers wait on what the backend has seen, or use a sentinel frame to know that every earlier
 * frame pushed to the client has been handled. The tests cover the auth-first handshake, the
 * 30-second ping, single connections, reconnects 5 s after a loss, frame routing by type, mode and
 * foreground, and frames that must not break the client.
 */
#include "platform/key_value_store.h"
#include "services/notification_gateway.h"
#include "services/websocket_service.h"
#include "support/backend_client.h"
#include "support/fake_clock.h"
#include "support/memory_stores.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

using namespace std::chrono_literals;

namespace {
// The arguments of one showNotification call.
struct ShownNotification {
    QString title, body, payload;
};

// Only shown notifications are recorded. Scheduling and cancelling do nothing, and no pending ids
// are reported.
class RecordingGateway : public NotificationGateway {
public:
    QList<ShownNotification> shown;
    QCoro::Task<> showNotification(QString title, QString body, QString payload) override {
        shown.append({title, body, payload});
        co_return;
    }
    QCoro::Task<> scheduleNotification(qint64, QString, QString, QDateTime, QString) override { co_return; }
    QCoro::Task<> cancelNotification(qint64) override { co_return; }
    QCoro::Task<QSet<qint64>> getPendingNotificationIds() override { co_return {}; }
};

// The exact first frame expected for SessionIdentity{7, "tok-7"}. Note that the user id is sent as
// a string.
const QString kAuth = QStringLiteral(R"({"type":"auth","user_id":"7","token":"tok-7"})");
const QString kPing = QStringLiteral(R"({"type":"ping"})");
// A new_message frame shows a notification whatever the mode or foreground state, so its arrival
// marks the point by which earlier frames were handled.
const Json kSentinelFrame = {{"type", "new_message"}, {"data", {{"sender_name", "sentinel"}}}};
}  // namespace

class TestWebSocketService : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalBackend> backend;
    // Raw pointers owned by the test: created in init and deleted in cleanup.
    FakeClock* clock = nullptr;
    MemoryKeyValueStore* settings = nullptr;
    RecordingGateway* gateway = nullptr;
    WebSocketService* service = nullptr;

    // Points the client at the local backend's current address.
    BackendConfig config() const { return clientConfigFor(*backend); }
    // Overwrites service without deleting the old one, so callers must delete it first.
    void makeService(BackendConfig c) { service = new WebSocketService(std::move(c), *settings, *gateway, *clock); }
    // A client frame sent after everything else: once the server saw the close, it saw all.
    bool closeAndSettle(int expectedCloses) {
        // Waits until the server has recorded at least that many close codes in total, not just
        // new ones.
        service->disconnect();
        return QTest::qWaitFor([&] { return backend->clientCloseCodes().size() >= expectedCloses; }, 20000);
    }
    // Frames pushed before the sentinel have been handled once the sentinel's notification shows.
    bool settleIncoming() {
        // The count is taken before the push, so any growth means the sentinel has arrived.
        const int before = int(gateway->shown.size());
        backend->pushFrame(kSentinelFrame);
        const bool ok = QTest::qWaitFor([&] { return gateway->shown.size() > before; }, 20000);
        // Delivers queued events before the caller's checks, so that signals posted by earlier
        // frames are counted.
        QCoreApplication::sendPostedEvents();
        if (!ok) return false;
        // Drops the sentinel's own notification so tests see only theirs.
        gateway->shown.removeLast();
        return true;
    }
    // The backend saw that many pings, and the client has handled the pongs sent for them.
    bool pingsAnswered(int pings) {
        // Counts ping frames over the backend's whole history, so pings is cumulative across
        // calls.
        if (!QTest::qWaitFor([&] { return backend->receivedFrames().count(kPing) >= pings; }, 20000)) return false;
        return settleIncoming();
    }
    bool connectAndAuth() {
        // Any new frame after connect is taken as the auth frame arriving, which marks the
        // connection as established.
        const int frames = int(backend->receivedFrames().size());
        service->connect(SessionIdentity{7, QStringLiteral("tok-7")});
        return QTest::qWaitFor([&] { return backend->receivedFrames().size() > frames; }, 20000);
    }

private Q_SLOTS:
    void init() {
        // The backend must be started before config() reads its address.
        backend = std::make_unique<LocalBackend>();
        QVERIFY(backend->start());
        clock = new FakeClock();
        settings = new MemoryKeyValueStore();
        gateway = new RecordingGateway();
        makeService(config());
    }
    // The service goes first because it holds references to the settings, gateway and clock. The
    // backend is stopped last.
    void cleanup() {
        delete service;
        delete gateway;
        delete settings;
        delete clock;
        backend.reset();
    }

    void authComesFirstAndPingsEvery30Seconds() {
        QVERIFY(connectAndAuth());
        // At 29 s no ping has been sent. disconnect closes with 1001 and leaves no timer running,
        // so neither a ping nor a reconnect follows.
        clock->advance(29s);
        QVERIFY(closeAndSettle(1));
        QCOMPARE(backend->receivedFrames(), QList<QString>{kAuth});
        QCOMPARE(backend->clientCloseCodes(), QList<int>{1001});
        QCOMPARE(clock->activeTimerCount(), 0);  // no pings, no reconnect after disconnect

        QVERIFY(connectAndAuth());
        // Each full 30 s sends one ping. Together with the first session this gives two auth
        // frames and two pings in order.
        clock->advance(30s);
        QVERIFY(pingsAnswered(1));
        clock->advance(30s);
        QVERIFY(closeAndSettle(2));
        QCOMPARE(backend->receivedFrames(), (QList<QString>{kAuth, kAuth, kPing, kPing}));
    }

    void oneConnectionAtATime() {
        // Root and home page right after each other: the first attempt gives way to the second.
        service->connect(SessionIdentity{7, QStringLiteral("tok-7")});
        // Two connects in a row must produce only one authenticated connection.
        service->connect(SessionIdentity{7, QStringLiteral("tok-7")});
        QTRY_VERIFY_WITH_TIMEOUT(service->isConnected(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(backend->receivedFrames(), (QList<QString>{kAuth}), 20000);

        // A held connection is closed with 1001 when a new one replaces it.
        QVERIFY(connectAndAuth());
        // Replacing a held connection closes the old one with 1001, leaving one socket open on the
        // server.
        QTRY_COMPARE_WITH_TIMEOUT(backend->clientCloseCodes(), QList<int>{1001}, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(backend->openSocketCount(), 1, 20000);
        QCOMPARE(backend->receivedFrames(), (QList<QString>{kAuth, kAuth}));
        // The replaced connection's close did not start a reconnect.
        QVERIFY(!service->isReconnectPending());
    }

    void reconnectsFiveSecondsAfterALostConnection_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("server closes") << "close";
        QTest::newRow("server refuses the upgrade") << "refuse";
        QTest::newRow("nothing listens") << "down";
        QTest::newRow("after a disconnect and a new connect") << "reconnect-after-disconnect";
    }
    void reconnectsFiveSecondsAfterALostConnection() {
        QFETCH(QString, how);
        // The backend refuses the WebSocket upgrade, so the connect attempt fails.
        if (how == QLatin1String("refuse")) {
            backend->setRefuseWebSockets(true);
            service->connect(SessionIdentity{7, QStringLiteral("tok-7")});
        } else if (how == QLatin1String("down")) {
            // The address is captured before stop, so the new service targets the same port.
            const BackendConfig c = config();
            backend->stop();
            delete service;
            makeService(c);
            service->connect(SessionIdentity{7, QStringLiteral("tok-7")});
            QTRY_VERIFY_WITH_TIMEOUT(service->isReconnectPending(), 20000);
            // Something to see the next attempt arrive at.
            QTcpServer listener;
            // A plain TCP listener on the old port shows the retry arriving, even though no
            // handshake follows. The leading "//" makes QUrl read host as an authority so that
            // port() works.
            QVERIFY(listener.listen(QHostAddress::LocalHost, QUrl(QStringLiteral("//") + c.host).port()));
            // At 4900 ms the retry is still pending; 100 ms more must start it.
            clock->advance(4900ms);
            QVERIFY(service->isReconnectPending());
            clock->advance(100ms);
            QTRY_VERIFY_WITH_TIMEOUT(listener.hasPendingConnections(), 20000);
            return;
        } else {
            // A disconnect followed by a new connect must not stop later reconnects after a loss.
            if (how == QLatin1String("reconnect-after-disconnect")) {
                QVERIFY(connectAndAuth());
                service->disconnect();
            }
            QVERIFY(connectAndAuth());
            QTRY_VERIFY_WITH_TIMEOUT(service->isConnected(), 20000);
            // The server closes with the normal code 1000, which still counts as a lost
            // connection.
            backend->closeSockets(1000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(service->isReconnectPending(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!service->isConnected(), 20000);
        const int connectionsBefore = backend->totalSocketConnections();

        clock->advance(4900ms);
        QVERIFY(service->isReconnectPending());
        // Lifted just before the retry, so that in the refuse row the second attempt can
        // authenticate.
        backend->setRefuseWebSockets(false);
        const int frames = int(backend->receivedFrames().size());
        clock->advance(100ms);
        // The pending flag clears as soon as the 5000 ms timer fires and the attempt begins.
        QVERIFY(!service->isReconnectPending());
        QTRY_VERIFY_WITH_TIMEOUT(backend->receivedFrames().size() > frames, 20000);
        QCOMPARE(backend->receivedFrames().constLast(), kAuth);
        QVERIFY(backend->totalSocketConnections() > connectionsBefore);
    }

    // With no stored mode the client behaves as "app". Only "app" in the foreground delivers
    // reminders; "system" and "none" suppress them.
    void reminderFramesAreGatedByModeAndForeground_data() {
        QTest::addColumn<QVariant>("mode");
        QTest::addColumn<bool>("foreground");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("no mode, foreground") << QVariant() << true << true;
        QTest::newRow("app, foreground") << QVariant("app") << true << true;
        QTest::newRow("app, background") << QVariant("app") << false << false;
        QTest::newRow("system, foreground") << QVariant("system") << true << false;
        QTest::newRow("none, foreground") << QVariant("none") << true << false;
    }
    // Reminder frames never show a notification. When delivered, the signal carries the data
    // object unchanged, compared by its dumped text.
    void reminderFramesAreGatedByModeAndForeground() {
        QFETCH(QVariant, mode);
        QFETCH(bool, foreground);
        QFETCH(bool, delivered);
        if (mode.isValid()) settings->setValue(QStringLiteral("reminder_mode"), mode);
        service->isAppInForeground = foreground;
        QSignalSpy reminders(service, &WebSocketService::reminderReceived);
        QVERIFY(connectAndAuth());
        const Json record = {{"id", 12},
                             {"content", "交房租"},
                             {"remind_time", "2024-05-01 09:00:00"},
                             {"is_friend_reminder", 0},
                             {"creator_name", ""}};
        backend->pushFrame({{"type", "reminder"}, {"data", record}});
        QVERIFY(settleIncoming());
        QCOMPARE(reminders.size(), delivered ? 1 : 0);
        if (delivered) QCOMPARE(json::dump(reminders.at(0).at(0).value<Json>()), json::dump(record));
        QVERIFY(gateway->shown.isEmpty());
    }

    // With empty data, sender name and body fall back to fixed texts and sender_id becomes null.
    // The payload keeps the key order type, sender_id, sender_name.
    void newMessageRaisesANotification_data() {
        QTest::addColumn<Json>("data");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("payload");
        QTest::newRow("full") << Json{{"content", "周末去爬山吗"}, {"sender_name", "小红"}, {"sender_id", 31}}
                              << "💬 小红"
                              << "周末去爬山吗"
                              << R"({"type":"new_message","sender_id":31,"sender_name":"小红"})";
        QTest::newRow("empty data") << Json::object() << "💬 好友"
                                    << "发来一条新消息"
                                    << R"({"type":"new_message","sender_id":null,"sender_name":"好友"})";
    }
    void newMessageRaisesANotification() {
        QFETCH(Json, data);
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(QString, payload);
        // Whatever the mode and also in the background.
        settings->setValue(QStringLiteral("reminder_mode"), QStringLiteral("system"));
        service->isAppInForeground = false;
        QVERIFY(connectAndAuth());
        backend->pushFrame({{"type", "new_message"}, {"data", data}});
        QTRY_COMPARE_WITH_TIMEOUT(gateway->shown.size(), 1, 20000);
        QCOMPARE(gateway->shown.at(0).title, title);
        QCOMPARE(gateway->shown.at(0).body, body);
        QCOMPARE(gateway->shown.at(0).payload, payload);
    }

    // Each frame must be ignored without dropping the connection. A non-text content rejects the
    // whole frame instead of showing a notification.
    void otherFramesChangeNothing_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("pong") << R"({"type":"pong"})";
        QTest::newRow("connected") << R"({"type":"connected"})";
        QTest::newRow("unknown type") << R"({"type":"weather","data":{}})";
        QTest::newRow("not JSON") << "hello";
        QTest::newRow("not an object") << "[1,2]";
        QTest::newRow("reminder without object") << R"({"type":"reminder","data":"x"})";
        QTest::newRow("new_message without object") << R"({"type":"new_message","data":[1]})";
        QTest::newRow("content not text") << R"({"type":"new_message","data":{"content":5}})";
    }
    void otherFramesChangeNothing() {
        QFETCH(QString, text);
        QSignalSpy reminders(service, &WebSocketService::reminderReceived);
        QVERIFY(connectAndAuth());
        backend->pushText(text);
        QVERIFY(settleIncoming());
        QVERIFY(gateway->shown.isEmpty());
        QCOMPARE(reminders.size(), 0);
        QVERIFY(service->isConnected());
    }

    // The backend answers each ping, so a connection that hears something every 30 s stays.
    void answeredPingsKeepTheConnection() {
        // Four answered ping cycles, 120 s in all, keep the first and only socket.
        QVERIFY(connectAndAuth());
        for (int i = 1; i <= 4; ++i) {
            clock->advance(30s);
            QVERIFY(pingsAnswered(i));
        }
        QVERIFY(service->isConnected());
        QVERIFY(!service->isReconnectPending());
        QCOMPARE(backend->totalSocketConnections(), 1);
    }

    // Deeply nested and garbage frames are ignored while the connection stays. A 2 MiB message, a
    // frame whose header promises far more than follows, and unanswered pings each drop the
    // connection and lead to a reconnect.
    void hostileFrames_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("reconnects");
        QTest::newRow("deep new_message") << "deep-message" << false;
        QTest::newRow("deep reminder") << "deep-reminder" << false;
        QTest::newRow("huge message") << "huge" << true;
        QTest::newRow("huge frame announced, then silence") << "announced" << true;
        QTest::newRow("stalled: pings unanswered") << "stalled" << true;
        QTest::newRow("garbage") << "garbage" << false;
    }
    void hostileFrames() {
        QFETCH(QString, kind);
        QFETCH(bool, reconnects);
        QSignalSpy reminders(service, &WebSocketService::reminderReceived);
        if (kind == "stalled") backend->setAnswerPings(false);
        QVERIFY(connectAndAuth());
        QTRY_VERIFY_WITH_TIMEOUT(service->isConnected(), 20000);
        // 100000 opening brackets followed by 100000 closing ones.
        const QString nested = QString(100000, QLatin1Char('[')) + QString(100000, QLatin1Char(']'));
        if (kind == "deep-message") {
            backend->pushText(QStringLiteral(R"({"type":"new_message","data":{"sender_name":)") + nested + "}}");
        } else if (kind == "deep-reminder") {
            backend->pushText(QStringLiteral(R"({"type":"reminder","data":{"content":)") + nested + "}}");
        } else if (kind == "huge") {
            backend->pushText(QStringLiteral(R"({"type":"new_message","data":{"content":")") +
                              QString(2 * 1024 * 1024, QLatin1Char('x')) + QStringLiteral(R"("}})"));
        } else if (kind == "announced") {
            // A text frame header announcing 2 GiB, and nothing after it.
            backend->sendRawBytes(backend->openSocketIds().constFirst(), QByteArray::fromHex("817f0000000080000000"));
        } else if (kind == "stalled") {
            // With no pongs the connection holds at 59 s; one more second is expected to end it.
            clock->advance(59s);
            QVERIFY(service->isConnected());
            clock->advance(1s);
        } else {
            // A control character followed by text that is not JSON.
            backend->pushText(QStringLiteral("\x01{not json"));
        }

        // Kinds that must be absorbed quietly: nothing shown, no reminder, still connected.
        if (!reconnects) {
            QVERIFY(settleIncoming());
            QVERIFY(gateway->shown.isEmpty());
            QCOMPARE(reminders.size(), 0);
            QVERIFY(service->isConnected());
            return;
        }
        // After the drop a reconnect is pending, and 5 s on the clock brings a fresh auth frame.
        QTRY_VERIFY_WITH_TIMEOUT(!service->isConnected(), 20000);
        QVERIFY(service->isReconnectPending());
        const int frames = int(backend->receivedFrames().size());
        clock->advance(5s);
        QTRY_VERIFY_WITH_TIMEOUT(backend->receivedFrames().size() > frames, 20000);
        QCOMPARE(backend->receivedFrames().constLast(), kAuth);
        QVERIFY(gateway->shown.isEmpty());
    }
};

// Runs under a QCoreApplication without a GUI, whose event loop carries the socket traffic.
QTEST_GUILESS_MAIN(TestWebSocketService)
#include "tst_websocket_service.moc"
