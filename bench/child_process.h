#pragma once
// What the benchmarks that start the application as a child process share: a private session
// bus to run in, an Xvfb of their own for xcb, the child's environment in a temporary home, the
// lines a child prints, and medians.

#include "first_frame_probe.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

namespace bench_child {

inline double median(QList<double> values) {
    if (values.isEmpty()) return 0;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Starts this program again inside a private session bus (dbus-run-session), so that its
// keyring and notification server are its own; returns its exit status, or nullopt when this
// already is that second start.
inline std::optional<int> rerunInPrivateBus(int argc, char** argv) {
    if (!qEnvironmentVariableIsEmpty("TOVIMO_BENCH_BUS")) return std::nullopt;
    QCoreApplication app(argc, argv);
    qputenv("TOVIMO_BENCH_BUS", "1");
    QStringList arguments{QStringLiteral("--"), QCoreApplication::applicationFilePath()};
    arguments += QCoreApplication::arguments().mid(1);
    return QProcess::execute(QStringLiteral("dbus-run-session"), arguments);
}

// A benchmark program that starts itself as the application's child: with "--child-app" it is
// that child; otherwise it is the parent, run inside a private session bus with its arguments.
inline int childOrParent(int argc, char** argv, int (*child)(int, char**), int (*parent)(const QStringList&)) {
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--child-app") == 0) return child(argc, argv);
    if (const auto status = rerunInPrivateBus(argc, argv)) return *status;
    QCoreApplication app(argc, argv);
    return parent(QCoreApplication::arguments());
}

inline QString option(const QStringList& args, const QString& name, const QString& fallback) {
    const int i = int(args.indexOf(name));
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
}

// An Xvfb of our own on a free display; stopped when this goes.
class OwnXvfb {
public:
    ~OwnXvfb() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        process_.waitForFinished(5000);
    }
    // The display (":N"), or empty when Xvfb is missing or did not come up.
    QString start() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) return {};
        for (int n = 90 + int(QCoreApplication::applicationPid() % 50); n < 200; ++n) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) ||
                QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process_.start(xvfb, {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                                  QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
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

// Measures on each platform, xcb on an Xvfb of its own (skipped when Xvfb does not start), and
// gives what each measure returned, or nullopt at the first that failed.
inline std::optional<QStringList> acrossPlatforms(
    const QStringList& platforms,
    const std::function<std::optional<QString>(const QString& platform, const QString& display)>& measure) {
    OwnXvfb xvfb;
    QStringList results;
    for (const QString& platform : platforms) {
        QString display;
        if (platform == u"xcb" && (display = xvfb.start()).isEmpty()) {
            std::fprintf(stderr, "Xvfb did not start; xcb skipped\n");
            continue;
        }
        const std::optional<QString> result = measure(platform, display);
        if (!result) return std::nullopt;
        results << *result;
    }
    return results;
}

// The environment of a child in a home of its own (made with an owner-only runtime folder).
inline QProcessEnvironment homeEnvironment(const QString& home, const QString& platform, const QString& display) {
    QDir(home).mkpath(QStringLiteral("run"));
    QFile::setPermissions(home + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    if (!display.isEmpty()) env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    return env;
}

// Starts the program (under TOVIMO_BENCH_WRAP, e.g. "strace -f -o FILE", when set: for
// profiling only) and runs the event loop until it ends, so that a backend in this process
// answers it meanwhile. Once its output holds closeInputOn (when given), its standard input is
// closed: a child that stays up until then quits. Returns its standard output, or nullopt when
// it did not end in time.
inline std::optional<QByteArray> runToEnd(QProcess& child, const QString& program, const QStringList& arguments,
                                          const QByteArray& closeInputOn = {}, int timeoutMs = 60000) {
    QByteArray output;
    QObject::connect(&child, &QProcess::readyReadStandardOutput, &child, [&] {
        output += child.readAllStandardOutput();
        if (!closeInputOn.isEmpty() && output.contains(closeInputOn)) child.closeWriteChannel();
    });
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList wrap = qEnvironmentVariable("TOVIMO_BENCH_WRAP").split(u' ', Qt::SkipEmptyParts);
    if (wrap.isEmpty()) {
        child.start(program, arguments);
    } else {
        const QString tool = wrap.takeFirst();
        child.start(tool, wrap + QStringList{program} + arguments);
    }
    QEventLoop loop;
    QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&child, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (child.state() != QProcess::NotRunning) loop.exec();
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished();
        return std::nullopt;
    }
    return output + child.readAllStandardOutput();
}

// The words of each line the child printed that starts with the tag ("FIRST_FRAME 123 456").
inline QList<QList<QByteArray>> linesTagged(const QByteArray& output, const QByteArray& tag) {
    QList<QList<QByteArray>> lines;
    for (const QByteArray& line : output.split('\n')) {
        const QList<QByteArray> words = line.trimmed().split(' ');
        if (words.value(0) == tag) lines << words;
    }
    return lines;
}

}  // namespace bench_child
