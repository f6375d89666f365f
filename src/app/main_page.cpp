#include "app/main_page.h"

#include "app/app_lifecycle.h"
#include "app/home_drawer.h"
#include "app/sorvela_app.h"
#include "pages/chat/main_chat_page.h"
#include "pages/coming_soon_pages.h"
#include "pages/files/file_manager_page.h"
#include "pages/page_context.h"
#include "pages/settings/settings_page.h"
#include "pages/settings/user_guide_page.h"
#include "platform/clock.h"
#include "services/api/api_service.h"
#include "services/api_error.h"
#include "services/async.h"
#include "services/local_reminder_scheduler_service.h"
#include "services/log_service.h"
#include "services/notification_service.h"
#include "services/websocket_service.h"
#include "widgets/avatar_url.h"
#include "widgets/drawer.h"
#include "widgets/navigator.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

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

User withThemeOrLight(User user) {
    if (user.theme.isEmpty()) return user.copyWith(std::nullopt, kLight);
    return user;
}

}  // namespace

MainPage::MainPage(PageContext& context, AppLifecycle& lifecycle, SorvelaApp& root, User user, QWidget* parent)
    : QWidget(parent), context_(context), lifecycle_(lifecycle), root_(root), user_(std::move(user)) {
    setObjectName(QStringLiteral("mainPage"));
    setFocusPolicy(Qt::StrongFocus);

    connect(&lifecycle_, &AppLifecycle::stateChanged, this, &MainPage::onLifecycleChanged);

    currentUser_ = user_;
    if (currentUser_.theme.isEmpty()) {
        currentUser_ = withThemeOrLight(currentUser_);
        print(QStringLiteral("⚠️ [MainPage] 用户 theme 为空，使用默认值: ") + kLight);
    }

    bodyLayout_ = new QVBoxLayout(this);
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    drawer_ = new Drawer(this);
    drawerPanel_ = new HomeDrawerPanel(context_.api.network(), context_.api.backendConfig().sslConfiguration());
    drawer_->setContent(drawerPanel_);
    connect(drawerPanel_, &HomeDrawerPanel::chatChosen, this, [this] { fireAndForget(chooseFromDrawer(kChatPage)); });
    connect(drawerPanel_, &HomeDrawerPanel::settingsChosen, this,
            [this] { fireAndForget(chooseFromDrawer(kSettingsPage)); });
    connect(drawerPanel_, &HomeDrawerPanel::filesChosen, this, [this] {
        drawer_->close();
        fireAndForget(context_.navigator.push(new FileManagerPage(context_)));
    });
    connect(drawerPanel_, &HomeDrawerPanel::friendsChosen, this, [this] {
        drawer_->close();
        fireAndForget(openSocialPage());
    });
    connect(drawerPanel_, &HomeDrawerPanel::guideChosen, this, [this] {
        drawer_->close();
        fireAndForget(context_.navigator.push(new UserGuidePage(context_)));
    });
    connect(drawerPanel_, &HomeDrawerPanel::avatarFailed, this,
            [](const QString& error) { print(QStringLiteral("❌ [Drawer Avatar] 加载失败: ") + error); });

    fireAndForget(initializeServices());
    listenToReminderStream();
    rebuildPages();
    QTimer::singleShot(0, this, [this] {
        print(QStringLiteral("📱 [MainPage] 第一帧绘制完成，立即刷新用户数据"));
        fireAndForget(handleInitialPageWarmup());
    });
    fireAndForget(initializeDeepLink());
    fireAndForget(initializeSiriShortcut());

    connect(&context_.navigator, &Navigator::stackChanged, this, &MainPage::onStackChanged);
    root_.registerHomePage(this);
}

MainPage::~MainPage() {
    if (!closed_) teardown(true);
}

bool MainPage::isShown() const { return !closed_; }

// ---- the page list ----

void MainPage::rebuildPages() {
    updateDrawer();
    if (body_ && bodyIndex_ == currentIndex_) {
        if (auto* chat = qobject_cast<MainChatPage*>(body_)) {
            chat->setUser(currentUser_);
            chat->setUnreadCount(totalUnreadCount_);
        } else if (auto* settings = qobject_cast<SettingsPage*>(body_)) {
            settings->setUser(currentUser_);
        }
        return;
    }
    if (body_) {
        // Only the selected page exists: the one that was shown goes now.
        bodyLayout_->removeWidget(body_);
        body_->hide();
        body_->setParent(nullptr);
        body_->deleteLater();
    }
    body_ = createPage(currentIndex_);
    bodyIndex_ = currentIndex_;
    bodyLayout_->addWidget(body_);
    body_->show();
    if (drawer_->isOpen()) drawer_->raise();
    Q_EMIT pageShown(currentIndex_);
}

