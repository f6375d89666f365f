// The keyring store against a Secret Service that answers late, never, or cannot store what it
// is given: a fake one on the test's private bus, reached through qtkeychain and libsecret as a
// real one is.
#include "platform/secure_store.h"

#include "support/console_capture.h"
#include "support/fake_clock.h"
#include "support/fake_secret_service.h"
#include "support/run_task.h"

#include <QtTest>

namespace {

const QString kService = QStringLiteral("TovimoTest");
const QString kKey = QStringLiteral("auth_token");

// Whether the task ended by throwing an exception of type E.
template <typename E, typename T>
bool threw(const Outcome<T>& out) {
    try {
        out.get();
    } catch (const E&) {
        return true;
    } catch (...) {
    }
    return false;
}

}  // namespace

class TestDbusKeyringAnswers : public SecretServiceTestCase {
    Q_OBJECT
private Q_SLOTS:
    // A keyring that is still starting answers everything late; the read waits for it.
    void aLateKeyringIsWaitedFor() {
        secrets_.storeSecret(kKey, kService, "tok-late");
        secrets_.setAnswers(FakeSecretService::Answers::kLate, 5000);
        KeychainSecureStore store(kService);
        const auto read = launch(store.read(kKey));
        QTRY_VERIFY(secrets_.heldCount() > 0);
        QVERIFY(!read->finished);
        QTRY_VERIFY_WITH_TIMEOUT(read->finished, 30000);
        QCOMPARE(read->get(), std::optional<QString>(QStringLiteral("tok-late")));
        QVERIFY(!store.usingMemoryFallback());
    }

    // A keyring that never answers: the read gives up at the limit with "no answer", the stored
    // value stays where it is, and the run goes on in memory with one warning.
    void aSilentKeyringIsGivenUpAtTheLimit() {
        secrets_.storeSecret(kKey, kService, "tok-kept");
        secrets_.setAnswers(FakeSecretService::Answers::kNever);
        FakeClock clock;
        KeychainSecureStore store(kService, clock);
        ErrorConsoleCapture errors;
        const auto read = launch(store.read(kKey));
        QTRY_VERIFY(secrets_.heldCount() > 0);
        clock.advance(KeychainSecureStore::kAnswerLimit - std::chrono::milliseconds(1));
        QCoreApplication::processEvents();
        QVERIFY(!read->finished);
        clock.advance(std::chrono::milliseconds(1));
        QTRY_VERIFY(read->finished);
        QVERIFY2(threw<SecureStoreNoAnswer>(*read), qPrintable(read->what));
        QVERIFY(store.usingMemoryFallback());
        QCOMPARE(errors.lines.size(), 1);
        QVERIFY2(errors.lines.first().contains(QStringLiteral("系统密钥环不可用")), qPrintable(errors.lines.first()));
        QVERIFY2(errors.lines.first().contains(QStringLiteral("25 秒内没有应答")), qPrintable(errors.lines.first()));

        // The rest of the run keeps its values in memory, and asks the keyring nothing more.
        const int asked = int(secrets_.calls().size());
        runTask(store.write(kKey, QStringLiteral("tok-new"))).get();
        QCOMPARE(runTask(store.read(kKey)).get(), std::optional<QString>(QStringLiteral("tok-new")));
        runTask(store.remove(kKey)).get();
        QCOMPARE(runTask(store.read(kKey)).get(), std::optional<QString>());
        QCOMPARE(int(secrets_.calls().size()), asked);
        QCOMPARE(errors.lines.size(), 1);
        QCOMPARE(secrets_.secret(kKey, kService), std::optional<QByteArray>("tok-kept"));
    }

