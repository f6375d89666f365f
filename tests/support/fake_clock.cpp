/*
 * Timers created here share the fake clock's monotonic counter, and each records the instant it
 * falls due; advance() walks that counter forward, firing every due timer earliest first while
 * moving the wall clock by the same steps.
 */
#include "support/fake_clock.h"

#include <QCoreApplication>

class FakeClockTimer : public ClockTimer {
public:
    FakeClockTimer(FakeClock* clock, QObject* parent) : ClockTimer(parent), clock_(clock) {}
    void start(std::chrono::milliseconds interval, bool singleShot) override {
        // A negative interval is treated as zero, so the timer falls due at the current instant.
        interval_ = std::max<qint64>(interval.count(), 0);
        singleShot_ = singleShot;
        dueAt_ = clock_->monotonic_ + interval_;
        active_ = true;
    }
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }

    FakeClock* clock_;
    qint64 interval_ = 0;
    qint64 dueAt_ = 0;
    bool singleShot_ = true;
    bool active_ = false;
};

FakeClock::FakeClock(QDateTime start) : now_(std::move(start)) {}
FakeClock::~FakeClock() = default;

std::unique_ptr<ClockTimer> FakeClock::createTimer(QObject* parent) {
    auto timer = std::make_unique<FakeClockTimer>(this, parent);
    // The list holds guarded pointers, so a timer destroyed by its owner turns null and is
    // skipped.
    timers_.append(timer.get());
    return timer;
}

int FakeClock::activeTimerCount() const {
    int n = 0;
    for (const auto& t : timers_)
        if (t && t->isActive()) ++n;
    return n;
}

void FakeClock::advance(std::chrono::milliseconds by) {
    const qint64 target = monotonic_ + by.count();
    QCoreApplication::processEvents();
    for (;;) {
        FakeClockTimer* next = nullptr;
        for (const auto& t : timers_) {
            auto* ft = static_cast<FakeClockTimer*>(t.data());
            // Strict less-than means timers due at the same instant fire in creation order.
            if (ft && ft->active_ && ft->dueAt_ <= target && (!next || ft->dueAt_ < next->dueAt_)) next = ft;
        }
        if (!next) break;
        now_ = now_.addMSecs(next->dueAt_ - monotonic_);
        monotonic_ = next->dueAt_;
        if (next->singleShot_) {
            next->active_ = false;
        } else {
            // Stepping by at least 1 ms keeps a zero interval finite: advance(3ms) from 0 fires it
            // at 0, 1, 2 and 3.
            next->dueAt_ += std::max<qint64>(next->interval_, 1);
        }
        QPointer<ClockTimer> guard(next);
        Q_EMIT next->timeout();
        QCoreApplication::processEvents();
        // Handlers may have destroyed timers, so null entries are pruned before the next search.
        timers_.removeIf([](const QPointer<ClockTimer>& t) { return t.isNull(); });
    }
    now_ = now_.addMSecs(target - monotonic_);
    monotonic_ = target;
    QCoreApplication::processEvents();
}
