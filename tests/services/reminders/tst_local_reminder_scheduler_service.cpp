/*
 * Tests the local reminder scheduler against in-memory fakes: a key-value store, a notification
 * gateway that records every call, a clock fixed at 2024-05-01 08:00 in Shanghai, and a fetch
 * lambda that returns `serverList` or throws. Each test drives one or more runs to completion with
 * `runTask`, such as a server sync, a sync from a persisted list, detected reminders, a background
 * restore or a sign-out. It then checks the gateway's schedule and cancel calls, the tracked map
 * and cached list in the store, and the last console line. The tracked map is a JSON object keyed
 * by notification id as text, whose values are the payloads given to the gateway. Reminder ids are
 * read back from each payload's "id", so tests never depend on how notification ids are built.
 */
#include "services/reminders/local_reminder_scheduler_service.h"

#include "platform/key_value_store.h"
#include "services/api_error.h"
#include "support/console_capture.h"
#include "support/fake_clock.h"
#include "support/fake_notification_gateway.h"
#include "support/memory_stores.h"
#include "support/run_task.h"

#include <QtTest>

#include <memory>

namespace {

// Store keys the service uses. Tests read them to check results and write them to seed a mode or a
// damaged map.
const char* kTracked = "tracked_local_reminder_notifications_v2";
const char* kCached = "cached_server_reminders_v1";
const char* kMode = "reminder_mode";

QTimeZone shanghai() { return QTimeZone("Asia/Shanghai"); }

// The text is parsed with no zone and then rebuilt with the same date and time in Shanghai, so
// expected instants do not depend on the machine's own zone.
QDateTime shanghaiTime(const QString& text) {
    const QDateTime t = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return QDateTime(t.date(), t.time(), shanghai());
}

// A pending one-off personal reminder as the server lists it. Its content is "提醒" followed by the
// id, so reminder 1 becomes the notification body "提醒1".
Json once(qint64 id, const QString& time) {
    return Json{{"id", id},
                {"content", "提醒" + std::to_string(id)},
                {"remind_time", time.toStdString()},
                {"repeat_type", "once"},
                {"status", "pending"},
                {"is_friend_reminder", 0},
                {"creator_name", ""}};
}

// The throw happens inside the coroutine, so callers see the ApiError, with status 500, when the
// task is awaited, not when it is created.
QCoro::Task<Json> serve(Json list, bool fail) {
    if (fail) throw ApiError(QStringLiteral("获取提醒失败"), 500);
    co_return list;
}

// The scheduler with its stores and fakes, at 2024-05-01 08:00 in Shanghai.
struct Fixture {
    FakeClock clock{shanghaiTime("2024-05-01 08:00:00")};
    MemoryKeyValueStore store;
    FakeNotificationGateway gateway;
    Json serverList = Json::array();
    bool serverFails = false;
    // Counts every fetch, including failed ones. `runsNeverInterleave` uses it to show the restore
    // has not started.
    int fetches = 0;
    ConsoleCapture console;
    // An alias into the capture, so tests can read console output as `f.lines`.
    QStringList& lines = console.lines;
    // Declared after every member it captures or references, so members are built in declaration
    // order and the gateway, store, clock and `this` state already exist when the service is
    // constructed. The lambda reads `serverList` and `serverFails` on each call, so changes made
    // before a run are seen.
    LocalReminderSchedulerService service{gateway,
                                          [this] {
                                              ++fetches;
                                              return serve(serverList, serverFails);
                                          },
                                          store, clock, shanghai()};