    // Without a default collection nothing can be stored: each write fails, the first says so,
    // and the value lives in memory for this run. Once there is one, the keyring keeps it.
    void aWriteTheKeyringCannotKeepIsTold() {
        secrets_.setDefaultCollection(false);
        KeychainSecureStore store(kService);
        ErrorConsoleCapture errors;
        // As at start: the keyring answers a read, so it is there.
        QCOMPARE(runTask(store.read(kKey)).get(), std::optional<QString>());
        const auto first = runTask(store.write(kKey, QStringLiteral("tok-1")));
        QVERIFY(first.finished);
        QVERIFY(threw<SecureStoreError>(first));
        QCOMPARE(errors.lines.size(), 1);
        QVERIFY2(errors.lines.first().contains(QStringLiteral("系统密钥环不可用")), qPrintable(errors.lines.first()));
        QCOMPARE(secrets_.secret(kKey, kService), std::nullopt);
        QCOMPARE(runTask(store.read(kKey)).get(), std::optional<QString>(QStringLiteral("tok-1")));

        QVERIFY(threw<SecureStoreError>(runTask(store.write(kKey, QStringLiteral("tok-2")))));
        QCOMPARE(errors.lines.size(), 1);
        QCOMPARE(runTask(store.read(kKey)).get(), std::optional<QString>(QStringLiteral("tok-2")));

        secrets_.setDefaultCollection(true);
        runTask(store.write(kKey, QStringLiteral("tok-3"))).get();
        QCOMPARE(secrets_.secret(kKey, kService), std::optional<QByteArray>("tok-3"));
        QCOMPARE(runTask(store.read(kKey)).get(), std::optional<QString>(QStringLiteral("tok-3")));
        runTask(store.remove(kKey)).get();
        QCOMPARE(secrets_.secret(kKey, kService), std::nullopt);
        QVERIFY(!store.usingMemoryFallback());
    }

    // A write the keyring holds back (its prompt not answered yet) and that ends later, within
    // the limit or after the store gave up on it: whatever was asked for after it prevails once
    // the keyring's jobs have settled, and with nothing after it the token is kept.
    void aLateWriteNeverOutlivesWhatFollowedIt_data() {
        QTest::addColumn<bool>("pastTheLimit");
        QTest::addColumn<QString>("then");
        QTest::addColumn<QByteArray>("kept");  // empty: nothing
        for (const bool past : {false, true}) {
            const char* when = past ? "after the limit" : "within the limit";
            QTest::addRow("%s, then signed out", when) << past << QStringLiteral("remove") << QByteArray();
            QTest::addRow("%s, then a newer token", when) << past << QStringLiteral("write") << QByteArray("tok-2");
            QTest::addRow("%s, nothing after it", when) << past << QString() << QByteArray("tok-1");
        }
    }
    void aLateWriteNeverOutlivesWhatFollowedIt() {
        QFETCH(bool, pastTheLimit);
        QFETCH(QString, then);
        QFETCH(QByteArray, kept);
        FakeClock clock;
        KeychainSecureStore store(kService, clock);
        ErrorConsoleCapture errors;
        // As at start: the keyring answers a read, so it is there.
        QCOMPARE(runTask(store.read(kKey)).get(), std::optional<QString>());
        secrets_.setAnswers(FakeSecretService::Answers::kNever);
        const auto first = launch(store.write(kKey, QStringLiteral("tok-1")));
        QTRY_VERIFY(secrets_.heldCount() > 0);
        if (pastTheLimit) {
            clock.advance(KeychainSecureStore::kAnswerLimit);
            QTRY_VERIFY(first->finished);
            QVERIFY(threw<SecureStoreNoAnswer>(*first));
        }
        // What follows neither waits for the write nor fails.
        std::optional<QString> latest = QStringLiteral("tok-1");
        if (then == QLatin1String("remove")) {
            QVERIFY(runTask(store.remove(kKey)).ok());
            latest.reset();
        } else if (then == QLatin1String("write")) {
            QVERIFY(runTask(store.write(kKey, QStringLiteral("tok-2"))).ok());
            latest = QStringLiteral("tok-2");
        }
        QCOMPARE(runTask(store.read(kKey)).get(), latest);

        secrets_.answerHeldNow();
        QTRY_VERIFY_WITH_TIMEOUT(first->finished && store.jobsUnderWay() == 0, 20000);
        QCOMPARE(secrets_.secret(kKey, kService), kept.isEmpty() ? std::nullopt : std::optional(kept));
        QCOMPARE(runTask(store.read(kKey)).get(), latest);
        // The keyring works again: what comes next reaches it.
        QVERIFY(!store.usingMemoryFallback());
        runTask(store.write(kKey, QStringLiteral("tok-3"))).get();
        QCOMPARE(secrets_.secret(kKey, kService), std::optional<QByteArray>("tok-3"));
    }
};

QTEST_GUILESS_MAIN(TestDbusKeyringAnswers)
#include "tst_dbus_keyring_answers.moc"
