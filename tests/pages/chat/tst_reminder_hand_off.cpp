/*
 * Checks that parseIsoDateTime accepts only full date-and-time texts, and that
 * syncRemindersToSystem hands detected reminders to the local scheduler or the device reminders
 * platform according to the stored reminder mode. HandOff joins an in-memory store, a fake
 * notification gateway and a fake device platform into one ReminderHandOff. Each run builds the
 * hand-off again, drives the coroutine to its end and collects every snack-bar text it reports.
 * The fake clock stands at 08:00 on 1 May 2024, so the times in the rows are either ahead of it or
 * three minutes behind it.
 */
#include "device_reminders/reminder_service.h"
#include "pages/chat/reminder_hand_off.h"
#include "platform/key_value_store.h"
#include "services/reminders/local_reminder_scheduler_service.h"
#include "support/fake_clock.h"
#include "support/fake_notification_gateway.h"
#include "support/fake_reminders_platform.h"
#include "support/memory_stores.h"
#include "support/run_task.h"

#include <QtTest>

namespace {

// Builds a reminder from content, time text and an optional recurrence; the fourth field is always
// left empty here.
DetectedReminder reminder(const QString& content, const QString& time, std::optional<QString> recurrence = {}) {
    return DetectedReminder{content, time, std::move(recurrence), std::nullopt};
}

// The hand-off over an in-memory schedule and reminders list, in one reminder mode.
struct HandOff {
    // An empty mode stores nothing under reminder_mode, and the "no mode stored" row expects that
    // to behave as "app".
    explicit HandOff(const QString& mode) {
        if (!mode.isEmpty()) store.setString(QStringLiteral("reminder_mode"), mode);
        // The device service works through the shared fake platform, so a test can set access
        // before run and read what was saved after it.
        devices.reminders().setPlatform(platform);
    }
    bool run(QList<DetectedReminder> list) {
        // The snack callback captures this, so the HandOff must outlive the run. The result only
        // says whether the task finished ok, not whether any reminder was made.
        ReminderHandOff deps{store, devices, scheduler, [this](const QString& t) { snacks << t; }};
        return runTask(syncRemindersToSystem(std::move(deps), std::move(list))).ok();
    }

    // The wall time the scheduler sees; the "past" row at 07:57 lies three minutes before it.
    FakeClock clock{QDateTime(QDate(2024, 5, 1), QTime(8, 0))};
    MemoryKeyValueStore store;
    FakeNotificationGateway gateway;
    // The scheduler's list source always yields an empty JSON array, so no reminder exists before
    // a run.
    LocalReminderSchedulerService scheduler{gateway, [] { return emptyList(); }, store, clock,
                                            QTimeZone::systemTimeZone()};
    std::shared_ptr<FakeRemindersPlatform> platform = std::make_shared<FakeRemindersPlatform>();
    ReminderService devices;
    QStringList snacks;

private:
    static QCoro::Task<Json> emptyList() { co_return Json::array(); }
};

}  // namespace

