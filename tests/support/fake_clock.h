#pragma once
// A clock that moves only when the test says so. Timers fire in due order during advance().

#include "platform/clock.h"

#include <QList>
#include <QPointer>

class FakeClock : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2024, 5, 1), QTime(8, 0)));
    ~FakeClock() override;

    QDateTime now() const override { return now_; }
    qint64 monotonicMs() const override { return monotonic_; }
    std::unique_ptr<ClockTimer> createTimer(QObject* parent = nullptr) override;

    // Moves time forward, firing every timer that falls due on the way (and processing events
    // after each, so resumed coroutines run).
    void advance(std::chrono::milliseconds by);
    // Jumps the wall clock without moving the monotonic time (a clock change).
    void setWallClock(QDateTime now) { now_ = std::move(now); }
    int activeTimerCount() const;

private:
    friend class FakeClockTimer;
    QDateTime now_;
    qint64 monotonic_ = 0;
    QList<QPointer<ClockTimer>> timers_;
};
