// The keyring store against a real Secret Service: a gnome-keyring started for this test on
// the private session bus, with an empty password and its files in a temporary folder.
#include "platform/secure_store.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class TestDbusKeychain : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) QSKIP("no private session bus");
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        if (daemon.isEmpty()) QSKIP("gnome-keyring-daemon is not installed");
        QVERIFY(home_.isValid());

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home_.path());
        env.insert("XDG_DATA_HOME", home_.filePath("data"));
        env.insert("XDG_RUNTIME_DIR", home_.filePath("run"));
        QDir().mkpath(home_.filePath("run"));
        keyring_.setProcessEnvironment(env);
        keyring_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        keyring_.start(daemon, {"--foreground", "--unlock", "--components=secrets"});
        if (!keyring_.waitForStarted(10000)) QSKIP("gnome-keyring-daemon did not start");
        keyring_.write("\n");  // an empty password line: the login keyring is made with it
        keyring_.closeWriteChannel();

        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        QVERIFY(bus);
        for (int i = 0; i < 200 && !bus->isServiceRegistered("org.freedesktop.secrets"); ++i) {
            if (keyring_.state() == QProcess::NotRunning) break;
            QTest::qWait(50);
        }
        if (!bus->isServiceRegistered("org.freedesktop.secrets")) QSKIP("the Secret Service did not come up");
    }

    void cleanupTestCase() {
        if (keyring_.state() == QProcess::NotRunning) return;
        keyring_.terminate();
        if (!keyring_.waitForFinished(5000)) keyring_.kill();
    }

    void writeReadRemoveThroughTheKeyring() {
        const QString key = QStringLiteral("auth_token");
        const QString value = QStringLiteral("tok en+/ä✓");
        {
            KeychainSecureStore store(QStringLiteral("TovimoTest"));
            QCoro::waitFor(store.write(key, value));
            QVERIFY(!store.usingMemoryFallback());
        }
        // A fresh store reads it back, so it lives in the keyring and not in memory.
        KeychainSecureStore store(QStringLiteral("TovimoTest"));
        QCOMPARE(QCoro::waitFor(store.read(key)), std::optional<QString>(value));
        QCoro::waitFor(store.remove(key));
        QCOMPARE(QCoro::waitFor(store.read(key)), std::optional<QString>());
        // Removing what is not there is no failure.
        QCoro::waitFor(store.remove(key));
        QVERIFY(!store.usingMemoryFallback());
    }

private:
    QTemporaryDir home_;
    QProcess keyring_;
};

QTEST_GUILESS_MAIN(TestDbusKeychain)
#include "tst_dbus_keychain.moc"
