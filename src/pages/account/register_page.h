#pragma once
// Registration with an e-mail code (its form comes with the account pages).

#include "pages/placeholder_page.h"

struct PageContext;

class RegisterPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit RegisterPage(PageContext& context, QWidget* parent = nullptr);
};
