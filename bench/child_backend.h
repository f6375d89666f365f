#pragma once
// The local backend with its demo world in a child process (the benchmark started again with
// --child-backend), so that its building and encrypting of the answers is not counted as the
// client's time on the UI thread. The child prints where it listens, its CA and any other
// "NAME value" lines, then "READY"; it reads commands from its standard input, one a line, and
// answers each with "ok" once done.

#include "support/backend_client.h"
#include "support/demo_world.h"
#include "support/local_backend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace bench_support {

// Scripts the backend before it starts; answers further "NAME value" lines to print.
using ChildSetUp = std::function<QStringList(LocalBackend& backend)>;

// The child's side: `command` gets the backend (to script answers on), the world and the words
// of each line.
inline int runChildBackend(
    int argc, char** argv,
    const std::function<void(LocalBackend& backend, DemoWorld& world, const QList<QByteArray>& words)>& command,
    const ChildSetUp& setUp = {}) {
    QCoreApplication app(argc, argv);
    LocalBackend backend;
    const std::shared_ptr<DemoWorld> world = DemoWorld::install(backend);
    const QStringList extra = setUp ? setUp(backend) : QStringList();
    if (!backend.start()) return 1;
    std::printf("HOST %s\nCA %s\n", qPrintable(backend.host()), qPrintable(backend.caFile()));
    for (const QString& line : extra) std::printf("%s\n", qPrintable(line));
    std::printf("READY\n");
    std::fflush(stdout);
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char chunk[256];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(chunk, qsizetype(n));
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
            command(backend, *world, pending.left(end).split(' '));
            std::printf("ok\n");
            std::fflush(stdout);
        }
    });
    return app.exec();
}

// The same when the commands change only the world.
inline int runChildBackend(int argc, char** argv,
                           const std::function<void(DemoWorld& world, const QList<QByteArray>& words)>& command,
                           const ChildSetUp& setUp = {}) {
    return runChildBackend(
        argc, argv, [&](LocalBackend&, DemoWorld& world, const QList<QByteArray>& words) { command(world, words); },
        setUp);
}

// The parent's side of the child backend.
class BackendProcess {
public:
    ~BackendProcess() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished();
    }
    // Starts it; the client's settings for it, or nullopt when it did not come up.
    std::optional<BackendConfig> start() {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child-backend")});
        while (waitForLine()) {
            const QString line = QString::fromUtf8(process_.readLine()).trimmed();
            if (line == u"READY") break;
            const qsizetype space = line.indexOf(QLatin1Char(' '));
            if (space > 0) said_.insert(line.left(space), line.mid(space + 1));
        }
        const QString host = said(QStringLiteral("HOST")), ca = said(QStringLiteral("CA"));
        if (host.isEmpty() || ca.isEmpty()) return std::nullopt;
        return clientConfigFor(host, ca);
    }
    // A line "NAME value" the child printed before it was ready.
    QString said(const QString& name) const { return said_.value(name); }
    // Sends a command and waits until it is done.
    bool command(const QByteArray& line) {
        process_.write(line + '\n');
        while (waitForLine())
            if (process_.readLine().trimmed() == "ok") return true;
        return false;
    }

private:
    bool waitForLine() {
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(120000)) return false;
        return true;
    }
    QProcess process_;
    QHash<QString, QString> said_;
};

// Runs the event loop until the condition holds, without the 10 ms naps of QTest::qWaitFor.
inline bool runUntil(const std::function<bool()>& done, int timeoutMs = 600000) {
    QElapsedTimer clock;
    clock.start();
    QTimer wake;
    wake.start(1);
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

}  // namespace bench_support
