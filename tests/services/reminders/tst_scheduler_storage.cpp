// The scheduler over the application's real storage (settings INI and schedule file): a run that
// is cut off between its schedule write and its settings write, as a killed process leaves it,
// must not leave notifications behind that fire for reminders nobody tracks.
#include "platform/key_value_store.h"
#include "platform/schedule_store.h"
#include "platform/secure_store.h"
#include "services/api/api_service.h"
#include "services/notification_service.h"
#include "services/reminders/local_reminder_scheduler_service.h"
#include "services/reminders/reminder_schedule.h"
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

// One reminder a day from 2 May on, by id; "d" before an id makes it one that is done, and "+n"
// adds n more (ids from 1000), one a minute from 1 June on.
Json remindersOf(const QString& ids) {
    Json list = Json::array();
    for (QString id : ids.split(u',', Qt::SkipEmptyParts)) {
        if (id.startsWith(u'+')) {
            const QDateTime june(QDate(2024, 6, 1), QTime(0, 0));
            for (int i = 0; i < id.mid(1).toInt(); ++i)
                list.push_back(
                    once(1000 + i, june.addSecs(60 * i).toString("yyyy-MM-dd HH:mm:ss").toLatin1().constData()));
            continue;
        }
        const bool done = id.startsWith(u'd');
        if (done) id.remove(0, 1);
        const QString time = QStringLiteral("2024-05-%1 09:00:00").arg(1 + id.toInt(), 2, 10, QLatin1Char('0'));
        Json reminder = once(id.toLongLong(), time.toLatin1().constData());
        if (done) reminder["status"] = "done";
        list.push_back(reminder);
    }
    return list;
}

// Everything a folder holds, by name (nothing when it is not a folder).
QStringList namesIn(const QString& folder) {
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    names.sort();
    return names;
}

const QDateTime kLongAgo(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);

// Dates an existing file back, so that a later write of it shows.
void dateBack(const QString& path) {
    QFile file(path);
    if (file.exists() && file.open(QIODevice::ReadWrite)) file.setFileTime(kLongAgo, QFileDevice::FileModificationTime);
}

bool writtenSinceDatedBack(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && info.lastModified() > kLongAgo;
}

// One process of the application over the files in dir.
struct Process {
    explicit Process(const QTemporaryDir& dir)
        : Process(dir.filePath(QStringLiteral("Tovimo.ini")),
                  dir.filePath(QStringLiteral("notification_schedule.json"))) {}
    Process(const QString& settingsPath, const QString& schedulePath)
        : settings(settingsPath), schedule(schedulePath) {}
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
    Json cachedList() const {
        const auto text = settings.getString(QString::fromLatin1(reminder_schedule::kCachedRemindersKey));
        return text ? json::parse(*text) : Json();
    }
};

