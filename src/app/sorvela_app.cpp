/*
 * The application's root object. It owns the window, the lifecycle watcher, the page context and
 * the current UserSession. It also serves as the shell and tap-router host that pages and the
 * router call back into. start shows a spinner, initialises notifications and, after the first
 * frame, reads the saved token; the login page is built during that read in case no session
 * exists. A restored or new sign-in creates the session and the home page through createHomePage,
 * and the stack watcher ends the session once its home page leaves the stack after having been
 * shown. A notification payload that arrives too early is kept and replayed, one frame late, when
 * readiness turns true.
 */
#include "app/sorvela_app.h"

#include "app/app_lifecycle.h"
#include "app/app_services.h"
#include "app/first_frame.h"
#include "app/main_page.h"
#include "app/main_window.h"
#include "app/routes.h"
#include "async/async.h"
#include "models/notification_payload.h"
#include "pages/login_page.h"
#include "pages/social/chat_page.h"
#include "pages/social/social_center_page.h"
#include "platform/clock.h"
#include "services/api/api_service.h"
#include "services/log_service.h"
#include "services/notification_service.h"
#include "services/reminders/local_reminder_scheduler_service.h"
#include "widgets/navigator.h"
#include "widgets/reminder_action_sheet.h"
#include "widgets/reminder_banner_overlay.h"
#include "widgets/snack_bar_host.h"

#include <QTimer>

#include <stdexcept>
#include <utility>

namespace {

QString errorText(const std::exception& e) { return errorDisplayText(e); }

}  // namespace

SorvelaApp::SorvelaApp(AppServices& services, QObject* parent)
    : QObject(parent), services_(services), window_(std::make_unique<MainWindow>(services.clock())),
      lifecycle_(std::make_unique<AppLifecycle>()) {
    lifecycle_->watch(window_.get());
    window_->rememberGeometryIn(services.settings());
    // The root object is passed into the context twice, once for each role pages reach it by.
    context_ = std::make_unique<PageContext>(
        PageContext{services.api(), services.notifications(), services.settings(), services.clock(),
                    window_->navigator(), window_->snackBars(), services.reminderScheduler(), *this, *this,
                    services.imagePicker(), services.filePicker(), services.share(), services.downloads(),
                    services.urlOpener(), services.colorPicker(), services.reminderService()});
    Navigator& nav = window_->navigator();
    nav.setRouteGenerator(
        [this](const QString& name, const QVariantMap& arguments) { return generateRoute(name, arguments); });
    connect(&nav, &Navigator::stackChanged, this, &SorvelaApp::onStackChanged);
    // A sign-out reported by the API ends the session as signed out, which also clears the user's
    // stored data through the session.
    connect(&services.api(), &ApiService::signedOut, this, [this] { endSession(true); });
    // The console's warning is seen by no user: the window says it once too.
    connect(&services.api(), &ApiService::tokenNotRemembered, this, [this] {
        // std::exchange returns the previous flag, so the message appears at most once for the
        // life of this object.
        if (!std::exchange(toldNotRemembered_, true))
            window_->snackBars().showMessage(QStringLiteral("系统密钥环不可用，本次登录不会被记住，下次启动需要重新登录"));
    });
}

SorvelaApp::~SorvelaApp() {
    // The pages go with the window; their going no longer concerns the root.
    disconnect(&window_->navigator(), nullptr, this, nullptr);
    // The prepared login page is a child of the window, so it is deleted through its own pointer
    // first; deleting a Qt child removes it from its parent, and the window will not delete it
    // again.
    loginAhead_.reset();
    session_.reset();
    window_.reset();
}

Navigator& SorvelaApp::navigator() const { return window_->navigator(); }

SessionServices SorvelaApp::sessionServices() const {
    return {services_.api(),   services_.notifications(), services_.reminderScheduler(), services_.settings(),
            services_.clock(), services_.links(),         services_.shortcutChannel()};
}

