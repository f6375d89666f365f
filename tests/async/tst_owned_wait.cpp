/*
 * Checks that a coroutine awaiting untilSignal ends in exactly one of two ways. Either it resumes
 * with the emitted value, delivered later through the event loop, or it throws OwnerGone as soon
 * as the sender or the owner is destroyed. waitOn records which of these happened in an Outcome.
 * Each data row triggers one event and compares the flags and the value.
 */
#include "async/owned_wait.h"

#include <QCoroTask>
#include <QtTest>

namespace {

class Emitter : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void value(const QString& text);
};

struct Outcome {
    bool resumed = false;
    bool gone = false;
    QString value;
};

// The coroutine runs until it reaches the await and suspends there, so the task stays not ready
// until some event ends the wait.
QCoro::Task<> waitOn(Emitter* sender, const QObject* owner, Outcome* out) {
    try {
        out->value = co_await untilSignal(sender, &Emitter::value, owner);
        out->resumed = true;
    } catch (const OwnerGone&) {
        out->gone = true;
    }
}

}  // namespace

class TestOwnedWait : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void waitEndsWithTheSignalOrWithWhatItBelongsTo_data() {
        QTest::addColumn<QString>("event");
        QTest::addColumn<bool>("gone");
        QTest::addColumn<QString>("value");
        QTest::newRow("signal") << "emit" << false << "hello";
        QTest::newRow("sender destroyed") << "delete sender" << true << "";
        QTest::newRow("owner destroyed") << "delete owner" << true << "";
        // The queued delivery of "late" never arrives, because the sender is destroyed first. The
        // wait ends as gone, and the value stays unset.
        QTest::newRow("emitted, then sender destroyed before delivery") << "emit and delete sender" << true << "";
    }
    void waitEndsWithTheSignalOrWithWhatItBelongsTo() {
        QFETCH(QString, event);
        QFETCH(bool, gone);
        QFETCH(QString, value);
        QPointer<Emitter> sender = new Emitter;
        QPointer<QObject> owner = new QObject;
        Outcome out;
        auto task = waitOn(sender, owner, &out);
        QVERIFY(!task.isReady());
        if (event == "emit") {
            Q_EMIT sender->value(QStringLiteral("hello"));
            QVERIFY(!out.resumed);  // queued: the waiting code runs after the emitter returns
            QTRY_VERIFY(task.isReady());
        } else if (event == "delete sender") {
            delete sender;
        } else if (event == "delete owner") {
            delete owner;
        } else {
            Q_EMIT sender->value(QStringLiteral("late"));
            delete sender;
        }
        // Destruction ends the wait at once, with no event loop needed.
        QVERIFY(task.isReady());
        QCOMPARE(out.gone, gone);
        QCOMPARE(out.resumed, !gone);
        QCOMPARE(out.value, value);
        // Deleting through a QPointer that is already null does nothing, so this cleanup works for
        // every row.
        delete sender;
        delete owner;
    }
};

QTEST_GUILESS_MAIN(TestOwnedWait)
#include "tst_owned_wait.moc"
