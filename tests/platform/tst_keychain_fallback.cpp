// Without any reachable keyring the store keeps values in memory for the process.
#include "platform/secure_store.h"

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
        QCOMPARE(QCoro::waitFor(store.read(QStringLiteral("auth_token"))), std::optional<QString>());
        QVERIFY(store.usingMemoryFallback());

        QCoro::waitFor(store.write(QStringLiteral("auth_token"), QStringLiteral("abc")));
        QCOMPARE(QCoro::waitFor(store.read(QStringLiteral("auth_token"))), std::optional<QString>("abc"));
        QCoro::waitFor(store.remove(QStringLiteral("auth_token")));
        QCOMPARE(QCoro::waitFor(store.read(QStringLiteral("auth_token"))), std::optional<QString>());
    }
};

QTEST_GUILESS_MAIN(TestKeychainFallback)
#include "tst_keychain_fallback.moc"
