/*
 * Tests ReminderService::addSystemReminder against a fake platform, and MethodChannelReminders
 * over a scripted channel. Each run records the platform methods called in order, what was saved,
 * and the console lines that pass the reminder filter. A row therefore states which calls happen,
 * which list receives the reminder, and which line is printed last. The channel tests check how
 * native answers are decoded, and that an answer of the wrong shape makes the add return false
 * with an error line.
 */
#include "device_reminders/method_channel_reminders.h"
#include "device_reminders/reminder_service.h"

#include "support/console_capture.h"
#include "support/fake_reminders_platform.h"
#include "support/run_task.h"

#include <QtTest>

namespace {

// The due time is fixed in a named time zone, so the date fields and printed times come out the
// same on any machine.
const QDateTime kDue(QDate(2024, 3, 2), QTime(8, 5, 0), QTimeZone("Asia/Shanghai"));

// A native side that answers each method with a scripted value, recording the arguments.
class ScriptedChannel : public MethodChannel {
public:
    ScriptedChannel() : MethodChannel(QStringLiteral("reminders")) {}
    QMap<QString, Json> answers;
    QList<std::pair<QString, Json>> received;

    // Each call is recorded before the lookup, so an unanswered method still appears in received
    // before MissingPluginError is thrown for it.
    QCoro::Task<Json> invokeMethod(QString method, Json arguments) override {
        received.append({method, arguments});
        if (!answers.contains(method)) throw MissingPluginError(method, name());
        co_return answers.value(method);
    }
};

// The service and the console lines it printed (only those the reminder filter passes).
struct Bridge {
    // The capture is declared first, so lines can refer to its list and the capture outlives the
    // service it records.
    ConsoleCapture console;
    QStringList& lines = console.lines;
    ReminderService service;
};

}  // namespace

