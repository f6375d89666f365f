#pragma once
// The root of the application: the main window, the session restore (spinner, then the home
// page or the login page), the signed-in user's session, the launch payload and the routing of
// tapped notifications.

#include "app/notification_tap_router.h"
#include "app/user_session.h"
#include "models/json.h"
#include "models/user.h"
#include "pages/page_context.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class AppLifecycle;
class AppServices;
class LoginPage;
class MainWindow;

class SorvelaApp : public QObject,
                   public TapRouterHost,
                   public ShellActions,
                   public SessionCaches,
                   public ReminderSurface {
    Q_OBJECT
public:
    explicit SorvelaApp(AppServices& services, QObject* parent = nullptr);
    ~SorvelaApp() override;

    // Shows the spinner and starts the notification setup, the session restore and the share note.
    void start();

    MainWindow& window() const { return *window_; }
    Navigator& navigator() const;
    PageContext& context() { return *context_; }
    AppLifecycle& lifecycle() const { return *lifecycle_; }

    // The home page of a signed-in user, with the user's session (a session of the same user is
    // kept, another one ends first).
    QWidget* createHomePage(User user);
    // The session of the signed-in user, while there is one.
    UserSession* session() const { return session_.get(); }

    bool isLoading() const { return isLoading_; }
    bool isLoggedIn() const { return isLoggedIn_; }
    const std::optional<User>& signedInUser() const { return signedInUser_; }
    const std::optional<QString>& pendingNotificationPayload() const { return pendingNotificationPayload_; }

    // The named routes: "/chat" with an integer friendId and a text friendName. Null for any
    // other name or a missing argument; throws std::invalid_argument for arguments of another type.
    QWidget* generateRoute(const QString& name, const QVariantMap& arguments);

    // The tap router, also installed as the notification service's tap handler. Never throws.
    QCoro::Task<> handleNotificationTapped(std::optional<QString> payload);

    // TapRouterHost
    QObject* routerLifetime() override { return this; }
    bool isReadyForTaps() const override;
    void keepPendingNotificationPayload(QString payload) override;
    Navigator* tapNavigator() override;
    QWidget* createSocialCenterPage() override;
    QCoro::Task<std::optional<Json>> loadReminderFromServer(std::optional<qint64> reminderId = std::nullopt,
                                                            std::optional<QString> content = std::nullopt,
                                                            int isFriendReminder = 0) override;
    QCoro::Task<> presentReminderNotification(Json record) override;

    // ShellActions
    void userSignedIn(User user, QWidget* page) override;
    QCoro::Task<QVariant> openSocialCenter() override;
    QCoro::Task<QVariant> openChat(qint64 friendId, QString friendName) override;
    QCoro::Task<> presentReminder(Json record) override;
    QCoro::Task<> signOut() override;
    void showLoginPage() override;

    // SessionCaches
    std::optional<QString> assistantAvatar(std::optional<qint64> userId) override;
    CategoryLists* categoryLists() override;

    // ReminderSurface
    QCoro::Task<> showReminderSheet(Json record, ReminderSheetHandlers handlers) override;
    void showReminderBanners(ReminderBannerQueue& banners) override;
    void showReminderMessage(QString message, std::optional<std::chrono::milliseconds> duration) override;

Q_SIGNALS:
    // The session restore has settled: the home page or the login page is shown.
    void sessionRestoreFinished(bool loggedIn);
    void readyForTapsChanged(bool ready);

private:
    QCoro::Task<> initializeServices();
    QCoro::Task<> checkSavedToken();
    QCoro::Task<> noteShareReceivingDisabled();
    void flushPendingNotificationPayload();
    // The root is ready for taps while a session is open and a home page is on the navigation
    // stack; each time it becomes ready, a kept payload is routed after the next frame.
    void onStackChanged();
    void updateReadiness();
    bool homePageOnStack() const;
    // The session ends at sign-out and when no home page is left on the stack.
    void endSession(bool signedOut);
    void settle(QWidget* home);
    SessionServices sessionServices() const;

    AppServices& services_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<AppLifecycle> lifecycle_;
    std::unique_ptr<PageContext> context_;

    bool isLoading_ = true;
    bool isLoggedIn_ = false;
    std::optional<User> signedInUser_;
    std::optional<QString> pendingNotificationPayload_;
    std::unique_ptr<UserSession> session_;
    // Built while the keyring is read at start; shown only when it holds no session.
    std::unique_ptr<LoginPage> loginAhead_;
    bool sessionShown_ = false;
    bool ready_ = false;
    bool toldNotRemembered_ = false;  // the window said once that the sign-in is not kept
};
