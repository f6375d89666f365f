/*
 * A two-tab social page: the friends list and the guestbook wall, stacked under a themed gradient
 * header, with a bottom bar of two tab buttons that carry count badges. The constructor builds
 * everything and then starts two detached loads, one for the badge counts and one for the user's
 * theme. Each load is guarded by QPointer and only logs when it fails. updateBar recolours the
 * title bar, the tab buttons and the badges from theme_, tab_ and the counts. It runs after every
 * load, tab change, wall viewing and palette change, and then emits barUpdated. viewedMarks_
 * counts wall viewings, so a count fetched before a viewing cannot bring back a badge that was
 * cleared.
 */
#include "pages/social/social_center_page.h"

#include "async/async.h"
#include "pages/page_context.h"
#include "pages/social/friends_page.h"
#include "pages/social/guestbook_page.h"
#include "pages/social/social_widgets.h"
#include "services/api/api_service.h"
#include "services/api_error.h"
#include "services/log_service.h"
#include "widgets/app_bar.h"
#include "widgets/contrast.h"
#include "widgets/icons.h"
#include "widgets/navigator.h"
#include "widgets/painted_look.h"
#include "widgets/snack_bar_host.h"
#include "widgets/theme.h"

#include <QAction>
#include <QEvent>
#include <QKeySequence>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The bottom bar's ground, the scheme's card colour under a hairline.
class BottomBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The hairline is drawn last, over the fill, along the top pixel row.
        p.fillRect(rect(), social_look::cardGround(palette()));
        p.fillRect(QRect(0, 0, width(), 1), social_look::cardBorder(palette()));
    }
};

// The title bar's fill: the theme's gradient from the top-left to the bottom-right corner.
class GradientHeader : public QWidget {
public:
    using QWidget::QWidget;
    std::optional<QString> theme;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The gradient is worked out from the whole rect on each paint, so it follows resizes.
        p.fillRect(rect(), themeGradient(theme, rect()));
    }
};

}  // namespace

