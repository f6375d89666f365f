#pragma once
// The settings, fourth page of the home page: a header card with the user's avatar and name on
// the theme's gradient, the entries of the account pages, three web pages and the logout.
// Its leading button opens the home page's drawer; a saved theme change is reported back.

#include "models/user.h"

#include <QCoroTask>
#include <QUrl>
#include <QWidget>

#include <functional>

struct PageContext;
class NetworkImage;
class QLabel;

class SettingsPage : public QWidget {
    Q_OBJECT
public:
    SettingsPage(PageContext& context, User user, std::function<void()> onThemeChanged,
                 std::function<void()> openDrawer, QWidget* parent = nullptr);

    // The home page hands over its user again. Only a user with another id or theme than the one
    // handed over before replaces the user shown; a refreshed user stays otherwise.
    void setUser(User user);
    // The user shown.
    const User& user() const { return currentUser_; }

    // Runs the home page's callback, as after a saved theme change.
    void notifyThemeChanged();

    // The backend's web pages.
    QUrl privacyPolicyUrl() const;
    QUrl supportUrl() const;
    QUrl termsUrl() const;

private:
    QCoro::Task<> refreshUserProfile();
    QCoro::Task<> openProfile();
    QCoro::Task<> changeTheme();
    QCoro::Task<> openExternalPage(QUrl url, QString title);
    QCoro::Task<> logout();
    void pushAndForget(QWidget* page);
    void showUser();

    PageContext& context_;
    User configuredUser_;
    User currentUser_;
    std::function<void()> onThemeChanged_;
    QWidget* header_ = nullptr;
    NetworkImage* avatar_ = nullptr;
    QLabel* name_ = nullptr;
};
