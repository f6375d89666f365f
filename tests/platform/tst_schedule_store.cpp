/*
 * Checks that ScheduleStore keeps entries keyed by id in a JSON file: they survive a reload, come
 * due earliest first, and are removed only when unchanged. A damaged file is copied aside while
 * whatever entries are valid are kept. A write that fails leaves the in-memory schedule untouched.
 * The helpers place entries at whole minutes after one fixed UTC instant, so times and due
 * boundaries compare exactly.
 */
#include "platform/schedule_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QDateTime kBase(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC);

// The body holds angle brackets and an ampersand, and the payload is JSON with quotes. A save and
// load that changed either would fail the whole-entry comparisons.
ScheduledEntry entry(qint64 id, int minutes, QString title = QStringLiteral("喝水")) {
    return {id, title, QStringLiteral("记得 <喝水> & 休息"), kBase.addSecs(minutes * 60),
            QStringLiteral(R"({"type":"reminder","id":%1})").arg(id)};
}

// A failing QVERIFY here returns only from this helper. The QFile closes at the end of scope, so
// the bytes are on disk before the store opens the path.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
}  // namespace

class TestScheduleStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void entriesSurviveAReload() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sub/schedule.json"));
        {
            ScheduleStore store(path);
            store.upsert(entry(1, 30));
            store.upsert(entry(2, 10));
            store.upsert(entry(1, 45, QStringLiteral("改了")));  // same id replaces
            QVERIFY(store.remove(2));
            QVERIFY(!store.remove(99));
            store.upsert(entry(3, 5));
        }
        // Expected state: id 1 replaced at 45 minutes, id 2 removed, id 3 at 5 minutes. That makes
        // two entries, and id 3 is earliest because 5 comes before 45.
        ScheduleStore reloaded(path);
        QVERIFY(reloaded.loadError().isEmpty());
        QCOMPARE(reloaded.entries().size(), 2);
        QCOMPARE(*reloaded.find(1), entry(1, 45, QStringLiteral("改了")));
        QCOMPARE(*reloaded.find(3), entry(3, 5));
        QCOMPARE(reloaded.earliest()->id, 3);
        // Only the schedule file itself is left behind: no temporary files from the atomic writes.
        QCOMPARE(QDir(dir.filePath(QStringLiteral("sub"))).entryList(QDir::Files),
                 QStringList{QStringLiteral("schedule.json")});
    }

    void dueEntriesComeEarliestFirst() {
        QTemporaryDir dir;
        ScheduleStore store(dir.filePath(QStringLiteral("s.json")));
        store.upsert(entry(1, 20));
        store.upsert(entry(2, 5));
        store.upsert(entry(3, 60));
        // At 20 minutes the entries at 5 and 20 are due and the one at 60 is not, so the result is
        // id 2, then id 1.
        const auto due = store.dueAt(kBase.addSecs(20 * 60));  // the boundary counts as due
        QCOMPARE(due.size(), 2);
        QCOMPARE(due.at(0).id, 2);
        QCOMPARE(due.at(1).id, 1);
    }

    void onlyAnUnchangedEntryIsRemoved() {
        QTemporaryDir dir;
        ScheduleStore store(dir.filePath(QStringLiteral("s.json")));
        const auto shown = entry(1, 5);
        store.upsert(shown);
        store.upsert(entry(1, 90));  // moved while the earlier one was being shown
        // The stored id 1 now falls at 90 minutes, not at the shown 5, so the comparison fails and
        // the newer entry stays.
        QVERIFY(!store.removeIfUnchanged(shown));
        QCOMPARE(store.find(1)->when, kBase.addSecs(90 * 60));
        QVERIFY(store.removeIfUnchanged(entry(1, 90)));
        QVERIFY(store.entries().isEmpty());
    }

    void damagedFileIsKeptAside_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("kept");
        // Neither unparsable JSON nor an array gives any entry. In the third row the entry with a
        // string id is dropped and only id 7 is kept.
        QTest::newRow("not json") << QByteArray("{\"entries\": [") << 0;
        QTest::newRow("wrong shape") << QByteArray("[1, 2]") << 0;
        QTest::newRow("one bad entry")
            << QByteArray(R"({"entries":[{"id":"x","when":"2024"},)"
                          R"({"id":7,"title":"t","body":"b","when":"2024-05-01T08:00:00.000Z","payload":"p"}]})")
            << 1;
    }
    void damagedFileIsKeptAside() {
        QFETCH(QByteArray, content);
        QFETCH(int, kept);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.json"));
        writeFile(path, content);
        ScheduleStore store(path);
        QVERIFY(!store.loadError().isEmpty());
        QCOMPARE(store.entries().size(), kept);
        // The damaged bytes are kept byte for byte beside the schedule.
        QFile aside(path + QStringLiteral(".corrupt"));
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), content);
        // The schedule goes on working.
        store.upsert(entry(8, 1));
        // A fresh store reads back the kept entries plus the new one, so the next write replaced
        // the damaged contents.
        QCOMPARE(ScheduleStore(path).entries().size(), kept + 1);
    }

    void failedWriteLeavesTheScheduleAsItWas() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.json"));
        ScheduleStore store(path);
        store.upsert(entry(1, 5));
        // A directory in place of the file makes every write fail.
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkpath(path));
        QVERIFY_THROWS_EXCEPTION(ScheduleStoreError, store.upsert(entry(2, 5)));
        // The failed upsert added nothing in memory, so entry 1 is still the only one.
        QCOMPARE(store.entries().size(), 1);
        QVERIFY(!store.find(2));
    }
};

QTEST_GUILESS_MAIN(TestScheduleStore)
#include "tst_schedule_store.moc"
