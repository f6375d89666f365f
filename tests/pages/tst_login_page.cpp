/*
 * Drives the login page through an app harness whose backend the tests script, and checks the
 * fade-in, the empty-field check, failed and successful logins, a second tap while a request
 * waits, the register and reset links, and the password eye. LoginFixture starts the app, waits
 * for the login form and looks up both fields and the login button by object name. Most tests call
 * open() first and stop at QVERIFY if it returns false. Results are read from the window's
 * snack-bar host, from the requests the backend recorded, from the navigator's page stack and from
 * the secure store.
 */
#include "app/main_page.h"
#include "pages/login_page.h"
#include "support/ui/app_harness.h"
#include "widgets/snack_bar_host.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// The three widget pointers stay null until open() succeeds, and type() dereferences them, so
// type() may only follow a true open().
struct LoginFixture {
    AppHarness app;
    QLineEdit* username = nullptr;
    QLineEdit* password = nullptr;
    QPushButton* loginButton = nullptr;

    // Returns false before starting anything when the backend did not start, and false when any of
    // the three widgets is missing, so every caller wraps it in QVERIFY.
    bool open() {
        if (!app.backendStarted()) return false;
        app.start();
        if (!app.waitForLoginForm()) return false;
        username = app.find<QLineEdit>(QStringLiteral("username_field"));
        password = app.find<QLineEdit>(QStringLiteral("password_field"));
        loginButton = app.find<QPushButton>(QStringLiteral("loginButton"));
        return username && password && loginButton;
    }
    void type(const QString& user, const QString& pass) {
        username->setText(user);
        password->setText(pass);
    }
    // Reads the messages that the root window's snack-bar host reports as shown, and compares them
    // as a list.
    QStringList snackBars() { return app.root().window().snackBars().shownMessages(); }
};

}  // namespace

class TestLoginPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The form is laid out under the fade's cover and takes a click at once when the login page
    // follows the spinner.
    void theFormIsReadyToUseWhileItFadesIn() {
        // Builds its own harness instead of using LoginFixture, so it can see the spinner page on
        // top before the login form arrives.
        AppHarness app;
        QVERIFY(app.backendStarted());
        app.start();
        // Right after start the spinner page is on top, and the login page replaces it only once
        // the form is up.
        QCOMPARE(app.topPage(), QStringLiteral("spinnerPage"));
        QVERIFY(app.waitForLoginForm());
        auto* page = qobject_cast<LoginPage*>(app.navigator().currentPage());
        QVERIFY(page);

        auto* button = page->findChild<QPushButton*>(QStringLiteral("loginButton"));
        QVERIFY(button && button->isVisible());
        auto* cover = page->findChild<QWidget*>(QStringLiteral("fadeInCover"));
        QVERIFY(cover && cover->isVisible());
        // Laid out already: a click at the button's centre reaches the button through the cover.
        QWidget& window = app.root().window();
        QCOMPARE(window.childAt(button->mapTo(&window, button->rect().center())), button);
        // The fade takes its picture of the form as it stays: nothing moves after this turn.
        auto* column = page->findChild<QWidget*>(QStringLiteral("loginColumn"));
        QVERIFY(column);
        // The column's rectangle in page coordinates before the click. It is compared again after
        // the snack bar shows, to prove the layout did not move while the cover faded.
        const QRect placed(column->mapTo(page, QPoint(0, 0)), column->size());
        // Both fields are still empty here, so the click must give the empty-fields message and
        // not send a request.
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(app.root().window().snackBars().shownMessages(), QStringList{"请输入用户名和密码"});
        QCOMPARE(QRect(column->mapTo(page, QPoint(0, 0)), column->size()), placed);
    }

    // The fade-in shows a picture of the form: what the user types must show at once.
    void typingWhileTheFormFadesInShowsTheForm() {
        LoginFixture f;
        QVERIFY(f.open());
        // A QPointer, because the cover may be deleted once it is dismissed. The final check
        // passes whether the cover is gone or only hidden.
        QPointer<QWidget> cover = f.app.navigator().currentPage()->findChild<QWidget*>(QStringLiteral("fadeInCover"));
        QVERIFY(cover && cover->isVisible());
        f.username->setFocus();
        // The keystrokes must land in the field and take the cover away within the same turn, with
        // no wait in between.
        QTest::keyClicks(f.username, QStringLiteral("xm"));
        QCOMPARE(f.username->text(), QStringLiteral("xm"));
        QVERIFY(!cover || !cover->isVisible());
    }

    // Each row leaves at least one field empty, and every row must give the same message.
    void emptyFieldsAskForBoth_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("pass");
        QTest::newRow("both empty") << ""
                                    << "";
        QTest::newRow("no password") << "小明"
                                     << "";
        QTest::newRow("no user name") << ""
                                      << "secret";
    }
    void emptyFieldsAskForBoth() {
        QFETCH(QString, user);
        QFETCH(QString, pass);
        LoginFixture f;
        QVERIFY(f.open());
        f.type(user, pass);
        QTest::mouseClick(f.loginButton, Qt::LeftButton);
        QTRY_COMPARE(f.snackBars(), QStringList{"请输入用户名和密码"});
        // The check runs before any call, so no request may reach the login path and the button
        // stays enabled.
        QVERIFY(f.app.backend().requestsTo(kLoginPath).isEmpty());
        QVERIFY(f.loginButton->isEnabled());
    }

    // Each row pairs a scripted backend answer with the snack bar it must give: a refusal carrying
    // a message, a refusal with none that falls back to a default text, and a 401 whose text comes
    // from the body's error field.
    void aFailedLoginIsShownAndKeepsTheFields_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("snackBar");
        QTest::newRow("refused") << 200 << R"({"success":false,"message":"用户名或密码错误"})"
                                 << "登录失败: Exception: 用户名或密码错误";
        QTest::newRow("refused without a message") << 200 << R"({"success":false})"
                                                   << "登录失败: Exception: 登录失败";
        QTest::newRow("unauthorised") << 401 << R"({"error":"账号已被锁定"})"
                                      << "登录失败: Exception: 账号已被锁定";
    }
    void aFailedLoginIsShownAndKeepsTheFields() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, snackBar);
        LoginFixture f;
        QVERIFY(f.open());
        // Sets the answer the backend gives to a POST on the login path for this test.
        f.app.backend().script("POST", kLoginPath, ScriptedAnswer::json(status, json::parse(body)));
        f.type(QStringLiteral("小明"), QStringLiteral("wrong"));
        QTest::mouseClick(f.loginButton, Qt::LeftButton);
        QTRY_COMPARE(f.snackBars(), QStringList{snackBar});
        // QTRY, because the button is enabled again only after the answer arrives. Its label must
        // come back too, since the waiting state empties it.
        QTRY_VERIFY(f.loginButton->isEnabled());
        QCOMPARE(f.loginButton->text(), QStringLiteral("登录"));
        QCOMPARE(f.username->text(), QStringLiteral("小明"));
        QCOMPARE(f.password->text(), QStringLiteral("wrong"));
        QCOMPARE(f.app.topPage(), QStringLiteral("loginPage"));
        // A failed login must leave no auth token in the secure store.
        QVERIFY(!f.app.secureStore().values.contains(QStringLiteral("auth_token")));
    }

    void aSuccessfulLoginReplacesThePageWithHome() {
        LoginFixture f;
        QVERIFY(f.open());
        f.app.backend().script(
            "POST", kLoginPath,
            ScriptedAnswer::json({{"success", true}, {"token", "tok-1"}, {"id", 42}, {"username", "小明"}}));
        // A notification tapped before the login waits for the home page.
        auto tap = f.app.root().handleNotificationTapped(QStringLiteral(R"({"type":"new_messages","count":3})"));
        QVERIFY(f.app.root().pendingNotificationPayload().has_value());

        // Spaces surround the name and sit around and inside the password. The sent body must
        // carry the name trimmed and the password exactly as typed.
        f.type(QStringLiteral("  小明 "), QStringLiteral(" pass word "));
        QTest::mouseClick(f.loginButton, Qt::LeftButton);
        // value(0) gives null on an empty stack, so the comparison sees an empty name instead of
        // dereferencing a missing page.
        QTRY_COMPARE(f.app.navigator().pages().value(0) ? f.app.navigator().pages().first()->objectName() : QString(),
                     QStringLiteral("mainPage"));
        const Json sent = f.app.backend().requestsTo(kLoginPath).first().json();
        QCOMPARE(sent.value("username", ""), std::string("小明"));
        QCOMPARE(sent.value("password", ""), std::string(" pass word "));
        auto* home = qobject_cast<MainPage*>(f.app.navigator().pages().first());
        QCOMPARE(home->user().username, QStringLiteral("小明"));
        QVERIFY(f.app.root().isReadyForTaps());
        QCOMPARE(f.app.secureStore().values.value(QStringLiteral("auth_token")), QStringLiteral("tok-1"));
        // The kept tap is routed on top of home; the login page is gone from the stack.
        QTRY_COMPARE(f.app.topPage(), QStringLiteral("socialCenterPage"));
        // Depth 2 means home at the bottom and the social centre on top, so the login page was
        // replaced and not just covered.
        QCOMPARE(f.app.navigator().depth(), 2);
        QVERIFY(f.snackBars().isEmpty());
    }

    void aSecondTapWhileWaitingSendsNothing() {
        LoginFixture f;
        QVERIFY(f.open());
        // hang() leaves the request unanswered, so the page stays in its waiting state for the
        // rest of the test.
        f.app.backend().script("POST", kLoginPath, ScriptedAnswer::hang());
        f.type(QStringLiteral("小明"), QStringLiteral("secret"));
        QTest::mouseClick(f.loginButton, Qt::LeftButton);
        // While the request waits, the button is disabled, its text is empty and the spinner shows
        // in its place.
        QVERIFY(!f.loginButton->isEnabled());
        QVERIFY(f.loginButton->text().isEmpty());
        QVERIFY(f.app.find<QWidget>(QStringLiteral("loginSpinner"))->isVisible());
        // QTRY, because the request may be recorded only after the click has returned.
        QTRY_COMPARE(f.app.backend().requestsTo(kLoginPath).size(), 1);
        // A second click and a Return in the password field must both be ignored while the first
        // request is pending.
        QTest::mouseClick(f.loginButton, Qt::LeftButton);
        QTest::keyClick(f.password, Qt::Key_Return);
        // Lets any queued send run before the count is checked again.
        QCoreApplication::processEvents();
        QCOMPARE(f.app.backend().requestsTo(kLoginPath).size(), 1);
    }

    void linksOpenTheirPagesAndComeBack_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("page");
        QTest::newRow("register") << "registerButton"
                                  << "registerPage";
        QTest::newRow("reset password") << "forgotPasswordButton"
                                        << "resetPasswordPage";
    }
    void linksOpenTheirPagesAndComeBack() {
        QFETCH(QString, button);
        QFETCH(QString, page);
        LoginFixture f;
        QVERIFY(f.open());
        // Both the link and the back button take effect within the click, so neither check waits.
        QTest::mouseClick(f.app.find<QPushButton>(button), Qt::LeftButton);
        QCOMPARE(f.app.topPage(), page);
        auto* back = f.app.navigator().currentPage()->findChild<QPushButton*>(QStringLiteral("backButton"));
        QVERIFY(back);
        QTest::mouseClick(back, Qt::LeftButton);
        QCOMPARE(f.app.topPage(), QStringLiteral("loginPage"));
    }

    void theEyeShowsAndHidesThePassword() {
        LoginFixture f;
        QVERIFY(f.open());
        QCOMPARE(f.password->echoMode(), QLineEdit::Password);
        // The eye is an action on the password field, found by object name. Each trigger flips the
        // echo mode, and the action's text follows the state.
        auto* eye = f.password->findChild<QAction*>(QStringLiteral("togglePasswordVisibility"));
        QVERIFY(eye);
        eye->trigger();
        QCOMPARE(f.password->echoMode(), QLineEdit::Normal);
        QCOMPARE(eye->text(), QStringLiteral("隐藏密码"));
        eye->trigger();
        QCOMPARE(f.password->echoMode(), QLineEdit::Password);

        // Runs only when the output environment variable names a folder that can be made. The
        // picture is taken after all the checks, so it plays no part in the result.
        const QString out = qEnvironmentVariable("TOVIMO_TEST_OUTPUT");
        if (!out.isEmpty() && QDir().mkpath(out)) {
            QTest::qWait(900);  // let the fade-in finish for the picture only
            f.app.root().window().grab().save(out + QStringLiteral("/login_page.png"));
        }
    }
};

QTEST_MAIN(TestLoginPage)
#include "tst_login_page.moc"
