/*
 * Tests the reminder sheet queue and the top-banner queue against a scripted local backend,
 * reached through the inherited BackendClient, and a clock the tests advance by hand. Each test
 * builds a Session that wires a scheduler (with a fake gateway and a counted fetch), a
 * presentation register, the sheet queue and the banner queue. Its presenter records each sheet
 * and holds that sheet's coroutine until the test answers it, which makes the one-sheet-at-a-time
 * order visible. The checks cover duplicate suppression within five minutes, the endpoints each
 * answer calls, snooze messages, throttled and coalesced re-syncs, and banner ordering, dismissal
 * and replay.
 */
#include "services/reminders/reminder_banner_queue.h"
#include "services/reminders/reminder_presentation.h"
#include "services/reminders/reminder_sheet_queue.h"

#include "platform/key_value_store.h"
#include "services/reminders/local_reminder_scheduler_service.h"
#include "support/backend_client.h"
#include "support/console_capture.h"
#include "support/fake_notification_gateway.h"
#include "support/memory_stores.h"
#include "support/run_task.h"

#include <QCoroTimer>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// Confirmations go to the personal or the friend path depending on the record's friend flag.
const QString kConfirmPersonal = QStringLiteral("/ai/api/reminders/confirm");
const QString kConfirmFriend = QStringLiteral("/ai/api/social/reminders/confirm");
const QString kAck = QStringLiteral("/ai/api/reminder/ack");
const QString kSnooze = QStringLiteral("/ai/api/reminder/snooze");
const QString kUnconfirmed = QStringLiteral("/ai/api/reminders/unconfirmed");
const QString kFriendUnconfirmed = QStringLiteral("/ai/api/social/reminders/unconfirmed");

Json parse(const char* text) { return Json::parse(text); }

// A sheet the fake presenter holds open until the test answers it.
struct OpenSheet {
    // The record the queue handed to the presenter.
    Json record;
    ReminderSheetHandlers handlers;
    // Shared, so that the copies stored in open and taken by answer flip the same flag the
    // presenter coroutine waits on.
    std::shared_ptr<bool> closed = std::make_shared<bool>(false);
};

// Polls the flag every millisecond on a real timer. holding counts the waits still running so the
// Session destructor can wait for all of them. Both pointers must outlive the coroutine.
QCoro::Task<> waitUntil(std::shared_ptr<bool> flag, int* holding) {
    ++*holding;
    while (!*flag) co_await QCoro::sleepFor(1ms);
    --*holding;
}

}  // namespace

// The inherited BackendClient supplies backend, api, clock, logger and the token helpers used
// below.
class TestReminderSheetQueue : public QObject, public BackendClient {
    Q_OBJECT

