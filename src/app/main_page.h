#pragma once
// The home view of a signed-in user: one of four pages as its body, a side drawer, the page
// switching and the back action. What lives for the user (the connection, the unread total, the
// profile, the lifecycle reactions) is the session's; the view reads it and asks it.

#include "models/user.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <chrono>

struct PageContext;
class Drawer;
class HomeDrawerPanel;
class QVBoxLayout;
class UserSession;

class MainPage : public QWidget {
    Q_OBJECT
public:
    enum PageIndex { kChatPage = 0, kPlansPage = 1, kRemindersPage = 2, kSettingsPage = 3 };
    static constexpr std::chrono::milliseconds kBackRefreshDelay{100};

    MainPage(PageContext& context, UserSession& session, QWidget* parent = nullptr);

    UserSession* session() const { return session_.data(); }
    // The user the page was opened for.
    const User& user() const { return user_; }
    // The user the shell shows (refreshed from the profile).
    const User& currentUser() const;
    qint64 totalUnreadCount() const;

    int currentIndex() const { return currentIndex_; }
    QWidget* currentBody() const { return body_; }

    Drawer* drawer() const { return drawer_; }
    HomeDrawerPanel* drawerPanel() const { return drawerPanel_; }
    void openDrawer();

    // Shows a page at once, the way deep links and the voice shortcut select one: no profile
    // refresh, also when leaving the settings page.
    void showPage(int index);
    // The back action on the page's own route (Escape with the drawer closed, the back key or
    // the mouse's back button): pops the route when it can.
    void handleBackAction();

Q_SIGNALS:
    // The body now shows the page of that index.
    void pageShown(int index);
    // The session's, passed on while the view is bound to it.
    void warmupFinished();
    void resumeHandlingStarted();
    void resumeSkipped();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QCoro::Task<> refreshUserProfile();
    QCoro::Task<> onSettingsPageThemeChanged();
    QCoro::Task<> switchPage(int index);
    QCoro::Task<> chooseFromDrawer(int index);
    QCoro::Task<> openSocialPage();
    QCoro::Task<> refreshAfterBack();

    // Rebuilds the page list: the shown page gets its new arguments and keeps its state.
    void rebuildPages();
    QWidget* createPage(int index);
    void updateDrawer();

    PageContext& context_;
    QPointer<UserSession> session_;
    User user_;
    // What the view last showed, kept for reading after the session has ended.
    User shownUser_;
    int currentIndex_ = kChatPage;
    int bodyIndex_ = -1;
    QVBoxLayout* bodyLayout_ = nullptr;
    QWidget* body_ = nullptr;
    Drawer* drawer_ = nullptr;
    HomeDrawerPanel* drawerPanel_ = nullptr;
};