// The reminder ids the schedule in that file fires for.
QList<qint64> reminderIdsIn(const ScheduleStore& schedule) {
    QList<qint64> ids;
    for (const auto& e : schedule.entries()) ids << json::parse(e.payload)["id"].get<qint64>();
    std::sort(ids.begin(), ids.end());
    return ids;
}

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

    void aRunWritesEachFileOnlyWhenItChanges_data() {
        QTest::addColumn<QString>("before");  // the list of an earlier run, if any
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("scheduled");  // notifications in the schedule after
        QTest::addColumn<bool>("scheduleWritten");
        QTest::addColumn<bool>("settingsWritten");
        const auto row = [](const char* name, const char* before, const char* after, int scheduled, bool schedule,
                            bool settings) {
            QTest::newRow(name) << QString(before) << QString(after) << scheduled << schedule << settings;
        };
        row("a first run: both", "", "1,2", 2, true, true);
        row("a new reminder: both", "1", "1,2", 2, true, true);
        row("a reminder gone: both", "1,2", "2", 1, true, true);
        row("the same list: neither", "1,2", "1,2", 2, false, false);
        row("only a finished reminder is new: the settings", "1", "1,d3", 1, false, true);
        row("a long list: both", "1", "1,2,+600", 60, true, true);
        row("the same long list: neither", "1,+600", "1,+600", 60, false, false);
    }
    void aRunWritesEachFileOnlyWhenItChanges() {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, scheduled);
        QFETCH(bool, scheduleWritten);
        QFETCH(bool, settingsWritten);
        QTemporaryDir dir;
        const QString settingsPath = dir.filePath(QStringLiteral("Tovimo.ini"));
        const QString schedulePath = dir.filePath(QStringLiteral("notification_schedule.json"));
        if (!before.isEmpty()) {
            Process first(dir);
            first.serverList = remindersOf(before);
            QVERIFY(runTask(first.scheduler.syncFromServer()).ok());
        }
        dateBack(settingsPath);
        dateBack(schedulePath);
        {
            Process next(dir);
            next.serverList = remindersOf(after);
            QVERIFY(runTask(next.scheduler.syncFromServer()).ok());
        }
        QCOMPARE(writtenSinceDatedBack(schedulePath), scheduleWritten);
        QCOMPARE(writtenSinceDatedBack(settingsPath), settingsWritten);
        // What the files hold agrees, and nothing else is left beside them.
        Process reader(dir);
        QCOMPARE(reader.scheduledIds(), reader.trackedIds());
        QCOMPARE(reminderIdsIn(reader.schedule).size(), scheduled);
        QCOMPARE(reader.cachedList(), remindersOf(after));
        QCOMPARE(namesIn(dir.path()), (QStringList{"Tovimo.ini", "notification_schedule.json"}));
    }

    // A file that cannot be written (something is in its way that not even root writes over)
    // fails as it always did; the other file is whole, old or new.
    void aFailedWriteLeavesTheOtherFileWhole_data() {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<bool>("reported");  // a settings file that cannot be written is quiet, as with QSettings
        QTest::newRow("the schedule") << "schedule" << true;
        QTest::newRow("the settings") << "settings" << false;
    }
    void aFailedWriteLeavesTheOtherFileWhole() {
        QFETCH(QString, failing);
        QFETCH(bool, reported);
        QTemporaryDir dir;
        const QString settingsPath = dir.filePath(QStringLiteral("config/Tovimo.ini"));
        const QString schedulePath = dir.filePath(QStringLiteral("data/notification_schedule.json"));
        QList<qint64> trackedBefore;
        {
            Process first(settingsPath, schedulePath);
            first.serverList = remindersOf("1");
            QVERIFY(runTask(first.scheduler.syncFromServer()).ok());
            trackedBefore = first.trackedIds();
        }
        if (failing == u"schedule") {
            QVERIFY(QDir(dir.filePath(QStringLiteral("data"))).removeRecursively());
            QFile blocker(dir.filePath(QStringLiteral("data")));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(QFile::remove(settingsPath));
            QVERIFY(QDir().mkpath(settingsPath));
        }
        {
            Process p(settingsPath, schedulePath);
            p.serverList = remindersOf("2");
            QCOMPARE(!runTask(p.scheduler.syncFromServer()).ok(), reported);
            if (failing == u"settings") {
                // The schedule is the new one, whole; the settings stay in memory.
                ScheduleStore schedule(schedulePath);
                QCOMPARE(schedule.loadError(), QString());
                QCOMPARE(reminderIdsIn(schedule), QList<qint64>{2});
                QCOMPARE(p.trackedIds(), p.scheduledIds());
            } else {
                // The settings still track what the old schedule holds.
                Process reader(settingsPath, schedulePath);
                QCOMPARE(reader.trackedIds(), trackedBefore);
                QCOMPARE(reader.cachedList(), remindersOf("2"));
            }
        }
        QCOMPARE(namesIn(dir.path()), (QStringList{"config", "data"}));
        QCOMPARE(namesIn(dir.filePath(QStringLiteral("config"))), QStringList{"Tovimo.ini"});
        QCOMPARE(namesIn(settingsPath), QStringList());
        QCOMPARE(namesIn(dir.filePath(QStringLiteral("data"))),
                 failing == u"schedule" ? QStringList() : QStringList{"notification_schedule.json"});
    }
};

QTEST_GUILESS_MAIN(TestSchedulerStorage)
#include "tst_scheduler_storage.moc"