    // Gives a null Json when the key is absent, for example after a mode switch or sign-out.
    Json tracked() const {
        const auto text = store.getString(kTracked);
        return text ? json::parse(*text) : Json();
    }
    // Reminder id of each tracked notification, sorted.
    QList<qint64> trackedReminders() const {
        QList<qint64> ids;
        const Json t = tracked();
        // A null map, meaning nothing is tracked, gives an empty list rather than failing.
        if (t.is_object())
            for (const auto& [key, payload] : t.items()) ids << payload["id"].get<qint64>();
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // Runs a sync from a given list to completion. `get()` rethrows anything the run threw.
    void sync(const Json& list) { runTask(service.syncPersistedReminders(list)).get(); }
    // Moves wall time forward, then lets the gateway fire everything now due, so those
    // notifications leave the pending set as if delivered.
    void advance(qint64 secs) {
        clock.setWallClock(clock.now().addSecs(secs));
        gateway.fireDue(clock.now());
    }
};

// Reminder ids of the notifications a set of calls touched, via the payloads of the first run.
QList<qint64> remindersOf(const QList<qint64>& notificationIds, const QMap<qint64, qint64>& reminderOf) {
    QList<qint64> ids;
    // An unknown notification id maps to -1, so a stray call shows up as a mismatch instead of
    // being dropped.
    for (qint64 n : notificationIds) ids << reminderOf.value(n, -1);
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace

class TestLocalReminderScheduler : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void schedulesAndTracksTheServerList() {
        Fixture f;
        f.serverList = Json::array({once(1, "2024-05-01 09:00:00"), once(2, "2024-05-02 09:00:00")});
        runTask(f.service.syncFromServer()).get();
        QCOMPARE(f.gateway.scheduleCalls.size(), 2);
        const auto& first = f.gateway.scheduleCalls[0];
        QCOMPARE(first.title, QStringLiteral("📢 任务提醒"));
        QCOMPARE(first.body, QStringLiteral("提醒1"));
        QCOMPARE(first.when, shanghaiTime("2024-05-01 09:00:00"));
        // The payload handed to the gateway must be exactly the value stored in the tracked map
        // under that notification id.
        QCOMPARE(json::parse(first.payload), f.tracked()[std::to_string(first.id)]);
        QCOMPARE(f.trackedReminders(), (QList<qint64>{1, 2}));
        // The fetched list is cached as-is. Background restore falls back to this cache.
        QCOMPARE(json::parse(*f.store.getString(kCached)), f.serverList);
        QCOMPARE(f.lines.last(),
                 QStringLiteral("✅ [提醒同步] 服务端提醒同步完成: 服务端提醒=2, 候选排程=2, 实际排程=2, "
                                "新安排=2, 复用=0, 取消=0"));
    }

    // A frame of a reminder is left to the schedule only when the schedule raises it about now.
    void aNotificationDueNowIsOneAboutThisMinute_data() {
        QTest::addColumn<QString>("tracked");
        QTest::addColumn<qint64>("asked");
        QTest::addColumn<bool>("dueNow");
        QTest::newRow("due in half a minute") << "2024-05-01 09:00:30" << qint64(1) << true;
        QTest::newRow("due this very second") << "2024-05-01 09:00:00" << qint64(1) << true;
        QTest::newRow("fired half a minute ago") << "2024-05-01 08:59:30" << qint64(1) << true;
        QTest::newRow("due in two minutes: moved since") << "2024-05-01 09:02:00" << qint64(1) << false;
        QTest::newRow("tomorrow: moved since") << "2024-05-02 09:00:00" << qint64(1) << false;
        QTest::newRow("fired an hour ago") << "2024-05-01 08:00:00" << qint64(1) << false;
        QTest::newRow("another reminder's") << "2024-05-01 09:00:00" << qint64(2) << false;
    }
    void aNotificationDueNowIsOneAboutThisMinute() {
        QFETCH(QString, tracked);
        QFETCH(qint64, asked);
        QFETCH(bool, dueNow);
        Fixture f;
        f.clock.setWallClock(shanghaiTime("2024-05-01 07:00:00"));
        // The sync runs at 07:00, so every time is ahead and gets scheduled. Reminder 3 is a
        // second tracked reminder that must not affect the answer.
        f.sync(Json::array({once(1, tracked), once(3, "2024-05-03 09:00:00")}));
        QVERIFY(f.service.tracksReminder(1));
        // Only the clock moves and nothing is fired, so the notification for reminder 1 is still
        // pending.
        f.clock.setWallClock(shanghaiTime("2024-05-01 09:00:00"));
        QCOMPARE(f.service.hasNotificationDueNow(asked), dueNow);
    }

    // Worked row "fired over 24 h ago": 86520 s is 24 h plus 120 s. The clock reaches 2024-05-02
    // 08:02:00, so 1 (08:00:30) and 3 (08:01:00) fired more than a day ago and are cancelled and
    // untracked. Reminder 2 at 09:00 is still ahead and is reused, giving 复用=1. With 7200 s the
    // same two stay tracked and are counted as reused.
    void reconcilesTheNextRun_data() {
        QTest::addColumn<QList<qint64>>("secondList");
        QTest::addColumn<qint64>("laterBy");      // seconds after the first run
        QTest::addColumn<QList<qint64>>("lost");  // vanished from the pending set without firing
        QTest::addColumn<QList<qint64>>("scheduled");
        QTest::addColumn<QList<qint64>>("cancelled");
        QTest::addColumn<QList<qint64>>("tracked");
        QTest::addColumn<int>("reused");
        // The first run schedules 1 (due in 30 s), 2 (tomorrow 09:00) and 3 (due in 60 s).
        using L = QList<qint64>;
        QTest::newRow("unchanged payloads are reused")
            << L{1, 2, 3} << qint64(0) << L{} << L{} << L{} << L{1, 2, 3} << 3;
        QTest::newRow("deleted and due in 30 s is kept")
            << L{2, 3} << qint64(0) << L{} << L{} << L{} << L{1, 2, 3} << 3;
        QTest::newRow("deleted and due tomorrow is cancelled")
            << L{1, 3} << qint64(0) << L{} << L{} << L{2} << L{1, 3} << 2;
        QTest::newRow("fired 2 h ago stays tracked") << L{2} << qint64(7200) << L{} << L{} << L{} << L{1, 2, 3} << 3;
        QTest::newRow("fired over 24 h ago is dropped") << L{2} << qint64(86520) << L{} << L{} << L{1, 3} << L{2} << 1;
        // Reminder 2's notification is fired without moving the clock, so at 08:00 it is missing
        // yet still ahead, and the second run schedules it again.
        QTest::newRow("lost while ahead is scheduled again")
            << L{1, 2, 3} << qint64(0) << L{2} << L{2} << L{} << L{1, 2, 3} << 2;
        QTest::newRow("passed and no longer pending is left")
            << L{1, 2, 3} << qint64(3600) << L{} << L{} << L{} << L{1, 2, 3} << 3;
    }
    void reconcilesTheNextRun() {
        QFETCH(QList<qint64>, secondList);
        QFETCH(qint64, laterBy);
        QFETCH(QList<qint64>, lost);
        QFETCH(QList<qint64>, scheduled);
        QFETCH(QList<qint64>, cancelled);
        QFETCH(QList<qint64>, tracked);
        QFETCH(int, reused);
        Fixture f;
        const QMap<qint64, Json> catalogue = {{1, once(1, "2024-05-01 08:00:30")},
                                              {2, once(2, "2024-05-02 09:00:00")},
                                              {3, once(3, "2024-05-01 08:01:00")}};
        f.sync(Json::array({catalogue[1], catalogue[2], catalogue[3]}));
        QMap<qint64, qint64> reminderOf;
        for (const auto& call : f.gateway.scheduleCalls)
            reminderOf.insert(call.id, json::parse(call.payload)["id"].get<qint64>());
        QCOMPARE(reminderOf.size(), 3);
        // Firing removes a notification from the pending set before any time passes. `key()` finds
        // the notification id whose payload named that reminder.
        for (qint64 r : lost) f.gateway.fire(reminderOf.key(r));
        f.advance(laterBy);
        // Cleared so that only the second run's schedule calls are compared.
        f.gateway.scheduleCalls.clear();

        Json second = Json::array();
        for (qint64 r : secondList) second.push_back(catalogue[r]);
        f.sync(second);

        QList<qint64> scheduledIds;
        for (const auto& call : f.gateway.scheduleCalls) scheduledIds << call.id;
        QCOMPARE(remindersOf(scheduledIds, reminderOf), scheduled);
        QCOMPARE(remindersOf(f.gateway.cancelCalls, reminderOf), cancelled);
        QCOMPARE(f.trackedReminders(), tracked);
        // Only the reuse count is checked. The trailing comma stops, for example, "复用=1" from
        // matching "复用=12".
        QVERIFY2(f.lines.last().contains(QStringLiteral("复用=%1,").arg(reused)), qPrintable(f.lines.last()));
    }

    void anotherModeClearsTheTrackedKey() {
        Fixture f;
        // An entry with an empty payload stands for a notification the scheduler does not own. It
        // must survive the mode switch.
        f.gateway.pending.insert(777, {777, {}, {}, {}, {}});  // not ours: never touched
        f.sync(Json::array({once(1, "2024-05-01 09:00:00"), once(2, "2024-05-02 09:00:00")}));
        // Any mode other than the App one makes the next sync cancel every tracked notification
        // and delete the tracked key instead of scheduling.
        f.store.setString(kMode, QStringLiteral("system"));
        f.sync(Json::array({once(1, "2024-05-01 09:00:00")}));
        QCOMPARE(f.gateway.cancelCalls.size(), 2);
        QVERIFY(!f.store.contains(kTracked));
        QCOMPARE(f.gateway.pendingIds(), QList<qint64>{777});
        QCOMPARE(f.lines.last(),
                 QStringLiteral("⏭️ [提醒同步] 当前不是 App 提醒模式，已清理本地提醒通知"));

        const int callsBefore = int(f.gateway.calls.size());
        // In that mode, detected reminders cause no gateway calls at all, not even the pending
        // query, and nothing is tracked.
        runTask(f.service.scheduleDetectedReminders(
                    {{QStringLiteral("开会"), QStringLiteral("2024-05-01 15:00:00"), {}, nullptr}}))
            .get();
        QCOMPARE(f.gateway.calls.size(), callsBefore);
        QVERIFY(!f.store.contains(kTracked));
    }

    void schedulesDetectedReminders_data() {
        QTest::addColumn<QString>("idJson");
        QTest::addColumn<QString>("recurrence");  // empty: none given
        QTest::addColumn<int>("notifications");
        // Rows give the expected number of notifications per detected reminder: 1 for a one-off,
        // 14 for "daily".
        QTest::newRow("without id") << "null"
                                    << "" << 1;
        QTest::newRow("with server id") << "99"
                                        << "" << 1;
        QTest::newRow("daily") << "null"
                               << "daily" << 14;
    }
    void schedulesDetectedReminders() {
        QFETCH(QString, idJson);
        QFETCH(QString, recurrence);
        QFETCH(int, notifications);
        Fixture f;
        const Json id = json::parse(idJson);
        const DetectedReminderInput reminder{QStringLiteral("开会"), QStringLiteral("2024-05-01 15:00:00"),
                                             recurrence.isEmpty() ? std::nullopt : std::optional<QString>(recurrence),
                                             id};
        // One server reminder is scheduled first, so `scheduleCalls[0]` is that one and `[1]` is
        // the first detected notification.
        f.sync(Json::array({once(5, "2024-05-01 12:00:00")}));
        runTask(f.service.scheduleDetectedReminders({reminder})).get();

        QCOMPARE(f.gateway.scheduleCalls.size(), 1 + notifications);
        const auto& call = f.gateway.scheduleCalls[1];
        const Json payload = json::parse(call.payload);
        QCOMPARE(payload["id"], id);
        QCOMPARE(payload["is_friend_reminder"], Json(0));
        QCOMPARE(payload["creator_name"], Json(""));
        QCOMPARE(payload["title"], Json("📢 任务提醒"));
        QCOMPARE(call.when, shanghaiTime("2024-05-01 15:00:00"));
        // With a null id, the expected notification id is built from this fixed number. With a
        // server id, it is built from that id.
        const qint64 reminderId = id.is_null() ? 112454358 : id.get<qint64>();
        QCOMPARE(call.id, reminder_schedule::buildNotificationId(reminderId, shanghaiTime("2024-05-01 15:00:00")));
        QCOMPARE(f.tracked().size(), std::size_t(1 + notifications));  // the server one stays too

        // Detected again: the same ids, nothing new.
        f.gateway.scheduleCalls.clear();
        runTask(f.service.scheduleDetectedReminders({reminder})).get();
        QCOMPARE(f.gateway.scheduleCalls.size(), 0);
        QCOMPARE(f.tracked().size(), std::size_t(1 + notifications));
        // Tracked ones and the same ones again are all candidates; no cap warning for that.
        QCOMPARE(f.lines.last(),
                 QStringLiteral("✅ [提醒同步] 检测提醒追加同步完成: 服务端提醒=1, 候选排程=%1, 实际排程=%2, "
                                "新安排=0, 复用=%2, 取消=0")
                     .arg(1 + 2 * notifications)
                     .arg(1 + notifications));
    }

    void runsNeverInterleave() {
        Fixture f;
        // The gateway holds each call until `release()`, so later runs would reach it early if the
        // service let runs overlap.
        f.gateway.setHoldCalls(true);
        const auto a = launch(f.service.scheduleDetectedReminders(
            {{QStringLiteral("甲"), QStringLiteral("2024-05-01 10:00:00"), {}, nullptr}}));
        const auto b = launch(f.service.scheduleDetectedReminders(
            {{QStringLiteral("乙"), QStringLiteral("2024-05-01 11:00:00"), {}, nullptr}}));
        f.serverList = Json::array({once(1, "2024-05-01 12:00:00")});
        const auto c = launch(f.service.restoreForBackground());
        // One held call and no fetch show that runs b and c are still waiting behind run a.
        QCOMPARE(f.gateway.heldCalls(), 1);  // only the first run has reached the gateway
        QCOMPARE(f.fetches, 0);
        // Releases one held call per round and pumps events, bounded at 50 rounds so a deadlock
        // fails the test instead of hanging.
        for (int i = 0; i < 50 && !(a->finished && b->finished && c->finished); ++i) {
            f.gateway.release();
            QCoreApplication::processEvents();
        }
        QVERIFY(a->finished && b->finished && c->finished);
        QVERIFY(!a->exception && !b->exception && !c->exception);
        // One pending query per run, three in all, in strict order with each run's schedule calls
        // in between.
        QCOMPARE(f.gateway.calls.filter(QStringLiteral("pending")).size(), 3);
        // Each run asked for the pending ids and then scheduled its own, one run after the other.
        QCOMPARE(f.gateway.calls[0], QStringLiteral("pending"));
        QVERIFY(f.gateway.calls[1].startsWith(QStringLiteral("schedule")));
        QCOMPARE(f.gateway.calls[2], QStringLiteral("pending"));
        // The server list does not know the detected ones; they are ahead, so the restore
        // cancels them, but nothing scheduled is left untracked.
        QCOMPARE(f.tracked().size(), std::size_t(f.gateway.pending.size()));
        for (qint64 id : f.gateway.pendingIds()) QVERIFY(f.tracked().contains(std::to_string(id)));
    }

    void aFailingCallLeavesATruthfulTrackedMap_data() {
        QTest::addColumn<bool>("cancelFails");
        QTest::newRow("schedule fails") << false;
        QTest::newRow("cancel fails") << true;
    }
    void aFailingCallLeavesATruthfulTrackedMap() {
        QFETCH(bool, cancelFails);
        Fixture f;
        const Json three = Json::array(
            {once(1, "2024-05-02 09:00:00"), once(2, "2024-05-02 10:00:00"), once(3, "2024-05-02 11:00:00")});
        // In the cancel case, three reminders are tracked first, so the empty-list run has three
        // cancels to make.
        if (cancelFails) f.sync(three);
        // Makes the second gateway call throw. Per the expectations below, a failed schedule
        // leaves only reminder 1 done, and a failed cancel leaves 2 and 3 still pending.
        f.gateway.failOnCall(2);
        bool threw = false;
        try {
            f.sync(cancelFails ? Json::array() : three);
        } catch (const std::exception&) {
            threw = true;
        }
        QVERIFY(threw);
        // The tracked map is exactly what the gateway holds.
        QList<qint64> trackedIds;
        const Json trackedNow = f.tracked();
        for (const auto& [key, payload] : trackedNow.items()) trackedIds << std::stoll(key);
        std::sort(trackedIds.begin(), trackedIds.end());
        // The tracked keys match the pending ids exactly, so the map reflects each completed call
        // rather than the planned end state.
        QCOMPARE(trackedIds, f.gateway.pendingIds());
        QCOMPARE(f.trackedReminders(), cancelFails ? (QList<qint64>{2, 3}) : (QList<qint64>{1}));

        // The next run finishes the work.
        f.sync(cancelFails ? Json::array() : three);
        QCOMPARE(f.trackedReminders(), cancelFails ? QList<qint64>{} : (QList<qint64>{1, 2, 3}));
        QCOMPARE(f.gateway.pendingIds().size(), cancelFails ? 0 : 3);
    }

    void keepsReadableTrackedMembers() {
        Fixture f;
        f.sync(Json::array({once(1, "2024-05-02 09:00:00")}));
        Json stored = f.tracked();
        const std::string id = stored.begin().key();
        // Adds a member whose key is not a number next to the valid one, simulating a damaged
        // stored map.
        stored["not-a-number"] = Json{{"id", 9}};
        f.store.setString(kTracked, json::dump(stored));
        f.sync(Json::array());
        // The good member was still known and is cancelled now that the reminder is gone.
        QCOMPARE(f.gateway.cancelCalls, QList<qint64>{std::stoll(id)});
        // The bad member is reported by its key and skipped, while the valid member is still read
        // and cancelled.
        QVERIFY(f.lines.contains(QStringLiteral(
            "⚠️ [提醒同步] 解析本地通知跟踪信息失败: invalid notification id \"not-a-number\"")));
    }

    void restoreForBackground_data() {
        QTest::addColumn<bool>("serverFails");
        QTest::addColumn<bool>("cacheEmpty");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QList<qint64>>("tracked");
        QTest::addColumn<bool>("throws");
        QTest::newRow("from the server") << false << false << "✅ [提醒同步] App 进入后台，已从服务器恢复本地通知"
                                         << QList<qint64>{1, 5} << false;
        // Rows: the server list brings back 1 and 5. The cache lists only 1, so the ahead detected
        // 5 is dropped. With no cache, the restore throws and 5 stays tracked.
        QTest::newRow("server down, from the cache")
            << true << false << "✅ [提醒同步] App 进入后台，已基于缓存恢复本地通知" << QList<qint64>{1} << false;
        QTest::newRow("server down, nothing cached")
            << true << true
            << "⚠️ [提醒同步] App 进入后台，从服务器获取提醒失败: 获取提醒失败"
            << QList<qint64>{5} << true;
    }
    void restoreForBackground() {
        QFETCH(bool, serverFails);
        QFETCH(bool, cacheEmpty);
        QFETCH(QString, line);
        QFETCH(QList<qint64>, tracked);
        QFETCH(bool, throws);
        Fixture f;
        // The cache is filled only when a server sync ran. In the last row, it stays empty.
        if (!cacheEmpty) {
            f.serverList = Json::array({once(1, "2024-05-02 09:00:00")});
            runTask(f.service.syncFromServer()).get();
        }
        // Created in the chat since the last sync; the server already lists it.
        runTask(f.service.scheduleDetectedReminders({{QStringLiteral("提醒5"), QStringLiteral("2024-05-02 10:00:00"),
                                                      QStringLiteral("once"), Json(5)}}))
            .get();
        f.serverList = Json::array({once(1, "2024-05-02 09:00:00"), once(5, "2024-05-02 10:00:00")});
        f.serverFails = serverFails;
        f.gateway.scheduleCalls.clear();

        bool threw = false;
        try {
            runTask(f.service.restoreForBackground()).get();
        } catch (const ApiError&) {
            threw = true;
        }
        QCOMPARE(threw, throws);
        QCOMPARE(f.lines.last(), line);
        QCOMPARE(f.trackedReminders(), tracked);
        // No row reschedules anything. Reminders still tracked are reused.
        QCOMPARE(f.gateway.scheduleCalls.size(), 0);  // the detected one was reused, not rescheduled
    }

    void failedFetchChangesNothing() {
        Fixture f;
        f.serverList = Json::array({once(1, "2024-05-02 09:00:00")});
        runTask(f.service.syncFromServer()).get();
        const auto cached = f.store.getString(kCached);
        const Json tracked = f.tracked();
        f.serverFails = true;
        // A failed fetch must leave the cache, the tracked map and the gateway as they were.
        QVERIFY_THROWS_EXCEPTION(ApiError, runTask(f.service.syncFromServer()).get());
        QCOMPARE(f.store.getString(kCached), cached);
        QCOMPARE(f.tracked(), tracked);
        QCOMPARE(f.gateway.cancelCalls.size(), 0);
    }

    void signOutForgetsEverything() {
        Fixture f;
        f.gateway.pending.insert(777, {777, {}, {}, {}, {}});
        f.store.setString(kMode, QStringLiteral("app"));
        f.serverList = Json::array({once(1, "2024-05-01 09:00:00"),
                                    {{"id", 2}, {"remind_time", "2024-05-01 09:30:00"}, {"repeat_type", "daily"}}});
        runTask(f.service.syncFromServer()).get();
        QCOMPARE(f.gateway.pending.size(), 16);

        runTask(f.service.clearForSignOut()).get();
        // Sign-out cancels all 15 reminder notifications, drops the tracked map and the cache, but
        // keeps the mode key.
        QCOMPARE(f.gateway.cancelCalls.size(), 15);
        QCOMPARE(f.gateway.pendingIds(), QList<qint64>{777});
        QVERIFY(!f.store.contains(kTracked));
        QVERIFY(!f.store.contains(kCached));
        QCOMPARE(f.store.getString(kMode), QStringLiteral("app"));

        // The next user's background restore has nothing of the first one to bring back.
        f.serverFails = true;
        // With the cache gone and the server failing, the restore has nothing to fall back on. It
        // throws and schedules nothing.
        QVERIFY_THROWS_EXCEPTION(ApiError, runTask(f.service.restoreForBackground()).get());
        QCOMPARE(f.gateway.pendingIds(), QList<qint64>{777});
    }

    void cancelsRemindersItNoLongerTracks_data() {
        QTest::addColumn<QString>("run");
        QTest::newRow("server sync") << "server";
        QTest::newRow("detected reminders") << "detected";
        QTest::newRow("another mode") << "system";
        QTest::newRow("sign-out") << "signout";
    }
    void cancelsRemindersItNoLongerTracks() {
        QFETCH(QString, run);
        Fixture f;
        f.sync(Json::array({once(1, "2024-05-02 09:00:00")}));
        // What an interrupted run scheduled before it could record it, next to notifications
        // that are not reminders.
        f.gateway.pending.insert(5001, {5001, {}, {}, {}, QStringLiteral(R"({"type":"reminder","id":8})")});
        f.gateway.pending.insert(5002, {5002, {}, {}, {}, QStringLiteral(R"({"id":9,"content":"旧提醒"})")});
        f.gateway.pending.insert(777, {777, {}, {}, {}, {}});
        f.gateway.pending.insert(778, {778, {}, {}, {}, QStringLiteral(R"({"type":"new_message","sender_id":7})")});
        const qint64 kept = std::stoll(f.tracked().begin().key());
        f.gateway.cancelCalls.clear();

        if (run == u"server") {
            f.sync(Json::array({once(1, "2024-05-02 09:00:00")}));
        } else if (run == u"detected") {
            runTask(f.service.scheduleDetectedReminders(
                        {{QStringLiteral("开会"), QStringLiteral("2024-05-01 15:00:00"), {}, nullptr}}))
                .get();
        } else if (run == u"system") {
            f.store.setString(kMode, QStringLiteral("system"));
            f.sync(Json::array());
        } else {
            runTask(f.service.clearForSignOut()).get();
        }

        QVERIFY(!f.gateway.pending.contains(5001));
        QVERIFY(!f.gateway.pending.contains(5002));
        QVERIFY(f.gateway.pending.contains(777));
        QVERIFY(f.gateway.pending.contains(778));
        // Only the mode switch and sign-out also cancel the tracked reminder 1. The other runs
        // keep it.
        const bool clears = run == u"system" || run == u"signout";
        QCOMPARE(f.gateway.pending.contains(kept), !clears);
        // Every reminder still pending is tracked.
        for (const qint64 id : f.gateway.pendingIds())
            if (id != 777 && id != 778) QVERIFY(f.tracked().contains(std::to_string(id)));
    }

    void signOutKeepsWhatCouldNotBeCancelled() {
        Fixture f;
        f.sync(Json::array({once(1, "2024-05-02 09:00:00"), once(2, "2024-05-02 10:00:00")}));
        // Makes the first gateway call throw during sign-out. The test expects the map to still
        // track reminder 1, matching the single notification still pending, while the run throws
        // `std::runtime_error`.
        f.gateway.failOnCall(1);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, runTask(f.service.clearForSignOut()).get());
        QCOMPARE(f.trackedReminders(), QList<qint64>{1});
        QCOMPARE(f.gateway.pendingIds().size(), 1);
    }
};

// Runs the tests under a QCoreApplication, with no GUI, which the event processing in
// `runsNeverInterleave` needs.
QTEST_GUILESS_MAIN(TestLocalReminderScheduler)
#include "tst_local_reminder_scheduler_service.moc"
