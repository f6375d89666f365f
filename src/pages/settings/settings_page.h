#pragma once
// The settings, fourth page of the home page (its entries come with the settings issue).
// Its leading button opens the home page's drawer; a saved theme change is reported back.

#include "models/user.h"

#include <QWidget>

#include <functional>

struct PageContext;
class QLabel;

class SettingsPage : public QWidget {
    Q_OBJECT
public:
    SettingsPage(PageContext& context, User user, std::function<void()> onThemeChanged,
                 std::function<void()> openDrawer, QWidget* parent = nullptr);

    void setUser(User user);
    const User& user() const { return user_; }

    // Runs the home page's callback, as after a saved theme change.
    void notifyThemeChanged();

private:
    PageContext& context_;
    User user_;
    std::function<void()> onThemeChanged_;
    QLabel* name_ = nullptr;
};
