// Start-up cost: the time from process start to the first painted frame of the login page, its
// peak memory (VmHWM) then, and the CPU time and paint events of the second that follows, next
// to the anchor (a program linking only Qt Widgets that shows one window of the same size with
// one line of Chinese text) and to an empty Qt window.
//
//   bench_startup [--runs N] [--platforms xcb,offscreen]
//
// The application child runs the real start path (settings, log, keyring on a session bus with
// an empty keyring, window icon, tray check) in a temporary home. The parent puts itself on a
// private session bus with a keyring daemon, starts its own Xvfb for xcb, and starts the three
// children alternately, so that they all meet the same machine state.

#include "app/application_main.h"
#include "app/guarded_application.h"
#include "first_frame_probe.h"
#include "services/log_service.h"
#include "support/test_keyring.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

int runApplicationChild(int argc, char** argv) {
    installReminderMessageHandler();
    installTerminateHandler();
    GuardedApplication app(argc, argv);
    bench_probe::FirstFrame probe(QStringLiteral("loginPage"), 1000);
    app.installEventFilter(&probe);
    return runApplication(app);
}

struct Sample {
    double ms = 0;
    double peakMiB = 0;
    std::optional<double> cpuAfterMs;
    std::optional<int> paintsAfter;
};

class Children {
public:
    Children(QString platform, QString display, QString home)
        : platform_(std::move(platform)), display_(std::move(display)), home_(std::move(home)) {}

    std::optional<Sample> run(const QString& program, const QStringList& arguments) const {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform_);
        if (!display_.isEmpty()) env.insert(QStringLiteral("DISPLAY"), display_);
        env.insert(QStringLiteral("HOME"), home_);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_ + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home_ + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home_ + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_ + QStringLiteral("/run"));
        // A host that is never contacted: with an empty keyring no request is made.
        env.insert(QStringLiteral("TOVIMO_BACKEND_HOST"), QStringLiteral("127.0.0.1:9"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const qint64 started = bench_probe::monotonicNs();
        // For profiling only: TOVIMO_BENCH_WRAP="strace -f -o /tmp/trace" runs the children under a tool.
        QStringList wrap = qEnvironmentVariable("TOVIMO_BENCH_WRAP").split(u' ', Qt::SkipEmptyParts);
        if (wrap.isEmpty())
            child.start(program, arguments);
        else {
            const QString tool = wrap.takeFirst();
            child.start(tool, wrap + QStringList{program} + arguments);
        }
        if (!child.waitForFinished(60000)) {
            child.kill();
            child.waitForFinished();
            return std::nullopt;
        }
        std::optional<Sample> sample;
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> parts = line.trimmed().split(' ');
            if (parts.size() == 3 && parts[0] == "FIRST_FRAME")
                sample = Sample{(parts[1].toLongLong() - started) / 1e6, parts[2].toLongLong() / 1024.0, {}, {}};
            if (parts.size() == 3 && parts[0] == "AFTER" && sample) {
                sample->cpuAfterMs = parts[1].toDouble();
                sample->paintsAfter = parts[2].toInt();
            }
        }
        return sample;
    }

private:
    QString platform_;
    QString display_;
    QString home_;
};

double median(QList<double> values) {
    if (values.isEmpty()) return 0;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// An Xvfb of our own on a free display; stopped when this goes.
class OwnXvfb {
public:
    ~OwnXvfb() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        process_.waitForFinished(5000);
    }
    QString start() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) return {};
        for (int n = 90 + int(QCoreApplication::applicationPid() % 50); n < 200; ++n) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) ||
                                  QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process_.start(
                xvfb, {QStringLiteral(":%1").arg(n),
                          QStringLiteral("-screen"),
                                         QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                                                                             QStringLiteral("-nolisten"),
                                                                                            QStringLiteral("tcp")});
            for (int i = 0; i < 100 && process_.state() != QProcess::NotRunning; ++i) {
                if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) return QStringLiteral(":%1").arg(n);
                QThread::msleep(50);
            }
            process_.kill();
            process_.waitForFinished();
        }
        return {};
    }

private:
    QProcess process_;
};

struct Figures {
    double app = 0, anchor = 0, empty = 0;
    double appMiB = 0, anchorMiB = 0, emptyMiB = 0;
    double cpuAfter = 0, paintsAfter = 0;
};

