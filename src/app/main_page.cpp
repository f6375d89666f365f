/*
 * Builds the signed-in home view. The body holds one page at a time, and a side drawer offers the
 * pages and other entries. The constructor wires the drawer panel's choices to page switches or
 * navigator pushes. It wires the session's change signals to rebuildPages, which either refreshes
 * the page already shown or swaps in a new one from createPage. Switching away from settings waits
 * for a profile refresh first, while showPage switches at once. Every coroutine keeps a QPointer
 * to itself and checks it after each await, because the view can be destroyed while it waits.
 */
#include "app/main_page.h"

#include "app/home_drawer.h"
#include "app/user_session.h"
#include "async/async.h"
#include "pages/chat/main_chat_page.h"
#include "pages/coming_soon_pages.h"
#include "pages/files/file_manager_page.h"
#include "pages/page_context.h"
#include "pages/settings/settings_page.h"
#include "pages/settings/user_guide_page.h"
#include "platform/clock.h"
#include "services/api/api_service.h"
#include "services/log_service.h"
#include "widgets/avatar_url.h"
#include "widgets/drawer.h"
#include "widgets/navigator.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

MainPage::MainPage(PageContext& context, UserSession& session, QWidget* parent)
    : QWidget(parent), context_(context), session_(&session), user_(session.user()), shownUser_(session.currentUser()) {
    setObjectName(QStringLiteral("mainPage"));
    setFocusPolicy(Qt::StrongFocus);

    bodyLayout_ = new QVBoxLayout(this);
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    drawer_ = new Drawer(this);
    // The panel gets the API's network manager for loading the avatar image.
    drawerPanel_ = new HomeDrawerPanel(context_.api.http());
    drawer_->setContent(drawerPanel_);
    // Chat and settings go through chooseFromDrawer, which closes the drawer only after the switch
    // and any profile refresh end; the files, friends and guide entries close it first and then
    // push.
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

    // shownUser_ is refreshed before the rebuild, so the copy matches what the rebuilt pages and
    // drawer show.
    connect(&session, &UserSession::currentUserChanged, this, [this] {
        shownUser_ = session_->currentUser();
        rebuildPages();
    });
    // A new unread total with an unchanged index only updates the shown chat page and the drawer
    // badge.
    connect(&session, &UserSession::totalUnreadCountChanged, this, &MainPage::rebuildPages);
    connect(&session, &UserSession::warmupFinished, this, &MainPage::warmupFinished);
    connect(&session, &UserSession::resumeHandlingStarted, this, &MainPage::resumeHandlingStarted);
    connect(&session, &UserSession::resumeSkipped, this, &MainPage::resumeSkipped);
    connect(&session, &UserSession::pageRequested, this, &MainPage::showPage);

    // body_ is still null here, so this first call creates the chat page.
    rebuildPages();
    // A zero timer runs after control returns to the event loop, so the warm-up starts once the
    // constructor is done; the session is checked again because it may be gone by then.
    QTimer::singleShot(0, this, [this] {
        print(QStringLiteral("📱 [MainPage] 第一帧绘制完成，立即刷新用户数据"));
        if (session_) fireAndForget(session_->warmUp());
    });
}

const User& MainPage::currentUser() const { return session_ ? session_->currentUser() : shownUser_; }

qint64 MainPage::totalUnreadCount() const { return session_ ? session_->totalUnreadCount() : 0; }

// ---- the page list ----

void MainPage::rebuildPages() {
    updateDrawer();
    // When the shown page is already the selected one, it only gets the new user and unread count,
    // so it keeps its state; plans and reminders pages take nothing and are left as they are.
    if (body_ && bodyIndex_ == currentIndex_) {
        if (auto* chat = qobject_cast<MainChatPage*>(body_)) {
            chat->setUser(currentUser());
            chat->setUnreadCount(totalUnreadCount());
        } else if (auto* settings = qobject_cast<SettingsPage*>(body_)) {
            settings->setUser(currentUser());
        }
        return;
    }
    if (body_) {
        // Only the selected page exists: the one that was shown goes now.
        bodyLayout_->removeWidget(body_);
        // Hiding and unparenting take the old page off screen at once, and deleteLater waits for
        // the event loop, so a page whose own callback led here is not destroyed while that
        // callback is still running.
        body_->hide();
        body_->setParent(nullptr);
        body_->deleteLater();
    }
    body_ = createPage(currentIndex_);
    bodyIndex_ = currentIndex_;
    bodyLayout_->addWidget(body_);
    body_->show();
    // The new body is the window's most recently parented child, so it stacks above the drawer;
    // raising keeps an open drawer visible.
    if (drawer_->isOpen()) drawer_->raise();
    Q_EMIT pageShown(currentIndex_);
}

