/*
 * Tests for the speech service, driven by a scripted recogniser and a fake clock. The Listening
 * helper starts the service with three callbacks that record results, done calls and error
 * messages. Failure to start is reported through the error callback while the task itself still
 * finishes ok. Final results end listening at once, but done fires only after 300 ms on the fake
 * clock.
 */
#include "services/speech_service.h"
#include "support/fake_clock.h"
#include "support/fake_speech_recognizer.h"
#include "support/run_task.h"

#include <QtTest>

using namespace std::chrono_literals;

namespace {

// One service over a scripted recogniser, recording what reaches the page's three callbacks.
struct Listening {
    FakeClock clock;
    FakeSpeechRecognizer recognizer;
    // Declared after the clock and recogniser so both are constructed before the service that uses
    // them.
    SpeechService service{clock, recognizer};
    QStringList results;
    int done = 0;
    QStringList errors;

    // Returns only whether the task completed; reasons for not listening arrive in errors instead.
    bool start() {
        return runTask(service.startListening([this](const QString& t) { results << t; }, [this] { ++done; },
                                              [this](const QString& m) { errors << m; }))
            .ok();
    }
};

}  // namespace

class TestSpeechService : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row yields exactly one error. A listen error's text is appended after a fixed prefix,
    // as "busy" shows.
    void aStartThatCannotListenTellsWhy_data() {
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("permitted");
        QTest::addColumn<QString>("listenError");
        QTest::addColumn<QString>("error");
        QTest::newRow("no recogniser") << false << true << QString() << QStringLiteral("语音识别服务未初始化");
        QTest::newRow("microphone refused")
            << true << false << QString() << QStringLiteral("没有麦克风权限，请在设置中授权");
        QTest::newRow("listening throws")
            << true << true << QStringLiteral("busy") << QStringLiteral("开始语音识别失败: busy");
    }
    void aStartThatCannotListenTellsWhy() {
        QFETCH(bool, available);
        QFETCH(bool, permitted);
        QFETCH(QString, listenError);
        QFETCH(QString, error);
        Listening l;
        l.recognizer.available = available;
        l.recognizer.permitted = permitted;
        l.recognizer.listenError = listenError;
        QVERIFY(l.start());
        QCOMPARE(l.errors, QStringList{error});
        QVERIFY(!l.service.isListening());
        QVERIFY(l.results.isEmpty());
    }

    // The single-argument constructor uses the process's own recogniser, which here reports the
    // same not-initialized message as an unavailable one.
    void theDesktopHasNoRecogniser() {
        FakeClock clock;
        SpeechService service(clock);  // the process's own recogniser
        QStringList errors;
        QVERIFY(
            runTask(service.startListening([](const QString&) {}, [] {}, [&](const QString& m) { errors << m; })).ok());
        QCOMPARE(errors, QStringList{QStringLiteral("语音识别服务未初始化")});
    }

    // Every partial and the final result are forwarded in order. The final result clears
    // isListening immediately, while done waits for the clock: at 299 ms it has not fired, and
    // after 1 ms more it fires once.
    void resultsGrowAndDoneFollowsTheFinalOneAfter300ms() {
        Listening l;
        QVERIFY(l.start());
        QVERIFY(l.service.isListening());
        QCOMPARE(l.recognizer.listens.size(), 1);
        const SpeechListenOptions options = l.recognizer.listens.first();
        QCOMPARE(options.localeId, QStringLiteral("zh_CN"));
        QVERIFY(options.partialResults);
        QCOMPARE(options.listenMode, 3);

        l.recognizer.deliver(QStringLiteral("明天"), false);
        l.recognizer.deliver(QStringLiteral("明天八点"), false);
        l.recognizer.deliver(QStringLiteral("明天八点开会"), true);
        QCOMPARE(l.results,
                 (QStringList{QStringLiteral("明天"), QStringLiteral("明天八点"), QStringLiteral("明天八点开会")}));
        QVERIFY(!l.service.isListening());
        l.clock.advance(299ms);
        QCOMPARE(l.done, 0);
        l.clock.advance(1ms);
        QCOMPARE(l.done, 1);
    }

    // A start while already listening neither listens nor initializes again, and reports no error.
    void aSecondStartWhileListeningDoesNothing() {
        Listening l;
        QVERIFY(l.start());
        QVERIFY(l.start());
        QCOMPARE(l.recognizer.listens.size(), 1);
        QCOMPARE(l.recognizer.initializeCalls, 1);
        QVERIFY(l.errors.isEmpty());
    }

    // Stopping while idle never reaches the recogniser. A "listening" status sets the flag, while
    // "done" does not clear it. dispose cancels the recogniser and resets both flags.
    void stopAndStatusAndDispose() {
        Listening l;
        QVERIFY(runTask(l.service.stopListening()).ok());
        QCOMPARE(l.recognizer.stopCalls, 0);  // idle: nothing

        QVERIFY(l.start());
        QVERIFY(runTask(l.service.stopListening()).ok());
        QCOMPARE(l.recognizer.stopCalls, 1);
        QVERIFY(!l.service.isListening());

        l.recognizer.status(QStringLiteral("listening"));
        QVERIFY(l.service.isListening());
        l.recognizer.status(QStringLiteral("done"));
        QVERIFY(l.service.isListening());
        l.service.dispose();
        QCOMPARE(l.recognizer.cancelCalls, 1);
        QVERIFY(!l.service.isListening());
        QVERIFY(!l.service.isInitialized());
    }
};

QTEST_GUILESS_MAIN(TestSpeechService)
#include "tst_speech_service.moc"
