#pragma once
// The guide to what the assistant can do (its content comes with the settings pages).

#include "pages/placeholder_page.h"

struct AppContext;

class UserGuidePage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit UserGuidePage(AppContext& context, QWidget* parent = nullptr);
};
