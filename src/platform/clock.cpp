/*
 * Implements the real Clock: the current date-time, a monotonic millisecond count started on first
 * use, microseconds from std::chrono's system clock, and timers wrapping a precise QTimer. sleep
 * needs only createTimer, so with a clock whose timers fire on demand, sleeps finish without real
 * waiting.
 */
#include "platform/clock.h"

#include "async/owned_wait.h"

#include <QElapsedTimer>
#include <QTimer>

namespace {

class SystemClockTimer : public ClockTimer {
public:
    explicit SystemClockTimer(QObject* parent) : ClockTimer(parent) {
        // A precise timer keeps millisecond accuracy instead of allowing coarser firing.
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, &ClockTimer::timeout);
    }
    void start(std::chrono::milliseconds interval, bool singleShot) override {
        timer_.setSingleShot(singleShot);
        timer_.start(interval);
    }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};

}  // namespace

QCoro::Task<> Clock::sleep(std::chrono::milliseconds delay, const QObject* owner) {
    // The timer lives in the coroutine frame and is destroyed when the sleep ends or is abandoned.
    auto timer = createTimer();
    timer->start(delay, true);
    co_await untilSignal(timer.get(), &ClockTimer::timeout, owner);
}

Clock& Clock::system() {
    static SystemClock clock;
    return clock;
}

QDateTime SystemClock::now() const { return QDateTime::currentDateTime(); }

qint64 SystemClock::monotonicMs() const {
    // Counting starts at the first call, which reads about 0; only differences between readings
    // mean anything.
    static QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

qint64 SystemClock::nowUs() const {
    using namespace std::chrono;
    // Gives real microsecond resolution instead of the base class's nowMs() * 1000.
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

std::unique_ptr<ClockTimer> SystemClock::createTimer(QObject* parent) {
    return std::make_unique<SystemClockTimer>(parent);
}
