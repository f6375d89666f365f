/*
 * Starts a gnome-keyring-daemon whose home, data and runtime folders all lie inside a temporary
 * directory, gives it an empty password on standard input, and waits until the Secret Service name
 * shows up on the session bus. start() returns a reason as text for each way it can give up, and
 * the destructor stops the process gently first and then by force.
 */
#include "support/test_keyring.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QStandardPaths>
#include <QTest>

namespace {
const QString kSecretService = QStringLiteral("org.freedesktop.secrets");
}

TestKeyring::~TestKeyring() {
    // Terminate is tried first and kill only after five seconds without an exit; the last wait
    // lets a killed process end before daemon_ is destroyed.
    if (daemon_.state() == QProcess::NotRunning) return;
    daemon_.terminate();
    if (!daemon_.waitForFinished(5000)) daemon_.kill();
    daemon_.waitForFinished(5000);
}

QString TestKeyring::start() {
    // Without this variable there is no session bus address for the daemon to register on, so the
    // test is told to skip.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return QStringLiteral("no private session bus");
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (daemon.isEmpty()) return QStringLiteral("gnome-keyring-daemon is not installed");
    if (!home_.isValid()) return QStringLiteral("no temporary folder for the keyring");
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!bus) return QStringLiteral("the session bus cannot be reached");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home_.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home_.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.filePath(QStringLiteral("run")));
    // The runtime folder is only named in the environment above, so it is created here before the
    // daemon starts and uses it.
    QDir().mkpath(home_.filePath(QStringLiteral("run")));
    daemon_.setProcessEnvironment(env);
    daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon_.start(daemon,
                  {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!daemon_.waitForStarted(10000)) return QStringLiteral("gnome-keyring-daemon did not start");
    daemon_.write("\n");  // an empty password line: the login keyring is made with it
    // Closing the write channel ends standard input, so the daemon stops reading after the single
    // empty password line.
    daemon_.closeWriteChannel();

    (void)QTest::qWaitFor(
        [&] { return daemon_.state() == QProcess::NotRunning || bus->isServiceRegistered(kSecretService); }, 10000);
    // The wait above also ends when the daemon exits, and its result is ignored, so registration
    // is checked once more here; an exited daemon and a timeout both end with this reason.
    if (!bus->isServiceRegistered(kSecretService)) return QStringLiteral("the Secret Service did not come up");
    return QString();
}
