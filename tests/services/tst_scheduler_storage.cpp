// The scheduler over the application's real storage (settings INI and schedule file): a run that
// is cut off between its schedule write and its settings write, as a killed process leaves it,
// must not leave notifications behind that fire for reminders nobody tracks.
#include "platform/key_value_store.h"
#include "platform/schedule_store.h"
#include "platform/secure_store.h"
#include "services/api/api_service.h"
#include "services/local_reminder_scheduler_service.h"
#include "services/notification_service.h"
#include "services/reminder_schedule.h"
#include "support/fake_clock.h"
#include "support/memory_stores.h"
#include "support/recording_notification_display.h"
#include "support/run_task.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QTimeZone kZone("Asia/Shanghai");
const QDateTime kNow(QDate(2024, 5, 1), QTime(8, 0), kZone);

Json once(qint64 id, const char* time) {
    return Json{{"id", id}, {"content", "提醒" + std::to_string(id)}, {"remind_time", time}, {"repeat_type", "once"}};
}

// The settings file, except that once cut nothing more reaches it: the process died.
class CutOffStore : public KeyValueStore {
public:
    explicit CutOffStore(const QString& path) : real_(path) {}
    bool cut = false;
    QVariant value(const QString& key) const override { return real_.value(key); }
    void setValue(const QString& key, const QVariant& value) override {
        if (!cut) real_.setValue(key, value);
    }
    void remove(const QString& key) override {
        if (!cut) real_.remove(key);
    }
    bool contains(const QString& key) const override { return real_.contains(key); }
    void write(const QList<Write>& writes) override {
        if (!cut) real_.write(writes);
    }

private:
    SettingsKeyValueStore real_;
};

// One process of the application over the files in dir.
struct Process {
    explicit Process(const QTemporaryDir& dir)
        : settings(dir.filePath(QStringLiteral("Tovimo.ini"))),
                   schedule(dir.filePath(QStringLiteral("notification_schedule.json"))) {}
    FakeClock clock{kNow};
    MemorySecureStore secrets;
    ApiService api{BackendConfig{}, secrets, clock};
    RecordingNotificationDisplay display;
    CutOffStore settings;
    ScheduleStore schedule;
    NotificationService notifications{display, schedule, api, clock};
    Json serverList = Json::array();
    LocalReminderSchedulerService scheduler{notifications, [this]() -> QCoro::Task<Json> { co_return serverList; },
                                            settings, clock, kZone};

    QList<qint64> scheduledIds() const {
        QList<qint64> ids;
        for (const auto& e : schedule.entries()) ids << e.id;
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    QList<qint64> trackedIds() const {
        QList<qint64> ids;
        const auto text = settings.getString(QString::fromLatin1(reminder_schedule::kTrackedKey));
        const Json map = text ? json::parse(*text) : Json::object();
        for (const auto& [key, payload] : map.items()) ids << std::stoll(key);
        std::sort(ids.begin(), ids.end());
        return ids;
    }
};

}  // namespace

class TestSchedulerStorage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void anInterruptedRunLeavesNothingUntracked_data() {
        QTest::addColumn<bool>("rerun");    // the cut run follows a finished one
        QTest::addColumn<bool>("signOut");  // the next process signs out instead of syncing
        QTest::newRow("first run cut, next sync") << false << false;
        QTest::newRow("re-run cut, next sync") << true << false;
        QTest::newRow("first run cut, sign-out") << false << true;
        QTest::newRow("re-run cut, sign-out") << true << true;
    }
    void anInterruptedRunLeavesNothingUntracked() {
        QFETCH(bool, rerun);
        QFETCH(bool, signOut);
        QTemporaryDir dir;
        QList<qint64> before;
        {
            Process first(dir);
            if (rerun) {
                first.serverList = Json::array({once(1, "2024-05-02 09:00:00")});
                QVERIFY(runTask(first.scheduler.syncFromServer()).ok());
                before = first.trackedIds();
                QCOMPARE(first.scheduledIds(), before);
            }
            first.serverList = Json::array({once(2, "2024-05-02 10:00:00"), once(3, "2024-05-03 10:00:00")});
            first.settings.cut = true;
            QVERIFY(runTask(first.scheduler.syncFromServer()).ok());
            // Killed after the schedule was written: the settings still hold what came before.
            QCOMPARE(first.scheduledIds().size(), 2);
            QCOMPARE(first.trackedIds(), before);
        }

        Process next(dir);
        QCOMPARE(next.scheduledIds().size(), 2);
        if (signOut) {
            QVERIFY(runTask(next.scheduler.clearForSignOut()).ok());
            QCOMPARE(next.scheduledIds(), QList<qint64>{});
        } else {
            // Reminder 2 was deleted on the server meanwhile; 3 is still wanted.
            next.serverList = Json::array({once(3, "2024-05-03 10:00:00")});
            QVERIFY(runTask(next.scheduler.syncFromServer()).ok());
            QCOMPARE(next.scheduledIds().size(), 1);
            const auto entry = next.schedule.entries().constFirst();
            QCOMPARE(json::parse(entry.payload)["id"], Json(3));
        }
        QCOMPARE(next.scheduledIds(), next.trackedIds());
        // And so it stays for a third process.
        Process third(dir);
        QCOMPARE(third.scheduledIds(), third.trackedIds());
    }

    void aFailedScheduleWriteChangesNothing() {
        QTemporaryDir dir;
        Process p(dir);
        p.serverList = Json::array({once(1, "2024-05-02 09:00:00")});
        QVERIFY(runTask(p.scheduler.syncFromServer()).ok());
        const QList<qint64> tracked = p.trackedIds();
        // The schedule's file can no longer be replaced: its folder has become a file.
        QTemporaryDir elsewhere;
        ScheduleStore blocked(elsewhere.filePath(QStringLiteral("gone/notification_schedule.json")));
        QFile blocker(elsewhere.filePath(QStringLiteral("gone")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        NotificationService notifications(p.display, blocked, p.api, p.clock);
        LocalReminderSchedulerService scheduler(
            notifications, [&]() -> QCoro::Task<Json> { co_return p.serverList; }, p.settings, p.clock, kZone);
        p.serverList = Json::array({once(2, "2024-05-02 10:00:00")});
        QVERIFY(!runTask(scheduler.syncFromServer()).ok());
        QCOMPARE(blocked.entries().size(), 0);
        QCOMPARE(p.trackedIds(), tracked);
    }
};

QTEST_GUILESS_MAIN(TestSchedulerStorage)
#include "tst_scheduler_storage.moc"
