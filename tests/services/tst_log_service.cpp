/*
 * Tests for the logging service. A keyword filter decides what is printed through ConsoleCapture,
 * kept in memory and published through entryLogged. Kept entries stay in memory up to a cap of 500
 * and, once initialize has created logs/app.log under a folder, are appended to that file, which
 * rotates into a single .bak. Uncaught errors and Qt's message handler pass through the same
 * filter, except that critical messages go straight to the error console. The tests that use
 * logger() share one process-wide instance, so they compare against counts taken before they
 * start.
 */
#include "async/async.h"
#include "services/log_service.h"
#include "support/console_capture.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Returns empty bytes when the file cannot be opened, so a missing file compares equal to an empty
// one.
QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Truncates any earlier contents and leaves exactly size copies of fill, so the file's size is
// known to the byte.
void writeBytes(const QString& path, qint64 size, char fill = 'x') {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(f.write(QByteArray(size, fill)) == size);
}

}  // namespace

class TestLogService : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows show that the match is case-insensitive and works on substrings ("stack", "back"
    // and "package" all contain "ack"), and that "remind me" is rejected because it lacks the full
    // word "reminder".
    void filterAcceptsOnlyReminderKeywords_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("chinese reminder") << "明天的提醒到了" << true;
        QTest::newRow("task reminder") << "任务提醒" << true;
        QTest::newRow("latin mixed case") << "Reminder queued" << true;
        QTest::newRow("snooze capitals") << "SNOOZE pressed" << true;
        QTest::newRow("fallback payload") << "type=NOTIFICATION_FALLBACK" << true;
        QTest::newRow("stack contains ack") << "stack trace" << true;
        QTest::newRow("back contains ack") << "go back" << true;
        QTest::newRow("package contains ack") << "package" << true;
        QTest::newRow("start-up line") << "应用启动" << false;
        QTest::newRow("near miss") << "remind me" << false;
        QTest::newRow("empty") << "" << false;
    }
    // The same text goes through the predicate and through print, so print must emit exactly the
    // text when it is accepted and nothing otherwise.
    void filterAcceptsOnlyReminderKeywords() {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(isReminderLogMessage(text), accepted);

        ConsoleCapture console;
        print(text);
        QCOMPARE(console.lines, accepted ? QStringList{text} : QStringList{});
    }

    // A warn row uses the Reminder tag and is always kept. The framework error tag on its own does
    // not let an entry through; only a keyword in the tag or the message does.
    void entriesAreKeptByTagOrMessage_data() {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("consoleLine");  // empty: dropped
        QTest::newRow("no keyword anywhere") << "info"
                                             << "App"
                                             << "应用启动"
                                             << "";
        QTest::newRow("warn always under Reminder") << "warn"
                                                    << ""
                                                    << "anything"
                                                    << "⚠️ [Reminder] anything";
        QTest::newRow("keyword in message") << "info"
                                            << "App"
                                            << "snooze 60"
                                            << "📋 [App] snooze 60";
        QTest::newRow("keyword in tag") << "error"
                                        << "ReminderSheet"
                                        << "boom"
                                        << "❌ [ReminderSheet] boom";
        QTest::newRow("framework error without keyword") << "error" << kFrameworkErrorTag << "crash"
                                                         << "";
    }
    // A dropped entry must leave no trace anywhere. The entry list, the signal and the console all
    // have to agree on one entry or none.
    void entriesAreKeptByTagOrMessage() {
        QFETCH(QString, level);
        QFETCH(QString, tag);
        QFETCH(QString, message);
        QFETCH(QString, consoleLine);
        LogService log;
        QSignalSpy published(&log, &LogService::entryLogged);
        ConsoleCapture console;
        if (level == "info") log.info(tag, message);
        if (level == "warn") log.warn(message);
        if (level == "error") log.error(tag, message);

        const bool kept = !consoleLine.isEmpty();
        QCOMPARE(log.entries().size(), kept ? 1 : 0);
        QCOMPARE(published.size(), kept ? 1 : 0);
        QCOMPARE(console.lines, kept ? QStringList{consoleLine} : QStringList{});
    }

    // The labels are padded to five characters ("INFO ", "WARN "), so the columns that follow line
    // up across levels.
    void lineFormats_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("label");
        QTest::newRow("debug") << int(LogLevel::kDebug) << "DEBUG";
        QTest::newRow("info") << int(LogLevel::kInfo) << "INFO ";
        QTest::newRow("warn") << int(LogLevel::kWarn) << "WARN ";
        QTest::newRow("error") << int(LogLevel::kError) << "ERROR";
    }
    // 45 ms and 7 s become "045" and "07". The file form carries the full ISO date and time, while
    // the console form keeps only the time.
    void lineFormats() {
        QFETCH(int, level);
        QFETCH(QString, label);
        const LogEntry entry{QDateTime(QDate(2024, 5, 1), QTime(8, 9, 7, 45)), LogLevel(level), "Reminder", "已确认"};
        QCOMPARE(entry.toFileString(), "[2024-05-01T08:09:07.045] [" + label + "] [Reminder] 已确认");
        QCOMPARE(entry.toString(), "[08:09:07.045] [" + label + "] [Reminder] 已确认");
    }

    // The 501st entry evicts the oldest, so the first one left is "2" and the last is "501".
    void memoryKeepsTheNewest500() {
        LogService log;
        for (int i = 1; i <= 501; ++i) log.warn(QString::number(i));
        QCOMPARE(log.entries().size(), 500);
        QCOMPARE(log.entries().first().message, QStringLiteral("2"));
        QCOMPARE(log.entries().last().message, QStringLiteral("501"));
    }

    // The info line has no keyword and is not kept. The warn line is kept under Reminder, and the
    // error line is kept because of "snooze". The file must hold exactly those two file strings,
    // each ended by a newline, in UTF-8.
    void keptEntriesAreAppendedToTheFile() {
        QTemporaryDir docs;
        LogService log;
        log.initialize(docs.path());
        QVERIFY(log.isInitialized());
        QCOMPARE(log.logFilePath(), docs.path() + "/logs/app.log");

        log.info("App", "应用启动");
        log.warn("提醒已显示");
        log.error("Sheet", "snooze 失败");
        const QByteArray expected =
            (log.entries().at(0).toFileString() + "\n" + log.entries().at(1).toFileString() + "\n").toUtf8();
        QCOMPARE(log.entries().size(), 2);
        QCOMPARE(readAll(log.logFilePath()), expected);
    }

    // A second initialize is ignored, and the path stays under the first folder.
    void initializeTwiceKeepsTheFirstFile() {
        QTemporaryDir first, second;
        LogService log;
        log.initialize(first.path());
        log.initialize(second.path());
        QCOMPARE(log.logFilePath(), first.path() + "/logs/app.log");
    }

    // A regular file sits where the folder should be, so logs/ cannot be created and initialize
    // fails. Entries are still kept in memory and printed, but no file appears.
    void withoutAFolderEntriesStayInMemory() {
        QTemporaryDir docs;
        const QString blocker = docs.filePath("not-a-folder");
        writeBytes(blocker, 1);
        LogService log;
        ConsoleCapture console;
        log.initialize(blocker);
        QVERIFY(!log.isInitialized());
        log.warn("提醒");
        QCOMPARE(log.entries().size(), 1);
        QCOMPARE(console.lines, QStringList{"⚠️ [Reminder] 提醒"});
        QVERIFY(!QFile::exists(blocker + "/logs/app.log"));
    }

    // The file rotates only once an append takes it strictly past the limit.
    void rotationKeepsOneBackup() {
        QTemporaryDir docs;
        LogService log;
        log.initialize(docs.path());
        const QString file = log.logFilePath();
        const QString backup = file + ".bak";
        writeBytes(backup, 10, 'o');  // an older backup, to be replaced

        // The timestamp has a fixed width, so the current time gives the same byte count as any
        // later warn("a") or warn("b"): UTF-8 file string plus one newline.
        const LogEntry probe{QDateTime::currentDateTime(), LogLevel::kWarn, "Reminder", "a"};
        const qint64 lineSize = probe.toFileString().toUtf8().size() + 1;
        // Sized so that appending the "a" line lands exactly on kRotateBytes.
        writeBytes(file, LogService::kRotateBytes - lineSize);

        // Reaching the limit exactly does not rotate, so the old 10-byte backup is untouched.
        log.warn("a");
        QCOMPARE(QFileInfo(file).size(), LogService::kRotateBytes);
        QCOMPARE(QFileInfo(backup).size(), qint64(10));

        // "b" is appended first and then the whole file is moved over the backup, which explains
        // the size kRotateBytes + lineSize and why the backup ends with "b".
        log.warn("b");
        QVERIFY(!QFile::exists(file));
        QCOMPARE(QFileInfo(backup).size(), LogService::kRotateBytes + lineSize);
        QVERIFY(readAll(backup).endsWith("[Reminder] b\n"));

        // The next append starts a fresh file that holds only its own line.
        log.warn("c");
        QCOMPARE(readAll(file), (log.entries().last().toFileString() + "\n").toUtf8());
    }

    void uncaughtErrorsAreLoggedUnderTheFrameworkTag() {
        ConsoleCapture console;
        // The process-wide logger may already hold entries from other tests, so growth is measured
        // from this count.
        const qsizetype before = logger().entries().size();
        // Only the report containing "reminder" passes the filter. It is stored and printed under
        // the framework tag at error level, with the ❌ prefix.
        reportUncaughtError("reminder task failed");
        reportUncaughtError("plain failure");
        QCOMPARE(logger().entries().size(), before + 1);
        QCOMPARE(logger().entries().last().tag, QString::fromLatin1(kFrameworkErrorTag));
        QCOMPARE(logger().entries().last().level, LogLevel::kError);
        QCOMPARE(console.lines,
                 QStringList{"❌ [" + QString::fromLatin1(kFrameworkErrorTag) + "] reminder task failed"});
    }

    void qtMessagesPassTheSameFilter() {
        ConsoleCapture console;
        // Once installed, the handler lets the keyword warning through and drops the debug line.
        // Passing nullptr afterwards restores Qt's default handler so later tests are unaffected.
        installReminderMessageHandler();
        qWarning("reminder fired");
        qDebug("layout done");
        qInstallMessageHandler(nullptr);
        QCOMPARE(console.lines.size(), 1);
        QVERIFY(console.lines.first().contains("reminder fired"));
    }

    // Started without a display, Qt's fatal message was swallowed and only "Aborted" showed.
    void criticalAndFatalMessagesReachStderrUnfiltered() {
        ConsoleCapture console;
        QStringList errors;
        // setErrorConsoleWriter returns the writer it replaces, which is put back afterwards.
        const ConsoleWriter previous = setErrorConsoleWriter([&](const QString& line) { errors << line; });
        installReminderMessageHandler();
        // The critical message reaches the error writer without a keyword. The keyword-less
        // warning is filtered out, and nothing is duplicated on the normal console.
        qCritical("could not connect to display");
        qWarning("layout warning");
        qInstallMessageHandler(nullptr);
        setErrorConsoleWriter(previous);
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.first().contains("could not connect to display"));
        QVERIFY(console.lines.isEmpty());
    }
};

// Runs under a QCoreApplication without a GUI.
QTEST_GUILESS_MAIN(TestLogService)
#include "tst_log_service.moc"
