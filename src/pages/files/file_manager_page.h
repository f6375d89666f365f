#pragma once
// The user's stored files (its content comes with the file pages).

#include "pages/placeholder_page.h"

struct PageContext;

class FileManagerPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit FileManagerPage(PageContext& context, QWidget* parent = nullptr);
};
