// Without any reachable keyring the store keeps values in memory for the process.
#include "platform/secure_store.h"

#include "support/run_task.h"

#include <QCoroTask>
#include <QtTest>

class TestKeychainFallback : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        // No session bus and no display to start one: no Secret Service, no KWallet.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tovimo-test-bus");
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
    }

    void valuesLiveInMemoryWhenNoKeyringAnswers() {
        KeychainSecureStore store(QStringLiteral("TovimoTest"));
        QCOMPARE(runTask(store.read(QStringLiteral("auth_token"))).get(), std::optional<QString>());
        QVERIFY(store.usingMemoryFallback());

        runTask(store.write(QStringLiteral("auth_token"), QStringLiteral("abc"))).get();
        QCOMPARE(runTask(store.read(QStringLiteral("auth_token"))).get(), std::optional<QString>("abc"));
        runTask(store.remove(QStringLiteral("auth_token"))).get();
        QCOMPARE(runTask(store.read(QStringLiteral("auth_token"))).get(), std::optional<QString>());
    }
};

QTEST_GUILESS_MAIN(TestKeychainFallback)
#include "tst_keychain_fallback.moc"