class TestReminderHandOff : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void isoTimes_data() {
        QTest::addColumn<QString>("text");
        // An invalid QDateTime in this column means parseIsoDateTime must return no value at all.
        QTest::addColumn<QDateTime>("expected");  // invalid: refused
        const QDateTime eight(QDate(2024, 5, 2), QTime(8, 0));
        QTest::newRow("blank between") << QStringLiteral("2024-05-02 08:00:00") << eight;
        QTest::newRow("T between, no seconds") << QStringLiteral("2024-05-02T08:00") << eight;
        QTest::newRow("fraction") << QStringLiteral("2024-05-02T08:00:00.250") << eight.addMSecs(250);
        QTest::newRow("UTC") << QStringLiteral("2024-05-02T00:00:00Z")
                             << QDateTime(QDate(2024, 5, 2), QTime(0, 0), Qt::UTC).toLocalTime();
        QTest::newRow("words") << QStringLiteral("明天 8点") << QDateTime();
        QTest::newRow("date only") << QStringLiteral("2024-05-02") << QDateTime();
        QTest::newRow("no such day") << QStringLiteral("2024-02-30 08:00") << QDateTime();
        QTest::newRow("hour 25") << QStringLiteral("2024-05-02 25:00") << QDateTime();
    }
    void isoTimes() {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const std::optional<QDateTime> parsed = parseIsoDateTime(text);
        // Whether a value exists must match the row first; the value itself is compared only when
        // there is one.
        QCOMPARE(parsed.has_value(), expected.isValid());
        if (parsed) QCOMPARE(*parsed, expected);
    }

    void countsAndSnackBarsPerMode_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("deviceAccess");
        QTest::addColumn<QStringList>("times");
        QTest::addColumn<int>("scheduled");
        QTest::addColumn<int>("savedOnDevice");
        QTest::addColumn<QStringList>("snacks");
        const QString tomorrow = QStringLiteral("2024-05-02 08:00:00");
        const QString later = QStringLiteral("2024-05-02T09:30:00");
        const QString past = QStringLiteral("2024-05-01 07:57:00");
        QTest::newRow("app, two ahead") << QStringLiteral("app") << true << QStringList{tomorrow, later} << 2 << 0
                                        << QStringList{QStringLiteral("✅ 已创建 2 个提醒（本App提醒）")};
        QTest::newRow("no mode stored counts as app") << QString() << true << QStringList{tomorrow} << 1 << 0
                                                      << QStringList{QStringLiteral("✅ 已创建 1 个提醒（本App提醒）")};
        // A time given in words does not parse, so it is counted as a failure and nothing reaches
        // the gateway.
        QTest::newRow("app, words for a time")
            << QStringLiteral("app") << true << QStringList{QStringLiteral("明天 8点")} << 0 << 0
            << QStringList{QStringLiteral("⚠️ 1 个提醒创建失败")};
        // A time three minutes in the past is still reported as created, even though the gateway
        // holds nothing pending for it.
        QTest::newRow("app, three minutes past still counts")
            << QStringLiteral("app") << true << QStringList{past} << 0 << 0
            << QStringList{QStringLiteral("✅ 已创建 1 个提醒（本App提醒）")};
        QTest::newRow("app, one of each")
            << QStringLiteral("app") << true << QStringList{QStringLiteral("bad"), tomorrow} << 1 << 0
            << QStringList{QStringLiteral("✅ 已创建 1 个提醒（本App提醒）"),
                           QStringLiteral("⚠️ 1 个提醒创建失败")};
        QTest::newRow("system, saved") << QStringLiteral("system") << true << QStringList{tomorrow} << 0 << 1
                                       << QStringList{QStringLiteral("✅ 已同步 1 个提醒到手机提醒事项")};
        QTest::newRow("system, refused") << QStringLiteral("system") << false << QStringList{tomorrow} << 0 << 0
                                         << QStringList{
                                                QStringLiteral("⚠️ 1 个提醒同步失败，请检查权限")};
        QTest::newRow("system, bad time")
            << QStringLiteral("system") << true << QStringList{QStringLiteral("8点")} << 0 << 0
            << QStringList{QStringLiteral("⚠️ 1 个提醒同步失败，请检查权限")};
        // A mode other than app or system schedules nothing and saves nothing, yet the snack still
        // reports one reminder created.
        QTest::newRow("another mode: the scheduler does nothing, still a success")
            << QStringLiteral("off") << true << QStringList{tomorrow} << 0 << 0
            << QStringList{QStringLiteral("✅ 已创建 1 个提醒（本App提醒）")};
        // An empty list yields no snack at all and still finishes ok.
        QTest::newRow("empty list") << QStringLiteral("app") << true << QStringList{} << 0 << 0 << QStringList{};
    }
    void countsAndSnackBarsPerMode() {
        QFETCH(QString, mode);
        QFETCH(bool, deviceAccess);
        QFETCH(QStringList, times);
        QFETCH(int, scheduled);
        QFETCH(int, savedOnDevice);
        QFETCH(QStringList, snacks);
        HandOff h(mode);
        // Access and grant-on-request are set together, so a refused row stays refused even when
        // the hand-off asks for permission.
        h.platform->access = deviceAccess;
        h.platform->grantOnRequest = deviceAccess;
        QList<DetectedReminder> list;
        for (const QString& time : times) list << reminder(QStringLiteral("开会"), time);
        QVERIFY(h.run(list));
        QCOMPARE(h.snacks, snacks);
        // pending counts what the local scheduler passed to the gateway; saved counts what reached
        // the device platform.
        QCOMPARE(int(h.gateway.pending.size()), scheduled);
        QCOMPARE(int(h.platform->saved.size()), savedOnDevice);
    }

    void theDeviceGetsTheTimeAndTitle() {
        HandOff h(QStringLiteral("system"));
        // In system mode the content becomes the device title and the parsed time becomes its due
        // date. The monthly recurrence is passed along but is not checked here.
        QVERIFY(h.run(
            {reminder(QStringLiteral("交房租"), QStringLiteral("2024-05-03T10:15:00"), QStringLiteral("monthly"))}));
        QCOMPARE(h.platform->saved.size(), 1);
        QCOMPARE(h.platform->saved.first().title, QStringLiteral("交房租"));
        QCOMPARE(h.platform->saved.first().dueDate, QDateTime(QDate(2024, 5, 3), QTime(10, 15)));
    }
};

QTEST_GUILESS_MAIN(TestReminderHandOff)
#include "tst_reminder_hand_off.moc"
