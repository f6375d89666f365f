// The start of the application with the system keyring when the keyring is slow, silent or
// cannot keep the token: a fake Secret Service on the test's private bus, reached through
// qtkeychain and libsecret as a real one is.
#include "platform/secure_store.h"
#include "support/console_capture.h"
#include "support/fake_secret_service.h"
#include "support/ui/app_harness.h"
#include "widgets/snack_bar_host.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

const QString kTokenKey = QStringLiteral("auth_token");
const QString kService = QStringLiteral("Tovimo");
const Json kProfile = {{"user", {{"id", 42}, {"username", "小明"}}}};
const QString kNotRemembered = QStringLiteral("系统密钥环不可用，本次登录不会被记住，下次启动需要重新登录");

}  // namespace

class TestDbusKeyringStart : public SecretServiceTestCase {
    Q_OBJECT
private Q_SLOTS:
    // A keyring that never answers: the login page follows the spinner once the read has waited
    // as long as a D-Bus call does, the reason is told, and the saved token is left alone.
    void aSilentKeyringEndsOnTheLoginPageAndKeepsTheToken() {
        secrets_.storeSecret(kTokenKey, kService, "saved-token");
        secrets_.setAnswers(FakeSecretService::Answers::kNever);
        ErrorConsoleCapture errors;
        AppHarness app(std::make_unique<KeychainSecureStore>(kService));
        QVERIFY(app.backendStarted());
        QElapsedTimer elapsed;
        elapsed.start();
        app.start();
        QCOMPARE(app.topPage(), QStringLiteral("spinnerPage"));
        QTRY_COMPARE_WITH_TIMEOUT(app.topPage(), QStringLiteral("loginPage"), 40000);
        QVERIFY2(elapsed.elapsed() <= 26000, qPrintable(QString::number(elapsed.elapsed())));
        QVERIFY(app.backend().requestsTo(kProfilePath).isEmpty());
        QCOMPARE(errors.lines.size(), 1);
        QVERIFY2(errors.lines.first().contains(QStringLiteral("没有应答")), qPrintable(errors.lines.first()));
        QVERIFY(!secrets_.calls().contains(QStringLiteral("org.freedesktop.Secret.Item.Delete")));
        QCOMPARE(secrets_.secret(kTokenKey, kService), std::optional<QByteArray>("saved-token"));
    }

    // A keyring that is still starting answers after five seconds: the spinner stays until then
    // and the saved session is restored.
    void aLateKeyringStillRestoresTheSession() {
        secrets_.storeSecret(kTokenKey, kService, "saved-token");
        secrets_.setAnswers(FakeSecretService::Answers::kLate, 5000);
        AppHarness app(std::make_unique<KeychainSecureStore>(kService));
        QVERIFY(app.backendStarted());
        app.backend().script("GET", kProfilePath, ScriptedAnswer::json(kProfile));
        app.start();
        QCOMPARE(app.topPage(), QStringLiteral("spinnerPage"));
        QTRY_COMPARE_WITH_TIMEOUT(app.topPage(), QStringLiteral("mainPage"), 20000);
        const QList<RecordedRequest> profiles = app.backend().requestsTo(kProfilePath);
        QVERIFY(!profiles.isEmpty());
        QCOMPARE(profiles.first().header("authorization"), QByteArray("Bearer saved-token"));
        QCOMPARE(secrets_.secret(kTokenKey, kService), std::optional<QByteArray>("saved-token"));
    }

