/*
 * Checks NotificationService end to end over the session D-Bus: DesktopNotifications talks to a
 * FakeNotificationsServer, a LocalBackend answers the user settings request, and a FakeClock
 * drives both wall time and timers. Rig builds one process's objects; restart destroys service,
 * store and display and rebuilds them on the same schedule file, so schedules can be followed
 * across restarts. Delivery is asynchronous, so tests either poll with QTRY macros or call flush,
 * which shows a sentinel and counts on in-order delivery over one connection. summaries leaves
 * sentinels out. Before each test, init restores an empty, successful settings answer.
 */
#include "models/json.h"
#include "platform/desktop_notifications.h"
#include "platform/schedule_store.h"
#include "platform/secure_store.h"
#include "services/api/api_service.h"
#include "services/notification_service.h"
#include "support/backend_client.h"
#include "support/console_capture.h"
#include "support/fake_clock.h"
#include "support/fake_notifications_server.h"
#include "support/memory_stores.h"
#include "support/run_task.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace std::chrono_literals;

namespace {
// Summary of the notifications flush shows; summaries and the shown-id count in the burst test
// skip it.
const QString kSentinel = QStringLiteral("sentinel");

// One process's worth of notification plumbing; restart() is a new process on the same files.
struct Rig {
    // A Rig member, so the schedule file outlives every restart; only destroying the Rig removes
    // it.
    QTemporaryDir dir;
    FakeClock clock;
    MemorySecureStore secure;
    // Built once in the constructor and kept across restarts, together with secure and clock;
    // restart rebuilds only display, store and service.
    std::unique_ptr<ApiService> api;
    std::unique_ptr<DesktopNotifications> display;
    std::unique_ptr<ScheduleStore> store;
    std::unique_ptr<NotificationService> service;
    QStringList taps;
    // Counts activationRequested signals, while taps records each payload passed to
    // onNotificationTap.
    int activations = 0;

    explicit Rig(BackendConfig config) {
        api = std::make_unique<ApiService>(config, secure, clock);
        restart();
    }

    void restart() {
        // The service holds references to display and store, so it is destroyed first and rebuilt
        // last. Resetting an already empty service, as tests do before moving the wall clock, is a
        // no-op.
        service.reset();
        store.reset();
        display.reset();
        display = std::make_unique<DesktopNotifications>();
        store = std::make_unique<ScheduleStore>(dir.filePath(QStringLiteral("schedule.json")));
        service = std::make_unique<NotificationService>(*display, *store, *api, clock);
        // The tap callback and the activation connection belong to the new service; those of the
        // destroyed one went with it.
        service->onNotificationTap = [this](QString payload) { taps << payload; };
        QObject::connect(service.get(), &NotificationService::activationRequested, [this] { ++activations; });
    }

    // An empty set also stands for a task that produced no value.
    QSet<qint64> pending() { return runTask(service->getPendingNotificationIds()).value.value_or(QSet<qint64>{}); }
};

// What the server was asked to show, leaving out the sentinels.
QStringList summaries(const FakeNotificationsServer& server) {
    QStringList out;
    for (const auto& n : server.notifications())
        if (n.summary != kSentinel) out << n.summary;
    return out;
}

// Everything our connection sent before this reaches the server first, so once the sentinel
// is there the server has seen all we asked of it so far.
bool flush(Rig& rig, FakeNotificationsServer& server) {
    // Fails when the display cannot show the sentinel, as when no server is running, or when the
    // sentinel is not the newest notification the server holds.
    const int before = int(server.notifications().size());
    const auto id = runTask(rig.display->show(kSentinel, {}, 0)).value;
    return id && server.notifications().size() > before && server.notifications().constLast().summary == kSentinel;
}

uint serverIdOf(const FakeNotificationsServer& server, const QString& summary) {
    // Returns the first match, or 0 when the summary was never shown; tests check for 0 before
    // using the id.
    for (const auto& n : server.notifications())
        if (n.summary == summary) return n.id;
    return 0;
}
}  // namespace

class TestNotificationService : public QObject {
    Q_OBJECT
    LocalBackend backend;
    // Client settings pointing at the local backend, filled once in initTestCase.
    BackendConfig config;

private Q_SLOTS:
    void initTestCase() {
        // Without a session bus the whole test case fails here rather than in each test.
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs a session bus");
        QVERIFY(backend.start());
        config = clientConfigFor(backend);
    }
    void init() {
        // Scripts from the previous test are dropped and the default settings answer is put back,
        // so tests that never script settings still get a success without settings.
        backend.clearScripts();
        backend.script(QStringLiteral("GET"), QStringLiteral("/ai/api/user/settings"),
                       ScriptedAnswer::json({{"success", true}, {"settings", Json::object()}}));
    }

