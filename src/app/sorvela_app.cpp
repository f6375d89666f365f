#include "app/sorvela_app.h"

#include "app/app_lifecycle.h"
#include "app/app_services.h"
#include "app/main_page.h"
#include "app/main_window.h"
#include "app/routes.h"
#include "pages/login_page.h"
#include "pages/social/chat_page.h"
#include "pages/social/social_center_page.h"
#include "platform/clock.h"
#include "services/api/api_service.h"
#include "services/async.h"
#include "services/local_reminder_scheduler_service.h"
#include "services/log_service.h"
#include "services/notification_service.h"
#include "services/reminder_presentation.h"
#include "services/websocket_service.h"
#include "widgets/navigator.h"
#include "widgets/reminder_action_sheet.h"

#include <QTimer>

#include <stdexcept>

namespace {

QString errorText(const std::exception& e) { return errorDisplayText(e); }

}  // namespace

SorvelaApp::SorvelaApp(AppServices& services, QObject* parent)
    : QObject(parent), services_(services), window_(std::make_unique<MainWindow>(services.clock())),
      lifecycle_(std::make_unique<AppLifecycle>()),
      presented_(std::make_unique<ReminderPresentationRegister>(services.clock())) {
    lifecycle_->watch(window_.get());
    context_ = std::make_unique<PageContext>(
        PageContext{services.api(), services.webSocket(), services.notifications(), services.settings(),
                    services.clock(), window_->navigator(), window_->snackBars(), services.reminderScheduler(), *this,
                    services.imagePicker(), services.filePicker(), services.share(), services.downloads(), services.urlOpener()});
    Navigator& nav = window_->navigator();
    nav.setRouteGenerator(
        [this](const QString& name, const QVariantMap& arguments) { return generateRoute(name, arguments); });
    connect(&nav, &Navigator::stackChanged, this, &SorvelaApp::updateReadiness);
}

SorvelaApp::~SorvelaApp() {
    disconnectWebSocket();
    // The pages go with the window; their going no longer concerns the root.
    disconnect(&window_->navigator(), nullptr, this, nullptr);
    for (const QPointer<QWidget>& page : std::as_const(homePages_))
        if (page) disconnect(page, nullptr, this, nullptr);
    window_.reset();
}

Navigator& SorvelaApp::navigator() const { return window_->navigator(); }

void SorvelaApp::start() {
    navigator().replaceAll(new SpinnerPage);
    fireAndForget(initializeServices());
    fireAndForget(checkSavedToken());
    fireAndForget(noteShareReceivingDisabled());
}

QCoro::Task<> SorvelaApp::initializeServices() {
    QPointer self(this);
    NotificationService& notifications = services_.notifications();
    try {
        co_await notifications.initialize();
        if (!self) co_return;
        notifications.onNotificationTap = [self](QString payload) {
            if (self) fireAndForget(self->handleNotificationTapped(std::move(payload)));
        };
        const std::optional<QString> launch = co_await notifications.getNotificationAppLaunchDetails();
        if (!self) co_return;
        if (launch) {
            print(QStringLiteral("📱 检测到启动通知，payload: ") + *launch);
            pendingNotificationPayload_ = *launch;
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
        const bool loaded = co_await api.loadSavedToken();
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
                unanswered = e.isTransport();
            } catch (const std::exception& e) {
                failure = errorText(e);
            }
            if (!self) co_return;
            if (user) {
                isLoggedIn_ = true;
                signedInUser_ = *user;
                isLoading_ = false;
                settle(createHomePage(*user));
                print(QStringLiteral("✅ 自动登录成功，用户: ") + user->username);
                connectWebSocket(user->id ? QString::number(*user->id) : QString(), api.token().value_or(QString()));
                flushPendingNotificationPayload();
                Q_EMIT sessionRestoreFinished(true);
                co_return;
            }
            if (unanswered) {
                // No answer is no verdict on the token: keep it for the next start.
                print(QStringLiteral("⚠️ 无法连接服务器，保留 token: ") + failure);
            } else {
                print(QStringLiteral("⚠️ Token 无效或过期: ") + failure);
                co_await api.logout();
                if (!self) co_return;
            }
        }
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ 检查 token 失败: ") + errorText(e));
        print(QStringLiteral("❌ Stack trace: ") + QString::fromUtf8(typeid(e).name()));
    }
    if (!self) co_return;
    isLoading_ = false;
    isLoggedIn_ = false;
    settle(new LoginPage(*context_));
    Q_EMIT sessionRestoreFinished(false);
}