QWidget* MainPage::createPage(int index) {
    auto openDrawer = [self = QPointer(this)] {
        if (self) self->openDrawer();
    };
    switch (index) {
        case kPlansPage:
            return new PlansPage(openDrawer, this);
        case kRemindersPage:
            return new RemindersPage(openDrawer, this);
        case kSettingsPage:
            return new SettingsPage(
                context_, currentUser_,
                [self = QPointer(this)] {
                    if (self) fireAndForget(self->onSettingsPageThemeChanged());
                },
                openDrawer, this);
        default:
            return new MainChatPage(context_, currentUser_, totalUnreadCount_, openDrawer, this);
    }
}

void MainPage::updateDrawer() {
    drawerPanel_->setUser(currentUser_, getFullAvatarUrl(currentUser_.avatarUrl, context_.api.apiBaseUrl()));
    drawerPanel_->setUnreadCount(totalUnreadCount_);
}

void MainPage::openDrawer() { drawer_->open(); }

void MainPage::setUser(User user) {
    if (user.id == user_.id && user.theme == user_.theme && user.avatarUrl == user_.avatarUrl) return;
    user_ = std::move(user);
    currentUser_ = withThemeOrLight(user_);
    rebuildPages();
}

// ---- switching pages ----

QCoro::Task<> MainPage::switchPage(int index) {
    QPointer self(this);
    print(QStringLiteral("📄 [_switchPage] 调用，_currentIndex=%1, 新 index=%2").arg(currentIndex_).arg(index));
    if (currentIndex_ == kSettingsPage && index != kSettingsPage) {
        print(QStringLiteral("📄 [_switchPage] 离开设置页，先刷新用户资料"));
        co_await refreshUserProfile();
        if (!self || !self->isShown()) co_return;
    }
    currentIndex_ = index;
    rebuildPages();
    print(QStringLiteral("📄 [_switchPage] 完成，_currentIndex=%1").arg(currentIndex_));
}

QCoro::Task<> MainPage::chooseFromDrawer(int index) {
    QPointer self(this);
    co_await switchPage(index);
    if (self) self->drawer_->close();
}

void MainPage::showPage(int index) {
    if (index < kChatPage || index > kSettingsPage) return;
    currentIndex_ = index;
    rebuildPages();
}

QCoro::Task<> MainPage::openSocialPage() {
    QPointer self(this);
    co_await context_.shell.openSocialCenter();
    if (!self || !self->isShown()) co_return;
    co_await checkNewGuestbookMessages();
}

// ---- services and warm-up ----

QCoro::Task<> MainPage::initializeServices() {
    QPointer self(this);
    NotificationService& notifications = context_.notifications;
    try {
        co_await notifications.initialize();
        print(QStringLiteral("✅ 通知服务初始化完成"));
        // A page that has gone must not open a connection nobody closes.
        if (!self || !self->isShown()) co_return;
        if (const std::optional<QString>& token = context_.api.token()) {
            if (!currentUser_.id) throw std::invalid_argument("the user has no id");
            context_.webSocket.connect(QString::number(*currentUser_.id), *token);
            print(QStringLiteral("✅ WebSocket 连接已建立"));
        }
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ 服务初始化失败: ") + errorText(e));
    }
}

QCoro::Task<> MainPage::handleInitialPageWarmup() {
    QPointer self(this);
    const auto shown = [&self] { return self && self->isShown(); };
    try {
        co_await refreshUserProfile();
        if (!shown()) co_return;
        co_await checkNewGuestbookMessages();
        if (!shown()) co_return;
        co_await suspendForegroundReminderNotifications(QStringLiteral("首次进入主页面"));
        if (!shown()) co_return;
        co_await context_.clock.sleep(kWarmupPause);
        if (!shown()) co_return;
        co_await replayPendingRemindersAsTopBanners(QStringLiteral("首次进入主页面"));
        if (!shown()) co_return;
        Q_EMIT warmupFinished();
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ [MainPage] 首屏预热失败: ") + errorText(e));
    }
}

QCoro::Task<> MainPage::refreshUserProfile() {
    QPointer self(this);
    try {
        print(QStringLiteral("🔄 [MainPage] 开始刷新用户资料..."));
        User fetched = co_await context_.api.getUserProfile();
        print(QStringLiteral("📥 [MainPage] 获取用户数据成功: avatar_url = ") +
                             fetched.avatarUrl.value_or(QStringLiteral("null")) + QStringLiteral(", theme = ") +
                                                                                                 fetched.theme);
        if (fetched.theme.isEmpty()) {
            fetched = withThemeOrLight(std::move(fetched));
            print(QStringLiteral("⚠️ [MainPage] 检测到 theme 为 null 或空，使用默认值: ") + kLight);
        }
        if (!self || !self->isShown()) co_return;
        currentUser_ = std::move(fetched);
        rebuildPages();
        print(QStringLiteral("✅ [MainPage] 用户资料已刷新并UI已更新，theme: ") + currentUser_.theme);
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ [MainPage] 刷新用户资料失败: ") + errorText(e));
    }
}