    // Only a string volume in a successful answer gives the user's sound: bell becomes bell.aiff
    // with volume 0.5. A numeric volume, a non-numeric string, success false or a 500 all give
    // default.aiff at 0.7, with the sound type ignored as well.
    void soundSettingsOfTheUser_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<Json>("answer");
        QTest::addColumn<QString>("sound");
        QTest::newRow("own sound and volume")
            << 200
            << Json{{"success", true},
                    {"settings", {{"reminder_sound_type", "bell"}, {"reminder_sound_volume", "0.5"}}}}
            << "bell.aiff, 音量设置: 0.5";
        QTest::newRow("nothing set") << 200 << Json{{"success", true}, {"settings", Json::object()}}
                                     << "default.aiff, 音量设置: 0.7";
        QTest::newRow("numeric volume") << 200
                                        << Json{{"success", true},
                                                {"settings",
                                                 {{"reminder_sound_type", "bell"}, {"reminder_sound_volume", 0.5}}}}
                                        << "default.aiff, 音量设置: 0.7";
        QTest::newRow("volume not a number")
            << 200
            << Json{{"success", true},
                    {"settings", {{"reminder_sound_type", "bell"}, {"reminder_sound_volume", "loud"}}}}
            << "default.aiff, 音量设置: 0.7";
        QTest::newRow("not successful") << 200
                                        << Json{{"success", false}, {"settings", {{"reminder_sound_type", "bell"}}}}
                                        << "default.aiff, 音量设置: 0.7";
        QTest::newRow("server error") << 500 << Json{{"error", "boom"}} << "default.aiff, 音量设置: 0.7";
    }
    void soundSettingsOfTheUser() {
        QFETCH(int, status);
        QFETCH(Json, answer);
        QFETCH(QString, sound);
        backend.script(QStringLiteral("GET"), QStringLiteral("/ai/api/user/settings"),
                       ScriptedAnswer::json(status, answer));
        FakeNotificationsServer server;
        QVERIFY(server.start());
        Rig rig(config);
        // Captures the console so the one show-confirmation line can be picked out by its prefix.
        ConsoleCapture console;
        QVERIFY(runTask(rig.service->showNotification(QStringLiteral("会议提醒"), QStringLiteral("十点"),
                                                      QStringLiteral("p")))
                    .ok());
        // Settings never stand in the way of the notification itself.
        QCOMPARE(summaries(server), QStringList{QStringLiteral("会议提醒")});
        QCOMPARE(
            console.lines.filter(QStringLiteral("✅ 已显示通知: ")),
            QStringList{QStringLiteral("✅ 已显示通知: 会议提醒, 声音: ") + sound + QStringLiteral(" (由系统控制)")});
    }

    // Body and open_action taps route the payload, dismiss routes nothing, an empty payload routes
    // the fallback JSON, and a tap on an id the service did not show routes nothing.
    void tapsAreRoutedExceptDismiss_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<bool>("foreign");
        QTest::addColumn<QStringList>("routed");
        const QString p = QStringLiteral(R"({"type":"new_message","sender_id":7,"sender_name":"小红"})");
        QTest::newRow("body") << "default" << p << false << QStringList{p};
        QTest::newRow("open_action") << "open_action" << p << false << QStringList{p};
        QTest::newRow("dismiss_action") << "dismiss_action" << p << false << QStringList{};
        QTest::newRow("no payload") << "default" << QString() << false
                                    << QStringList{QStringLiteral(R"({"type":"notification_fallback"})")};
        QTest::newRow("another application's notification") << "default" << p << true << QStringList{};
    }
    void tapsAreRoutedExceptDismiss() {
        QFETCH(QString, action);
        QFETCH(QString, payload);
        QFETCH(bool, foreign);
        QFETCH(QStringList, routed);
        FakeNotificationsServer server;
        QVERIFY(server.start());
        Rig rig(config);
        QVERIFY(runTask(rig.service->showNotification(QStringLiteral("💬 小红"), QStringLiteral("在吗"), payload)).ok());
        const uint id = serverIdOf(server, QStringLiteral("💬 小红"));
        QVERIFY(id != 0);
        // Foreign rows aim 100 above the real id, at a notification the service never showed.
        server.invokeAction(foreign ? id + 100 : id, action);
        // A later tap on the body shows that the first one has been handled.
        server.invokeAction(id, QStringLiteral("default"));
        // The marker tap adds one to each count: dismiss and foreign rows must end with a single
        // tap and a single activation, the others with two of each.
        QTRY_COMPARE_WITH_TIMEOUT(rig.taps.size(), routed.size() + 1, 20000);
        QCOMPARE(rig.taps.mid(0, routed.size()), routed);
        QCOMPARE(rig.activations, routed.size() + 1);
    }

    // a and b are shown at the same fake instant, so b's replacesId is a's id; after one second c
    // replaces nothing. Tapping the shared id then yields b's payload, p2.
    void aSecondNotificationInTheSameSecondReplacesTheFirst() {
        FakeNotificationsServer server;
        QVERIFY(server.start());
        Rig rig(config);
        QVERIFY(runTask(rig.service->showNotification(QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("p1")))
                    .ok());
        QVERIFY(runTask(rig.service->showNotification(QStringLiteral("b"), QStringLiteral("2"), QStringLiteral("p2")))
                    .ok());
        rig.clock.advance(1s);
        QVERIFY(runTask(rig.service->showNotification(QStringLiteral("c"), QStringLiteral("3"), QStringLiteral("p3")))
                    .ok());
        const auto& n = server.notifications();
        QCOMPARE(n.size(), 3);
        QCOMPARE(n.at(1).replacesId, n.at(0).id);
        QCOMPARE(n.at(2).replacesId, 0u);
        // The replaced notification's tap carries the later payload.
        server.invokeAction(n.at(0).id, QStringLiteral("default"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.taps, QStringList{QStringLiteral("p2")}, 20000);
    }

    // As the rows show, the same sender replaces at 1.5 s but not at 2 s, another sender does not
    // at 1.5 s, and another sender still replaces within the same second, at 500 ms.
    void messagesOfOneSenderReplaceEachOther_data() {
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<int>("secondSender");
        QTest::addColumn<bool>("replaces");
        QTest::newRow("same sender 1.5 s later") << 1500 << 7 << true;
        QTest::newRow("same sender 2 s later") << 2000 << 7 << false;
        QTest::newRow("another sender 1.5 s later") << 1500 << 8 << false;
        QTest::newRow("another sender in the same second") << 500 << 8 << true;
    }
    void messagesOfOneSenderReplaceEachOther() {
        QFETCH(int, gapMs);
        QFETCH(int, secondSender);
        QFETCH(bool, replaces);
        FakeNotificationsServer server;
        QVERIFY(server.start());
        Rig rig(config);
        // Payload of a new message from the given sender id.
        const auto payload = [](int sender) {
            return json::dump(Json{{"type", "new_message"}, {"sender_id", sender}, {"sender_name", "小红"}});
        };
        QVERIFY(runTask(rig.service->showNotification(QStringLiteral("a"), QStringLiteral("1"), payload(7))).ok());
        rig.clock.advance(std::chrono::milliseconds(gapMs));
        QVERIFY(runTask(rig.service->showNotification(QStringLiteral("b"), QStringLiteral("2"), payload(secondSender)))
                    .ok());
        const auto& n = server.notifications();
        QCOMPARE(n.size(), 2);
        QCOMPARE(n.at(1).replacesId, replaces ? n.at(0).id : 0u);
    }

    // 10,000 messages in a burst gave as many notifications and settings requests.
    void aBurstOfMessagesGivesOneNotificationAndOneSettingsRequest() {
        FakeNotificationsServer server;
        QVERIFY(server.start());
        Rig rig(config);
        backend.clearRequests();
        const QString payload = QStringLiteral(R"({"type":"new_message","sender_id":7,"sender_name":"小红"})");
        QList<std::shared_ptr<TaskOutcome>> outcomes;
        // The 300 shows are launched without waiting, so they overlap; every one must then
        // succeed, with exactly one settings request and a single server id across all
        // non-sentinel notifications.
        for (int i = 0; i < 300; ++i)
            outcomes << launch(rig.service->showNotification(QStringLiteral("💬 小红"), QString::number(i), payload));
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(outcomes.cbegin(), outcomes.cend(), [](const auto& o) { return o->finished; }), 30000);
        for (const auto& o : outcomes) QVERIFY2(o->ok(), qPrintable(o->what));
        QVERIFY(flush(rig, server));
        QCOMPARE(backend.requestsTo(QStringLiteral("/ai/api/user/settings")).size(), 1);
        QSet<uint> shownIds;
        for (const auto& n : server.notifications())
            if (n.summary != kSentinel) shownIds.insert(n.id);
        QCOMPARE(shownIds.size(), 1);
        // The entry just before flush's sentinel is the last update, so its body is the 300th
        // message, 299.
        QCOMPARE(server.notifications().at(server.notifications().size() - 2).body, QStringLiteral("299"));

        // The settings are asked for again once they are a minute old.
        rig.clock.advance(61s);
        // At 61 seconds the cached settings are older than a minute, so this show sends the second
        // request.
        QVERIFY(
            runTask(rig.service->showNotification(QStringLiteral("t"), QStringLiteral("b"), QStringLiteral("p"))).ok());
        QCOMPARE(backend.requestsTo(QStringLiteral("/ai/api/user/settings")).size(), 2);
    }

    // No server is running yet: showing fails with a non-empty error, while scheduling succeeds
    // and the due entry stays pending with a warning logged. Once a server starts, the entry is
    // shown and leaves the pending set with no further call or clock advance from the test.
    void missingServiceFailsShowingButTheScheduleWaitsForOne() {
        Rig rig(config);
        const auto shown =
            runTask(rig.service->showNotification(QStringLiteral("t"), QStringLiteral("b"), QStringLiteral("p")));
        QVERIFY(shown.finished);
        QVERIFY(!shown.what.isEmpty());

        const QDateTime due = rig.clock.now().addSecs(300);
        QVERIFY(runTask(rig.service->scheduleNotification(42, QStringLiteral("开会提醒"), QStringLiteral("十点"), due,
                                                          QStringLiteral(R"({"type":"reminder","id":42})")))
                    .ok());
        rig.clock.advance(301s);
        QVERIFY(!runTask(rig.display->show(kSentinel, {}, 0)).value);  // the attempt before it failed too
        QCOMPARE(rig.pending(), QSet<qint64>{42});
        const auto& log = logger().entries();
        QVERIFY(std::any_of(log.begin(), log.end(), [](const LogEntry& e) {
            return e.level == LogLevel::kWarn && e.message.startsWith(QStringLiteral("定时提醒通知显示失败"));
        }));

        FakeNotificationsServer server;
        QVERIFY(server.start());
        QTRY_COMPARE_WITH_TIMEOUT(summaries(server), QStringList{QStringLiteral("开会提醒")}, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(rig.pending().isEmpty(), 20000);
    }

    // Id 1 is scheduled at 10 minutes and then at 20, which moves it; id 2 at 200 minutes is left
    // for recheckSchedule. Nothing shows at 20 minutes less a second, id 1 shows at 20, and once
    // id 2 fires no timer is left active.
    void scheduledEntryFiresOnceAtItsTime() {
        FakeNotificationsServer server;
        QVERIFY(server.start());
        Rig rig(config);
        QVERIFY(runTask(rig.service->initialize()).ok());
        QVERIFY(flush(rig, server));  // capabilities read, so sends are not held back by that
        const QDateTime start = rig.clock.now();
        auto schedule = [&](qint64 id, QString title, int minutes) {
            return runTask(rig.service->scheduleNotification(id, title, QStringLiteral("body"),
                                                             start.addSecs(minutes * 60), QStringLiteral("p")))
                .ok();
        };
        QVERIFY(schedule(1, QStringLiteral("早"), 10));
        QVERIFY(schedule(2, QStringLiteral("晚"), 200));        // more than one recheck away
        QVERIFY(schedule(1, QStringLiteral("早 (改期)"), 20));  // same id: moved, not added
        QCOMPARE(rig.pending(), (QSet<qint64>{1, 2}));

        rig.clock.advance(20min - 1s);
        // The flush makes the empty list mean nothing was sent, not that it has not arrived yet.
        QVERIFY(flush(rig, server));
        QCOMPARE(summaries(server), QStringList{});
        rig.clock.advance(1s);
        QTRY_COMPARE_WITH_TIMEOUT(summaries(server), QStringList{QStringLiteral("早 (改期)")}, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(rig.pending(), QSet<qint64>{2}, 20000);

        rig.clock.advance(180min);
        // After 180 more minutes the clock is at 200; the explicit recheck lets the flush below
        // find id 2 already shown.
        rig.service->recheckSchedule();
        QVERIFY(flush(rig, server));
        QCOMPARE(summaries(server), (QStringList{QStringLiteral("早 (改期)"), QStringLiteral("晚")}));
        QTRY_VERIFY_WITH_TIMEOUT(rig.pending().isEmpty(), 20000);
        QCOMPARE(rig.clock.activeTimerCount(), 0);
    }

    // The jump is found either by the periodic recheck after kRecheckInterval or by an explicit
    // recheckSchedule, as after a resume.
    void wallClockJumpsAreCaught_data() {
        QTest::addColumn<bool>("resumeRecheck");
        QTest::newRow("minute recheck") << false;
        QTest::newRow("recheck on resume") << true;
    }
    void wallClockJumpsAreCaught() {
        QFETCH(bool, resumeRecheck);
        FakeNotificationsServer server;
        QVERIFY(server.start());
        Rig rig(config);
        QVERIFY(runTask(rig.service->scheduleNotification(5, QStringLiteral("吃药提醒"), QStringLiteral("b"),
                                                          rig.clock.now().addSecs(3600), QStringLiteral("p")))
                    .ok());
        // Asleep for two hours: the wall clock moved, the monotonic timers did not.
        rig.clock.setWallClock(rig.clock.now().addSecs(7200));
        // Either path must show the entry, now an hour overdue by wall time.
        if (resumeRecheck)
            rig.service->recheckSchedule();
        else
            rig.clock.advance(NotificationService::kRecheckInterval);
        QTRY_COMPARE_WITH_TIMEOUT(summaries(server), QStringList{QStringLiteral("吃药提醒")}, 20000);
    }

    // Entry 9 is due in 10 minutes, entry 10 in 7 days. After a restart both are read back from
    // the file; 9 fires on time with its body, and open_action routes its payload.
    void scheduleSurvivesARestartAndOverdueEntriesFireAtStart() {
        FakeNotificationsServer server;
        QVERIFY(server.start());
        Rig rig(config);
        const QDateTime start = rig.clock.now();
        const QString payload = QStringLiteral(R"({"type":"reminder","id":9,"content":"交报告"})");
        QVERIFY(runTask(rig.service->scheduleNotification(9, QStringLiteral("交报告"), QStringLiteral("五点前"),
                                                          start.addSecs(600), payload))
                    .ok());
        QVERIFY(runTask(rig.service->scheduleNotification(10, QStringLiteral("下周"), QStringLiteral("b"),
                                                          start.addDays(7), QStringLiteral("p")))
                    .ok());

        rig.restart();
        QCOMPARE(rig.pending(), (QSet<qint64>{9, 10}));
        rig.clock.advance(600s);
        QTRY_COMPARE_WITH_TIMEOUT(summaries(server), QStringList{QStringLiteral("交报告")}, 20000);
        QCOMPARE(server.notifications().constFirst().body, QStringLiteral("五点前"));
        server.invokeAction(server.notifications().constFirst().id, QStringLiteral("open_action"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.taps, QStringList{payload}, 20000);

        // Not running while the second one fell due: it comes at start, without waiting.
        QTRY_COMPARE_WITH_TIMEOUT(rig.pending(), QSet<qint64>{10}, 20000);
        // The service is destroyed before the wall clock moves to day 8, so nothing is running
        // when entry 10 falls due; the new service shows it on initialize.
        rig.service.reset();
        rig.clock.setWallClock(start.addDays(8));
        rig.restart();
        QVERIFY(runTask(rig.service->initialize()).ok());
        QTRY_COMPARE_WITH_TIMEOUT(summaries(server), (QStringList{QStringLiteral("交报告"), QStringLiteral("下周")}),
                                  20000);
        QTRY_VERIFY_WITH_TIMEOUT(rig.pending().isEmpty(), 20000);
    }

    // The one-day limit is inclusive: 60 minutes and exactly 1440 minutes overdue are shown, while
    // 1441 minutes and a week are dropped.
    void longOverdueEntriesAreDroppedAtStart_data() {
        QTest::addColumn<int>("overdueMinutes");
        QTest::addColumn<bool>("shown");
        QTest::newRow("an hour") << 60 << true;
        QTest::newRow("exactly a day") << 24 * 60 << true;
        QTest::newRow("a day and a minute") << 24 * 60 + 1 << false;
        QTest::newRow("a week") << 7 * 24 * 60 << false;
    }
    void longOverdueEntriesAreDroppedAtStart() {
        QFETCH(int, overdueMinutes);
        QFETCH(bool, shown);
        FakeNotificationsServer server;
        QVERIFY(server.start());
        Rig rig(config);
        const QDateTime due = rig.clock.now().addSecs(600);
        QVERIFY(runTask(rig.service->scheduleNotification(11, QStringLiteral("旧提醒"), QStringLiteral("b"), due,
                                                          QStringLiteral("p")))
                    .ok());
        // Entry 12 falls exactly 86400 seconds after the restart time set below, so it stays
        // pending in every row.
        QVERIFY(
            runTask(rig.service->scheduleNotification(12, QStringLiteral("明天"), QStringLiteral("b"),
                                                      due.addSecs(overdueMinutes * 60 + 86400), QStringLiteral("p")))
                .ok());

        // The application was not running while it fell due.
        rig.service.reset();
        rig.clock.setWallClock(due.addSecs(overdueMinutes * 60));
        rig.restart();
        QVERIFY(runTask(rig.service->initialize()).ok());
        QVERIFY(flush(rig, server));
        if (shown) QTRY_COMPARE_WITH_TIMEOUT(summaries(server), QStringList{QStringLiteral("旧提醒")}, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(rig.pending(), QSet<qint64>{12}, 20000);
        QVERIFY(flush(rig, server));
        // A second flush confirms no further notification of entry 11 was sent.
        QCOMPARE(summaries(server), shown ? QStringList{QStringLiteral("旧提醒")} : QStringList{});

        // Shown or dropped, it never comes again.
        rig.restart();
        QVERIFY(runTask(rig.service->initialize()).ok());
        QVERIFY(flush(rig, server));
        QCOMPARE(summaries(server).count(QStringLiteral("旧提醒")), shown ? 1 : 0);
        QCOMPARE(rig.pending(), QSet<qint64>{12});
    }

    // Entry 1 is cancelled before its time and never shown; entry 2 is shown at 60 seconds, and
    // cancelling it then sends one close request for its server id. Neither comes back after a
    // restart.
    void cancelRemovesPendingOrClosesShown() {
        FakeNotificationsServer server;
        QVERIFY(server.start());
        Rig rig(config);
        const QDateTime start = rig.clock.now();
        QVERIFY(
            runTask(rig.service->scheduleNotification(1, QStringLiteral("已取消"), {}, start.addSecs(60), {})).ok());
        QVERIFY(
            runTask(rig.service->scheduleNotification(2, QStringLiteral("已显示"), {}, start.addSecs(60), {})).ok());
        QVERIFY(runTask(rig.service->cancelNotification(1)).ok());
        rig.clock.advance(60s);
        QTRY_COMPARE_WITH_TIMEOUT(summaries(server), QStringList{QStringLiteral("已显示")}, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(rig.pending().isEmpty(), 20000);

        QVERIFY(runTask(rig.service->cancelNotification(2)).ok());
        QCOMPARE(server.closeRequests(), QList<uint>{serverIdOf(server, QStringLiteral("已显示"))});

        rig.restart();
        QVERIFY(rig.pending().isEmpty());
    }

    // Without setLaunchPayload the details are empty; a payload handed in comes back unchanged,
    // and an empty one comes back as the fallback JSON.
    void launchPayloadOnlyWhenHandedIn_data() {
        QTest::addColumn<std::optional<QString>>("handedIn");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("ordinary launch") << std::optional<QString>() << std::optional<QString>();
        QTest::newRow("with payload")
            << std::optional<QString>(QStringLiteral("{\"type\":\"new_messages\",\"count\":2}"))
            << std::optional<QString>(QStringLiteral("{\"type\":\"new_messages\",\"count\":2}"));
        QTest::newRow("empty payload") << std::optional<QString>(QString())
                                       << std::optional<QString>(QStringLiteral(R"({"type":"notification_fallback"})"));
    }
    void launchPayloadOnlyWhenHandedIn() {
        QFETCH(std::optional<QString>, handedIn);
        QFETCH(std::optional<QString>, expected);
        Rig rig(config);
        if (handedIn) rig.service->setLaunchPayload(*handedIn);
        QCOMPARE(runTask(rig.service->getNotificationAppLaunchDetails()).value.value(), expected);
    }
};

QTEST_GUILESS_MAIN(TestNotificationService)
#include "tst_dbus_notification_service.moc"
