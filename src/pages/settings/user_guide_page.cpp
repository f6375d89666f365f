#include "pages/settings/user_guide_page.h"

#include "pages/page_context.h"

UserGuidePage::UserGuidePage(PageContext& context, QWidget* parent)
    : PlaceholderPage(QStringLiteral("userGuidePage"), QStringLiteral("点我成精"), QStringLiteral("使用指南即将上线"),
                                                                                                  &context.navigator,
                                                                                                  parent) {}
