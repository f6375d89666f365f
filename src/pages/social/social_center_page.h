#pragma once
// The social centre: friends and the guestbook wall (its content comes with the social pages).

#include "pages/placeholder_page.h"

struct PageContext;

class SocialCenterPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit SocialCenterPage(PageContext& context, QWidget* parent = nullptr);
};