QWidget* MainPage::createPage(int index) {
    // Pages may call this after the view is gone, so the callback holds a QPointer and does
    // nothing then.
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
                context_, currentUser(),
                [self = QPointer(this)] {
                    if (self) fireAndForget(self->onSettingsPageThemeChanged());
                },
                openDrawer, this);
        // kChatPage and any index not listed above both give the chat page.
        default:
            return new MainChatPage(context_, currentUser(), totalUnreadCount(), openDrawer, this);
    }
}

void MainPage::updateDrawer() {
    drawerPanel_->setUser(currentUser(), getFullAvatarUrl(currentUser().avatarUrl, context_.api.apiBaseUrl()));
    drawerPanel_->setUnreadCount(totalUnreadCount());
}

void MainPage::openDrawer() { drawer_->open(); }

// ---- switching pages ----

QCoro::Task<> MainPage::refreshUserProfile() {
    // With no session left the refresh is skipped and the task ends at once.
    if (QPointer<UserSession> session = session_) co_await session->refreshUserProfile();
}

QCoro::Task<> MainPage::switchPage(int index) {
    QPointer self(this);
    print(QStringLiteral("📄 [_switchPage] 调用，_currentIndex=%1, 新 index=%2").arg(currentIndex_).arg(index));
    // Only leaving settings refreshes first. For example, 3→0 awaits the refresh, 0→3 and 1→2
    // switch directly, and 3→3 does not refresh.
    if (currentIndex_ == kSettingsPage && index != kSettingsPage) {
        print(QStringLiteral("📄 [_switchPage] 离开设置页，先刷新用户资料"));
        co_await refreshUserProfile();
        // If the view or the session ended during the refresh, currentIndex_ stays unchanged and
        // nothing is rebuilt.
        if (!self || !self->session_) co_return;
    }
    currentIndex_ = index;
    rebuildPages();
    print(QStringLiteral("📄 [_switchPage] 完成，_currentIndex=%1").arg(currentIndex_));
}

QCoro::Task<> MainPage::chooseFromDrawer(int index) {
    QPointer self(this);
    co_await switchPage(index);
    // The drawer stays open until the switch, including any refresh, has finished.
    if (self) self->drawer_->close();
}

void MainPage::showPage(int index) {
    // Indices outside 0..3 are ignored and leave the current page as it is.
    if (index < kChatPage || index > kSettingsPage) return;
    currentIndex_ = index;
    rebuildPages();
}

QCoro::Task<> MainPage::openSocialPage() {
    QPointer self(this);
    // This waits until the social centre's route is finished, and only then checks for new
    // guestbook messages.
    co_await context_.shell.openSocialCenter();
    if (!self || !self->session_) co_return;
    co_await self->session_->checkNewGuestbookMessages();
}

QCoro::Task<> MainPage::onSettingsPageThemeChanged() {
    QPointer self(this);
    print(QStringLiteral("📄 [MainPage._onSettingsPageThemeChanged] 收到主题改变通知"));
    co_await refreshUserProfile();
    if (!self || !self->session_) co_return;
    // The settings page is still the shown one, so the rebuild calls setUser on it in place and
    // refreshes the drawer rather than recreating the page.
    rebuildPages();
    print(QStringLiteral("📄 [MainPage._onSettingsPageThemeChanged] 页面列表已按新主题重建"));
}

// ---- back action ----

void MainPage::handleBackAction() {
    Navigator& navigator = context_.navigator;
    // The first route has nothing under it to go back to.
    if (navigator.currentPage() != this || navigator.depth() <= 1) return;
    navigator.pop();
    print(QStringLiteral("👈 [MainPage] 页面返回，刷新用户数据..."));
    // The refresh is not awaited, so the back action returns right after the pop.
    fireAndForget(refreshAfterBack());
}

QCoro::Task<> MainPage::refreshAfterBack() {
    QPointer self(this);
    // A 100 ms wait tied to this object, after which the view may already be gone.
    co_await context_.clock.sleep(kBackRefreshDelay, this);
    if (!self) co_return;
    co_await refreshUserProfile();
}

void MainPage::keyPressEvent(QKeyEvent* event) {
    // With the drawer open, Escape is not treated as back and goes on to QWidget's handling.
    if (event->key() == Qt::Key_Back || (event->key() == Qt::Key_Escape && !drawer_->isOpen())) {
        handleBackAction();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MainPage::mousePressEvent(QMouseEvent* event) {
    // Other mouse buttons keep the default handling.
    if (event->button() == Qt::BackButton) {
        handleBackAction();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}
