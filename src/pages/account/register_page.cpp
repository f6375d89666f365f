#include "pages/account/register_page.h"

#include "pages/page_context.h"

RegisterPage::RegisterPage(PageContext& context, QWidget* parent)
    : PlaceholderPage(QStringLiteral("registerPage"), QStringLiteral("注册"), QStringLiteral("注册功能即将上线"), &context.navigator, parent) {}
