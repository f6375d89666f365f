#pragma once
// The home page of a signed-in user (its shell, drawer and pages come with the home issue).
// While it is on the navigation stack the root counts as ready for notification taps.

#include "models/user.h"

#include <QWidget>

struct AppContext;
class QLabel;

class MainPage : public QWidget {
    Q_OBJECT
public:
    MainPage(AppContext& context, User user, QWidget* parent = nullptr);

    const User& user() const { return user_; }

private:
    AppContext& context_;
    User user_;
};
