// Work run on a thread of the global pool and awaited as its future: what it throws reaches the
// coroutine that awaits it, or the framework-error log when nothing awaits, and the process
// carries on either way.
#include "async/async.h"
#include "services/api/api_request.h"
#include "services/log_service.h"
#include "support/console_capture.h"
#include "support/run_task.h"

#include <QCoroFuture>
#include <QThread>
#include <QtConcurrentRun>
#include <QtTest>

#include <stdexcept>

namespace {

enum class Failure { kNone, kStd, kJson, kOther };

// Runs on a pool thread and fails there as asked.
int work(Failure failure, Qt::HANDLE uiThread) {
    if (QThread::currentThreadId() == uiThread) throw std::logic_error("work ran on the UI thread");
    switch (failure) {
        case Failure::kNone:
            return 42;
        case Failure::kStd:
            throw std::runtime_error("提醒缓存写入失败");
        case Failure::kJson:
            return int(json::parse(QByteArray("{")).size());
        case Failure::kOther:
            throw 7;
    }
    return 0;
}

QCoro::Task<int> awaitWork(Failure failure) {
    QFuture<int> future = QtConcurrent::run(work, failure, QThread::currentThreadId());
    co_return co_await future;
}

}  // namespace

Q_DECLARE_METATYPE(Failure)

class TestPoolWork : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void failureReachesTheAwaitingCoroutine_data() {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QString>("reason");  // failureReason of what the coroutine caught
        QTest::newRow("a value") << Failure::kNone << "";
        QTest::newRow("a standard exception") << Failure::kStd << "提醒缓存写入失败";
        QTest::newRow("an unreadable text") << Failure::kJson << "回答不是有效的 JSON";
        QTest::newRow("not an exception class") << Failure::kOther << "unknown error";
    }
    void failureReachesTheAwaitingCoroutine() {
        QFETCH(Failure, failure);
        QFETCH(QString, reason);
        const auto out = launch(awaitWork(failure));
        QTRY_VERIFY(out->finished);
        if (reason.isEmpty()) {
            QVERIFY2(out->ok(), qPrintable(out->what));
            QCOMPARE(*out->value, 42);
            return;
        }
        QVERIFY(out->exception);
        try {
            std::rethrow_exception(out->exception);
        } catch (const std::exception& e) {
            QVERIFY2(failureReason(e).contains(reason), qPrintable(failureReason(e)));
        }
    }

    void unawaitedFailureIsLoggedAndTheProcessGoesOn() {
        ConsoleCapture console;
        const qsizetype before = logger().entries().size();
        fireAndForget(awaitWork(Failure::kStd));
        QTRY_COMPARE(logger().entries().size(), before + 1);
        QCOMPARE(logger().entries().last().tag, QString::fromLatin1(kFrameworkErrorTag));
        QCOMPARE(logger().entries().last().message, QStringLiteral("提醒缓存写入失败"));
    }
};

QTEST_GUILESS_MAIN(TestPoolWork)
#include "tst_pool_work.moc"