void SorvelaApp::start() {
    // The spinner replaces the whole stack before any asynchronous work starts.
    navigator().replaceAll(new SpinnerPage);
    fireAndForget(initializeServices());
    // Reading the keyring loads its libraries and talks to it over the bus: the spinner is
    // painted first. Nothing but the keyring decides whether a session exists.
    afterFirstFrame(window_.get(), this, [this] { fireAndForget(checkSavedToken()); });
    fireAndForget(noteShareReceivingDisabled());
}

QCoro::Task<> SorvelaApp::initializeServices() {
    QPointer self(this);
    NotificationService& notifications = services_.notifications();
    try {
        co_await notifications.initialize();
        if (!self) co_return;
        // The tap callback holds only a QPointer, so a tap that arrives after the root is gone
        // does nothing.
        notifications.onNotificationTap = [self](QString payload) {
            if (self) fireAndForget(self->handleNotificationTapped(std::move(payload)));
        };
        const std::optional<QString> launch = co_await notifications.getNotificationAppLaunchDetails();
        if (!self) co_return;
        if (launch) {
            print(QStringLiteral("📱 检测到启动通知，payload: ") + *launch);
            pendingNotificationPayload_ = *launch;
            // Before a home page is shown the launch payload just waits; checkSavedToken or
            // updateReadiness will flush it later.
            if (isReadyForTaps()) flushPendingNotificationPayload();
        }
        print(QStringLiteral("✅ 通知服务初始化完成"));
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ 通知服务初始化失败: ") + errorText(e));
    }
}

QCoro::Task<> SorvelaApp::checkSavedToken() {
    QPointer self(this);
    ApiService& api = services_.api();
    try {
        print(QStringLiteral("🔑 [App] 开始检查保存的 token..."));
        // The read is started here and awaited only after the timer is queued, so the login page
        // can be built while the keyring answers.
        QCoro::Task<bool> reading = api.loadSavedToken();
        // The keyring answers over the session bus, outside this thread: the login page is built
        // meanwhile, once the read has gone out, in case the keyring holds no session. A hidden
        // child of the window: a page without a parent would be polished at once, and again on
        // the stack.
        QTimer::singleShot(0, this, [this] {
            // The page is built only while loading is still in progress and none exists yet; a
            // successful restore drops it again.
            if (isLoading_ && !loginAhead_) loginAhead_ = std::make_unique<LoginPage>(*context_, window_.get());
        });
        const bool loaded = co_await reading;
        if (!self) co_return;
        print(QStringLiteral("🔑 [App] Token 加载结果: ") + (loaded ? QStringLiteral("true") : QStringLiteral("false")));
        if (loaded) {
            print(QStringLiteral("🔑 [App] 尝试获取用户信息..."));
            std::optional<User> user;
            QString failure;
            bool unanswered = false;
            try {
                user = co_await api.getUserProfile();
            } catch (const ApiError& e) {
                failure = errorText(e);
                // Only a transport failure keeps the token. Any other ApiError, or a non-API
                // exception, counts as an invalid token.
                unanswered = e.isTransport();
            } catch (const std::exception& e) {
                failure = errorText(e);
            }
            if (!self) co_return;
            if (user) {
                isLoggedIn_ = true;
                signedInUser_ = *user;
                isLoading_ = false;
                loginAhead_.reset();
                // The home page replaces the spinner before the pending payload is flushed, so a
                // tap routed from it finds a page to push onto.
                settle(createHomePage(*user));
                print(QStringLiteral("✅ 自动登录成功，用户: ") + user->username);
                flushPendingNotificationPayload();
                Q_EMIT sessionRestoreFinished(true);
                co_return;
            }
            if (unanswered) {
                // No answer is no verdict on the token: keep it for the next start.
                print(QStringLiteral("⚠️ 无法连接服务器，保留 token: ") + failure);
            } else {
                print(QStringLiteral("⚠️ Token 无效或过期: ") + failure);
                // The invalid token is logged out, and execution falls through to the login page
                // below.
                co_await api.logout();
                if (!self) co_return;
            }
        }
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ 检查 token 失败: ") + errorText(e));
        print(QStringLiteral("❌ Stack trace: ") + QString::fromUtf8(typeid(e).name()));
    }
    // Every path without a restored user ends here: no saved token, no server answer, an invalid
    // token, or an exception.
    if (!self) co_return;
    isLoading_ = false;
    isLoggedIn_ = false;
    showLoginPage();
    Q_EMIT sessionRestoreFinished(false);
}

