// Registration, password reset and password change over the demo world.
#include "app/main_page.h"
#include "pages/account/account_form.h"
#include "pages/account/change_password_page.h"
#include "pages/account/register_page.h"
#include "pages/account/reset_password_page.h"
#include "support/demo_world.h"
#include "support/ui/page_fixture.h"
#include "widgets/snack_bar_host.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

using namespace std::chrono_literals;

// Paths of the four POST endpoints the pages call. Tests script answers on them and read back the
// requests recorded there. The send-code path serves both registration and reset.
constexpr const char* kSendCodePath = "/ai/api/verification/send-code";
constexpr const char* kRegisterPath = "/ai/api/auth/register-with-verification";
constexpr const char* kResetPath = "/ai/api/auth/reset-password";
constexpr const char* kChangePasswordPath = "/ai/api/user/change-password";

// Object names of the registration page's five fields, in form order. The registration rows give
// values and expected errors by index into this list, so their order must match it.
const QStringList kRegisterFields = {"registerUsername", "registerEmail", "registerCode", "registerPassword",
                                     "registerConfirmPassword"};

}  // namespace

// Each slot builds its own PageFixture, so no page, backend script or demo-world change carries
// over from one slot to the next.
class TestAccountPages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows pin the pattern's edges. A last part of four letters passes but five fails. A plus
    // before the @ fails. An address with no dot after the @ fails. Capitals pass. An empty string
    // or an inner blank fails.
    void theEmailPatternOfBothForms_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "demo@example.com" << true;
        QTest::newRow("dots and hyphens before the @") << "a.b-c@mail-box.example.cn" << true;
        QTest::newRow("last part of four") << "a@b.info" << true;
        QTest::newRow("last part of five") << "a@b.email" << false;
        QTest::newRow("plus before the @") << "a+b@example.com" << false;
        QTest::newRow("no dot after the @") << "a@example" << false;
        QTest::newRow("capital letters") << "Demo@Example.COM" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blank inside") << "a b@example.com" << false;
    }
    // isValidEmail is called directly, without a page, so the forms' trimming of surrounding
    // blanks plays no part here.
    void theEmailPatternOfBothForms() {
        QFETCH(QString, email);
        QFETCH(bool, valid);
        QCOMPARE(isValidEmail(email), valid);
    }

    // Values and errors line up with kRegisterFields by index. The blanks-only row shows name,
    // e-mail and code are trimmed before the empty check. In the third row "  ab  " counts as two
    // characters. " 12345 " gets the six-digit message. A confirmation equal to a too-short
    // password gets no message of its own.
    void theRegistrationFormChecksOnlyWhenPressed_data() {
        QTest::addColumn<QStringList>("values");  // in the order of kRegisterFields
        QTest::addColumn<QStringList>("errors");
        QTest::newRow("all empty") << QStringList{"", "", "", "", ""}
                                   << QStringList{"请输入用户名", "请输入邮箱", "请输入验证码", "请输入密码",
                                                  "请再次输入密码"};
        QTest::newRow("blanks only") << QStringList{"   ", "  ", "  ", "", ""}
                                     << QStringList{"请输入用户名", "请输入邮箱", "请输入验证码", "请输入密码",
                                                    "请再次输入密码"};
        QTest::newRow("short name in blanks, bad address, short code and password")
            << QStringList{"  ab  ", "a+b@example.com", " 12345 ", "12345", "12345"}
            << QStringList{"用户名至少3个字符", "邮箱格式不正确", "验证码为6位数字", "密码至少6个字符", ""};
        QTest::newRow("a long last part of the address")
            << QStringList{"abc", "a@b.email", "123456", "123456", "123456"}
            << QStringList{"", "邮箱格式不正确", "", "", ""};
    }
    // Typing must leave every message empty, because checks run only on the press. After the
    // click, each field's message must equal its row entry.
    void theRegistrationFormChecksOnlyWhenPressed() {
        QFETCH(QStringList, values);
        QFETCH(QStringList, errors);
        PageFixture f;
        QVERIFY(f.openFromLogin(QStringLiteral("registerButton"), QStringLiteral("registerPage")));
        for (int i = 0; i < kRegisterFields.size(); ++i) f.type(kRegisterFields[i], values[i]);
        for (const QString& name : kRegisterFields) QCOMPARE(f.error(name), QString());
        f.click(QStringLiteral("registerSubmitButton"));
        for (int i = 0; i < kRegisterFields.size(); ++i) QCOMPARE(f.error(kRegisterFields[i]), errors[i]);
        // Lets a request queued by the click be recorded, so the empty check below cannot pass
        // only because a send had not run yet.
        QCoreApplication::processEvents();
        QVERIFY(f.requests(kRegisterPath).isEmpty());
        QVERIFY(f.snackBars().isEmpty());
    }

    // A 400 answer refuses the registration, so the page stays and the sent body can be read
    // alongside the restored form.
    void aRegistrationSendsTrimmedValuesAndThePasswordAsTyped() {
        PageFixture f;
        QVERIFY(f.openFromLogin(QStringLiteral("registerButton"), QStringLiteral("registerPage")));
        // The answer's error text appears in the snack bar after a fixed prefix and "Exception: ".
        f.app.backend().script("POST", kRegisterPath, ScriptedAnswer::json(400, {{"error", "用户名已存在"}}));
        // Name, e-mail and both passwords carry surrounding blanks. The code has six characters
        // but contains letters, and still passes the page's own checks, since a request goes out
        // with it.
        const QStringList values = {" 新用户 ", " new@example.com ", "12ab56", " pass ", " pass "};
        for (int i = 0; i < kRegisterFields.size(); ++i) f.type(kRegisterFields[i], values[i]);
        f.click(QStringLiteral("registerSubmitButton"));
        QTRY_COMPARE(f.snackBars(), QStringList{"注册失败: Exception: 用户名已存在"});
        const Json sent = f.requests(kRegisterPath).value(0).json();
        QCOMPARE(sent.value("username", ""), std::string("新用户"));
        QCOMPARE(sent.value("email", ""), std::string("new@example.com"));
        QCOMPARE(sent.value("verification_code", ""), std::string("12ab56"));
        // Only the password keeps its blanks in the request. Name, e-mail and code are sent
        // trimmed.
        QCOMPARE(sent.value("password", ""), std::string(" pass "));
        // Refused: the page stays with every field, ready again.
        QTRY_VERIFY(f.button(QStringLiteral("registerSubmitButton"))->isEnabled());
        QCOMPARE(f.app.topPage(), QStringLiteral("registerPage"));
        // The fields still hold the untrimmed text, so trimming applies only to what is sent.
        for (int i = 0; i < kRegisterFields.size(); ++i) QCOMPARE(f.field(kRegisterFields[i])->text(), values[i]);
    }

    // A mismatched confirmation is reported in a snack bar, not as a field message, and at once on
    // the click.
    void differingPasswordsSendNothing() {
        PageFixture f;
        QVERIFY(f.openFromLogin(QStringLiteral("registerButton"), QStringLiteral("registerPage")));
        const QStringList values = {"新用户", "new@example.com", "123456", "secret1", "secret2"};
        for (int i = 0; i < kRegisterFields.size(); ++i) f.type(kRegisterFields[i], values[i]);
        f.click(QStringLiteral("registerSubmitButton"));
        // QCOMPARE rather than QTRY: the message must already be there when click returns.
        QCOMPARE(f.snackBars(), QStringList{"两次输入的密码不一致"});
        QCoreApplication::processEvents();
        QVERIFY(f.requests(kRegisterPath).isEmpty());
    }

    // No answer is scripted, so the demo world handles both the send-code and the registration
    // requests. After a code was sent, it accepts 123456 as that code.
    void aRegistrationWithTheMailedCodeReachesAloneTheHomePage() {
        PageFixture f;
        QVERIFY(f.openFromLogin(QStringLiteral("registerButton"), QStringLiteral("registerPage")));
        f.type(QStringLiteral("registerEmail"), QStringLiteral("new@example.com"));
        f.click(QStringLiteral("sendCodeButton"));
        QTRY_COMPARE(f.snackBars(), QStringList{"验证码已发送到您的邮箱"});
        // Dismisses the send-code message before submitting. The success check below reads only
        // the last snack bar.
        f.app.root().window().snackBars().hideCurrent();
        const QStringList values = {"新用户", "new@example.com", "123456", "secret1", "secret1"};
        for (int i = 0; i < kRegisterFields.size(); ++i) f.type(kRegisterFields[i], values[i]);
        f.click(QStringLiteral("registerSubmitButton"));
        QTRY_COMPARE(f.app.topPage(), QStringLiteral("mainPage"));
        QCOMPARE(f.snackBars().last(), QStringLiteral("注册成功！"));
        // Neither the login nor the registration page is left to go back to.
        QCOMPARE(f.app.navigator().depth(), 1);
        // The main page carries the user returned by the registration, not one typed in elsewhere.
        QCOMPARE(qobject_cast<MainPage*>(f.top())->user().username, QStringLiteral("新用户"));
        // Registration also signs in: a token with the demo prefix is stored under auth_token.
        QVERIFY(f.app.secureStore().values.value(QStringLiteral("auth_token")).startsWith(QLatin1String("demo.")));
        // The demo world now holds the new account.
        QVERIFY(f.world->userNamed(QStringLiteral("新用户")));
    }

    // reset picks the page and status and answer form the scripted reply. message is the expected
    // snack bar and counting says whether the countdown starts. On the register page a false
    // success shows the error, or a fixed text if there is none. A non-boolean success counts as
    // not sent. A 400 gets the prefix and "Exception: ". On the reset page a refusal shows the
    // fixed text and ignores the error.
    void theCodeAnswerDecidesTheMessageAndTheCountdown_data() {
        QTest::addColumn<bool>("reset");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("counting");
        QTest::newRow("register: refused bare") << false << 200 << R"({"success":false})"
                                                << "发送验证码失败" << false;
        QTest::newRow("register: refused with an error") << false << 200 << R"({"success":false,"error":"发送太频繁"})"
                                                         << "发送太频繁" << false;
        QTest::newRow("register: success not boolean") << false << 200 << R"({"success":"true","message":"好"})"
                                                       << "好" << false;
        QTest::newRow("register: status 400") << false << 400 << R"({"message":"该邮箱已被注册"})"
                                              << "发送验证码失败: Exception: 该邮箱已被注册" << false;
        QTest::newRow("reset: sent with a message") << true << 200 << R"({"success":true,"message":"验证码已发送"})"
                                                    << "验证码已发送" << true;
        QTest::newRow("reset: sent bare") << true << 200 << R"({"success":true})"
                                          << "验证码已发送至邮箱" << true;
        QTest::newRow("reset: refused with only an error") << true << 200 << R"({"success":false,"error":"发送太频繁"})"
                                                           << "发送验证码失败" << false;
    }
    void theCodeAnswerDecidesTheMessageAndTheCountdown() {
        QFETCH(bool, reset);
        QFETCH(int, status);
        QFETCH(QString, answer);
        QFETCH(QString, message);
        QFETCH(bool, counting);
        PageFixture f;
        QVERIFY(reset ? f.openFromLogin(QStringLiteral("forgotPasswordButton"), QStringLiteral("resetPasswordPage"))
                      : f.openFromLogin(QStringLiteral("registerButton"), QStringLiteral("registerPage")));
        // The row's text is parsed into JSON and scripted as the reply to the send-code request.
        f.app.backend().script("POST", kSendCodePath, ScriptedAnswer::json(status, json::parse(answer)));
        // The address is typed with blanks. contact_value below must arrive trimmed.
        f.type(reset ? QStringLiteral("resetEmail") : QStringLiteral("registerEmail"), QStringLiteral(" a@b.cn "));
        f.click(QStringLiteral("sendCodeButton"));
        QTRY_COMPARE(f.snackBars(), QStringList{message});
        const Json sent = f.requests(kSendCodePath).value(0).json();
        QCOMPARE(sent.value("contact_value", ""), std::string("a@b.cn"));
        // Both pages share one endpoint, and code_type tells their requests apart.
        QCOMPARE(sent.value("code_type", ""), std::string(reset ? "reset_password" : "register"));
        QPushButton* send = f.button(QStringLiteral("sendCodeButton"));
        // The two pages label the countdown differently, seconds as "s" on reset and as "秒" on
        // registration. Without a countdown the button keeps its idle label.
        QTRY_COMPARE(send->text(), counting ? QString(reset ? "60s" : "60秒") : QString("发送验证码"));
        // A running countdown keeps the button disabled. Otherwise it is usable again once the
        // answer is handled.
        QCOMPARE(send->isEnabled(), !counting);
    }

    // A sent code takes the focus to its field, and Enter there presses the form's button; a
    // field's message goes once its text passes, and typing raises no new one.
    void theFormsFollowTheKeyboard_data() {
        QTest::addColumn<bool>("reset");
        QTest::newRow("registration") << false;
        QTest::newRow("reset") << true;
    }
    // Runs once per page. The same keyboard and message behaviour is expected from both forms.
    void theFormsFollowTheKeyboard() {
        QFETCH(bool, reset);
        PageFixture f;
        QVERIFY(reset ? f.openFromLogin(QStringLiteral("forgotPasswordButton"), QStringLiteral("resetPasswordPage"))
                      : f.openFromLogin(QStringLiteral("registerButton"), QStringLiteral("registerPage")));
        const QString email = reset ? QStringLiteral("resetEmail") : QStringLiteral("registerEmail");
        const QString code = reset ? QStringLiteral("resetCode") : QStringLiteral("registerCode");
        QWidget& window = f.app.root().window();
        // hasFocus holds only in an active window, so the window is activated and awaited before
        // the focus move is checked.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        // Pressing submit on an empty form sets messages on the e-mail and code fields used below.
        f.click(reset ? QStringLiteral("resetSubmitButton") : QStringLiteral("registerSubmitButton"));
        QCOMPARE(f.error(email), reset ? QStringLiteral("请输入绑定邮箱") : QStringLiteral("请输入邮箱"));
        QCOMPARE(f.error(code), reset ? QStringLiteral("请输入邮箱验证码") : QStringLiteral("请输入验证码"));
        // "a@b" still fails the pattern, so the empty-field message stays. Typing does not swap it
        // for the format message.
        QTest::keyClicks(f.field(email), QStringLiteral("a@b"));
        QCOMPARE(f.error(email), reset ? QStringLiteral("请输入绑定邮箱") : QStringLiteral("请输入邮箱"));
        // The text now passes, so the message is cleared.
        QTest::keyClicks(f.field(email), QStringLiteral(".cn"));
        QCOMPARE(f.error(email), QString());
        // Clearing the field again raises nothing, since only a press runs the checks.
        f.field(email)->clear();
        QCOMPARE(f.error(email), QString());
        // The reset mails a code only to an account's address.
        f.type(email, reset ? QStringLiteral("demo@example.com") : QStringLiteral("a@b.cn"));

        f.click(QStringLiteral("sendCodeButton"));
        // Focus moves only after the asynchronous send-code answer, so the check polls.
        QTRY_VERIFY(f.field(code)->hasFocus());
        QTest::keyClicks(f.field(code), QStringLiteral("123456"));
        QCOMPARE(f.error(code), QString());
        // Counts snack bars so the Return press can be shown to add none. The other fields' faults
        // appear as field messages instead.
        const qsizetype before = f.snackBars().size();
        // Return in the code field acts as pressing the form's submit button.
        QTest::keyClick(f.field(code), Qt::Key_Return);
        // The other fields are still empty: the press checked them.
        QTRY_VERIFY(!f.error(reset ? QStringLiteral("resetPassword") : QStringLiteral("registerPassword")).isEmpty());
        QCOMPARE(f.snackBars().size(), before);
    }

    // The app's clock is advanced by hand, so each countdown step is checked without real waiting.
    void theCountdownRunsSixtySecondsAndRestarts() {
        PageFixture f;
        QVERIFY(f.openFromLogin(QStringLiteral("registerButton"), QStringLiteral("registerPage")));
        f.type(QStringLiteral("registerEmail"), QStringLiteral("new@example.com"));
        QPushButton* send = f.button(QStringLiteral("sendCodeButton"));
        f.click(QStringLiteral("sendCodeButton"));
        QTRY_COMPARE(send->text(), QStringLiteral("60秒"));
        f.app.clock().advance(1s);
        // Each advanced second lowers the label by one: 60 minus 1 gives 59, and 58 more give 1.
        QCOMPARE(send->text(), QStringLiteral("59秒"));
        f.app.clock().advance(58s);
        QCOMPARE(send->text(), QStringLiteral("1秒"));
        QVERIFY(!send->isEnabled());
        // The button is disabled, so this click sends nothing. The request count below stays at 1.
        f.click(QStringLiteral("sendCodeButton"));
        // The last second ends the countdown, restores the idle label and re-enables the button.
        f.app.clock().advance(1s);
        QCOMPARE(send->text(), QStringLiteral("发送验证码"));
        QVERIFY(send->isEnabled());
        QCOMPARE(f.requests(kSendCodePath).size(), 1);
        // A second code at once counts from 60 again, one a second.
        f.click(QStringLiteral("sendCodeButton"));
        QTRY_COMPARE(send->text(), QStringLiteral("60秒"));
        f.app.clock().advance(1s);
        QCOMPARE(send->text(), QStringLiteral("59秒"));
        QCOMPARE(f.requests(kSendCodePath).size(), 2);
    }

    // Rows cover blank and malformed addresses. Registration trims "  " to empty and tells the two
    // cases apart. Reset shows one message for both.
    void anEmptyAddressSendsNoCode_data() {
        QTest::addColumn<bool>("reset");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("message");
        QTest::newRow("register: empty") << false << "  "
                                         << "请输入邮箱";
        QTest::newRow("register: malformed") << false << "a+b@example.com"
                                             << "邮箱格式不正确";
        QTest::newRow("reset: empty") << true << ""
                                      << "请输入正确的邮箱地址";
        QTest::newRow("reset: malformed") << true << "demo@"
                                          << "请输入正确的邮箱地址";
    }
    void anEmptyAddressSendsNoCode() {
        QFETCH(bool, reset);
        QFETCH(QString, email);
        QFETCH(QString, message);
        PageFixture f;
        QVERIFY(reset ? f.openFromLogin(QStringLiteral("forgotPasswordButton"), QStringLiteral("resetPasswordPage"))
                      : f.openFromLogin(QStringLiteral("registerButton"), QStringLiteral("registerPage")));
        f.type(reset ? QStringLiteral("resetEmail") : QStringLiteral("registerEmail"), email);
        f.click(QStringLiteral("sendCodeButton"));
        // The message is expected on the click itself, before any request could be made.
        QCOMPARE(f.snackBars(), QStringList{message});
        QCoreApplication::processEvents();
        QVERIFY(f.requests(kSendCodePath).isEmpty());
    }

    // An empty snackBar means no snack bar at all. In the second row the equal five-character
    // confirmation gets no message. Differing new passwords give only a snack bar and leave every
    // field message empty.
    void theResetFormChecks_data() {
        QTest::addColumn<QStringList>("values");  // e-mail, code, new password, confirmation
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<QString>("snackBar");
        QTest::newRow("all empty") << QStringList{"", "", "", ""}
                                   << QStringList{"请输入绑定邮箱", "请输入邮箱验证码", "请输入新密码",
                                                  "请再次输入新密码"}
                                   << "";
        QTest::newRow("malformed, short code, five characters")
            << QStringList{"demo@example", "12345", "12345", "12345"}
            << QStringList{"邮箱格式不正确", "验证码为6位数字", "密码至少6个字符", ""} << "";
        QTest::newRow("differing new passwords") << QStringList{"demo@example.com", "123456", "secret1", "secret2"}
                                                 << QStringList{"", "", "", ""} << "两次输入的新密码不一致";
    }
    void theResetFormChecks() {
        QFETCH(QStringList, values);
        QFETCH(QStringList, errors);
        QFETCH(QString, snackBar);
        PageFixture f;
        QVERIFY(f.openFromLogin(QStringLiteral("forgotPasswordButton"), QStringLiteral("resetPasswordPage")));
        const QStringList names = {"resetEmail", "resetCode", "resetPassword", "resetConfirmPassword"};
        for (int i = 0; i < names.size(); ++i) f.type(names[i], values[i]);
        f.click(QStringLiteral("resetSubmitButton"));
        for (int i = 0; i < names.size(); ++i) QCOMPARE(f.error(names[i]), errors[i]);
        // An empty expected text maps to an empty list, not to a list holding one empty string.
        QCOMPARE(f.snackBars(), snackBar.isEmpty() ? QStringList() : QStringList{snackBar});
        QCoreApplication::processEvents();
        QVERIFY(f.requests(kResetPath).isEmpty());
    }

    // The demo world answers both steps. After a code was sent it accepts 123456 and stores the
    // new password.
    void aResetWithTheMailedCodeClosesThePage() {
        PageFixture f;
        QVERIFY(f.openFromLogin(QStringLiteral("forgotPasswordButton"), QStringLiteral("resetPasswordPage")));
        f.type(QStringLiteral("resetEmail"), QStringLiteral("demo@example.com"));
        f.click(QStringLiteral("sendCodeButton"));
        QTRY_COMPARE(f.snackBars(), QStringList{"验证码已发送"});
        f.app.root().window().snackBars().hideCurrent();
        f.type(QStringLiteral("resetCode"), QStringLiteral("123456"));
        f.type(QStringLiteral("resetPassword"), QStringLiteral("newpass1"));
        f.type(QStringLiteral("resetConfirmPassword"), QStringLiteral("newpass1"));
        f.click(QStringLiteral("resetSubmitButton"));
        // A successful reset pops back to the login page.
        QTRY_COMPARE(f.app.topPage(), QStringLiteral("loginPage"));
        QCOMPARE(f.snackBars().last(), QStringLiteral("密码重置成功，请使用新密码登录"));
        // The demo user's stored password is read back through text to prove the change reached
        // the world.
        QCOMPARE(text(*f.world->userNamed(DemoWorld::kUsername), "password"), QStringLiteral("newpass1"));
    }

    // No code was sent first, so the demo world refuses the code. The failure text gets a prefix
    // and "Exception: ".
    void aRefusedResetKeepsThePage() {
        PageFixture f;
        QVERIFY(f.openFromLogin(QStringLiteral("forgotPasswordButton"), QStringLiteral("resetPasswordPage")));
        f.type(QStringLiteral("resetEmail"), QStringLiteral("demo@example.com"));
        f.type(QStringLiteral("resetCode"), QStringLiteral("654321"));
        f.type(QStringLiteral("resetPassword"), QStringLiteral("newpass1"));
        f.type(QStringLiteral("resetConfirmPassword"), QStringLiteral("newpass1"));
        f.click(QStringLiteral("resetSubmitButton"));
        QTRY_COMPARE(f.snackBars(), QStringList{"重置密码失败: Exception: 验证码错误或已过期"});
        // The answer is asynchronous, so the check waits until the refusal re-enables the submit
        // button.
        QTRY_VERIFY(f.button(QStringLiteral("resetSubmitButton"))->isEnabled());
        QCOMPARE(f.app.topPage(), QStringLiteral("resetPasswordPage"));
        // The typed code survives the refusal, so it can be corrected and sent again.
        QCOMPARE(f.field(QStringLiteral("resetCode"))->text(), QStringLiteral("654321"));
    }

    // Each eye action toggles only its own field. Triggering the password's eye leaves the
    // confirmation hidden.
    void theEyesShowAndHideEachPassword() {
        PageFixture f;
        QVERIFY(f.openFromLogin(QStringLiteral("registerButton"), QStringLiteral("registerPage")));
        QLineEdit* password = f.field(QStringLiteral("registerPassword"));
        QLineEdit* confirm = f.field(QStringLiteral("registerConfirmPassword"));
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QCOMPARE(confirm->echoMode(), QLineEdit::Password);
        // The eye is a QAction found by name among the password field's children.
        password->findChild<QAction*>(QStringLiteral("registerPasswordEye"))->trigger();
        QCOMPARE(password->echoMode(), QLineEdit::Normal);
        QCOMPARE(confirm->echoMode(), QLineEdit::Password);
    }

    // Five characters gets a length message on the new password only. The equal confirmation gets
    // none. Differing passwords give only a snack bar.
    void theChangePasswordFormChecks_data() {
        QTest::addColumn<QStringList>("values");  // old, new, confirmation
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<QString>("snackBar");
        QTest::newRow("all empty") << QStringList{"", "", ""}
                                   << QStringList{"请输入旧密码", "请输入新密码", "请确认新密码"} << "";
        QTest::newRow("five characters") << QStringList{"demo1234", "12345", "12345"}
                                         << QStringList{"", "密码长度至少6位", ""} << "";
        QTest::newRow("differing") << QStringList{"demo1234", "secret1", "secret2"} << QStringList{"", "", ""}
                                   << "两次输入的新密码不一致";
    }
    void theChangePasswordFormChecks() {
        QFETCH(QStringList, values);
        QFETCH(QStringList, errors);
        QFETCH(QString, snackBar);
        // A fixture given demoToken starts already signed in. start must succeed before a page can
        // be pushed.
        PageFixture f(demoToken());
        QVERIFY(f.start());
        (void)f.app.navigator().push(new ChangePasswordPage(f.app.root().context()));
        const QStringList names = {"oldPassword", "newPassword", "confirmPassword"};
        for (int i = 0; i < names.size(); ++i) f.type(names[i], values[i]);
        f.click(QStringLiteral("changePasswordButton"));
        for (int i = 0; i < names.size(); ++i) QCOMPARE(f.error(names[i]), errors[i]);
        QCOMPARE(f.snackBars(), snackBar.isEmpty() ? QStringList() : QStringList{snackBar});
        QCoreApplication::processEvents();
        QVERIFY(f.requests(kChangePasswordPath).isEmpty());
    }

    void aPasswordChangeShowsTheErrorAsItIsOrCloses_data() {
        QTest::addColumn<QString>("old");
        QTest::addColumn<QString>("snackBar");
        QTest::addColumn<bool>("closed");
        QTest::newRow("wrong old password") << "wrong"
                                            << "Exception: 原密码错误" << false;
        QTest::newRow("right old password") << "demo1234"
                                            << "密码修改成功" << true;
    }
    // A wrong old password shows the server's text with only "Exception: " before it, unlike the
    // prefixed register and reset failures. A right one closes the page back to the main page.
    void aPasswordChangeShowsTheErrorAsItIsOrCloses() {
        QFETCH(QString, old);
        QFETCH(QString, snackBar);
        QFETCH(bool, closed);
        const QString token = demoToken();
        PageFixture signedIn(token);
        QVERIFY(signedIn.start());
        QCOMPARE(signedIn.app.topPage(), QStringLiteral("mainPage"));
        (void)signedIn.app.navigator().push(new ChangePasswordPage(signedIn.app.root().context()));
        signedIn.type(QStringLiteral("oldPassword"), old);
        // The new password may equal the old one: the page does not compare them.
        signedIn.type(QStringLiteral("newPassword"), QStringLiteral(" demo1234"));
        signedIn.type(QStringLiteral("confirmPassword"), QStringLiteral(" demo1234"));
        signedIn.click(QStringLiteral("changePasswordButton"));
        QTRY_COMPARE(signedIn.snackBars(), QStringList{snackBar});
        const Json sent = signedIn.requests(kChangePasswordPath).value(0).json();
        QCOMPARE(sent.value("new_password", ""), std::string(" demo1234"));
        QCOMPARE(sent.value("old_password", ""), old.toStdString());
        // The page pops asynchronously after success, so the top page is polled.
        QTRY_COMPARE(signedIn.app.topPage(),
                     closed ? QStringLiteral("mainPage") : QStringLiteral("changePasswordPage"));
        // On refusal the old password stays typed in its field.
        if (!closed) QCOMPARE(signedIn.field(QStringLiteral("oldPassword"))->text(), old);
        // The session stays either way.
        QCOMPARE(signedIn.app.secureStore().values.value(QStringLiteral("auth_token")), token);
    }

private:
    // Reads a string member of a demo-world user record through json::string. The reset slot uses
    // it to check the stored password.
    static QString text(const Json& user, const char* key) { return json::string(user, key); }
};

// QTEST_MAIN creates the application object the widgets need, then runs every private slot, once
// per row for slots with a data function.
QTEST_MAIN(TestAccountPages)
#include "tst_account_pages.moc"
