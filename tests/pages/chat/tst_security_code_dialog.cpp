// The security code an answer asks for: which dialog opens, the checks in their order, the
// requests, and the withheld answer that success brings.

#include "support/ui/chat_fixture.h"

#include "pages/chat/security_code_dialog.h"
#include "support/backend_client.h"
#include "support/demo_world.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The backend paths the dialog posts to. The tests count and read the requests recorded for each
// one.
const QString kSetCode = QStringLiteral("/ai/api/security/set-code");
const QString kVerify = QStringLiteral("/ai/api/security/verify-and-resume");
const QString kRequestReset = QStringLiteral("/ai/api/security/request-reset-code");
const QString kReset = QStringLiteral("/ai/api/security/reset-code");

// A chat answer that withholds its content. Its response text shows in the dialog,
// needs_verification asks for a code, and security_action is left out when action is null.
Json protectedAnswer(const char* action, bool resetAvailable) {
    Json answer = {{"response", "这条内容受保护"}, {"needs_verification", true}, {"reset_available", resetAvailable}};
    if (action) answer["security_action"] = action;
    return answer;
}

// Returns the first visible SecurityCodeDialog among the top-level widgets, or null while none is
// shown yet.
SecurityCodeDialog* shownDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<SecurityCodeDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
}

// The fields and buttons are looked up by object name. A name that does not match the dialog's
// gives null, and the call then crashes on it.
void fill(SecurityCodeDialog* dialog, const char* field, const QString& text) {
    dialog->findChild<QLineEdit*>(QString::fromLatin1(field))->setText(text);
}

void press(SecurityCodeDialog* dialog, const char* button) {
    QTest::mouseClick(dialog->findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
}

}  // namespace

class TestSecurityCodeDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void checksInOrder_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("values");
        // An empty expected error means the check must return no value.
        QTest::addColumn<QString>("error");  // empty: passes
        const int verify = int(SecurityCodeDialog::Mode::kVerify), create = int(SecurityCodeDialog::Mode::kCreate),
                  reset = int(SecurityCodeDialog::Mode::kReset);
        // Verify needs only a non-empty code, so a two-digit code passes.
        QTest::newRow("verify empty") << verify << QStringList{""} << "请输入安全验证码";
        QTest::newRow("verify any code") << verify << QStringList{"12"} << "";
        QTest::newRow("create five digits")
            << create << QStringList{"12345", "12345"} << "请输入6位数及以上纯数字验证码";
        QTest::newRow("create a letter") << create << QStringList{"12345a", "12345a"}
                                         << "请输入6位数及以上纯数字验证码";
        // Full-width digits are refused along with letters, so only ASCII digits count toward the
        // six.
        QTest::newRow("create full-width digits")
            << create << QStringList{"１２３４５６", "１２３４５６"} << "请输入6位数及以上纯数字验证码";
        QTest::newRow("create differing") << create << QStringList{"123456", "123457"} << "两次输入的验证码不一致";
        QTest::newRow("create six digits") << create << QStringList{"123456", "123456"} << "";
        QTest::newRow("create eight digits") << create << QStringList{"12345678", "12345678"} << "";
        // Reset checks the mail code first and reports it before looking at the new codes, so
        // whatever is in the other two fields does not matter here.
        QTest::newRow("reset mail code of five")
            << reset << QStringList{"12345", "x", "y"} << "请输入邮箱中的6位验证码";
        // The mail code must be exactly six digits: seven is refused just as five is, even with
        // valid new codes.
        QTest::newRow("reset mail code of seven")
            << reset << QStringList{"1234567", "123456", "123456"} << "请输入邮箱中的6位验证码";
        QTest::newRow("reset short new code")
            << reset << QStringList{"123456", "12345", "x"} << "新安全验证码需为6位数及以上纯数字";
        QTest::newRow("reset differing") << reset << QStringList{"123456", "654321", "654320"}
                                         << "两次输入的新安全验证码不一致";
        QTest::newRow("reset accepted") << reset << QStringList{"123456", "654321", "654321"} << "";
    }
    void checksInOrder() {
        QFETCH(int, mode);
        QFETCH(QStringList, values);
        QFETCH(QString, error);
        std::optional<QString> found;
        switch (SecurityCodeDialog::Mode(mode)) {
            case SecurityCodeDialog::Mode::kVerify:
                found = security_code::checkVerify(values[0]);
                break;
            case SecurityCodeDialog::Mode::kCreate:
                found = security_code::checkCreate(values[0], values[1]);
                break;
            case SecurityCodeDialog::Mode::kReset:
                found = security_code::checkReset(values[0], values[1], values[2]);
                break;
        }
        // A returned error is compared with the row, and no error becomes an empty string.
        QCOMPARE(found.value_or(QString()), error);
    }

    void theActionChoosesTheDialog_data() {
        QTest::addColumn<Json>("answer");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<bool>("resetShown");
        // create_code opens the create dialog and leaves out the reset button, even when
        // reset_available is true.
        QTest::newRow("create, even with reset available")
            << protectedAnswer("create_code", true) << "createSecurityCodeDialog" << false;
        QTest::newRow("verify with reset")
            << protectedAnswer("verify_code", true) << "verifySecurityCodeDialog" << true;
        // Without security_action the verify dialog opens, and reset_available false leaves the
        // reset button out.
        QTest::newRow("no action, no reset") << protectedAnswer(nullptr, false) << "verifySecurityCodeDialog" << false;
    }
    void theActionChoosesTheDialog() {
        QFETCH(Json, answer);
        QFETCH(QString, dialog);
        QFETCH(bool, resetShown);
        ChatFixture chat;
        chat.answer(answer);
        QVERIFY(chat.open());
        // The send is launched without waiting, because it stays open while the dialog is up;
        // sent->finished is checked once the dialog is dealt with.
        const auto sent = launch(chat.page->sendMessage(QStringLiteral("私密日记")));
        SecurityCodeDialog* shown = nullptr;
        // The assignment inside QTRY_VERIFY keeps polling until a dialog shows, and leaves that
        // dialog in shown.
        QTRY_VERIFY((shown = shownDialog()));
        QCOMPARE(shown->objectName(), dialog);
        QCOMPARE(shown->findChild<QLabel*>(QStringLiteral("securityMessage"))->text(),
                 QStringLiteral("这条内容受保护"));
        // The reset button is compared by whether it exists, not by whether it is visible.
        QCOMPARE(shown->findChild<QPushButton*>(QStringLiteral("resetCodeButton")) != nullptr, resetShown);
        // The answer's text is in the conversation already.
        QCOMPARE(chat.texts().last(), QStringLiteral("这条内容受保护"));
        // Cancelling ends the send without any verify request.
        press(shown, "securityCancel");
        QTRY_VERIFY(sent->finished);
        QVERIFY(chat.app.backend().requestsTo(kVerify).isEmpty());
    }

    void verifyingShowsTheWithheldAnswer() {
        ChatFixture chat;
        chat.answer(protectedAnswer("verify_code", true));
        // The first code is wrong; the dialog stays and says why.
        chat.app.backend().scriptOnce(
            "POST", kVerify, ScriptedAnswer::json(Json{{"success", false}, {"message", "验证码错误"}}).after(300));
        // This second scripted verify answer succeeds. The first one fails after 300 ms, which
        // leaves time to watch the dialog while it is busy.
        chat.app.backend().scriptOnce("POST", kVerify,
                                      ScriptedAnswer::json(Json{{"success", true}, {"response", "受保护的内容"}}));
        QVERIFY(chat.open());
        const auto sent = launch(chat.page->sendMessage(QStringLiteral("私密日记")));
        SecurityCodeDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = shownDialog()));
        // A code of blanks only is trimmed to empty and refused in the dialog, so no request goes
        // out.
        fill(dialog, "securityCodeField", QStringLiteral("   "));
        press(dialog, "securitySubmit");
        QCOMPARE(dialog->errorText(), QStringLiteral("请输入安全验证码"));
        QVERIFY(chat.app.backend().requestsTo(kVerify).isEmpty());

        // The blanks around the code are trimmed before sending, as the request body "111111"
        // below shows.
        fill(dialog, "securityCodeField", QStringLiteral(" 111111 "));
        press(dialog, "securitySubmit");
        // While the request runs nothing can be pressed.
        QTRY_VERIFY(dialog->isSubmitting());
        QVERIFY(!dialog->findChild<QPushButton*>(QStringLiteral("securityCancel"))->isEnabled());
        QVERIFY(!dialog->findChild<QPushButton*>(QStringLiteral("resetCodeButton"))->isEnabled());
        QVERIFY(!dialog->findChild<QPushButton*>(QStringLiteral("securitySubmit"))->isEnabled());
        // A failed verify keeps the dialog open with the server's message and ends the busy state.
        QTRY_COMPARE(dialog->errorText(), QStringLiteral("验证码错误"));
        QVERIFY(!dialog->isSubmitting());
        QCOMPARE(chat.app.backend().requestsTo(kVerify).first().json(), (Json{{"security_code", "111111"}}));

        fill(dialog, "securityCodeField", QStringLiteral("222222"));
        press(dialog, "securitySubmit");
        // The right code closes the dialog, and the withheld response becomes the last chat text.
        QTRY_VERIFY(sent->finished);
        QVERIFY(!shownDialog());
        QCOMPARE(chat.texts().last(), QStringLiteral("受保护的内容"));
    }

    void creatingSetsThenVerifies() {
        ChatFixture chat;
        chat.answer(protectedAnswer("create_code", false));
        // Create posts to set-code and then verifies with the same code, so both endpoints are
        // scripted to succeed.
        chat.app.backend().script("POST", kSetCode, ScriptedAnswer::json(Json{{"success", true}}));
        chat.app.backend().script("POST", kVerify,
                                  ScriptedAnswer::json(Json{{"success", true}, {"response", "受保护的内容"}}));
        QVERIFY(chat.open());
        const auto sent = launch(chat.page->sendMessage(QStringLiteral("私密日记")));
        SecurityCodeDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = shownDialog()));
        // The new code field hides what is typed.
        QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("newCodeField"))->echoMode(), QLineEdit::Password);
        fill(dialog, "newCodeField", QStringLiteral(" 123456 "));
        fill(dialog, "confirmCodeField", QStringLiteral("123456"));
        press(dialog, "securitySubmit");
        QTRY_VERIFY(sent->finished);
        // The trimmed new code and its confirmation both go to set-code, and the same code then
        // goes to verify-and-resume.
        QCOMPARE(chat.app.backend().requestsTo(kSetCode).first().json(),
                 (Json{{"security_code", "123456"}, {"confirm_security_code", "123456"}}));
        QCOMPARE(chat.app.backend().requestsTo(kVerify).first().json(), (Json{{"security_code", "123456"}}));
        QCOMPARE(chat.texts().last(), QStringLiteral("受保护的内容"));
        QVERIFY(chat.snacks().contains(QStringLiteral("安全验证码创建成功")));
    }

    void resettingRequestsAMailCodeFirst() {
        ChatFixture chat;
        chat.answer(protectedAnswer("verify_code", true));
        chat.app.backend().script("POST", kRequestReset, ScriptedAnswer::json(Json{{"success", true}}));
        chat.app.backend().script("POST", kReset,
                                  ScriptedAnswer::json(Json{{"success", true}, {"response", "受保护的内容"}}));
        QVERIFY(chat.open());
        const auto sent = launch(chat.page->sendMessage(QStringLiteral("私密日记")));
        SecurityCodeDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = shownDialog()));
        // The reset button first asks the backend to mail a code; the dialog switches to reset
        // mode only after that request.
        press(dialog, "resetCodeButton");
        QTRY_VERIFY((dialog = shownDialog()) && dialog->mode() == SecurityCodeDialog::Mode::kReset);
        QCOMPARE(chat.app.backend().requestsTo(kRequestReset).size(), 1);
        // The mail code shows; the new codes do not.
        QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("mailCodeField"))->echoMode(), QLineEdit::Normal);
        QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("newCodeField"))->echoMode(), QLineEdit::Password);
        // A seven-digit mail code is refused in the dialog before any reset request is made.
        fill(dialog, "mailCodeField", QStringLiteral("1234567"));
        press(dialog, "securitySubmit");
        QCOMPARE(dialog->errorText(), QStringLiteral("请输入邮箱中的6位验证码"));
        fill(dialog, "mailCodeField", QStringLiteral("123456"));
        fill(dialog, "newCodeField", QStringLiteral("654321"));
        fill(dialog, "confirmCodeField", QStringLiteral("654321"));
        press(dialog, "securitySubmit");
        QTRY_VERIFY(sent->finished);
        // The reset body carries the mail code as verification_code and the new code twice.
        QCOMPARE(chat.app.backend().requestsTo(kReset).first().json(), (Json{{"verification_code", "123456"},
                                                                             {"new_security_code", "654321"},
                                                                             {"confirm_security_code", "654321"}}));
        QCOMPARE(chat.texts().last(), QStringLiteral("受保护的内容"));
        const QStringList snacks = chat.snacks();
        QVERIFY(snacks.contains(QStringLiteral("重置验证码已发送到绑定邮箱")));
        QVERIFY(snacks.contains(QStringLiteral("安全验证码已重置")));
    }

    void aRefusedMailCodeOpensNoDialog() {
        ChatFixture chat;
        chat.answer(protectedAnswer("verify_code", true));
        // A 400 from request-reset ends the flow: no reset dialog opens, the send finishes, and
        // the snack carries the failure with its exception text.
        chat.app.backend().script("POST", kRequestReset,
                                  ScriptedAnswer::json(400, Json{{"success", false}, {"message", "发送太频繁"}}));
        QVERIFY(chat.open());
        const auto sent = launch(chat.page->sendMessage(QStringLiteral("私密日记")));
        SecurityCodeDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = shownDialog()));
        press(dialog, "resetCodeButton");
        QTRY_VERIFY(sent->finished);
        QVERIFY(!shownDialog());
        QVERIFY(chat.snacks().first().startsWith(QStringLiteral("发送重置验证码失败: Exception: ")));
    }

    // Runs against a started backend with the demo world installed, with no scripted answers. The
    // first protected message asks for a code to be created; once one is set and verified, the
    // next send asks to verify with reset available.
    void theDemoWorldWithholdsUntilACodeIsCreated() {
        BackendClient client;
        QVERIFY(client.startBackend());
        client.freshClient();
        auto world = DemoWorld::install(client.backend);
        ApiService& api = *client.api;
        QVERIFY(runTask(api.login(DemoWorld::kUsername, DemoWorld::kPassword)).ok());
        const ChatResponse first = runTask(api.sendMessage(QStringLiteral("私密日记"))).get();
        QVERIFY(first.needsVerification);
        QCOMPARE(first.securityAction.value_or(QString()), QStringLiteral("create_code"));
        QVERIFY(runTask(api.setSecurityCode(QStringLiteral("123456"), QStringLiteral("123456"))).ok());
        const ChatResponse resumed = runTask(api.verifySecurityCodeAndResume(QStringLiteral("123456"))).get();
        QCOMPARE(resumed.response, QStringLiteral("🔒 受保护的内容：私密日记"));
        const ChatResponse again = runTask(api.sendMessage(QStringLiteral("私密日记"))).get();
        QVERIFY(again.needsVerification && again.resetAvailable);
        QCOMPARE(again.securityAction.value_or(QString()), QStringLiteral("verify_code"));
    }
};

QTEST_MAIN(TestSecurityCodeDialog)
#include "tst_security_code_dialog.moc"
