#pragma once
// The home page of a signed-in user: one of four pages as its body, a side drawer, the
// services that need a session, the unread total of the social area (with a notification when
// it rises), profile and theme refreshes, and the reactions to the application's lifecycle.
// While it is on the navigation stack the root counts as ready for notification taps.

#include "models/json.h"
#include "models/user.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <optional>

struct PageContext;
class Drawer;
class HomeDrawerPanel;
class LocalReminderSchedulerService;
class QVBoxLayout;
class AppLifecycle;
class SorvelaApp;
enum class AppLifecycleState;

class MainPage : public QWidget {
    Q_OBJECT
public:
    enum PageIndex { kChatPage = 0, kPlansPage = 1, kRemindersPage = 2, kSettingsPage = 3 };
    static constexpr std::chrono::milliseconds kWarmupPause{1200};
    static constexpr std::chrono::milliseconds kBackRefreshDelay{100};
    // A resume is handled when the last handled one started more than this long ago.
    static constexpr qint64 kResumeThrottleUs = 4'999'999;

    MainPage(PageContext& context, AppLifecycle& lifecycle, SorvelaApp& root, User user, QWidget* parent = nullptr);
    ~MainPage() override;

    // The user the page was opened for.
    const User& user() const { return user_; }
    // The user the shell shows (refreshed from the profile).
    const User& currentUser() const { return currentUser_; }
    // The root rebuilt the page for this user: taken when id, theme or avatar differ.
    void setUser(User user);

    int currentIndex() const { return currentIndex_; }
    QWidget* currentBody() const { return body_; }
    qint64 totalUnreadCount() const { return totalUnreadCount_; }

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
    void warmupFinished();
    // A resume was taken up, or skipped as too soon after the last one taken up.
    void resumeHandlingStarted();
    void resumeSkipped();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QCoro::Task<> initializeServices();
    QCoro::Task<> handleInitialPageWarmup();
    QCoro::Task<> refreshUserProfile();
    QCoro::Task<> checkNewGuestbookMessages();
    QCoro::Task<> updateTotalUnreadCount();
    QCoro::Task<> raiseUnreadNotification(qint64 rise);
    QCoro::Task<> onSettingsPageThemeChanged();
    QCoro::Task<> switchPage(int index);
    QCoro::Task<> chooseFromDrawer(int index);
    QCoro::Task<> openSocialPage();
    QCoro::Task<> handleAppResumed();
    QCoro::Task<> refreshAfterBack();
    void onLifecycleChanged(AppLifecycleState state);

    // Hooks of the reminder presentation and of the link intake, filled in by their work.
    void listenToReminderStream();
    QCoro::Task<> suspendForegroundReminderNotifications(QString reason);
    QCoro::Task<> handleAppPaused();
    static QCoro::Task<> restoreBackgroundReminderNotifications(LocalReminderSchedulerService* scheduler);
    QCoro::Task<> replayPendingRemindersAsTopBanners(QString reason);
    void removeResumeReminderBannerOverlay();
    QCoro::Task<> initializeDeepLink();
    QCoro::Task<> initializeSiriShortcut();

    // Rebuilds the page list: the shown page gets its new arguments and keeps its state.
    void rebuildPages();
    void showBody();
    QWidget* createPage(int index);
    void updateDrawer();
    void onStackChanged();
    // The page is closing: off the stack, or destroyed with the window.
    void teardown(bool disconnectSocket);
    // Still the home page the user sees (or will see again once pages on top are closed).
    bool isShown() const;

    PageContext& context_;
    AppLifecycle& lifecycle_;
    SorvelaApp& root_;
    User user_;
    User currentUser_;
    int currentIndex_ = kChatPage;
    int bodyIndex_ = -1;
    qint64 totalUnreadCount_ = 0;
    std::optional<qint64> lastResumeHandledAtUs_;
    QVBoxLayout* bodyLayout_ = nullptr;
    QWidget* body_ = nullptr;
    Drawer* drawer_ = nullptr;
    HomeDrawerPanel* drawerPanel_ = nullptr;
    bool onStack_ = false;
    bool closed_ = false;
};
