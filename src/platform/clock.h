#pragma once
// Time and timers behind one interface, so timed rules can be tested without sleeping.

#include <QCoroTask>
#include <QDateTime>
#include <QObject>

#include <chrono>
#include <memory>

// A timer created by a Clock. Fires timeout() once (single shot) or every interval.
class ClockTimer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void start(std::chrono::milliseconds interval, bool singleShot) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
Q_SIGNALS:
    void timeout();
};

class Clock {
public:
    virtual ~Clock() = default;
    // The current instant; toLocalTime() gives the wall-clock time in the system zone.
    virtual QDateTime now() const = 0;
    // A monotonic reading in milliseconds, for throttles and intervals.
    virtual qint64 monotonicMs() const = 0;
    virtual std::unique_ptr<ClockTimer> createTimer(QObject* parent = nullptr) = 0;

    qint64 nowMs() const { return now().toMSecsSinceEpoch(); }
    // Microseconds since the epoch; clocks without a finer reading give milliseconds * 1000.
    virtual qint64 nowUs() const { return nowMs() * 1000; }
    // Resumes after the given time on this clock; throws OwnerGone at once if owner is destroyed
    // first, so the sleeping coroutine ends with it.
    QCoro::Task<> sleep(std::chrono::milliseconds delay, const QObject* owner);

    // The real clock of the process.
    static Clock& system();
};

class SystemClock : public Clock {
public:
    QDateTime now() const override;
    qint64 monotonicMs() const override;
    qint64 nowUs() const override;
    std::unique_ptr<ClockTimer> createTimer(QObject* parent = nullptr) override;
};
