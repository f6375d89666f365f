#pragma once
// Password reset with an e-mail code (its form comes with the account pages).

#include "pages/placeholder_page.h"

struct PageContext;

class ResetPasswordPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit ResetPasswordPage(PageContext& context, QWidget* parent = nullptr);
};