std::optional<Figures> measure(const QString& platform, const QString& display, int runs) {
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("run"));
    QFile::setPermissions(home.filePath(QStringLiteral("run")),
                                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const Children children(platform, display, home.path());
    const QString self = QCoreApplication::applicationFilePath();
    const QString anchor = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_startup_anchor");
    struct Kind {
        QString name;
        QString program;
        QStringList arguments;
        QList<double> ms, mib, cpu, paints;
    };
    QList<Kind> kinds = {{QStringLiteral("empty"), anchor, {QStringLiteral("empty")}, {}, {}, {}, {}},
                          {QStringLiteral("anchor"), anchor, {}, {}, {}, {}, {}},
                           {QStringLiteral("app"), self, {QStringLiteral("--child-app")}, {}, {}, {}, {}}};
    for (Kind& kind : kinds) children.run(kind.program, kind.arguments);  // warm the file cache
    for (int r = 0; r < runs; ++r) {
        for (Kind& kind : kinds) {
            const auto sample = children.run(kind.program, kind.arguments);
            if (!sample) {
                std::fprintf(stderr, "%s: run %d (%s) gave no frame\n", qPrintable(platform), r, qPrintable(kind.name));
                return std::nullopt;
            }
            kind.ms << sample->ms;
            kind.mib << sample->peakMiB;
            if (sample->cpuAfterMs) kind.cpu << *sample->cpuAfterMs;
            if (sample->paintsAfter) kind.paints << double(*sample->paintsAfter);
        }
    }
    std::printf("%s, %d runs each, medians\n", qPrintable(platform), runs);
    for (const Kind& kind : kinds)
        std::printf("  %-7s %7.1f ms  peak %6.1f MiB\n", qPrintable(kind.name), median(kind.ms), median(kind.mib));
    Figures f{median(kinds[2].ms),  median(kinds[1].ms),  median(kinds[0].ms),  median(kinds[2].mib),
              median(kinds[1].mib), median(kinds[0].mib), median(kinds[2].cpu), median(kinds[2].paints)};
    std::printf(
        "  app / anchor %.2fx time, %.2fx memory; app / empty %.2fx time, %.2fx memory; "
        "anchor / empty %.2fx time\n",
        f.app / f.anchor, f.appMiB / f.anchorMiB, f.app / f.empty, f.appMiB / f.emptyMiB, f.anchor / f.empty);
    std::printf("  first second after the login page: %.1f ms CPU, %.0f paint events\n", f.cpuAfter, f.paintsAfter);
    std::fflush(stdout);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--child-app") == 0) return runApplicationChild(argc, argv);

    // The keyring lives on a session bus of our own: start again inside one.
    if (qEnvironmentVariableIsEmpty("TOVIMO_BENCH_BUS")) {
        QCoreApplication app(argc, argv);
        qputenv("TOVIMO_BENCH_BUS", "1");
        QStringList arguments{QStringLiteral("--"), QCoreApplication::applicationFilePath()};
        arguments += QCoreApplication::arguments().mid(1);
        return QProcess::execute(QStringLiteral("dbus-run-session"), arguments);
    }

    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    int runs = 20;
    QStringList platforms{QStringLiteral("xcb"), QStringLiteral("offscreen")};
    if (const int i = int(args.indexOf(QStringLiteral("--runs"))); i >= 0 && i + 1 < args.size())
        runs = args[i + 1].toInt();
    if (const int i = int(args.indexOf(QStringLiteral("--platforms"))); i >= 0 && i + 1 < args.size())
        platforms = args[i + 1].split(u',');

    TestKeyring keyring;
    if (const QString why = keyring.start(); !why.isEmpty()) {
        std::fprintf(stderr, "no keyring: %s\n", qPrintable(why));
        return 1;
    }
    OwnXvfb xvfb;
    QStringList result;
    for (const QString& platform : platforms) {
        QString display;
        if (platform == u"xcb") {
            display = xvfb.start();
            if (display.isEmpty()) {
                std::fprintf(stderr, "Xvfb did not start; xcb skipped\n");
                continue;
            }
        }
        const auto f = measure(platform, display, runs);
        if (!f) return 1;
        result << QStringLiteral("%1 app/anchor %2x time %3x memory, app/empty %4x, after-frame %5 ms CPU %6 paints")
                                     .arg(platform)
                                     .arg(f->app / f->anchor, 0, 'f', 2)
                                     .arg(f->appMiB / f->anchorMiB, 0, 'f', 2)
                                     .arg(f->app / f->empty, 0, 'f', 2)
                                     .arg(f->cpuAfter, 0, 'f', 0)
                                     .arg(f->paintsAfter, 0, 'f', 0);
    }
    std::printf("RESULT %s\n", qPrintable(result.join(QStringLiteral("; "))));
    return 0;
}