    // A keyring without a default collection cannot keep the token of a sign-in: the user is
    // signed in, and told once that the session lives only in this run.
    void aTokenTheKeyringCannotKeepIsToldOnce() {
        secrets_.setDefaultCollection(false);
        ErrorConsoleCapture errors;
        AppHarness app(std::make_unique<KeychainSecureStore>(kService));
        QVERIFY(app.backendStarted());
        app.backend().script(
            "POST", kLoginPath,
            ScriptedAnswer::json({{"success", true}, {"token", "tok-1"}, {"id", 42}, {"username", "小明"}}));
        app.backend().script("POST", kLogoutPath, ScriptedAnswer::json({{"success", true}}));
        app.start();
        for (int signIn = 0; signIn < 2; ++signIn) {
            QVERIFY(app.waitForLoginForm(20000));
            app.find<QLineEdit>(QStringLiteral("username_field"))->setText(QStringLiteral("小明"));
            app.find<QLineEdit>(QStringLiteral("password_field"))->setText(QStringLiteral("pass"));
            QTest::mouseClick(app.find<QPushButton>(QStringLiteral("loginButton")), Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(app.topPage(), QStringLiteral("mainPage"), 20000);
            QCOMPARE(app.services().api().token(), std::optional<QString>(QStringLiteral("tok-1")));
            QCOMPARE(secrets_.secret(kTokenKey, kService), std::nullopt);
            QVERIFY(runTask(app.root().context().shell.signOut()).ok());
            QTRY_COMPARE_WITH_TIMEOUT(app.topPage(), QStringLiteral("loginPage"), 20000);
        }
        QCOMPARE(errors.lines.size(), 1);
        QVERIFY2(errors.lines.first().contains(QStringLiteral("系统密钥环不可用")), qPrintable(errors.lines.first()));
        QCOMPARE(app.root().window().snackBars().shownMessages().count(kNotRemembered), 1);
    }

    // A keyring whose prompt nobody answers yet holds the sign-in's write back: the home page
    // shows as soon as the backend has answered, the window says once that the sign-in will not
    // be remembered when the store gives up, and once the keyring answers after a sign-out and a
    // new sign-in it holds the newest token.
    void aSignInNeverWaitsForTheKeyring() {
        FakeClock keyringClock;
        auto keyring = std::make_unique<KeychainSecureStore>(kService, keyringClock);
        KeychainSecureStore* store = keyring.get();
        ErrorConsoleCapture errors;
        AppHarness app(std::move(keyring));
        QVERIFY(app.backendStarted());
        for (const char* token : {"tok-1", "tok-2"})
            app.backend().scriptOnce(
                "POST", kLoginPath,
                ScriptedAnswer::json({{"success", true}, {"token", token}, {"id", 42}, {"username", "小明"}}));
        app.backend().script("POST", kLogoutPath, ScriptedAnswer::json({{"success", true}}));
        app.start();
        const SnackBarHost& snackBars = app.root().window().snackBars();
        for (const QString& token : {QStringLiteral("tok-1"), QStringLiteral("tok-2")}) {
            QVERIFY(app.waitForLoginForm(20000));
            secrets_.setAnswers(FakeSecretService::Answers::kNever);
            app.find<QLineEdit>(QStringLiteral("username_field"))->setText(QStringLiteral("小明"));
            app.find<QLineEdit>(QStringLiteral("password_field"))->setText(QStringLiteral("pass"));
            QTest::mouseClick(app.find<QPushButton>(QStringLiteral("loginButton")), Qt::LeftButton);
            QTRY_COMPARE(app.topPage(), QStringLiteral("mainPage"));
            QCOMPARE(app.services().api().token(), std::optional<QString>(token));
            if (token == QLatin1String("tok-1")) {
                QTRY_VERIFY(secrets_.heldCount() > 0);
                QCOMPARE(snackBars.shownMessages().count(kNotRemembered), 0);
                keyringClock.advance(KeychainSecureStore::kAnswerLimit);
                QTRY_COMPARE(snackBars.shownMessages().count(kNotRemembered), 1);
                QVERIFY(runTask(app.root().context().shell.signOut()).ok());
                QTRY_COMPARE(app.topPage(), QStringLiteral("loginPage"));
            }
        }
        QCOMPARE(snackBars.shownMessages().count(kNotRemembered), 1);
        QCOMPARE(secrets_.secret(kTokenKey, kService), std::nullopt);

        secrets_.answerHeldNow();
        QTRY_VERIFY_WITH_TIMEOUT(store->jobsUnderWay() == 0, 20000);
        QCOMPARE(secrets_.secret(kTokenKey, kService), std::optional<QByteArray>("tok-2"));
    }
};

QTEST_MAIN(TestDbusKeyringStart)
#include "tst_dbus_keyring_start.moc"