QCoro::Task<> MainPage::checkNewGuestbookMessages() {
    QPointer self(this);
    try {
        const Json answer = co_await context_.api.checkNewGuestbookMessages();
        if (!self || !self->isShown()) co_return;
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

QCoro::Task<> MainPage::updateTotalUnreadCount() {
    QPointer self(this);
    const qint64 previous = totalUnreadCount_;
    try {
        const Json guestbookAnswer = co_await context_.api.checkNewGuestbookMessages();
        if (!self || !self->isShown()) co_return;
        const qint64 guestbook = unreadCountOf(guestbookAnswer);
        const qint64 messages = std::max<qint64>(0, co_await context_.api.getUnreadMessagesCount());
        if (!self || !self->isShown()) co_return;
        const qint64 total = guestbook + messages;
        totalUnreadCount_ = total;
        rebuildPages();
        print(QStringLiteral("📊 [MainPage] 总未读消息数: %1 (留言: %2, 私聊: %3)").arg(total).arg(guestbook).arg(
            messages));
        if (previous < total) fireAndForget(raiseUnreadNotification(total - previous));
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ [MainPage] 更新总未读数失败: ") + errorText(e));
    }
}

QCoro::Task<> MainPage::raiseUnreadNotification(qint64 rise) {
    // The services outlive the page; the notification is raised even if the page goes meanwhile.
    ApiService& api = context_.api;
    NotificationService& notifications = context_.notifications;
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
        payload = Json{
            {"type", "new_message"}, {"sender_id", conversation->value("friend_id", Json())}, {"sender_name", name}};
        print(QStringLiteral("🔔 [MainPage] 显示新消息通知: %1, %2").arg(name).arg(count));
    } else {
        title = QStringLiteral("💬 新消息");
        body = QStringLiteral("您有 %1 条新消息").arg(rise);
        payload = Json{{"type", "new_messages"}, {"count", rise}};
    }
    try {
        co_await notifications.showNotification(title, body, json::dump(payload));
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ [MainPage] 显示新消息通知失败: ") + errorText(e));
    }
}

QCoro::Task<> MainPage::onSettingsPageThemeChanged() {
    QPointer self(this);
    print(QStringLiteral("📄 [MainPage._onSettingsPageThemeChanged] 收到主题改变通知"));
    co_await refreshUserProfile();
    if (!self || !self->isShown()) co_return;
    rebuildPages();
    print(QStringLiteral("📄 [MainPage._onSettingsPageThemeChanged] 页面列表已按新主题重建"));
}

// ---- lifecycle ----

void MainPage::onLifecycleChanged(AppLifecycleState state) {
    switch (state) {
        case AppLifecycleState::resumed:
            context_.webSocket.isAppInForeground = true;
            print(QStringLiteral("✅ [MainPage] 应用恢复到前台，重新连接服务"));
            // Reminders that fell due while the machine slept show now, not at the next check.
            context_.notifications.recheckSchedule();
            fireAndForget(handleAppResumed());
            break;
        case AppLifecycleState::inactive:
            context_.webSocket.isAppInForeground = false;
            break;
        case AppLifecycleState::paused:
            context_.webSocket.isAppInForeground = false;
            fireAndForget(handleAppPaused());
            break;
        case AppLifecycleState::hidden:
            print(QStringLiteral("📱 [MainPage] 应用已隐藏"));
            break;
        case AppLifecycleState::detached:
            print(QStringLiteral("📱 [MainPage] 应用已退出"));
            break;
    }
}

QCoro::Task<> MainPage::handleAppResumed() {
    QPointer self(this);
    const auto shown = [&self] { return self && self->isShown(); };
    const qint64 nowUs = context_.clock.monotonicMs() * 1000;
    if (lastResumeHandledAtUs_ && nowUs - *lastResumeHandledAtUs_ <= kResumeThrottleUs) {
        print(QStringLiteral("⏭️ [MainPage] 应用恢复处理过于频繁，跳过重复执行"));
        Q_EMIT resumeSkipped();
        co_return;
    }
    lastResumeHandledAtUs_ = nowUs;
    Q_EMIT resumeHandlingStarted();
    try {
        co_await initializeServices();
        if (!shown()) co_return;
        co_await refreshUserProfile();
        if (!shown()) co_return;
        co_await updateTotalUnreadCount();
        if (!shown()) co_return;
        co_await suspendForegroundReminderNotifications(QStringLiteral("应用恢复到前台"));
        if (!shown()) co_return;
        co_await replayPendingRemindersAsTopBanners(QStringLiteral("应用恢复到前台"));
        if (!shown()) co_return;
        print(QStringLiteral("✅ [MainPage] 应用恢复处理完成"));
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ [MainPage] 应用恢复处理失败: ") + errorText(e));
    }
}

// ---- back action ----

void MainPage::handleBackAction() {
    Navigator& navigator = context_.navigator;
    // The first route has nothing under it to go back to.
    if (navigator.currentPage() != this || navigator.depth() <= 1) return;
    navigator.pop();
    print(QStringLiteral("👈 [MainPage] 页面返回，刷新用户数据..."));
    fireAndForget(refreshAfterBack());
}

QCoro::Task<> MainPage::refreshAfterBack() {
    QPointer self(this);
    co_await context_.clock.sleep(kBackRefreshDelay);
    if (!self) co_return;
    co_await refreshUserProfile();
}

void MainPage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Back || (event->key() == Qt::Key_Escape && !drawer_->isOpen())) {
        handleBackAction();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MainPage::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::BackButton) {
        handleBackAction();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

// ---- reminder presentation and link intake hooks ----

void MainPage::listenToReminderStream() {
    connect(&context_.webSocket, &WebSocketService::reminderReceived, this, [this](const Json& reminder) {
        print(QStringLiteral("[提醒同步] 收到提醒事件: ") + json::dump(reminder.value("content", Json(""))));
        fireAndForget(context_.shell.presentReminder(reminder));
    });
}

QCoro::Task<> MainPage::suspendForegroundReminderNotifications(QString reason) {
    print(reason.isEmpty() ? QStringLiteral("🔕 [提醒同步] 前台停用系统通知")
                           : QStringLiteral("🔕 [提醒同步] 前台停用系统通知: ") + reason);
    // Scheduled notifications stay scheduled in the foreground; the scheduler only logs.
    try {
        co_await context_.reminderScheduler.suspendForForeground();
    } catch (const std::exception& e) {
        print(QStringLiteral("⚠️ [提醒同步] 前台停用系统通知失败: ") + errorText(e));
    }
}

QCoro::Task<> MainPage::handleAppPaused() {
    print(QStringLiteral("⏸️ [MainPage] 应用进入后台，保持WebSocket连接"));
    try {
        fireAndForget(restoreBackgroundReminderNotifications(&context_.reminderScheduler));
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ [MainPage] 应用后台处理失败: ") + errorText(e));
    }
    co_return;
}

QCoro::Task<> MainPage::restoreBackgroundReminderNotifications(LocalReminderSchedulerService* scheduler) {
    // Runs on after the page has gone: the scheduler is process-wide.
    print(QStringLiteral("🔔 [提醒同步] 后台恢复系统通知: 应用进入后台"));
    try {
        co_await scheduler->restoreForBackground();
    } catch (const std::exception& e) {
        print(QStringLiteral("⚠️ [提醒同步] 后台恢复系统通知失败: ") + errorText(e));
    }
}

QCoro::Task<> MainPage::replayPendingRemindersAsTopBanners(QString reason) {
    print(QStringLiteral("[提醒同步] 待确认提醒横幅回放（") + reason + QStringLiteral("）"));
    co_return;
}

void MainPage::removeResumeReminderBannerOverlay() { print(QStringLiteral("[提醒同步] 移除提醒横幅")); }

QCoro::Task<> MainPage::initializeDeepLink() {
    print(QStringLiteral("🔗 [MainPage] Deep Link 监听未启用"));
    co_return;
}

QCoro::Task<> MainPage::initializeSiriShortcut() {
    print(QStringLiteral("🎤 [MainPage] 语音快捷指令监听未启用"));
    co_return;
}

// ---- closing ----

void MainPage::onStackChanged() {
    if (closed_) return;
    const QList<QWidget*> pages = context_.navigator.pages();
    if (pages.contains(this)) {
        onStack_ = true;
        return;
    }
    if (!onStack_) return;
    // A home page that replaced this one keeps the connection it opened.
    bool anotherHome = false;
    for (QWidget* page : pages)
        if (qobject_cast<MainPage*>(page)) anotherHome = true;
    teardown(!anotherHome);
}

void MainPage::teardown(bool disconnectSocket) {
    closed_ = true;
    disconnect(&lifecycle_, nullptr, this, nullptr);
    disconnect(&context_.webSocket, nullptr, this, nullptr);
    disconnect(&context_.navigator, nullptr, this, nullptr);
    removeResumeReminderBannerOverlay();
    if (disconnectSocket) context_.webSocket.disconnect();
}
