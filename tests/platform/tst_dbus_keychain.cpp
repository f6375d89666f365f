// The keyring store against a real Secret Service: a gnome-keyring started for this test on
// its private session bus.
#include "platform/secure_store.h"

#include "support/test_keyring.h"

#include "support/run_task.h"

#include <QCoroTask>
#include <QtTest>

class TestDbusKeychain : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        const QString unavailable = keyring_.start();
        if (!unavailable.isEmpty()) QSKIP(qPrintable(unavailable));
    }

    void writeReadRemoveThroughTheKeyring() {
        const QString key = QStringLiteral("auth_token");
        const QString value = QStringLiteral("tok en+/ä✓");
        {
            KeychainSecureStore store(QStringLiteral("TovimoTest"));
            runTask(store.write(key, value)).get();
            QVERIFY(!store.usingMemoryFallback());
        }
        // A fresh store reads it back, so it lives in the keyring and not in memory.
        KeychainSecureStore store(QStringLiteral("TovimoTest"));
        QCOMPARE(runTask(store.read(key)).get(), std::optional<QString>(value));
        runTask(store.remove(key)).get();
        QCOMPARE(runTask(store.read(key)).get(), std::optional<QString>());
        // Removing what is not there is no failure.
        runTask(store.remove(key)).get();
        QVERIFY(!store.usingMemoryFallback());
    }

private:
    TestKeyring keyring_;
};

QTEST_GUILESS_MAIN(TestDbusKeychain)
#include "tst_dbus_keychain.moc"