    // The queue and its collaborators, fresh for each test.
    struct Session {
        // The fetch counts calls and, when holdFetch is set, blocks until it is released, then
        // returns an empty list. Construction order matters: each queue takes the object built
        // before it by reference.
        explicit Session(TestReminderSheetQueue& test) : t(test) {
            scheduler = std::make_unique<LocalReminderSchedulerService>(
                gateway,
                [this]() -> QCoro::Task<Json> {
                    ++fetches;
                    if (holdFetch) co_await waitUntil(holdFetch, &holding);
                    co_return Json::array();
                },
                store, *t.clock, QTimeZone::systemTimeZone());
            presented = std::make_unique<ReminderPresentationRegister>(*t.clock);
            sheets = std::make_unique<ReminderSheetQueue>(*presented, *t.api, *scheduler, *t.clock);
            banners = std::make_unique<ReminderBannerQueue>(*t.api, *sheets);
            // The presenter records the sheet, then waits for it to close, so the queue cannot
            // present another until the test answers.
            sheets->setPresenter([this](Json record, ReminderSheetHandlers handlers) -> QCoro::Task<> {
                OpenSheet sheet{std::move(record), std::move(handlers)};
                open.append(sheet);
                co_await waitUntil(sheet.closed, &holding);
            });
            // Records each message with its duration, using 4000 ms where none is given.
            sheets->setMessageSink([this](QString text, std::optional<std::chrono::milliseconds> duration) {
                messages << text;
                durations << duration.value_or(4000ms);
            });
        }
        // Whatever the test left open ends, so no coroutine outlives it.
        ~Session() {
            // Flags are set again on every poll, so a sheet opened while waiting is released too.
            // qWaitFor gives up after its default timeout, and that case only logs a warning.
            const bool ended = QTest::qWaitFor([this] {
                for (const OpenSheet& sheet : open) *sheet.closed = true;
                if (holdFetch) *holdFetch = true;
                return holding == 0;
            });
            if (!ended) qWarning("a held sheet or fetch did not end");
        }
        // Answers the sheet on screen with a handler, as the sheet does when it closes.
        void answer(std::function<void()> ReminderSheetHandlers::*which) {
            QVERIFY(!open.isEmpty());
            OpenSheet sheet = open.takeFirst();
            (sheet.handlers.*which)();
            *sheet.closed = true;
        }
        QStringList shownContents() const {
            QStringList out;
            for (const Json& r : shown) out << reminder_presentation::textOf(r, "content");
            return out;
        }

        TestReminderSheetQueue& t;
        MemoryKeyValueStore store;
        FakeNotificationGateway gateway;
        int fetches = 0;
        int holding = 0;  // sheets and fetches held open
        // Null means fetches return at once.
        std::shared_ptr<bool> holdFetch;
        std::unique_ptr<LocalReminderSchedulerService> scheduler;
        std::unique_ptr<ReminderPresentationRegister> presented;
        std::unique_ptr<ReminderSheetQueue> sheets;
        std::unique_ptr<ReminderBannerQueue> banners;
        QList<OpenSheet> open;
        QList<Json> shown;
        QStringList messages;
        QList<std::chrono::milliseconds> durations;
    };

    int requestCount(const QString& path) const { return int(backend.requestsTo(path).size()); }

private Q_SLOTS:
    // One backend serves all tests. init resets the client and the scripts before each test.
    void initTestCase() { QVERIFY(startBackend()); }
    void init() {
        freshClient();
        holdToken(QStringLiteral("token-1"));
        // Confirm and ack succeed by default. Snooze is scripted per test.
        backend.script(QStringLiteral("POST"), kConfirmPersonal, ScriptedAnswer::json({{"success", true}}));
        backend.script(QStringLiteral("POST"), kConfirmFriend, ScriptedAnswer::json({{"success", true}}));
        backend.script(QStringLiteral("POST"), kAck, ScriptedAnswer::json({{"success", true}}));
    }