QCoro::Task<> SorvelaApp::noteShareReceivingDisabled() {
    QPointer self(this);
    co_await services_.clock().sleep(std::chrono::milliseconds(500), this);
    if (self) print(QStringLiteral("📤 分享接收功能已禁用"));
}

void SorvelaApp::settle(QWidget* home) { navigator().replaceAll(home); }

bool SorvelaApp::homePageOnStack() const {
    for (QWidget* page : window_->navigator().pages())
        if (auto* home = qobject_cast<MainPage*>(page); home && home->session() == session_.get()) return true;
    return false;
}

bool SorvelaApp::isReadyForTaps() const { return session_ && homePageOnStack(); }

void SorvelaApp::onStackChanged() {
    // sessionShown_ tells a session whose home page is not on the stack yet from one whose page
    // was shown and has since left; only the latter ends the session.
    if (session_) {
        if (homePageOnStack())
            sessionShown_ = true;
        else if (sessionShown_)
            endSession(false);
    }
    updateReadiness();
}

void SorvelaApp::endSession(bool signedOut) {
    // session_ is emptied before signOut runs, so anything it sets off that reads session_ already
    // sees no session.
    std::unique_ptr<UserSession> ending = std::move(session_);
    sessionShown_ = false;
    if (signedOut) {
        if (ending)
            ending->signOut();
        else
            UserSession::forgetSignedOutUser(sessionServices());
    }
    ending.reset();
    updateReadiness();
}

void SorvelaApp::updateReadiness() {
    const bool ready = isReadyForTaps();
    // Only an actual change is signalled, and only a change to ready flushes the pending payload.
    if (ready == ready_) return;
    ready_ = ready;
    Q_EMIT readyForTapsChanged(ready);
    if (ready) flushPendingNotificationPayload();
}

void SorvelaApp::flushPendingNotificationPayload() {
    if (!pendingNotificationPayload_ || pendingNotificationPayload_->isEmpty()) return;
    // The payload is cleared before the replay is queued, so a second flush cannot route it twice.
    const QString payload = *std::exchange(pendingNotificationPayload_, std::nullopt);
    // After the next frame, so that the home page is on screen before anything is pushed.
    QTimer::singleShot(0, this, [this, payload] { fireAndForget(handleNotificationTapped(payload)); });
}

void SorvelaApp::keepPendingNotificationPayload(QString payload) { pendingNotificationPayload_ = std::move(payload); }

QCoro::Task<> SorvelaApp::handleNotificationTapped(std::optional<QString> payload) {
    return routeNotificationTap(this, std::move(payload));
}

Navigator* SorvelaApp::tapNavigator() { return &window_->navigator(); }

QWidget* SorvelaApp::createSocialCenterPage() { return new SocialCenterPage(*context_); }

QWidget* SorvelaApp::createHomePage(User user) {
    // A different user ends the old session; the same user id reuses it, and only a new MainPage
    // is created.
    if (session_ && session_->user().id != user.id) endSession(false);
    if (!session_) session_ = std::make_unique<UserSession>(sessionServices(), *lifecycle_, *this, std::move(user));
    return new MainPage(*context_, *session_);
}

