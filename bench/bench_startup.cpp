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
#include "child_process.h"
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
        QProcessEnvironment env = bench_child::homeEnvironment(home_, platform_, display_);
        // A host that is never contacted: with an empty keyring no request is made.
        env.insert(QStringLiteral("TOVIMO_BACKEND_HOST"), QStringLiteral("127.0.0.1:9"));
        child.setProcessEnvironment(env);
        const qint64 started = bench_probe::monotonicNs();
        const std::optional<QByteArray> output = bench_child::runToEnd(child, program, arguments);
        if (!output) return std::nullopt;
        std::optional<Sample> sample;
        for (const QByteArray& line : output->split('\n')) {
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

struct Figures {
    double app = 0, anchor = 0, empty = 0;
    double appMiB = 0, anchorMiB = 0, emptyMiB = 0;
    double cpuAfter = 0, paintsAfter = 0;
};

std::optional<Figures> measure(const QString& platform, const QString& display, int runs) {
    QTemporaryDir home;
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
        std::printf("  %-7s %7.1f ms  peak %6.1f MiB\n", qPrintable(kind.name), bench_child::median(kind.ms),
                    bench_child::median(kind.mib));
    Figures f{bench_child::median(kinds[2].ms),  bench_child::median(kinds[1].ms),    bench_child::median(kinds[0].ms),
              bench_child::median(kinds[2].mib), bench_child::median(kinds[1].mib),   bench_child::median(kinds[0].mib),
              bench_child::median(kinds[2].cpu), bench_child::median(kinds[2].paints)};
    std::printf(
        "  app / anchor %.2fx time, %.2fx memory; app / empty %.2fx time, %.2fx memory; "
        "anchor / empty %.2fx time\n",
        f.app / f.anchor, f.appMiB / f.anchorMiB, f.app / f.empty, f.appMiB / f.emptyMiB, f.anchor / f.empty);
    std::printf("  first second after the login page: %.1f ms CPU, %.0f paint events\n", f.cpuAfter, f.paintsAfter);
    std::fflush(stdout);
    return f;
}

}  // namespace

static int runParent(const QStringList& args) {
    const int runs = bench_child::option(args, QStringLiteral("--runs"), QStringLiteral("20")).toInt();
    const QStringList platforms =
        bench_child::option(args, QStringLiteral("--platforms"), QStringLiteral("xcb,offscreen")).split(u',');

    TestKeyring keyring;
    if (const QString why = keyring.start(); !why.isEmpty()) {
        std::fprintf(stderr, "no keyring: %s\n", qPrintable(why));
        return 1;
    }
    const auto result = bench_child::acrossPlatforms(
        platforms, [&](const QString& platform, const QString& display) -> std::optional<QString> {
            const auto f = measure(platform, display, runs);
            if (!f) return std::nullopt;
            return QStringLiteral("%1 app/anchor %2x time %3x memory, app/empty %4x, after-frame %5 ms CPU %6 paints")
                                      .arg(platform)
                                      .arg(f->app / f->anchor, 0, 'f', 2)
                                      .arg(f->appMiB / f->anchorMiB, 0, 'f', 2)
                                      .arg(f->app / f->empty, 0, 'f', 2)
                                      .arg(f->cpuAfter, 0, 'f', 0)
                                      .arg(f->paintsAfter, 0, 'f', 0);
        });
    if (!result) return 1;
    std::printf("RESULT %s\n", qPrintable(result->join(QStringLiteral("; "))));
    return 0;
}

int main(int argc, char** argv) { return bench_child::childOrParent(argc, argv, runApplicationChild, runParent); }
