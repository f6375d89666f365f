#pragma once
// What a start-up benchmark child reports: the monotonic time once the watched frame has been
// flushed, its peak memory then, and optionally the CPU time, paint events and peak memory of the
// following second. Qt only, so that the anchor program links nothing else.

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>
#include <cstdio>
#include <ctime>
#include <functional>
#include <utility>

namespace bench_probe {

inline qint64 monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

inline double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

inline qint64 peakResidentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Whether the object is the one named objectName or lies on it.
inline bool isOn(const QObject* object, const QString& objectName) {
    for (const QObject* o = object; o; o = o->parent())
        if (o->objectName() == objectName) return true;
    return false;
}

// Prints "FIRST_FRAME <ns> <kB>" once a paint that isFrame accepts has been flushed, with the
// peak memory then. With watchMs > 0 it then counts paint events and CPU time for that long and
// prints "AFTER <cpu ms> <paint events> <peak kB>". Then it quits; with stayUp it waits instead
// until its standard input ends (the parent closes it, or Ctrl-D), so outside tools can watch it.
class FirstFrame : public QObject {
public:
    using IsFrame = std::function<bool(QObject* painted)>;
    explicit FirstFrame(IsFrame isFrame, int watchMs = 0, bool stayUp = false)
        : isFrame_(std::move(isFrame)), watchMs_(watchMs), stayUp_(stayUp) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        if (reported_) {
            ++paints_;
            return false;
        }
        if (!isFrame_(watched)) return false;
        reported_ = true;
        QTimer::singleShot(0, this, [this] {
            std::printf("FIRST_FRAME %lld %lld\n", static_cast<long long>(monotonicNs()),
                        static_cast<long long>(peakResidentKb()));
            std::fflush(stdout);
            if (watchMs_ <= 0) return end();
            paints_ = 0;
            const double cpuAtFrame = cpuMs();
            QTimer::singleShot(watchMs_, this, [this, cpuAtFrame] {
                std::printf("AFTER %.2f %d %lld\n", cpuMs() - cpuAtFrame, paints_,
                            static_cast<long long>(peakResidentKb()));
                std::fflush(stdout);
                end();
            });
        });
        return false;
    }

private:
    void end() {
        if (!stayUp_) return QCoreApplication::exit(0);
        auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(input, &QSocketNotifier::activated, this, [] {
            char buffer[256];
            if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) QCoreApplication::exit(0);
        });
    }

    IsFrame isFrame_;
    int watchMs_;
    bool stayUp_;
    bool reported_ = false;
    int paints_ = 0;
};

// Calls back once: a turn after the first event of the given type (a paint: once flushed) on
// the widget named objectName or anything on it; then it stops watching. Installed on the
// application.
class OnFirst : public QObject {
public:
    OnFirst(QString objectName, QEvent::Type type, std::function<void()> then)
        : objectName_(std::move(objectName)), type_(type), then_(std::move(then)) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != type_ || !then_ || !isOn(watched, objectName_)) return false;
        QCoreApplication::instance()->removeEventFilter(this);
        QTimer::singleShot(0, this, std::exchange(then_, nullptr));
        return false;
    }

private:
    QString objectName_;
    QEvent::Type type_;
    std::function<void()> then_;
};

// "MARK <label> <ns>": when the child passed a point, on the monotonic clock the parent reads too.
inline void printMark(const char* label) {
    std::printf("MARK %s %lld\n", label, static_cast<long long>(monotonicNs()));
    std::fflush(stdout);
}

}  // namespace bench_probe
