#include "pages/account/reset_password_page.h"

#include "pages/page_context.h"

ResetPasswordPage::ResetPasswordPage(PageContext& context, QWidget* parent)
    : PlaceholderPage(QStringLiteral("resetPasswordPage"), QStringLiteral("找回密码"),
                                                                          QStringLiteral("找回密码功能即将上线"),
                                                                                         &context.navigator, parent) {}
