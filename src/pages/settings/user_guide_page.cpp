#include "pages/settings/user_guide_page.h"

#include "app/app_context.h"

UserGuidePage::UserGuidePage(AppContext& context, QWidget* parent)
    : PlaceholderPage(QStringLiteral("userGuidePage"), QStringLiteral("点我成精"), QStringLiteral("使用指南即将上线"),
                                                                                                  &context.navigator,
                                                                                                  parent) {}
