#include "app/user_session.h"

#include "app/app_lifecycle.h"
#include "async/async.h"
#include "models/notification_payload.h"
#include "platform/clock.h"
#include "platform/key_value_store.h"
#include "services/api/api_service.h"
#include "services/api_error.h"
#include "services/deep_link_service.h"
#include "services/log_service.h"
#include "services/notification_service.h"
#include "services/reminders/local_reminder_scheduler_service.h"
#include "services/siri_shortcut_service.h"
#include "services/websocket_service.h"
#include "widgets/picture_cache.h"

#include <QPointer>

#include <stdexcept>

namespace {

const QString kLight = QStringLiteral("light");
constexpr int kMessagePreviewLength = 50;

QString errorText(const std::exception& e) { return errorDisplayText(e); }

// An unread count as the backend gives it: absent, null or unreadable counts as none.
qint64 unreadCountOf(const Json& object) {
    return std::max<qint64>(0, json::lenientId(object, "unread_count").value_or(0));
}

// A text member; absent or null gives the fallback, another type its printed form.
QString textOf(const Json& object, const char* key, const QString& fallback) {
    if (!json::has(object, key)) return fallback;
    return json::text(object.at(key));
}

// The first characters of a message, with "..." when it was longer.
QString preview(const QString& message) {
    if (message.size() <= kMessagePreviewLength) return message;
    QString cut = message.left(kMessagePreviewLength);
    // Never leave half of a character that takes two code units.
    if (cut.back().isHighSurrogate()) cut.chop(1);
    return cut + QStringLiteral("...");
}

std::optional<SessionIdentity> identityOf(const User& user, const std::optional<QString>& token) {
    if (!user.id || !token) return std::nullopt;
    return SessionIdentity{*user.id, *token};
}

User withThemeOrLight(User user) {
    if (user.theme.isEmpty()) return user.copyWith(std::nullopt, kLight);
    return user;
}

}  // namespace

UserSession::UserSession(SessionServices services, AppLifecycle& lifecycle, ReminderSurface& surface, User user,
                         QObject* parent)
    : QObject(parent), services_(services), lifecycle_(lifecycle), surface_(surface), user_(std::move(user)),
      identity_(identityOf(user_, services.api.token())),
      socket_(std::make_unique<WebSocketService>(services.api.backendConfig(), services.settings,
                                                 services.notifications, services.clock)),
      assistantAvatars_(services.settings), categoryLists_(services.api), presented_(services.clock),
      sheets_(presented_, services.api, services.reminderScheduler, services.clock), banners_(services.api, sheets_),
      notifiedInBackground_(services.clock, reminder_presentation::kPresentationMemory) {
    connect(&lifecycle_, &AppLifecycle::stateChanged, this, &UserSession::onLifecycleChanged);
    sheets_.setPresenter([this](Json record, ReminderSheetHandlers handlers) {
        return surface_.showReminderSheet(std::move(record), std::move(handlers));
    });
    sheets_.setMessageSink([this](QString message, std::optional<std::chrono::milliseconds> duration) {
        surface_.showReminderMessage(std::move(message), duration);
    });
    surface_.showReminderBanners(banners_);
    deepLinks_ = new DeepLinkService(services_.links, this);
    shortcuts_ = new SiriShortcutService(services_.shortcutChannel, SiriShortcutService::kReceivesCalls, this);

    currentUser_ = user_;
    if (currentUser_.theme.isEmpty()) {
        currentUser_ = withThemeOrLight(currentUser_);
        print(QStringLiteral("⚠️ [MainPage] 用户 theme 为空，使用默认值: ") + kLight);
    }

    fireAndForget(initializeServices());
    listenToReminderStream();
    fireAndForget(initializeDeepLink());
    fireAndForget(initializeSiriShortcut());
}

UserSession::~UserSession() {
    deepLinks_->dispose();
    removeResumeReminderBannerOverlay();
    disconnect(socket_.get(), nullptr, this, nullptr);
    try {
        socket_->disconnect();
        print(QStringLiteral("✅ WebSocket 已断开"));
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ WebSocket 断开失败: ") + errorText(e));
    }
}

