// Backend text of any size (a 20 MB reminder) reaches notifications, the schedule file and the
// log capped, as a widget shows it: never whole, so nothing stalls on it.
#include "models/display_text.h"
#include "platform/schedule_store.h"
#include "platform/secure_store.h"
#include "services/api/api_service.h"
#include "services/log_service.h"
#include "services/notification_service.h"
#include "support/console_capture.h"
#include "support/fake_clock.h"
#include "support/memory_stores.h"
#include "support/recording_notification_display.h"
#include "support/run_task.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Members are built in declaration order, so the temporary dir exists before schedule takes a path
// in it, and display, schedule, api and clock exist before notifications is given references to
// them. Destruction runs in reverse, so notifications goes first.
struct Rig {
    QTemporaryDir dir;
    FakeClock clock;
    MemorySecureStore secrets;
    ApiService api{BackendConfig{}, secrets, clock};
    RecordingNotificationDisplay display;
    ScheduleStore schedule{dir.filePath(QStringLiteral("notification_schedule.json"))};
    NotificationService notifications{display, schedule, api, clock};
};

}  // namespace

class TestBackendTextCaps : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The huge size is 20,000,000 characters; each text is a two-character prefix plus size minus
    // 2 'x', so its length always equals size. The last two rows rely on 300 not exceeding
    // kMaxDisplayChars and 3000 not exceeding four times it; otherwise they would take the capped
    // branch below instead of the whole-text one.
    void backendTextIsCappedWhereverItGoes_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<qsizetype>("cap");
        const qsizetype huge = 20 * 1000 * 1000;
        const qsizetype logCap = 4 * kMaxDisplayChars;
        QTest::newRow("notification title") << "title" << huge << kMaxDisplayChars;
        QTest::newRow("notification body") << "body" << huge << kMaxDisplayChars;
        QTest::newRow("body kept in the schedule file") << "schedule" << huge << kMaxDisplayChars;
        QTest::newRow("log entry and log file") << "log" << huge << logCap;
        QTest::newRow("console line") << "console" << huge << logCap;
        QTest::newRow("error console line") << "error console" << huge << logCap;
        QTest::newRow("a real body stays whole") << "body" << qsizetype(300) << kMaxDisplayChars;
        QTest::newRow("a real log line stays whole") << "log" << qsizetype(3000) << logCap;
    }
    void backendTextIsCappedWhereverItGoes() {
        QFETCH(QString, where);
        QFETCH(qsizetype, size);
        QFETCH(qsizetype, cap);
        // "提醒" keeps the line through the console's reminder filter.
        const QString text = QStringLiteral("提醒") + QString(size - 2, QLatin1Char('x'));
        QString reached;
        if (where == "title" || where == "body" || where == "schedule") {
            Rig rig;
            // Only the title row puts the long text in the title; the body and schedule rows put
            // it in the body.
            const QString title = where == "title" ? text : QStringLiteral("⏰ 提醒");
            const QString body = where == "title" ? QStringLiteral("开会") : text;
            const QDateTime when = rig.clock.now().addSecs(60);
            QVERIFY(runTask(rig.notifications.scheduleNotification(7, title, body, when, QStringLiteral("{}"))).ok());
            if (where == "schedule") {
                // A second ScheduleStore on the same path reads back what was written to disk, so
                // a cap applied only in memory would not pass this row.
                ScheduleStore reread(rig.dir.filePath(QStringLiteral("notification_schedule.json")));
                QCOMPARE(reread.entries().size(), 1);
                reached = reread.entries().first().body;
            } else {
                // 61 seconds passes the 60-second due time; QTRY_COMPARE polls because the display
                // is reached asynchronously.
                rig.clock.advance(std::chrono::seconds(61));
                QTRY_COMPARE(rig.display.shown().size(), 1);
                const ShownNotification shown = rig.display.shown().first();
                reached = where == "title" ? shown.title : shown.body;
            }
        } else if (where == "log") {
            QTemporaryDir docs;
            LogService log;
            log.initialize(docs.path());
            log.warn(text);
            reached = log.entries().last().message;
            QFile file(log.logFilePath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            // A byte bound on the whole file: an uncapped 20-million-character message would
            // exceed it many times over.
            QVERIFY(file.size() < 4 * cap + 200);
        } else if (where == "console") {
            ConsoleCapture console;
            print(text);
            QCOMPARE(console.lines.size(), 1);
            reached = console.lines.first();
        } else {
            QStringList lines;
            // The writer lambda captures the local list by reference, so the previous writer is
            // put back before any QCOMPARE can return from this function.
            const ConsoleWriter previous = setErrorConsoleWriter([&](const QString& line) { lines << line; });
            printError(text);
            setErrorConsoleWriter(previous);
            QCOMPARE(lines.size(), 1);
            reached = lines.first();
        }
        // Over the cap, the result is exactly cap characters: cap minus 1 leading characters of
        // text followed by U+2026. With a cap of 1000, for instance, that is 999 characters of
        // text and the ellipsis.
        if (size <= cap) {
            QCOMPARE(reached, text);
        } else {
            QCOMPARE(reached.size(), cap);
            QVERIFY(reached.endsWith(QChar(0x2026)));
            QVERIFY(text.startsWith(reached.chopped(1)));
        }
    }
};

QTEST_GUILESS_MAIN(TestBackendTextCaps)
#include "tst_backend_text_caps.moc"
