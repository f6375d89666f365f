// The local backend with the demo world, for scripts/run and for trying the application by hand.
// Prints where it listens and which CA signed it, then serves until SIGTERM or SIGINT.

#include "support/demo_world.h"
#include "support/local_backend.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>

namespace {

// A connected socket pair: the signal handler writes to the second end and a notifier watches the
// first, so a signal reaches the event loop as readable data. Both stay -1 until socketpair
// succeeds.
int signalPipe[2] = {-1, -1};

// Only writes one byte, because write is async-signal-safe and calling into Qt from a signal
// handler is not. The result is ignored on purpose: the handler can do nothing useful if the write
// fails.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// Flushes after each line so a script reading through a pipe, where stdout is fully buffered, sees
// each KEY=VALUE line at once.
void printLine(const QString& line) {
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tovimo-local-backend"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local HTTPS/WSS backend with a demo account"));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free port)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption certDirOption(QStringLiteral("cert-dir"),
                                           QStringLiteral("Directory to keep the CA certificate (ca.pem) in."),
                                           QStringLiteral("DIR"));
    const QCommandLineOption quietOption(QStringLiteral("quiet"), QStringLiteral("Do not list the requests."));
    parser.addOption(portOption);
    parser.addOption(certDirOption);
    parser.addOption(quietOption);
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    // toUInt parses "70000" without error, so the range is checked separately; "abc" or "-1" fail
    // the parse. Both cases exit with status 2.
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "invalid --port\n");
        return 2;
    }

    // Created before the handlers are installed, so a signal can never arrive while the write end
    // is still -1.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
        std::perror("socketpair");
        return 1;
    }
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    LocalBackend backend;
    // Installed before start(), so the demo world already answers the very first request. The
    // shared pointer keeps it alive until main returns.
    const std::shared_ptr<DemoWorld> world = DemoWorld::install(backend);
    if (!backend.start(static_cast<quint16>(port))) {
        std::fprintf(stderr, "the local backend could not start\n");
        return 1;
    }

    QString caFile = backend.caFile();
    if (parser.isSet(certDirOption)) {
        const QString dir = parser.value(certDirOption);
        const QString target = QDir(dir).absoluteFilePath(QStringLiteral("ca.pem"));
        // QFile::copy does not overwrite an existing file, so a ca.pem left by an earlier run is
        // removed first.
        if (!QDir().mkpath(dir) || (QFile::exists(target) && !QFile::remove(target)) || !QFile::copy(caFile, target)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(target));
            return 1;
        }
        caFile = target;
    }

    if (!parser.isSet(quietOption)) {
        // Method and path only: queries and bodies may carry tokens and passwords.
        QObject::connect(&backend, &LocalBackend::requestReceived, &app, [](const RecordedRequest& request) {
            std::fprintf(stderr, "%s %s\n", qPrintable(request.method), qPrintable(request.path));
        });
    }

    // Stdout carries only these lines while the request log goes to stderr, so a caller can parse
    // stdout as plain KEY=VALUE pairs.
    printLine(QStringLiteral("TOVIMO_BACKEND_HOST=") + backend.host());
    printLine(QStringLiteral("TOVIMO_BACKEND_CA=") + QFileInfo(caFile).absoluteFilePath());
    printLine(QStringLiteral("TOVIMO_DEMO_USERNAME=") + DemoWorld::kUsername);
    printLine(QStringLiteral("TOVIMO_DEMO_PASSWORD=") + DemoWorld::kPassword);
    printLine(QStringLiteral("演示账号: %1  密码: %2  （注册和重置密码的验证码: %3）")
                  .arg(DemoWorld::kUsername, DemoWorld::kPassword, DemoWorld::kVerificationCode));

    const int status = app.exec();
    // Closes the listener and every open connection once the event loop has quit on a signal.
    backend.stop();
    return status;
}
