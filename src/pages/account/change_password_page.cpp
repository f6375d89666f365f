/*
 * Changes the password from a page with three hidden fields (old, new and the new one repeated)
 * and a busy-aware submit button. The constructor lays the fields out in a scroll column under an
 * app bar, and a click or Enter in the last field starts changePassword. changePassword checks the
 * fields locally and sends the request. On success it shows a message and pops the page if it is
 * still on top; on failure it shows the error's text and frees the button.
 */
#include "pages/account/change_password_page.h"

#include "async/async.h"
#include "pages/account/account_form.h"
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
#include <QPointer>
#include <QVBoxLayout>

ChangePasswordPage::ChangePasswordPage(PageContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("changePasswordPage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(accountFormStyleSheet() +
                  themedStyleSheet(QStringLiteral("ChangePasswordPage { background: @pageBackground; }")));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new AppBar(QStringLiteral("修改密码"), &context_.navigator, this));
    QVBoxLayout* layout = addScrollColumn(this, outer, QMargins(24, 24, 24, 24), 14);
    QWidget* column = layout->parentWidget();

    auto secret = [&](const QString& name, const QString& label, const QString& emptyMessage) {
        FormField* field = makeSecretField(name, label, emptyMessage, column);
        layout->addWidget(field);
        return field;
    };
    old_ = secret(QStringLiteral("oldPassword"), QStringLiteral("旧密码"), QStringLiteral("请输入旧密码"));
    new_ = secret(QStringLiteral("newPassword"), QStringLiteral("新密码"), QStringLiteral("请输入新密码"));
    // Replaces the check makeSecretField set, so an empty field gets this message and anything
    // shorter than 6 untrimmed characters fails: "abc12" (5) shows the length message, while
    // "abc123" passes.
    new_->setCheck([](const QString& text) {
        if (text.isEmpty()) return QStringLiteral("请输入新密码");
        return text.size() < 6 ? QStringLiteral("密码长度至少6位") : QString();
    });
    confirm_ = secret(QStringLiteral("confirmPassword"), QStringLiteral("确认新密码"), QStringLiteral("请确认新密码"));
    layout->addSpacing(8);
    submit_ = new BusyButton(QStringLiteral("确认修改"), QStringLiteral("changePasswordButton"), column);
    submit_->setProperty("filled", true);
    // busy_ blocks a second request while one is running; Enter in the confirm field reaches this
    // same handler through click().
    connect(submit_, &QPushButton::clicked, this, [this] {
        if (!busy_) fireAndForget(changePassword());
    });
    connect(confirm_->edit(), &QLineEdit::returnPressed, submit_, &QPushButton::click);
    layout->addWidget(submit_);
    layout->addStretch();
}

void ChangePasswordPage::setBusy(bool busy) {
    busy_ = busy;
    submit_->setBusy(busy);
}

QCoro::Task<> ChangePasswordPage::changePassword() {
    // Every field shows its own message first; the match test runs only when all three passed.
    if (!validateAll({old_, new_, confirm_})) co_return;
    SnackBarHost& snackBars = context_.snackBars;
    if (new_->text() != confirm_->text()) {
        snackBars.showMessage(QStringLiteral("两次输入的新密码不一致"));
        co_return;
    }
    // The page can be closed while the request runs. After each await, self must be checked before
    // any member is touched.
    QPointer self(this);
    setBusy(true);
    // context_ is a member, so it can't be read through a destroyed page; the pointer and the
    // snack-bar reference are taken before the await for that reason.
    PageContext* context = &context_;
    const QString newPassword = new_->text();
    const QString oldPassword = old_->text();
    try {
        co_await context->api.changePassword(newPassword, oldPassword);
        if (!self) co_return;
        snackBars.showMessage(QStringLiteral("密码修改成功"));
        // Popping only when this page is on top keeps a later page from being closed by mistake.
        // After success busy_ stays set, so the button cannot send again.
        if (context->navigator.currentPage() == this) context->navigator.pop();
        co_return;
    } catch (const std::exception& e) {
        // The error's own text, no prefix of the page's.
        if (self) snackBars.showMessage(errorDisplayText(e));
    }
    if (self) setBusy(false);
}