SocialCenterPage::SocialCenterPage(PageContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("socialCenterPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new GradientHeader(this);
    header_ = header;
    header_->setObjectName(QStringLiteral("socialCenterHeader"));
    auto* headerLayout = new QVBoxLayout(header_);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new AppBar(QStringLiteral("朋友"), &context_.navigator, header_);
    bar_ = bar;
    // The title is centred only when the AppBar has a child named pageTitle.
    if (auto* title = bar->findChild<QLabel*>(QStringLiteral("pageTitle"))) title->setAlignment(Qt::AlignCenter);
    QToolButton* refresh = socialIconButton(QStringLiteral("socialRefreshButton"), QStringLiteral("刷新"),
                                            QIcon(), bar, 22);
    refresh_ = refresh;
    connect(refresh, &QToolButton::clicked, this, &SocialCenterPage::refreshCurrentTab);
    bar->addAction(refresh);
    headerLayout->addWidget(bar);
    // F5 wherever the focus is in the page: a child that takes keys does not swallow it.
    auto* reload = new QAction(QStringLiteral("刷新"), this);
    reload->setObjectName(QStringLiteral("socialRefreshShortcut"));
    reload->setShortcut(QKeySequence(Qt::Key_F5));
    // With this context the shortcut fires while the focus is anywhere inside the page, and not
    // only on the page itself.
    reload->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(reload, &QAction::triggered, this, &SocialCenterPage::refreshCurrentTab);
    addAction(reload);
    layout->addWidget(header_);

    // Both tabs at once: the wall loads and marks itself viewed whichever tab is shown.
    tabs_ = new QStackedWidget(this);
    friends_ = new FriendsPage(context_, tabs_);
    tabs_->addWidget(friends_);
    wall_ = new GuestbookPage(
        context_, [this] { handleGuestbookViewed(); }, tabs_);
    tabs_->addWidget(wall_);
    layout->addWidget(tabs_, 1);

    auto* bottom = new BottomBar(this);
    bottom->setObjectName(QStringLiteral("socialBottomBar"));
    // A message stands above the bar: a click on a tab always reaches it.
    SnackBarHost::keepClearOf(bottom);
    auto* row = new QHBoxLayout(bottom);
    row->setContentsMargins(0, 4, 0, 4);
    const QString labels[2] = {QStringLiteral("好友"), QStringLiteral("留言墙")};
    const QString names[2] = {QStringLiteral("socialTabFriends"), QStringLiteral("socialTabWall")};
    for (int i = 0; i < 2; ++i) {
        auto* item = new QToolButton(bottom);
        item->setObjectName(names[i]);
        item->setText(labels[i]);
        item->setAccessibleName(labels[i]);
        item->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        item->setIconSize(QSize(24, 24));
        item->setAutoRaise(true);
        item->setCursor(Qt::PointingHandCursor);
        item->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Room for the icon, the label and the style's frame.
        item->setFixedHeight(56);
        // i is captured by value, so each button selects its own tab.
        connect(item, &QToolButton::clicked, this, [this, i] { selectTab(i); });
        // The filter moves the badges again whenever a tab button is resized.
        item->installEventFilter(this);
        row->addWidget(item);
        items_[i] = item;
        // As a child of the button the badge moves with it. Being transparent to the mouse, it
        // lets a click on it reach the tab button.
        auto* badge = new PillLabel(ui_colors::kErrorText, item);
        badge->setObjectName(names[i] + QStringLiteral("Badge"));
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        setTextLook(badge, Qt::white, 11, QFont::Bold);
        badge->setContentsMargins(5, 0, 5, 0);
        badge->setFixedHeight(18);
        badge->hide();
        badges_[i] = badge;
    }
    layout->addWidget(bottom);

    // The first updateBar runs with no theme and both counts at their initial values, before the
    // detached loads have answered.
    updateBar();
    fireAndForget(loadBadgeCounts());
    fireAndForget(loadUserTheme());
}

void SocialCenterPage::keyPressEvent(QKeyEvent* event) {
    // Covers F5 when the key event reaches the page itself.
    if (event->key() == Qt::Key_F5) {
        refreshCurrentTab();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SocialCenterPage::refreshCurrentTab() {
    // The friends tab reloads through a detached task; the wall's refresh is called directly.
    if (tab_ == 0)
        fireAndForget(friends_->loadFriends());
    else
        wall_->refresh();
}

void SocialCenterPage::selectTab(int index) {
    // Indices other than 0 and 1 are ignored.
    if (index < 0 || index > 1) return;
    tab_ = index;
    tabs_->setCurrentIndex(index);
    updateBar();
    // Only the switch to the friends tab fetches the badge counts again.
    if (index == 0) fireAndForget(loadBadgeCounts());
}

QCoro::Task<> SocialCenterPage::loadBadgeCounts() {
    QPointer self(this);
    try {
        const Json requests = co_await context_.api.getFriendRequests();
        if (!self) co_return;
        // The mark is read after the request list arrives, so a viewing during the second request
        // voids its count. Example: marks is 3, the wall is viewed and viewedMarks_ becomes 4, so
        // the fetched unread count is dropped and the badge stays at 0.
        const quint64 marks = viewedMarks_;
        const qint64 unread = co_await context_.api.getGuestbookUnreadCount();
        if (!self) co_return;
        // The request count is applied either way, and a non-array answer counts as 0.
        requestCount_ = requests.is_array() ? qint64(requests.size()) : 0;
        // Counted before the wall was marked viewed: the notes it counted are read now.
        if (marks == viewedMarks_) wallUnread_ = unread;
        updateBar();
    } catch (const std::exception& e) {
        // On failure both counts keep their previous values.
        print(QStringLiteral("加载徽章数量失败: ") + errorDisplayText(e));
    }
}

void SocialCenterPage::handleGuestbookViewed() {
    // The mark goes up even when the badge is already 0, so a count still in flight is voided.
    ++viewedMarks_;
    if (wallUnread_ == 0) return;
    wallUnread_ = 0;
    updateBar();
}

QCoro::Task<> SocialCenterPage::loadUserTheme() {
    QPointer self(this);
    try {
        const User user = co_await context_.api.getUserProfile();
        if (!self) co_return;
        theme_ = user.theme;
        // The header keeps its own copy of the theme for painting, and update() repaints it with
        // the new gradient.
        static_cast<GradientHeader*>(header_)->theme = theme_;
        header_->update();
        updateBar();
    } catch (const std::exception& e) {
        print(QStringLiteral("加载用户主题失败: ") + errorDisplayText(e));
    }
}

void SocialCenterPage::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), social_look::pageGround(palette()));
}

void SocialCenterPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The check skips palette changes that arrive before the tab buttons exist, since updateBar
    // reads them.
    if (event->type() == QEvent::PaletteChange && items_[0]) updateBar();
}

void SocialCenterPage::updateBar() {
    // White on the theme's gradient where it reads there (large text, 3:1), the ink where not.
    const QColor ink = bestTextOn(getThemeGradientColors(theme_));
    bar_->setColors(Qt::transparent, ink);
    refresh_->setIcon(icons::refresh(ink));
    const QColor ground = social_look::cardGround(palette());
    const QColor primary = getThemePrimaryColor(theme_);
    // The order of the counts matches items_: friend requests for tab 0, unread wall notes for tab
    // 1.
    const qint64 counts[2] = {requestCount_, wallUnread_};
    for (int i = 0; i < 2; ++i) {
        const bool selected = i == tab_;
        // The theme's colour marks the selected item, made to read on the bar where it would not.
        const QColor icon = selected ? social_look::readableOn(primary, ground, 3.0) : social_look::secondaryText(palette());
        const QColor text = selected ? social_look::readableOn(primary, ground) : social_look::secondaryText(palette());
        items_[i]->setIcon(i == 0 ? icons::people(icon) : icons::chatBubble(icon));
        QPalette look = items_[i]->palette();
        look.setColor(QPalette::ButtonText, text);
        look.setColor(QPalette::WindowText, text);
        items_[i]->setPalette(look);
        QFont font = items_[i]->font();
        font.setPixelSize(12);
        font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
        items_[i]->setFont(font);
        // Not capped: 120 shows 120. The count is part of what a screen reader says of the item.
        const QString label = items_[i]->text();
        const QString counted = i == 0 ? QStringLiteral("%1 条好友请求").arg(counts[i])
                                       : QStringLiteral("%1 条未读").arg(counts[i]);
        badges_[i]->setText(QString::number(counts[i]));
        badges_[i]->setAccessibleName(counted);
        // A count of 0 or less hides the badge and leaves the count out of the button's accessible
        // name.
        badges_[i]->setVisible(counts[i] > 0);
        items_[i]->setAccessibleName(counts[i] > 0 ? label + QStringLiteral("，") + counted : label);
    }
    // Badge text may have changed width, so the badges are sized and placed again.
    placeBadges();
    Q_EMIT barUpdated();
}

void SocialCenterPage::placeBadges() {
    for (int i = 0; i < 2; ++i) {
        badges_[i]->adjustSize();
        // A badge is never narrower than its 18 px height, so a single digit still gets a
        // full-width badge.
        badges_[i]->resize(std::max(18, badges_[i]->width()), 18);
        // The left edge sits 6 px right of the button's centre and 2 px below its top.
        badges_[i]->move(items_[i]->width() / 2 + 6, 2);
        // raise keeps the badge above the button's other children.
        badges_[i]->raise();
    }
}

bool SocialCenterPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && (watched == items_[0] || watched == items_[1])) placeBadges();
    // The base result is returned, so the buttons still receive their resize events.
    return QWidget::eventFilter(watched, event);
}
