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

    // The quick question before the first frame, and the read that follows its answer.
    void theKeyringSaysAtOnceWhetherAnythingIsStored() {
        const QString key = QStringLiteral("quick_token");
        KeychainSecureStore store(QStringLiteral("TovimoTest"));
        store.lookAhead(key);
        QCOMPARE(runTask(store.mayHold(key)).get(), std::optional<bool>(false));
        // A write after the answer is what the next read finds.
        runTask(store.write(key, QStringLiteral("tok"))).get();
        QCOMPARE(runTask(store.read(key)).get(), std::optional<QString>(QStringLiteral("tok")));
        store.lookAhead(key);
        QCOMPARE(runTask(store.mayHold(key)).get(), std::optional<bool>(true));
        QCOMPARE(runTask(store.read(key)).get(), std::optional<QString>(QStringLiteral("tok")));
        // Another key's answer says nothing about this one.
        QCOMPARE(runTask(store.mayHold(QStringLiteral("other_token"))).get(), std::optional<bool>(false));
        QCOMPARE(runTask(store.read(key)).get(), std::optional<QString>(QStringLiteral("tok")));
        runTask(store.remove(key)).get();
        QCOMPARE(runTask(store.mayHold(key)).get(), std::optional<bool>(false));
        QCOMPARE(runTask(store.read(key)).get(), std::optional<QString>());
        QVERIFY(!store.usingMemoryFallback());
    }

private:
    TestKeyring keyring_;
};

QTEST_GUILESS_MAIN(TestDbusKeychain)
#include "tst_dbus_keychain.moc"