class TestReminderService : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The columns are: the access the platform reports, whether a request grants it, whether a
    // default list exists, how many extra lists exist, which method fails, whether the reminder is
    // saved, the list it went into, the calls in order, and the last console line.
    void addsThroughThePlatform_data() {
        QTest::addColumn<bool>("access");
        QTest::addColumn<bool>("grant");
        QTest::addColumn<bool>("hasDefault");
        QTest::addColumn<int>("otherLists");
        QTest::addColumn<QString>("failing");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("listId");  // the list it went into
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("lastLine");
        const QStringList full{"hasAccess", "getDefaultList", "saveReminder"};
        QTest::newRow("access and a default list")
            << true << true << true << 0 << "" << true << "L1" << full << "✅ 提醒保存成功!";
        QTest::newRow("access granted at the request")
            << false << true << true << 0 << "" << true << "L1"
            << QStringList{"hasAccess", "requestPermission", "getDefaultList", "saveReminder"} << "✅ 提醒保存成功!";
        // The refusal line carries no reminder keyword, so the console filter drops it.
        QTest::newRow("access refused") << false << false << true << 0 << "" << false << ""
                                        << QStringList{"hasAccess", "requestPermission"} << "👉 检查提醒权限...";
        // With no default list, the service falls back to getAllLists and saves into the first
        // extra list, A1.
        QTest::newRow("no default list, two lists")
            << true << true << false << 2 << "" << true << "A1"
            << QStringList{"hasAccess", "getDefaultList", "getAllLists", "saveReminder"} << "✅ 提醒保存成功!";
        // With neither a default list nor any other list, the add stops after getAllLists, and
        // nothing is saved.
        QTest::newRow("no lists at all") << true << true << false << 0 << "" << false << ""
                                         << QStringList{"hasAccess", "getDefaultList", "getAllLists"}
                                         << "❌ 没有找到任何提醒列表!";
        // A failure in saveReminder still follows the full call sequence. The error line carries
        // the platform's own message.
        QTest::newRow("the save fails") << true << true << true << 0 << "saveReminder" << false << "" << full
                                        << "❌ 添加提醒出错: platform refused saveReminder";
        QTest::newRow("the access check fails")
            << true << true << true << 0 << "hasAccess" << false << "" << QStringList{"hasAccess"}
            << "❌ 添加提醒出错: platform refused hasAccess";
    }
    void addsThroughThePlatform() {
        QFETCH(bool, access);
        QFETCH(bool, grant);
        QFETCH(bool, hasDefault);
        QFETCH(int, otherLists);
        QFETCH(QString, failing);
        QFETCH(bool, saved);
        QFETCH(QString, listId);
        QFETCH(QStringList, calls);
        QFETCH(QString, lastLine);
        auto platform = std::make_shared<FakeRemindersPlatform>();
        platform->access = access;
        platform->grantOnRequest = grant;
        // Resetting defaultList makes getDefaultList answer with no list.
        if (!hasDefault) platform->defaultList.reset();
        // The extra lists get ids A1, A2 and so on, so the fallback row expects A1.
        for (int i = 1; i <= otherLists; ++i)
            platform->lists.append({QStringLiteral("列表%1").arg(i), QStringLiteral("A%1").arg(i)});
        platform->failingMethod = failing;
        Bridge bridge;
        bridge.service.reminders().setPlatform(platform);

        QCOMPARE(runTask(bridge.service.addSystemReminder(kDue, QStringLiteral("once"), QStringLiteral("喝水"))).get(),
                 saved);
        QCOMPARE(platform->calls, calls);
        QCOMPARE(platform->saved.size(), saved ? 1 : 0);
        if (!platform->saved.isEmpty()) QCOMPARE(platform->saved[0].list.id, listId);
        QCOMPARE(bridge.lines.last(), lastLine);
        // Every row, including one that fails at the first call, must print the start line with
        // the title first.
        QCOMPARE(bridge.lines.first(), QStringLiteral("🚀 开始添加系统提醒: 喝水"));
    }

    void savesTheReminderAsTheListExpectsIt() {
        auto platform = std::make_shared<FakeRemindersPlatform>();
        Bridge bridge;
        bridge.service.reminders().setPlatform(platform);
        QVERIFY(runTask(bridge.service.addSystemReminder(kDue, QStringLiteral("daily"), QStringLiteral("喝水"))).get());
        QCOMPARE(platform->saved.size(), 1);
        const Reminder& r = platform->saved[0];
        // The reminder as sent has list id L1, the id device-1 set by the fake, the due time split
        // into fields in its own zone, priority 5, not completed, and a fixed note.
        QCOMPARE(json::dump(r.toJson()),
                 QStringLiteral(
                     R"({"list":"L1","id":"device-1","title":"喝水","dueDate":{"year":2024,"month":3,"day":2,)"
                     R"("hour":8,"minute":5,"second":0},"priority":5,"isCompleted":false,"notes":"AI 助理自动创建"})"));
        // The text form contains a newline and indentation before the priority value, and it is
        // compared byte for byte.
        QCOMPARE(r.toString(),
                 QStringLiteral("List: 提醒事项\tTitle: 喝水\tdueDate: 2024-03-02 08:05:00.000\tPriority: \n      5"
                                "\tisComplete: false\tNotes: AI 助理自动创建\tID: device-1"));
        // A repeat type is reported, not saved.
        QVERIFY(bridge.lines.contains(QStringLiteral("👉 保存提醒，循环类型: daily")));
        QVERIFY(bridge.lines.contains(QStringLiteral("📍 提醒时间: 2024-03-02 08:05:00.000")));
    }

    // With no platform set, the default channel has no native side. The first call, hasAccess,
    // fails, and the add returns false with that error's message.
    void desktopChannelHasNoNativeSide() {
        Bridge bridge;
        QCOMPARE(runTask(bridge.service.addSystemReminder(kDue, QStringLiteral("once"), QStringLiteral("喝水"))).get(),
                 false);
        QCOMPARE(bridge.lines.last(),
                 QStringLiteral("❌ 添加提醒出错: No implementation found for method hasAccess on channel reminders"));
        MethodChannel channel(QStringLiteral("com.example/any"));
        // Invoking any channel directly throws MissingPluginError, whatever its name.
        QVERIFY_THROWS_EXCEPTION(MissingPluginError, runTask(channel.invokeMethod(QStringLiteral("x"))).get());
    }

    void channelAnswersAreDecoded() {
        auto channel = std::make_shared<ScriptedChannel>();
        // These answers match how the channel delivers them: lists and the default list as JSON
        // text inside a string, null for no default list, and the saved id as a string.
        channel->answers = {{"hasAccess", false},
                            {"requestPermission", true},
                            {"getDefaultList", nullptr},
                            {"getAllLists", R"([{"title":"工作","id":"W"},{"title":"家","id":"H"}])"},
                            {"saveReminder", "x-42"}};
        MethodChannelReminders reminders(channel);
        QCOMPARE(runTask(reminders.hasAccess()).get(), false);
        QCOMPARE(runTask(reminders.getDefaultList()).get().has_value(), false);
        const QList<RemList> lists = runTask(reminders.getAllLists()).get();
        QCOMPARE(lists.size(), 2);
        QCOMPARE(lists[0].id, QStringLiteral("W"));
        QCOMPARE(lists[1].title, QStringLiteral("家"));
        channel->answers["getDefaultList"] = R"({"title":"默认","id":"D"})";
        QCOMPARE(runTask(reminders.getDefaultList()).get()->title, QStringLiteral("默认"));

        // The reminder is saved with no id, and the returned copy takes its id from the channel's
        // answer x-42.
        const Reminder saved =
            runTask(reminders.saveReminder(Reminder{lists[0], std::nullopt, QStringLiteral("t"), kDue, 5, false, {}}))
                .get();
        QCOMPARE(saved.id, std::optional<QString>(QStringLiteral("x-42")));
        const auto& [method, arguments] = channel->received.last();
        QCOMPARE(method, QStringLiteral("saveReminder"));
        // The call's arguments hold only the key "reminder". Its list is the list's id, and empty
        // notes are sent as null.
        QCOMPARE(arguments["reminder"]["list"], Json("W"));
        QCOMPARE(arguments["reminder"]["notes"], Json(nullptr));
        QCOMPARE(arguments.size(), std::size_t(1));
    }

    // Each row breaks one answer of an otherwise working set: text where a bool is wanted, text
    // that is not JSON, a numeric id, or a real array where JSON text is expected.
    void answersOfTheWrongShapeFail_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("answer");  // JSON of the channel's answer
        QTest::newRow("access as text") << "hasAccess"
                                        << R"("yes")";
        QTest::newRow("default list not JSON") << "getDefaultList"
                                               << "\"{oops}\"";
        // Dumping a JSON string gives quoted text that holds an object whose id is a number.
        QTest::newRow("default list id a number") << "getDefaultList" << json::dump(Json(R"({"title":"a","id":1})"));
        QTest::newRow("lists not a list") << "getAllLists"
                                          << R"("{}")";
        QTest::newRow("lists as a bare array") << "getAllLists"
                                               << R"([])";
        QTest::newRow("saved id a number") << "saveReminder"
                                           << "7";
    }
    void answersOfTheWrongShapeFail() {
        QFETCH(QString, method);
        QFETCH(QString, answer);
        auto channel = std::make_shared<ScriptedChannel>();
        channel->answers = {{"hasAccess", true},
                            {"getDefaultList", nullptr},
                            {"getAllLists", R"([{"title":"a","id":"A"}])"},
                            {"saveReminder", "ok"}};
        // The broken answer replaces the good one for that method only.
        channel->answers[method] = json::parse(answer);
        Bridge bridge;
        bridge.service.reminders().setPlatform(std::make_shared<MethodChannelReminders>(channel));
        QCOMPARE(runTask(bridge.service.addSystemReminder(kDue, QStringLiteral("once"), QStringLiteral("喝水"))).get(),
                 false);
        QVERIFY2(bridge.lines.last().startsWith(QStringLiteral("❌ 添加提醒出错: ")), qPrintable(bridge.lines.last()));
        // The last call received is the broken method, so the add stopped there and made no
        // further call.
        QCOMPARE(channel->received.last().first, method);
    }
};

QTEST_GUILESS_MAIN(TestReminderService)
#include "tst_reminder_service.moc"