    // Entries that show the same reminder within five minutes show it once.
    void duplicatesAcrossEntriesAndInTheQueue_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("secondsLater");
        QTest::addColumn<int>("sheets");
        QTest::addColumn<QString>("warning");
        QTest::newRow("same id") << R"({"id": 1, "content": "喝水"})"
                                 << R"({"id": "1"})" << 10 << 1 << "跳过跨入口重复弹窗: id=1, content=";
        QTest::newRow("same id after 300 s") << R"({"id": 1})"
                                             << R"({"id": 1})" << 300 << 2 << "";
        QTest::newRow("same content, no id") << R"({"content": "喝水"})"
                                             << R"({"content": "喝水 "})" << 10 << 1 << "跳过跨入口重复弹窗";
        QTest::newRow("neither id nor content") << R"({})"
                                                << R"({})" << 0 << 2 << "";
        QTest::newRow("other ids") << R"({"id": 1})"
                                   << R"({"id": 2})" << 0 << 2 << "";
    }
    void duplicatesAcrossEntriesAndInTheQueue() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(int, secondsLater);
        QFETCH(int, sheets);
        QFETCH(QString, warning);
        Session s(*this);
        s.sheets->enqueue(Json::parse(first.toStdString()));
        QCOMPARE(s.open.size(), 1);
        // Time passes before the second entry, so the register's window decides whether it is a
        // duplicate.
        clock->advance(std::chrono::seconds(secondsLater));
        // Only log entries written after this point are searched for the warning.
        const qsizetype before = logger().entries().size();
        s.sheets->enqueue(Json::parse(second.toStdString()));
        // One sheet at a time: the second waits until the first closes.
        QCOMPARE(s.open.size(), 1);
        s.answer(&ReminderSheetHandlers::dismiss);
        // QTRY waits for the second sheet, if any. The short wait then checks that no extra sheet
        // appears later.
        QTRY_COMPARE(s.open.size(), sheets - 1);
        QTest::qWait(20);
        QCOMPARE(s.open.size(), sheets - 1);
        if (!warning.isEmpty()) {
            bool logged = false;
            for (qsizetype i = before; i < logger().entries().size(); ++i)
                logged = logged || logger().entries().at(i).message.startsWith(warning);
            QVERIFY2(logged, qPrintable(warning));
        }
    }

    // Id 2 is still waiting in the queue when its copy arrives 300 s later. The copy is dropped
    // because the queue already holds that id, even though the register's time window has passed.
    void recordWaitingInQueueDropsLaterCopyAfterRegisterExpired() {
        Session s(*this);
        s.sheets->enqueue(parse(R"({"id": 1})"));
        s.sheets->enqueue(parse(R"({"id": 2})"));
        clock->advance(300s);
        s.sheets->enqueue(parse(R"({"id": "2"})"));
        QCOMPARE(s.sheets->queued().size(), 1);
    }

    // Every answer's backend calls: confirm by type, snooze with ack first.
    void answersReachTheirEndpoints_data() {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("body");
        QTest::newRow("complete, personal") << R"({"id": 7, "is_friend_reminder": 0})"
                                            << "complete" << QStringList{kConfirmPersonal} << R"({"reminder_id":7})";
        QTest::newRow("dismiss, friend as text") << R"({"id": "7", "is_friend_reminder": "1"})"
                                                 << "dismiss" << QStringList{kConfirmFriend} << R"({"reminder_id":7})";
        QTest::newRow("complete without id") << R"({"content": "喝水"})"
                                             << "complete" << QStringList{} << "";
        QTest::newRow("snooze an hour") << R"({"id": "42"})"
                                        << "snoozeOneHour" << QStringList{kAck, kSnooze}
                                        << R"({"id":42,"snooze_type":"minutes","minutes":60})";
        QTest::newRow("snooze tomorrow") << R"({"id": 42})"
                                         << "snoozeTomorrow" << QStringList{kAck, kSnooze}
                                         << R"({"id":42,"snooze_type":"tomorrow_same_time","minutes":60})";
    }
    void answersReachTheirEndpoints() {
        QFETCH(QString, record);
        QFETCH(QString, answer);
        QFETCH(QStringList, paths);
        QFETCH(QString, body);
        // Scripted before the Session so that both snooze rows get a success answer.
        backend.script(QStringLiteral("POST"), kSnooze, ScriptedAnswer::json({{"success", true}}));
        Session s(*this);
        s.sheets->enqueue(Json::parse(record.toStdString()));
        const QHash<QString, std::function<void()> ReminderSheetHandlers::*> handlers{
            {"complete", &ReminderSheetHandlers::complete},
            {"dismiss", &ReminderSheetHandlers::dismiss},
            {"snoozeOneHour", &ReminderSheetHandlers::snoozeOneHour},
            {"snoozeTomorrow", &ReminderSheetHandlers::snoozeTomorrow}};
        s.answer(handlers.value(answer));
        // Waits for the expected count, then 50 ms more to catch any extra request. A row with no
        // paths relies on the wait alone.
        if (!paths.isEmpty()) QTRY_COMPARE(backend.requests().size(), paths.size());
        QTest::qWait(50);
        QStringList seen;
        for (const RecordedRequest& r : backend.requests()) seen << r.path;
        QCOMPARE(seen, paths);
        if (!paths.isEmpty()) QCOMPARE(json::dump(backend.requests().last().json()), body);
        // A snooze triggers exactly one re-sync and one message, worded by the snooze type.
        if (answer.startsWith(QLatin1String("snooze"))) {
            QTRY_COMPARE(s.messages.size(), 1);
            QCOMPARE(s.fetches, 1);
            QCOMPARE(s.messages.first(), answer == QLatin1String("snoozeTomorrow")
                                             ? QStringLiteral("已设置明天同一时间再次提醒")
                                             : QStringLiteral("已设置60分钟后再次提醒"));
        } else {
            // A confirmation never re-syncs the schedule.
            QCOMPARE(s.fetches, 0);
        }
    }

    // A backend message replaces the client's text. A refused snooze still shows the client's
    // text. A null or non-numeric id sends nothing and shows an error message instead.
    void snoozeMessagesAndErrors_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("snoozeAnswer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("requests");
        QTest::newRow("backend text") << "5"
                                      << R"({"success": true, "message": "已延迟到 05-01 09:30"})"
                                      << "已延迟到 05-01 09:30" << 2;
        QTest::newRow("refused: client's text") << "5"
                                                << R"({"success": false})"
                                                << "已设置60分钟后再次提醒" << 2;
        QTest::newRow("no id") << "null"
                               << "{}"
                               << "无法延迟提醒：提醒ID不存在" << 0;
        QTest::newRow("text id") << R"("abc")"
                                 << "{}"
                                 << "延迟提醒失败: Exception: 提醒ID无效: abc" << 0;
    }
    void snoozeMessagesAndErrors() {
        QFETCH(QString, id);
        QFETCH(QString, snoozeAnswer);
        QFETCH(QString, message);
        QFETCH(int, requests);
        backend.script(QStringLiteral("POST"), kSnooze, ScriptedAnswer::json(Json::parse(snoozeAnswer.toStdString())));
        Session s(*this);
        // runTask drives the coroutine to its end. ok() means it did not throw.
        QVERIFY(runTask(s.sheets->handleReminderSnooze(Json::parse(id.toStdString()), "minutes")).ok());
        QCOMPARE(s.messages, QStringList{message});
        QCOMPARE(int(backend.requests().size()), requests);
        // The sink saw no duration other than the 4000 ms default.
        if (id == QLatin1String("null")) QCOMPARE(s.durations.first(), 4000ms);
    }

    // The 8 s throttle skips a second re-sync, and the skipped one runs once allowed, so that
    // the second snooze's notification moves too.
    void throttledResyncRunsWhenAllowed() {
        backend.script(QStringLiteral("POST"), kSnooze, ScriptedAnswer::json({{"success", true}}));
        ConsoleCapture console;
        Session s(*this);
        QVERIFY(runTask(s.sheets->handleReminderSnooze(Json(1), "minutes")).ok());
        QCOMPARE(s.fetches, 1);
        clock->advance(3s);
        QVERIFY(runTask(s.sheets->handleReminderSnooze(Json(2), "minutes")).ok());
        QVERIFY(console.lines.contains(
            QStringLiteral("⏭️ [提醒同步] 距离上次同步过近，跳过重复触发")));
        QCOMPARE(requestCount(kSnooze), 2);
        QCOMPARE(s.fetches, 1);
        clock->advance(4999ms);
        QCOMPARE(s.fetches, 1);
        clock->advance(1ms);
        QTRY_COMPARE(s.fetches, 2);
        // Remembered once: no further run without a new snooze.
        clock->advance(20s);
        QCOMPARE(s.fetches, 2);
    }

    // The second snooze arrives while the first fetch is still held, so its re-sync is remembered
    // instead of started.
    void resyncWhileOneRunsIsRemembered() {
        backend.script(QStringLiteral("POST"), kSnooze, ScriptedAnswer::json({{"success", true}}));
        ConsoleCapture console;
        Session s(*this);
        s.holdFetch = std::make_shared<bool>(false);
        auto first = launch(s.sheets->handleReminderSnooze(Json(1), "minutes"));
        QTRY_COMPARE(s.fetches, 1);
        clock->advance(9s);
        QVERIFY(runTask(s.sheets->handleReminderSnooze(Json(2), "minutes")).ok());
        QVERIFY(console.lines.contains(
            QStringLiteral("⏭️ [提醒同步] 已有同步任务在执行，跳过重复触发")));
        *s.holdFetch = true;
        QTRY_VERIFY(first->finished);
        // The running one started 9 s ago: the remembered one may start at once.
        QTRY_COMPARE(s.fetches, 2);
    }

    void resyncFailureIsPrintedNotPassedOn_data() {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("line");
        QTest::newRow("handshake")
            << "HandshakeException: Connection terminated during handshake"
            << "⚠️ [提醒同步] 网络握手波动，本次保持现有本地提醒不变: ";
        QTest::newRow("other") << "获取提醒失败"
                               << "❌ [提醒同步] 同步本地提醒排程失败: ";
    }
    // The fetch always throws, so the objects are built here without a Session. Handshake errors
    // print a warning line and other errors an error line. The snooze still completes and shows
    // its message.
    void resyncFailureIsPrintedNotPassedOn() {
        QFETCH(QString, error);
        QFETCH(QString, line);
        backend.script(QStringLiteral("POST"), kSnooze, ScriptedAnswer::json({{"success", true}}));
        ConsoleCapture console;
        MemoryKeyValueStore store;
        FakeNotificationGateway gateway;
        LocalReminderSchedulerService scheduler(
            gateway, [error]() -> QCoro::Task<Json> { throw ApiError(error, 500); }, store, *clock,
            QTimeZone::systemTimeZone());
        ReminderPresentationRegister presented(*clock);
        ReminderSheetQueue sheets(presented, *api, scheduler, *clock);
        QStringList messages;
        sheets.setMessageSink([&](QString text, auto) { messages << text; });
        QVERIFY(runTask(sheets.handleReminderSnooze(Json(1), "minutes")).ok());
        QVERIFY(std::any_of(console.lines.cbegin(), console.lines.cend(),
                            [&](const QString& l) { return l.startsWith(line); }));
        QCOMPARE(messages, QStringList{"已设置60分钟后再次提醒"});
    }

    // ---- banners ----

    void bannersEarliestFirstOnceEach() {
        // Id 3 appears in both lists. The entry with an unreadable time sorts after all the dated
        // ones.
        backend.script(QStringLiteral("GET"), kUnconfirmed,
                       ScriptedAnswer::json(parse(R"({"success": true, "reminders": [
                           {"id": 1, "content": "九点", "remind_time": "2024-05-01 09:00:00"},
                           {"id": 2, "content": "不知何时", "remind_time": "明早"},
                           {"id": 3, "content": "八点", "remind_time": "2024-05-01 08:00:00"}]})")));
        backend.script(QStringLiteral("GET"), kFriendUnconfirmed,
                       ScriptedAnswer::json(parse(R"({"success": true, "reminders": [
                           {"id": 3, "content": "八点", "remind_time": "2024-05-01 08:00:00"},
                           {"id": 4, "content": "带伞", "remind_time": "2024-05-01 08:30:00", "creator_name": "小林"}]})")));
        ConsoleCapture console;
        Session s(*this);
        QVERIFY(runTask(s.banners->replayPendingRemindersAsTopBanners("首次进入主页面")).ok());
        // The earliest dated reminder, 08:00 (id 3), becomes the active banner, and id 3 is not
        // queued a second time.
        QVERIFY(s.banners->active());
        QCOMPARE(reminder_presentation::recordId(*s.banners->active()), 3);
        QStringList order;
        for (const Json& r : s.banners->queued()) order << reminder_presentation::textOf(r, "content");
        QCOMPARE(order, (QStringList{"带伞", "九点", "不知何时"}));
        QVERIFY(console.lines.contains(QStringLiteral("✅ [MainPage] 已加入顶部补提醒队列: 5 条")));

        // A second replay adds nothing for the same reminders.
        QVERIFY(runTask(s.banners->replayPendingRemindersAsTopBanners("应用恢复到前台")).ok());
        QCOMPARE(s.banners->queued().size(), 3);

        // Closing shows the next after the next frame; nothing is sent.
        backend.clearRequests();
        // The active banner clears at once and the next appears on a later event-loop pass.
        // Dismissing sends no confirmation.
        s.banners->dismissActive();
        QVERIFY(!s.banners->active());
        QTRY_VERIFY(s.banners->active());
        QCOMPARE(reminder_presentation::textOf(*s.banners->active(), "content"), QStringLiteral("带伞"));
        QVERIFY(backend.requests().isEmpty());

        // Tapping hands it to the sheet queue; the next banner comes up meanwhile.
        s.banners->openActive();
        QTRY_COMPARE(s.open.size(), 1);
        QCOMPARE(reminder_presentation::recordId(s.open.first().record), 4);
        QTRY_COMPARE(reminder_presentation::textOf(*s.banners->active(), "content"), QStringLiteral("九点"));

        // The closed one comes back at the next replay (the one whose sheet is up is not waiting).
        QVERIFY(runTask(s.banners->replayPendingRemindersAsTopBanners("应用恢复到前台")).ok());
        QStringList again;
        for (const Json& r : s.banners->queued()) again << reminder_presentation::textOf(r, "content");
        QCOMPARE(again, (QStringList{"八点", "带伞", "不知何时"}));
    }

    // The sheet for id 9 was already answered, so tapping a banner for the same reminder opens no
    // sheet and removes the banner.
    void bannerTappedAfterAnotherEntryOpensNoSheet() {
        Session s(*this);
        s.sheets->enqueue(parse(R"({"id": 9, "content": "喝水"})"));
        s.answer(&ReminderSheetHandlers::snoozeOneHour);
        s.banners->enqueue(parse(R"({"id": 9, "content": "喝水"})"));
        s.banners->openActive();
        QTest::qWait(30);
        QVERIFY(s.open.isEmpty());
        QVERIFY(!s.banners->active());
    }

    // A failed personal list and a friend answer whose reminders is not a list both yield nothing.
    // The loading state still ends.
    void emptyListsOrClosedOwnerShowNothing() {
        backend.script(QStringLiteral("GET"), kUnconfirmed, ScriptedAnswer::json(500, {{"success", false}}));
        backend.script(QStringLiteral("GET"), kFriendUnconfirmed, ScriptedAnswer::json({{"reminders", "x"}}));
        ConsoleCapture console;
        Session s(*this);
        QVERIFY(runTask(s.banners->replayPendingRemindersAsTopBanners("首次进入主页面")).ok());
        QVERIFY(!s.banners->active());
        QVERIFY(console.lines.contains(QStringLiteral("ℹ️ [MainPage] 当前没有需要补发的未确认提醒")));
        QVERIFY(!s.banners->isLoading());

        s.banners->enqueue(parse(R"({"id": 1})"));
        QVERIFY(s.banners->active());
        // Once both queues are closed, new entries are neither shown as banners nor presented as
        // sheets.
        s.banners->close();
        s.sheets->close();
        QVERIFY(!s.banners->active());
        s.banners->enqueue(parse(R"({"id": 2})"));
        s.sheets->enqueue(parse(R"({"id": 2})"));
        QVERIFY(!s.banners->active());
        QVERIFY(s.open.isEmpty());
    }
};

// Runs every slot under a full application object.
QTEST_MAIN(TestReminderSheetQueue)
#include "tst_reminder_sheet_queue.moc"
