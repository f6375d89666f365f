/*
 * Builds the password-reset form under an app bar and drives it through EmailCodeForm. sendCode
 * asks for a code with the purpose "reset_password". submit checks four fields and the matching
 * new passwords, then calls resetPassword. After a successful reset the page pops itself, but only
 * if it is still the top page.
 */
#include "pages/account/reset_password_page.h"

#include "pages/page_context.h"
#include "services/api/api_service.h"
#include "widgets/app_bar.h"
#include "widgets/busy_button.h"
#include "widgets/icons.h"
#include "widgets/navigator.h"
#include "widgets/scroll_column.h"
#include "widgets/snack_bar_host.h"
#include "widgets/theme.h"

#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

ResetPasswordPage::ResetPasswordPage(PageContext& context, QWidget* parent)
    : EmailCodeForm(context, QStringLiteral("s"), parent) {
    setObjectName(QStringLiteral("resetPasswordPage"));
    // Unlike registration, no page-specific rules are added; the app bar replaces the hand-built
    // back arrow.
    setStyleSheet(accountFormStyleSheet());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new AppBar(QStringLiteral("找回密码"), &context_.navigator, this));
    QVBoxLayout* column = addScrollColumn(this, outer, QMargins(24, 24, 24, 24));
    QVBoxLayout* layout = addFormCard(column, QStringLiteral("通过邮箱重置密码"),
                                      QStringLiteral("请输入绑定邮箱，完成验证码校验后设置新密码"), true);
    QWidget* card = layout->parentWidget();

    email_ = makeEmailField(QStringLiteral("resetEmail"), QStringLiteral("绑定邮箱"), QStringLiteral("请输入绑定邮箱"),
                            card);
    code_ = makeCodeField(QStringLiteral("resetCode"), QStringLiteral("邮箱验证码"), QStringLiteral("请输入邮箱验证码"),
                          card);
    password_ = makeNewPasswordField(QStringLiteral("resetPassword"), QStringLiteral("新密码"),
                                     QStringLiteral("请输入新密码"), card);
    confirm_ = makeSecretField(QStringLiteral("resetConfirmPassword"), QStringLiteral("确认新密码"),
                               QStringLiteral("请再次输入新密码"), card);

    layout->addWidget(email_);
    layout->addWidget(withSendButton(code_));
    layout->addWidget(password_);
    layout->addWidget(confirm_);
    layout->addSpacing(8);
    layout->addWidget(makeSubmit(QStringLiteral("重置密码"), QStringLiteral("resetSubmitButton"), card, confirm_));
}

void ResetPasswordPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(),
                     diagonalGradient(rect(), ui_colors::kResetBackgroundStart, ui_colors::kResetBackgroundEnd));
}

QCoro::Task<> ResetPasswordPage::sendCode() {
    const QString email = email_->text().trimmed();
    // One message covers every address isValidEmail rejects; there is no separate message for an
    // empty field here.
    if (!isValidEmail(email)) {
        context_.snackBars.showMessage(QStringLiteral("请输入正确的邮箱地址"));
        co_return;
    }
    co_await requestCode(QStringLiteral("reset_password"), email, MessageFrom::kMessage,
                         QStringLiteral("验证码已发送至邮箱"), MessageFrom::kMessage);
}

QCoro::Task<> ResetPasswordPage::submit() {
    if (!validateAll({email_, code_, password_, confirm_})) co_return;
    SnackBarHost& snackBars = context_.snackBars;
    // This runs only after all four field checks have passed, so the mismatch message appears
    // alone.
    if (password_->text() != confirm_->text()) {
        snackBars.showMessage(QStringLiteral("两次输入的新密码不一致"));
        co_return;
    }
    // The page may be gone when the reset request returns; self guards every later use of its
    // members.
    QPointer self(this);
    setBusy(true);
    // The context is kept as a pointer taken before the await, so the navigator is reached without
    // going through this.
    PageContext* context = &context_;
    const QString email = email_->text().trimmed();
    const QString password = password_->text();
    const QString code = code_->text().trimmed();
    try {
        co_await context->api.resetPassword(email, password, code);
        if (!self) co_return;
        snackBars.showMessage(QStringLiteral("密码重置成功，请使用新密码登录"));
        // Busy is left set on success because the co_return skips setBusy(false); the page is
        // expected to close here.
        if (context->navigator.currentPage() == this) context->navigator.pop();
        co_return;
    } catch (const std::exception& e) {
        if (self) snackBars.showMessage(QStringLiteral("重置密码失败: ") + errorDisplayText(e));
    }
    // Reached only after a failure, so the form becomes usable for another attempt.
    if (self) setBusy(false);
}
