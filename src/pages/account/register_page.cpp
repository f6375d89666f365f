/*
 * Builds the registration form on a gradient page and drives its two requests through the
 * EmailCodeForm base. sendCode checks the typed address and passes it to requestCode with the
 * purpose "register". submit checks every field, compares the two passwords and calls the
 * registration API. The five fields are created once in the constructor, and both coroutines read
 * them only when they run. On success the new user goes to the shell together with this page; on
 * failure the busy state is lifted and the error is shown.
 */
#include "pages/account/register_page.h"

#include "pages/page_context.h"
#include "services/api/api_service.h"
#include "widgets/busy_button.h"
#include "widgets/icons.h"
#include "widgets/navigator.h"
#include "widgets/scroll_column.h"
#include "widgets/snack_bar_host.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {}

RegisterPage::RegisterPage(PageContext& context, QWidget* parent)
    : EmailCodeForm(context, QStringLiteral("秒"), parent) {
    setObjectName(QStringLiteral("registerPage"));
    // The page's own rules are appended to the shared form sheet and select by the object names
    // set on the title and back button below, so renaming either widget loses its styling.
    setStyleSheet(
        accountFormStyleSheet() +
        themedStyleSheet(QStringLiteral("#registerTitle { color: white; font-size: 22px; font-weight: bold; }"
                                        "#backButton { border: none; border-radius: 8px; padding: 6px; outline: none; }"
                                        "#backButton:hover, #backButton:focus { background: @onGradientHover; }")));
    auto* outer = new QVBoxLayout(this);
    // A zero bottom margin lets the scroll column reach the page's lower edge; the column's own
    // 24px bottom margin supplies the gap instead.
    outer->setContentsMargins(12, 12, 12, 0);

    // No app bar on the gradient: a back arrow and the title.
    auto* header = new QHBoxLayout;
    auto* back = new QPushButton(this);
    back->setFlat(true);
    back->setObjectName(QStringLiteral("backButton"));
    back->setAccessibleName(QStringLiteral("返回"));
    back->setToolTip(QStringLiteral("返回"));
    back->setIcon(icons::arrowBack(Qt::white));
    back->setIconSize(QSize(24, 24));
    back->setCursor(Qt::PointingHandCursor);
    connect(back, &QPushButton::clicked, this, [this] {
        // The pop happens only while this page is on top, so a click handled after another page
        // was pushed never closes that other page.
        if (context_.navigator.currentPage() == this) context_.navigator.pop();
    });
    header->addWidget(back);
    auto* title = new QLabel(QStringLiteral("注册账号"), this);
    title->setObjectName(QStringLiteral("registerTitle"));
    header->addWidget(title, 1);
    outer->addLayout(header);

    QVBoxLayout* column = addScrollColumn(this, outer, QMargins(12, 12, 12, 24));
    QVBoxLayout* layout =
        addFormCard(column, QStringLiteral("创建新账号"), QStringLiteral("请填写以下信息完成注册"), false);
    // The fields are parented to the card, which is the widget owning the layout addFormCard
    // returned.
    QWidget* card = layout->parentWidget();

    username_ = new FormField(QStringLiteral("registerUsername"), QStringLiteral("用户名 *"),
                              icons::personOutline(ui_colors::kFieldIcon), card);
    // The check returns an empty string for valid input and the message otherwise. Blanks are
    // trimmed before counting, so " ab " has 2 characters and fails with the minimum-length
    // message.
    username_->setCheck([](const QString& text) {
        const QString name = text.trimmed();
        if (name.isEmpty()) return QStringLiteral("请输入用户名");
        return name.size() < 3 ? QStringLiteral("用户名至少3个字符") : QString();
    });
    email_ =
        makeEmailField(QStringLiteral("registerEmail"), QStringLiteral("邮箱 *"), QStringLiteral("请输入邮箱"), card);
    code_ =
        makeCodeField(QStringLiteral("registerCode"), QStringLiteral("验证码 *"), QStringLiteral("请输入验证码"), card);
    password_ = makeNewPasswordField(QStringLiteral("registerPassword"), QStringLiteral("密码 *"),
                                     QStringLiteral("请输入密码"), card);
    confirm_ = makeSecretField(QStringLiteral("registerConfirmPassword"), QStringLiteral("确认密码 *"),
                               QStringLiteral("请再次输入密码"), card);

    layout->addWidget(username_);
    layout->addWidget(email_);
    // The code field goes in as the row withSendButton returns, not on its own.
    layout->addWidget(withSendButton(code_));
    layout->addWidget(password_);
    layout->addWidget(confirm_);
    layout->addSpacing(8);
    layout->addWidget(makeSubmit(QStringLiteral("注册"), QStringLiteral("registerSubmitButton"), card, confirm_));
    auto* note = new QLabel(QStringLiteral("注册即表示同意用户协议和隐私政策"), card);
    note->setObjectName(QStringLiteral("formNote"));
    layout->addWidget(note, 0, Qt::AlignHCenter);
}

void RegisterPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), diagonalGradient(rect(), brand::kSeed, brand::kSeedEnd));
}

QCoro::Task<> RegisterPage::sendCode() {
    const QString email = email_->text().trimmed();
    // An empty address and a malformed one get different messages, and neither reaches
    // requestCode.
    if (email.isEmpty()) {
        context_.snackBars.showMessage(QStringLiteral("请输入邮箱"));
        co_return;
    }
    if (!isValidEmail(email)) {
        context_.snackBars.showMessage(QStringLiteral("邮箱格式不正确"));
        co_return;
    }
    co_await requestCode(QStringLiteral("register"), email, MessageFrom::kFixed,
                         QStringLiteral("验证码已发送到您的邮箱"), MessageFrom::kMessageOrError);
}

QCoro::Task<> RegisterPage::submit() {
    // Every field's own check runs first; the password match is tested only afterwards, so a
    // mismatch message never hides a field error.
    if (!validateAll({username_, email_, code_, password_, confirm_})) co_return;
    SnackBarHost& snackBars = context_.snackBars;
    if (password_->text() != confirm_->text()) {
        snackBars.showMessage(QStringLiteral("两次输入的密码不一致"));
        co_return;
    }
    // The page may be destroyed while the request is pending, so every use of its members after
    // the await is guarded by self.
    QPointer self(this);
    setBusy(true);
    // The context and snack bar host are taken before the await, so they are reached without going
    // through this.
    PageContext* context = &context_;
    // Inputs are read before the request: name, address and code are trimmed, and the password is
    // sent exactly as typed.
    const QString email = email_->text().trimmed();
    const QString password = password_->text();
    const QString username = username_->text().trimmed();
    const QString code = code_->text().trimmed();
    try {
        User user = co_await context->api.registerWithVerification(email, password, username, code);
        if (!self) co_return;
        snackBars.showMessage(QStringLiteral("注册成功！"));
        // On success the co_return skips setBusy(false), so the page stays busy when it is handed
        // to the shell.
        context->shell.userSignedIn(std::move(user), this);
        co_return;
    } catch (const std::exception& e) {
        if (self) snackBars.showMessage(QStringLiteral("注册失败: ") + errorDisplayText(e));
    }
    // Reached only after a failure; clearing busy lets the user try again.
    if (self) setBusy(false);
}