// The second argument is not used; the home page replaces the whole stack.
void SorvelaApp::userSignedIn(User user, QWidget*) { navigator().replaceAll(createHomePage(std::move(user))); }

QCoro::Task<QVariant> SorvelaApp::openSocialCenter() {
    Navigator& nav = navigator();
    QWidget* page = createSocialCenterPage();
    co_return co_await nav.push(page);
}

QCoro::Task<QVariant> SorvelaApp::openChat(qint64 friendId, QString friendName) {
    Navigator& nav = navigator();
    QWidget* page = new ChatPage(*context_, friendId, std::move(friendName));
    co_return co_await nav.push(page);
}

QCoro::Task<> SorvelaApp::presentReminder(Json record) { return presentReminderNotification(std::move(record)); }

QCoro::Task<> SorvelaApp::signOut() {
    QPointer self(this);
    try {
        co_await services_.api().logout();
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ 退出登录失败: ") + errorText(e));
    }
    if (!self) co_return;
    isLoggedIn_ = false;
    signedInUser_.reset();
    showLoginPage();
}

void SorvelaApp::showLoginPage() {
    // The prepared page is released from loginAhead_, so the root no longer deletes it once it is
    // on the stack.
    navigator().replaceAll(loginAhead_ ? loginAhead_.release() : new LoginPage(*context_));
}

QWidget* SorvelaApp::generateRoute(const QString& name, const QVariantMap& arguments) {
    const std::optional<ChatRouteArguments> chat = chatRouteArguments(name, arguments);
    // Any name other than "/chat", or missing arguments, produces no page; arguments of the wrong
    // type throw from chatRouteArguments.
    if (!chat) return nullptr;
    return new ChatPage(*context_, chat->friendId, chat->friendName);
}

QCoro::Task<std::optional<Json>> SorvelaApp::loadReminderFromServer(std::optional<qint64> reminderId,
                                                                    std::optional<QString> content,
                                                                    int isFriendReminder) {
    return reminder_presentation::loadReminderFromServer(services_.api(), reminderId, std::move(content),
                                                         isFriendReminder);
}

QCoro::Task<> SorvelaApp::presentReminderNotification(Json record) {
    // Kept until a home page is on screen; it is registered only when finally presented.
    if (!session_ || !window_->navigator().hasCurrentPage()) {
        keepPendingNotificationPayload(notification_payload::text(notification_payload::keptReminder(record)));
        co_return;
    }
    co_await session_->presentReminder(std::move(record));
}

std::optional<QString> SorvelaApp::assistantAvatar(std::optional<qint64> userId) {
    // While a session is live, its cache is the only source used.
    if (session_) return session_->assistantAvatars().value(userId);
    // A page that outlives the session for a moment reads the store and keeps nothing.
    if (!userId) return std::nullopt;
    // Without a session only a known user id is looked up in the settings store, and nothing is
    // cached.
    return AssistantAvatarCache::read(services_.settings(), *userId);
}

// Null while no user session exists.
CategoryLists* SorvelaApp::categoryLists() { return session_ ? &session_->categoryLists() : nullptr; }

QCoro::Task<> SorvelaApp::showReminderSheet(Json record, ReminderSheetHandlers handlers) {
    return showReminderActionSheet(window_.get(), std::move(handlers), std::move(record));
}

void SorvelaApp::showReminderBanners(ReminderBannerQueue& banners) {
    // The overlay goes with the queue, that is with the session.
    auto* overlay = new ReminderBannerOverlay(window_.get(), banners);
    // The overlay is deleted once the banner queue is destroyed, rather than living as long as the
    // window.
    connect(&banners, &QObject::destroyed, overlay, &QObject::deleteLater);
}

void SorvelaApp::showReminderMessage(QString message, std::optional<std::chrono::milliseconds> duration) {
    // Without a given duration, the snack bar host's default duration is used.
    window_->snackBars().showMessage(message, duration.value_or(SnackBarHost::kDefaultDuration));
}
