// Idle in the tray: the application signed in (a token in a real keyring, the local backend over
// loopback with its demo world), its window closed to the tray, then left alone. Reports the CPU
// time and the wake-ups per second of the whole process over the watched time, read from
// /proc/PID/stat and the context switches in /proc/PID/task/*/status (all threads), with the
// scheduler's own run time (/proc/PID/task/*/schedstat) for finer CPU figures.
//
//   bench_tray_idle [--seconds 120] [--settle 5]
//
// Runs on xcb in an Xvfb of its own; the tray is a StatusNotifierWatcher this program registers
// on its private session bus, which is what Qt's tray icon looks for. The window is closed as a
// user closes it, a few seconds after the home page was painted; the watch begins --settle
// seconds later, when the start's requests are answered and the WebSocket is up.

#include "app/application_main.h"
#include "app/guarded_application.h"
#include "returning_user.h"
#include "services/log_service.h"

#include <QApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QTemporaryDir>
#include <QWidget>

#include <unistd.h>
#include <cstdio>
#include <map>
#include <memory>

namespace {

constexpr int kCloseAfterHomeMs = 3000;

int runApplicationChild(int argc, char** argv) {
    installReminderMessageHandler();
    installTerminateHandler();
    GuardedApplication app(argc, argv);
    bench_probe::OnFirst painted(QStringLiteral("mainPage"), QEvent::Paint, [] {
        bench_probe::printMark("home_painted");
        QTimer::singleShot(kCloseAfterHomeMs, qApp, [] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window->objectName() == u"mainWindow") window->close();
            bench_probe::printMark("closed");
        });
    });
    return runApplication(app);
}

}  // namespace

// The desktop's tray as Qt's tray icon finds it: a StatusNotifierWatcher with a host.
class TrayWatcher : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    explicit TrayWatcher(QObject* parent) : QDBusAbstractAdaptor(parent) {}
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return items_; }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& service) {
        items_ << service;
        Q_EMIT StatusNotifierItemRegistered(service);
    }
    void RegisterStatusNotifierHost(const QString&) {}

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString& service);

private:
    QStringList items_;
};