void UserSession::forgetSignedOutUser(const SessionServices& services) {
    // One user's reminders must never fire for, or be rescheduled by, the next user.
    fireAndForget(services.reminderScheduler.clearForSignOut());
    // Nor does the next user see the last one's chat background.
    services.settings.remove(QStringLiteral("chat_background"));
    // Nor their pictures, in memory or on disk.
    PictureCache::shared().clear();
}

void UserSession::signOut() { forgetSignedOutUser(services_); }

// ---- services and warm-up ----

QCoro::Task<> UserSession::initializeServices() {
    QPointer self(this);
    NotificationService& notifications = services_.notifications;
    try {
        co_await notifications.initialize();
        print(QStringLiteral("✅ 通知服务初始化完成"));
        if (!self) co_return;
        if (services_.api.token()) {
            if (!identity_) throw std::invalid_argument("the user has no id");
            openConnection();
        }
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ 服务初始化失败: ") + errorText(e));
    }
}

void UserSession::openConnection() {
    // A resume finds the connection held: the socket reconnects by itself after a loss, and a
    // second connect would only replace a working connection.
    if (socket_->isStarted()) return;
    socket_->connect(*identity_);
    print(QStringLiteral("✅ WebSocket 连接已建立"));
}

QCoro::Task<> UserSession::warmUp() {
    QPointer self(this);
    try {
        co_await refreshUserProfile();
        if (!self) co_return;
        co_await checkNewGuestbookMessages();
        if (!self) co_return;
        co_await suspendForegroundReminderNotifications(QStringLiteral("首次进入主页面"));
        if (!self) co_return;
        co_await services_.clock.sleep(kWarmupPause, this);
        if (!self) co_return;
        co_await replayPendingRemindersAsTopBanners(QStringLiteral("首次进入主页面"));
        if (!self) co_return;
        Q_EMIT warmupFinished();
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ [MainPage] 首屏预热失败: ") + errorText(e));
    }
}

QCoro::Task<> UserSession::refreshUserProfile() {
    QPointer self(this);
    try {
        print(QStringLiteral("🔄 [MainPage] 开始刷新用户资料..."));
        User fetched = co_await services_.api.getUserProfile();
        print(QStringLiteral("📥 [MainPage] 获取用户数据成功: avatar_url = ") +
              fetched.avatarUrl.value_or(QStringLiteral("null")) + QStringLiteral(", theme = ") + fetched.theme);
        if (fetched.theme.isEmpty()) {
            fetched = withThemeOrLight(std::move(fetched));
            print(QStringLiteral("⚠️ [MainPage] 检测到 theme 为 null 或空，使用默认值: ") + kLight);
        }
        if (!self) co_return;
        currentUser_ = std::move(fetched);
        Q_EMIT currentUserChanged();
        print(QStringLiteral("✅ [MainPage] 用户资料已刷新并UI已更新，theme: ") + currentUser_.theme);
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ [MainPage] 刷新用户资料失败: ") + errorText(e));
    }
}

QCoro::Task<> UserSession::checkNewGuestbookMessages() {
    QPointer self(this);
    try {
        const Json answer = co_await services_.api.checkNewGuestbookMessages();
        if (!self) co_return;
        // Only the boolean true counts as success.
        if (answer.is_object() && answer.value("success", Json()) == Json(true)) {
            print(QStringLiteral("📬 [MainPage] 新留言检查完成: ") + json::dump(answer) +
                  QStringLiteral(", unread_count = ") + QString::number(unreadCountOf(answer)));
            fireAndForget(updateTotalUnreadCount());
        }
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ [MainPage] 检查新留言失败: ") + errorText(e));
    }
}