QCoro::Task<> SorvelaApp::noteShareReceivingDisabled() {
    QPointer self(this);
    co_await services_.clock().sleep(std::chrono::milliseconds(500));
    if (self) print(QStringLiteral("📤 分享接收功能已禁用"));
}

void SorvelaApp::settle(QWidget* home) { navigator().replaceAll(home); }

void SorvelaApp::connectWebSocket(QString userId, QString token) {
    try {
        if (userId.isEmpty()) throw std::invalid_argument("the user has no id");
        services_.webSocket().connect(userId, token);
        print(QStringLiteral("✅ WebSocket 连接已建立"));
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ WebSocket 连接失败: ") + errorText(e));
    }
}

void SorvelaApp::disconnectWebSocket() {
    try {
        services_.webSocket().disconnect();
        print(QStringLiteral("✅ WebSocket 已断开"));
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ WebSocket 断开失败: ") + errorText(e));
    }
}

void SorvelaApp::registerHomePage(QWidget* page) {
    homePages_.append(page);
    connect(page, &QObject::destroyed, this, [this, page] {
        homePages_.removeIf([page](const QPointer<QWidget>& p) { return !p || p.data() == page; });
        updateReadiness();
    });
    updateReadiness();
}

bool SorvelaApp::isReadyForTaps() const {
    const QList<QWidget*> pages = window_->navigator().pages();
    for (const QPointer<QWidget>& home : homePages_)
        if (home && pages.contains(home.data())) return true;
    return false;
}

void SorvelaApp::updateReadiness() {
    const bool ready = isReadyForTaps();
    if (ready == ready_) return;
    ready_ = ready;
    Q_EMIT readyForTapsChanged(ready);
    if (ready) flushPendingNotificationPayload();
}

void SorvelaApp::flushPendingNotificationPayload() {
    if (!pendingNotificationPayload_ || pendingNotificationPayload_->isEmpty()) return;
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

QWidget* SorvelaApp::createHomePage(User user) { return new MainPage(*context_, *lifecycle_, *this, std::move(user)); }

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
    navigator().replaceAll(new LoginPage(*context_));
}

QWidget* SorvelaApp::generateRoute(const QString& name, const QVariantMap& arguments) {
    const std::optional<ChatRouteArguments> chat = chatRouteArguments(name, arguments);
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
    using namespace reminder_presentation;
    if (!window_->navigator().hasCurrentPage()) {
        const Json pending = {{"type", "reminder"},
                              {"id", record.value("id", Json())},
                              {"content", record.value("content", Json())},
                              {"remind_time", record.value("remind_time", Json())},
                              {"is_friend_reminder", record.value("is_friend_reminder", Json(0))},
                              {"creator_name", record.value("creator_name", Json(""))}};
        keepPendingNotificationPayload(json::dump(pending));
        co_return;
    }
    if (!presented_->registerPresentation(record)) {
        print(QStringLiteral("⏭️ [Reminder] 跳过重复通知点击弹窗: id=") + textOf(record, "id") +
                             QStringLiteral(", content=") + textOf(record, "content"));
        co_return;
    }
    // Sheets of the root stack over whatever is on screen, an earlier one included.
    ApiService& api = services_.api();
    LocalReminderSchedulerService& scheduler = services_.reminderScheduler();
    const auto confirm = [&api, record] { fireAndForget(confirmTappedReminder(api, record)); };
    const auto snooze = [&api, &scheduler, record](const QString& type) {
        fireAndForget(snoozeTappedReminder(api, scheduler, record, type));
    };
    ReminderSheetHandlers handlers{confirm, confirm, [snooze] { snooze(kSnoozeMinutes); },
                                   [snooze] { snooze(kSnoozeTomorrow); }};
    fireAndForget(showReminderActionSheet(window_.get(), std::move(handlers), record));
}