namespace {

// What one thread has used so far.
struct ThreadUsage {
    double cpuMs = 0;  // its run time from schedstat (ns)
    qint64 voluntary = 0;
    qint64 involuntary = 0;
};

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// utime + stime of the whole process, exited threads included (/proc/PID/stat, clock ticks).
std::optional<double> processCpuMs(qint64 pid) {
    const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) return std::nullopt;
    // After the command's closing parenthesis: field 3 (state) onwards; utime and stime are 14 and 15.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 13) return std::nullopt;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// Every thread alive now, by its id.
std::map<QString, ThreadUsage> threadsOf(qint64 pid) {
    std::map<QString, ThreadUsage> threads;
    const QString base = QStringLiteral("/proc/%1/task/").arg(pid);
    for (const QString& task : QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        ThreadUsage& usage = threads[task];
        usage.cpuMs =
            double(readAll(base + task + QStringLiteral("/schedstat")).split(' ').value(0).toLongLong()) / 1e6;
        for (const QByteArray& line : readAll(base + task + QStringLiteral("/status")).split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:")) usage.voluntary = line.mid(24).trimmed().toLongLong();
            if (line.startsWith("nonvoluntary_ctxt_switches:")) usage.involuntary = line.mid(27).trimmed().toLongLong();
        }
    }
    return threads;
}

// The threads' use between the first look and the last, sampled every second so that a thread
// that ends in between still counts up to its last sample (one born after the first counts whole).
class ThreadWatch {
public:
    explicit ThreadWatch(qint64 pid) : pid_(pid), first_(threadsOf(pid)) {}
    void sample() {
        for (const auto& [tid, usage] : threadsOf(pid_)) last_[tid] = usage;
    }
    ThreadUsage used() const {
        ThreadUsage total;
        for (const auto& [tid, usage] : last_) {
            const auto before = first_.find(tid);
            const ThreadUsage start = before == first_.end() ? ThreadUsage{} : before->second;
            total.cpuMs += usage.cpuMs - start.cpuMs;
            total.voluntary += usage.voluntary - start.voluntary;
            total.involuntary += usage.involuntary - start.involuntary;
        }
        return total;
    }
    int threadsSeen() const { return int(last_.size()); }

private:
    qint64 pid_;
    std::map<QString, ThreadUsage> first_;
    std::map<QString, ThreadUsage> last_;
};

void waitMs(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

static int runParent(const QStringList& args) {
    setConsoleWriter([](const QString&) {});
    const double seconds = bench_child::option(args, QStringLiteral("--seconds"), QStringLiteral("120")).toDouble();
    const double settle = bench_child::option(args, QStringLiteral("--settle"), QStringLiteral("5")).toDouble();

    QObject trayRoot;
    new TrayWatcher(&trayRoot);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &trayRoot) ||
        !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        std::fprintf(stderr, "the tray watcher could not be registered\n");
        return 1;
    }
    bench_child::ReturningUser user;
    if (const QString why = user.start(); !why.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    LocalBackend& backend = user.backend();
    bench_child::OwnXvfb xvfb;
    const QString display = xvfb.start();
    if (display.isEmpty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }

    QTemporaryDir home;
    QProcess child;
    child.setProcessEnvironment(user.environment(home.path(), QStringLiteral("xcb"), display));
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QByteArray output;
    bool closed = false;
    QEventLoop untilClosed;
    QObject::connect(&child, &QProcess::readyReadStandardOutput, &child, [&] {
        output += child.readAllStandardOutput();
        if (!closed && output.contains("MARK closed")) {
            closed = true;
            untilClosed.quit();
        }
    });
    QObject::connect(&child, &QProcess::finished, &untilClosed, &QEventLoop::quit);
    QTimer::singleShot(60000, &untilClosed, &QEventLoop::quit);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child-app")});
    untilClosed.exec();
    if (!closed) {
        std::fprintf(stderr, "the window was not closed to the tray (the home page did not show)\n");
        child.kill();
        child.waitForFinished();
        return 1;
    }
    waitMs(int(settle * 1000));
    if (child.state() != QProcess::Running) {
        std::fprintf(stderr, "the application ended when its window closed: no tray\n");
        return 1;
    }
    const qint64 pid = child.processId();
    const int framesBefore = int(backend.receivedFrames().size());
    const auto cpuBefore = processCpuMs(pid);
    ThreadWatch watch(pid);
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, &sampler, [&] { watch.sample(); });
    sampler.start(1000);
    const qint64 started = bench_probe::monotonicNs();
    waitMs(int(seconds * 1000));
    watch.sample();
    const auto cpuAfter = processCpuMs(pid);
    const double watched = double(bench_probe::monotonicNs() - started) / 1e9;
    const int threads = int(threadsOf(pid).size());
    const int frames = int(backend.receivedFrames().size()) - framesBefore;
    const int sockets = backend.openSocketCount();
    child.terminate();
    if (!child.waitForFinished(10000)) {
        child.kill();
        child.waitForFinished();
    }
    if (!cpuBefore || !cpuAfter) {
        std::fprintf(stderr, "the process could not be read in /proc\n");
        return 1;
    }

    const double perMinute = 60.0 / watched;
    const ThreadUsage used = watch.used();
    const double statCpu = (*cpuAfter - *cpuBefore) * perMinute;
    const double schedCpu = used.cpuMs * perMinute;
    const double voluntary = double(used.voluntary) / watched;
    const double involuntary = double(used.involuntary) / watched;
    std::printf(
        "idle in the tray for %.0f s (%d threads at the end, %d seen; %d open WebSocket, %d frames from the "
        "client)\n",
        watched, threads, watch.threadsSeen(), sockets, frames);
    std::printf(
        "  CPU time           %7.1f ms per minute (/proc/PID/stat, %.0f ms ticks); %.1f ms per minute "
        "(schedstat)\n",
        statCpu, 1000.0 / double(sysconf(_SC_CLK_TCK)), schedCpu);
    std::printf("  wake-ups           %7.2f per second (%.2f voluntary, %.2f involuntary context switches)\n",
                voluntary + involuntary, voluntary, involuntary);
    std::printf("RESULT idle in the tray: %.1f ms CPU per minute (goal <= 20), %.2f wake-ups per second (goal <= 2)\n",
                schedCpu, voluntary + involuntary);
    return 0;
}

int main(int argc, char** argv) { return bench_child::childOrParent(argc, argv, runApplicationChild, runParent); }

#include "bench_tray_idle.moc"