QCoro::Task<> UserSession::updateTotalUnreadCount() {
    QPointer self(this);
    ApiService& api = services_.api;
    const qint64 previous = totalUnreadCount_;
    try {
        const Json guestbookAnswer = co_await api.checkNewGuestbookMessages();
        if (!self) co_return;
        const qint64 guestbook = unreadCountOf(guestbookAnswer);
        const qint64 messages = std::max<qint64>(0, co_await api.getUnreadMessagesCount());
        if (!self) co_return;
        const qint64 total = guestbook + messages;
        totalUnreadCount_ = total;
        Q_EMIT totalUnreadCountChanged(total);
        print(QStringLiteral("📊 [MainPage] 总未读消息数: %1 (留言: %2, 私聊: %3)")
                  .arg(total)
                  .arg(guestbook)
                  .arg(messages));
        if (previous < total) fireAndForget(raiseUnreadNotification(total - previous));
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ [MainPage] 更新总未读数失败: ") + errorText(e));
    }
}

QCoro::Task<> UserSession::raiseUnreadNotification(qint64 rise) {
    // The services outlive the session; the notification is raised even if it ends meanwhile.
    ApiService& api = services_.api;
    NotificationService& notifications = services_.notifications;
    std::optional<Json> conversation;
    try {
        const Json list = co_await api.getConversationList();
        if (list.is_array()) {
            for (const Json& item : list) {
                if (item.is_object() && unreadCountOf(item) > 0) {
                    conversation = item;
                    break;
                }
            }
        }
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ [MainPage] 获取会话列表失败: ") + errorText(e));
    }

    QString title;
    QString body;
    Json payload;
    if (conversation) {
        const QString name = textOf(*conversation, "friend_username", QStringLiteral("好友"));
        const qint64 count = unreadCountOf(*conversation);
        title = QStringLiteral("💬 ") + name;
        body = count > 1 ? QStringLiteral("发来了 %1 条新消息").arg(count)
                         : preview(textOf(*conversation, "last_message", QString()));
        payload = notification_payload::newMessage(conversation->value("friend_id", Json()), Json(name));
        print(QStringLiteral("🔔 [MainPage] 显示新消息通知: %1, %2").arg(name).arg(count));
    } else {
        title = QStringLiteral("💬 新消息");
        body = QStringLiteral("您有 %1 条新消息").arg(rise);
        payload = notification_payload::newMessages(rise);
    }
    try {
        co_await notifications.showNotification(title, body, notification_payload::text(payload));
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ [MainPage] 显示新消息通知失败: ") + errorText(e));
    }
}

// ---- lifecycle ----

void UserSession::onLifecycleChanged(AppLifecycleState state) {
    WebSocketService& socket = *socket_;
    switch (state) {
        case AppLifecycleState::kResumed:
            socket.isAppInForeground = true;
            print(QStringLiteral("✅ [MainPage] 应用恢复到前台，重新连接服务"));
            // Reminders that fell due while the machine slept show now, not at the next check.
            services_.notifications.recheckSchedule();
            fireAndForget(handleAppResumed());
            break;
        case AppLifecycleState::kInactive:
            socket.isAppInForeground = false;
            handleAppLeftForeground();
            break;
        case AppLifecycleState::kPaused:
            socket.isAppInForeground = false;
            handleAppLeftForeground();
            break;
        case AppLifecycleState::kHidden:
            print(QStringLiteral("📱 [MainPage] 应用已隐藏"));
            break;
        case AppLifecycleState::kDetached:
            print(QStringLiteral("📱 [MainPage] 应用已退出"));
            break;
    }
}

QCoro::Task<> UserSession::handleAppResumed() {
    QPointer self(this);
    const qint64 nowUs = services_.clock.monotonicMs() * 1000;
    if (lastResumeHandledAtUs_ && nowUs - *lastResumeHandledAtUs_ <= kResumeThrottleUs) {
        print(QStringLiteral("⏭️ [MainPage] 应用恢复处理过于频繁，跳过重复执行"));
        Q_EMIT resumeSkipped();
        co_return;
    }
    lastResumeHandledAtUs_ = nowUs;
    Q_EMIT resumeHandlingStarted();
    try {
        co_await initializeServices();
        if (!self) co_return;
        co_await refreshUserProfile();
        if (!self) co_return;
        co_await updateTotalUnreadCount();
        if (!self) co_return;
        co_await suspendForegroundReminderNotifications(QStringLiteral("应用恢复到前台"));
        if (!self) co_return;
        co_await replayPendingRemindersAsTopBanners(QStringLiteral("应用恢复到前台"));
        if (!self) co_return;
        print(QStringLiteral("✅ [MainPage] 应用恢复处理完成"));
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ [MainPage] 应用恢复处理失败: ") + errorText(e));
    }
}

