#pragma once
// Password reset with an e-mail code (its form comes with the account pages).

#include "pages/placeholder_page.h"

struct AppContext;

class ResetPasswordPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit ResetPasswordPage(AppContext& context, QWidget* parent = nullptr);
};
