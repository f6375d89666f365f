#pragma once
// The guide to what the assistant can do (its content comes with the settings pages).

#include "pages/placeholder_page.h"

struct PageContext;

class UserGuidePage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit UserGuidePage(PageContext& context, QWidget* parent = nullptr);
};