void UserSession::handleAppLeftForeground() {
    // A window left visible but not active is the background for the user: what falls due now
    // must come from the local schedule. Switching windows back and forth, or a deactivation
    // followed by the minimise it belongs to, runs the hooks once.
    const qint64 nowMs = services_.clock.monotonicMs();
    if (lastBackgroundHandledAtMs_ && nowMs - *lastBackgroundHandledAtMs_ < kBackgroundThrottle.count()) return;
    lastBackgroundHandledAtMs_ = nowMs;
    fireAndForget(handleAppPaused());
}

QCoro::Task<> UserSession::handleAppPaused() {
    print(QStringLiteral("⏸️ [MainPage] 应用进入后台，保持WebSocket连接"));
    try {
        fireAndForget(restoreBackgroundReminderNotifications(&services_.reminderScheduler));
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ [MainPage] 应用后台处理失败: ") + errorText(e));
    }
    co_return;
}

// ---- reminder presentation ----

QCoro::Task<> UserSession::presentReminder(Json record) {
    using namespace reminder_presentation;
    if (!presented_.registerPresentation(record)) {
        print(QStringLiteral("⏭️ [Reminder] 跳过重复通知点击弹窗: id=") + textOf(record, "id") +
              QStringLiteral(", content=") + textOf(record, "content"));
        co_return;
    }
    // The services outlive the session: an answer given after sign-out still reaches the backend.
    ApiService& api = services_.api;
    LocalReminderSchedulerService& scheduler = services_.reminderScheduler;
    const auto confirm = [&api, record] { fireAndForget(confirmTappedReminder(api, record)); };
    const auto snooze = [&api, &scheduler, record](const QString& type) {
        fireAndForget(snoozeTappedReminder(api, scheduler, record, type));
    };
    ReminderSheetHandlers handlers{confirm, confirm, [snooze] { snooze(kSnoozeMinutes); },
                                   [snooze] { snooze(kSnoozeTomorrow); }};
    // Not queued: it stands over whatever is on screen, a sheet of the queue included.
    fireAndForget(surface_.showReminderSheet(record, std::move(handlers)));
}

void UserSession::listenToReminderStream() {
    WebSocketService& socket = *socket_;
    connect(&socket, &WebSocketService::reminderReceived, this,
            [this](const Json& reminder) { sheets_.acceptStreamRecord(reminder); });
    connect(&socket, &WebSocketService::backgroundReminderReceived, this,
            [this](const Json& reminder) { fireAndForget(notifyBackgroundReminder(reminder)); });
}

QCoro::Task<> UserSession::notifyBackgroundReminder(Json record) {
    using namespace reminder_presentation;
    const std::optional<qint64> id = recordId(record);
    // The local schedule raises the notification it keeps for this minute. A reminder it does
    // not know of (set moments ago, the schedule not yet synchronised), or knows for another time
    // (moved on the backend since), would otherwise not reach the user now.
    if (id && services_.reminderScheduler.hasNotificationDueNow(*id)) co_return;
    const QString content = textOf(record, "content").trimmed();
    const QString key = id ? QString::number(*id) : content;
    if (!key.isEmpty()) {
        if (notifiedInBackground_.contains(key)) co_return;
        notifiedInBackground_.insert(key);
    }
    const QString creator = textOf(record, "creator_name");
    const QString title = reminderType(record) == 1 && !creator.isEmpty()
                              ? QStringLiteral("📢 来自 ") + creator + QStringLiteral(" 的提醒")
                              : QStringLiteral("📢 任务提醒");
    Json payload = record;
    payload["type"] = "reminder";
    const QString body = content.isEmpty() ? QStringLiteral("您有一个提醒") : content;
    NotificationService& notifications = services_.notifications;
    print(QStringLiteral("🔔 [提醒同步] 窗口不在前台，以系统通知显示提醒: ") + body);
    try {
        co_await notifications.showNotification(title, body, json::dump(payload));
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ [提醒同步] 系统通知显示失败: ") + errorText(e));
    }
}

