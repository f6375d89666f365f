#pragma once
// The conversation with the assistant, first page of the home page (its content comes with
// the chat issue). Its menu button opens the home page's drawer and carries the unread badge.

#include "models/user.h"

#include <QWidget>

#include <functional>

struct PageContext;
class UnreadBadge;

class MainChatPage : public QWidget {
    Q_OBJECT
public:
    MainChatPage(PageContext& context, User user, qint64 unreadCount, std::function<void()> openDrawer,
                 QWidget* parent = nullptr);

    // The home page hands changed arguments to the page it shows, which keeps its state.
    void setUser(User user);
    void setUnreadCount(qint64 count);

    const User& user() const { return user_; }
    qint64 unreadCount() const { return unreadCount_; }
    // What the badge on the menu button shows; empty when it is hidden.
    QString badgeText() const;

private:
    PageContext& context_;
    User user_;
    qint64 unreadCount_ = 0;
    UnreadBadge* badge_ = nullptr;
};
