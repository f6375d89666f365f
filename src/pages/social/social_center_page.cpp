#include "pages/social/social_center_page.h"

#include "pages/page_context.h"

SocialCenterPage::SocialCenterPage(PageContext& context, QWidget* parent)
    : PlaceholderPage(QStringLiteral("socialCenterPage"), QStringLiteral("朋友"), QStringLiteral("社交中心即将上线"),
                                                                                                 &context.navigator,
                                                                                                 parent) {}