QCoro::Task<> UserSession::suspendForegroundReminderNotifications(QString reason) {
    print(reason.isEmpty() ? QStringLiteral("🔕 [提醒同步] 前台停用系统通知")
                           : QStringLiteral("🔕 [提醒同步] 前台停用系统通知: ") + reason);
    // Scheduled notifications stay scheduled in the foreground; the scheduler only logs.
    try {
        co_await services_.reminderScheduler.suspendForForeground();
    } catch (const std::exception& e) {
        print(QStringLiteral("⚠️ [提醒同步] 前台停用系统通知失败: ") + errorText(e));
    }
}

QCoro::Task<> UserSession::restoreBackgroundReminderNotifications(LocalReminderSchedulerService* scheduler) {
    // Runs on after the session has ended: the scheduler is process-wide.
    print(QStringLiteral("🔔 [提醒同步] 后台恢复系统通知: 应用进入后台"));
    try {
        co_await scheduler->restoreForBackground();
    } catch (const std::exception& e) {
        print(QStringLiteral("⚠️ [提醒同步] 后台恢复系统通知失败: ") + errorText(e));
    }
}

QCoro::Task<> UserSession::replayPendingRemindersAsTopBanners(QString reason) {
    return banners_.replayPendingRemindersAsTopBanners(std::move(reason));
}

void UserSession::removeResumeReminderBannerOverlay() {
    banners_.close();
    sheets_.close();
}

// ---- link intake ----

QCoro::Task<> UserSession::initializeDeepLink() {
    QPointer self(this);
    co_await deepLinks_->initialize();
    if (!self) co_return;
    connect(deepLinks_, &DeepLinkService::linkReceived, this, [this](const QString& link) {
        print(QStringLiteral("🔗 [MainPage] 收到 Deep Link: ") + link);
        handleDeepLink(link);
    });
}

void UserSession::handleDeepLink(const QString& link) {
    const std::optional<DeepLinkAction> action = DeepLinkService::parseLink(link);
    if (!action) {
        print(QStringLiteral("⚠️ [MainPage] 未处理的 Deep Link 动作"));
        return;
    }
    switch (*action) {
        case DeepLinkAction::kVoiceRecord:
            print(QStringLiteral("🔗 [DeepLink] 收到语音录入请求 - 打开对话页面"));
            Q_EMIT pageRequested(0);
            break;
        case DeepLinkAction::kChat:
            Q_EMIT pageRequested(0);
            break;
        case DeepLinkAction::kPlans:
            Q_EMIT pageRequested(1);
            break;
        case DeepLinkAction::kReminders:
            Q_EMIT pageRequested(2);
            break;
    }
}

QCoro::Task<> UserSession::initializeSiriShortcut() {
    QPointer self(this);
    const std::optional<QString> initial = co_await shortcuts_->getInitialShortcut();
    if (!self) co_return;
    if (initial) {
        print(QStringLiteral("🎤 [MainPage] 从 Siri 快捷指令启动: ") + *initial);
        handleSiriShortcut(*initial);
    }
    connect(shortcuts_, &SiriShortcutService::shortcutReceived, this, [this](const QString& name) {
        print(QStringLiteral("🎤 [MainPage] 收到 Siri 快捷指令: ") + name);
        handleSiriShortcut(name);
    });
}

void UserSession::handleSiriShortcut(const QString& name) {
    if (name != SiriShortcutService::kVoiceRecord) return;
    print(QStringLiteral("🎤 [Siri] 收到Siri快捷指令请求 - 打开对话页面"));
    Q_EMIT pageRequested(0);
}
