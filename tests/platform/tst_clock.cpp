/*
 * Checks FakeClock, whose time moves only inside advance(). Timers created from it fire in order
 * of their due times during an advance, and repeating ones rearm. sleep() resumes a coroutine only
 * once its full delay has passed. A sleep bound to an owner object ends by OwnerGone as soon as
 * that object is deleted.
 */
#include "async/owned_wait.h"
#include "support/fake_clock.h"

#include <QCoroSignal>
#include <QtTest>

class TestClock : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fakeTimersFireInDueOrderAndRepeat() {
        FakeClock clock;
        auto once = clock.createTimer();
        auto every = clock.createTimer();
        QList<QString> fired;
        connect(once.get(), &ClockTimer::timeout, [&] { fired << QStringLiteral("once"); });
        connect(every.get(), &ClockTimer::timeout, [&] { fired << QStringLiteral("every"); });
        // In this test true makes the timer fire once and go inactive, while false makes it
        // repeat.
        once->start(std::chrono::milliseconds(2500), true);
        every->start(std::chrono::seconds(1), false);
        const QDateTime start = clock.now();
        clock.advance(std::chrono::seconds(3));
        // Within 3 s the repeating timer fires at 1 s and 2 s, the single one at 2.5 s, and the
        // repeating one again at 3 s.
        QCOMPARE(fired, (QList<QString>{"every", "every", "once", "every"}));
        QCOMPARE(clock.now(), start.addSecs(3));
        QVERIFY(!once->isActive());
        QVERIFY(every->isActive());
    }

    void sleepResumesOnlyAfterItsDelay() {
        FakeClock clock;
        bool done = false;
        auto task = [](FakeClock& c, bool& flag) -> QCoro::Task<> {
            // A null owner binds the sleep to nothing, so only time ends it.
            co_await c.sleep(std::chrono::milliseconds(500), nullptr);
            flag = true;
        }(clock, done);
        // 499 ms is not enough; the extra 1 ms resumes the task exactly at its due time.
        clock.advance(std::chrono::milliseconds(499));
        QVERIFY(!done);
        clock.advance(std::chrono::milliseconds(1));
        QVERIFY(done);
    }

    // A sleep whose owner goes away ends at once: the coroutine finishes (its frame and timer are
    // freed) without running what came after the sleep.
    void sleepEndsWithItsOwner() {
        FakeClock clock;
        auto* owner = new QObject;
        bool afterSleep = false;
        auto task = [](FakeClock& c, QObject* o, bool& flag) -> QCoro::Task<> {
            try {
                co_await c.sleep(std::chrono::seconds(60), o);
                flag = true;
            } catch (const OwnerGone&) {
            }
        }(clock, owner, afterSleep);
        // The pending sleep holds one active timer.
        QCOMPARE(clock.activeTimerCount(), 1);
        delete owner;
        // The task is ready right after the delete, without any advance.
        QVERIFY(task.isReady());
        QVERIFY(!afterSleep);
        QCOMPARE(clock.activeTimerCount(), 0);
        // Advancing past the 60 s afterwards still runs nothing that came after the sleep.
        clock.advance(std::chrono::seconds(60));
        QVERIFY(!afterSleep);
    }
};

QTEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"
