/*
 * Builds the settings screen: a header card with the user's avatar and name on the theme gradient,
 * then a list of entries that push sub-pages, open external pages or sign out. The page keeps two
 * user copies. configuredUser_ is the one the owner last passed to setUser, and currentUser_ is
 * the one shown, which refreshUserProfile replaces after the profile or theme page closes.
 * showUser repaints the header from currentUser_. Actions run as coroutines started by
 * fireAndForget, each holding a QPointer to the page and checking it after its awaits; a saved
 * theme leads to a refresh and then the onThemeChanged_ callback.
 */
#include "pages/settings/settings_page.h"

#include "async/async.h"
#include "models/display_text.h"
#include "pages/account/change_password_page.h"
#include "pages/account/profile_page.h"
#include "pages/page_context.h"
#include "pages/settings/ai_avatar_page.h"
#include "pages/settings/chat_background_page.h"
#include "pages/settings/theme_selection_page.h"
#include "platform/url_opener.h"
#include "services/api/api_service.h"
#include "services/log_service.h"
#include "widgets/avatar_url.h"
#include "widgets/contrast.h"
#include "widgets/icons.h"
#include "widgets/navigator.h"
#include "widgets/network_image.h"
#include "widgets/scheme_style.h"
#include "widgets/scroll_column.h"
#include "widgets/slim_top_bar.h"
#include "widgets/snack_bar_host.h"
#include "widgets/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The trailing mark of an entry: a chevron for in-app pages, an open-in-new arrow for external
// pages, and nothing for logout.
enum class Mark { kChevron, kOpenInNew, kNone };

// One row of the list: icon, title, optional subtitle, trailing mark.
QPushButton* makeEntry(QWidget* parent, const QString& objectName, const QIcon& icon, const QString& title,
                       const QString& subtitle, Mark mark, bool danger = false) {
    // The entry is a QPushButton with its own layout, and its labels are drawn on it instead of
    // button text.
    auto* entry = new QPushButton(parent);
    entry->setObjectName(objectName);
    entry->setAccessibleName(title);
    // The page's style sheet selects on the settingsEntry property for the row's background, hover
    // and focus colours.
    entry->setProperty("settingsEntry", true);
    entry->setCursor(Qt::PointingHandCursor);
    // Rows with a subtitle are 64 px tall, the others 54 px.
    entry->setMinimumHeight(subtitle.isEmpty() ? 54 : 64);
    auto* row = new QHBoxLayout(entry);
    row->setContentsMargins(18, 8, 14, 8);
    row->setSpacing(14);
    auto* iconLabel = new QLabel(entry);
    iconLabel->setPixmap(icon.pixmap(24, 24));
    // The icon, text and trailing labels ignore the mouse, so every click on the row reaches the
    // button.
    iconLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(iconLabel);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = new QLabel(title, entry);
    // danger swaps the title's object name, which gives it the style sheet's danger text colour.
    titleLabel->setObjectName(danger ? QStringLiteral("settingsEntryTitleDanger")
                                     : QStringLiteral("settingsEntryTitle"));
    titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(titleLabel);
    if (!subtitle.isEmpty()) {
        auto* sub = new QLabel(subtitle, entry);
        sub->setObjectName(QStringLiteral("settingsEntrySubtitle"));
        sub->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(sub);
    }
    // Stretch factor 1 gives the texts the spare width and pushes the trailing mark to the right
    // edge.
    row->addLayout(texts, 1);
    if (mark != Mark::kNone) {
        auto* trailing = new QLabel(entry);
        trailing->setPixmap(
            (mark == Mark::kChevron ? icons::chevronRight(ui_colors::kChevron) : icons::openInNew(ui_colors::kChevron))
                .pixmap(18, 18));
        trailing->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(trailing);
    }
    return entry;
}

// The round avatar on translucent white.
class AvatarCircle : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Fills the whole widget rect as an ellipse in the halo colour; at the fixed 60×60 size the
    // page gives it, this is a circle behind the avatar.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ui_colors::kHalo);
        p.drawEllipse(rect());
    }
};

// The header card's fill: the theme's gradient pair in rounded corners.
class HeaderCard : public QWidget {
public:
    using QWidget::QWidget;
    // Read on each paint. showUser sets it and then calls update, because setting the field alone
    // does not repaint.
    QString theme;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 18, 18);
        p.fillPath(path, themeGradient(theme, QRectF(rect())));
    }
};

}  // namespace

SettingsPage::SettingsPage(PageContext& context, User user, std::function<void()> onThemeChanged,
                           std::function<void()> openDrawer, QWidget* parent)
    : QWidget(parent), context_(context), configuredUser_(user), currentUser_(std::move(user)),
      onThemeChanged_(std::move(onThemeChanged)) {
    setObjectName(QStringLiteral("settingsPage"));
    setAttribute(Qt::WA_StyledBackground);
    // The page follows the desktop's scheme; the header keeps the theme's gradient.
    setSchemeStyleSheet(
        this, QStringLiteral("SettingsPage { background: @schemeGround; }"
                             "#settingsUserName { color: white; font-size: 20px; font-weight: bold; }"
                             "QPushButton[settingsEntry=\"true\"] { background: @schemeSurface; border: none;"
                             "  text-align: left; }"
                             "QPushButton[settingsEntry=\"true\"]:hover { background: @schemeHover; }"
                             "QPushButton[settingsEntry=\"true\"]:focus { background: @schemeHover; }"
                             "#settingsEntryTitle { color: @schemeText; font-size: 15px; }"
                             "#settingsEntryTitleDanger { color: @schemeDangerText; font-size: 15px; }"
                             "#settingsEntrySubtitle { color: @schemeTextMuted; font-size: 12px; }"
                             "#settingsList { background: @schemeSurface; border-radius: 16px; }"
                             "#settingsDivider { background: @schemeDivider; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The menu icon colour comes from iconColorOn against the scheme's ground colour, so it
    // contrasts with the page background; a tap calls openDrawer.
    layout->addWidget(
        new SlimTopBar(icons::moreDots(iconColorOn(schemeColorsOf(this).ground)), QStringLiteral("打开菜单"), std::move(openDrawer), this));

    QVBoxLayout* columnLayout = addScrollColumn(this, layout, QMargins(16, 8, 16, 24), 16);
    QWidget* column = columnLayout->parentWidget();

    auto* header = new HeaderCard(column);
    // Kept as a QWidget*. showUser casts it back to HeaderCard, which holds because only this
    // HeaderCard is ever assigned.
    header_ = header;
    header->setObjectName(QStringLiteral("settingsHeader"));
    header->setMinimumHeight(100);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 20, 20, 20);
    headerRow->setSpacing(16);
    auto* circle = new AvatarCircle(header);
    circle->setFixedSize(60, 60);
    avatar_ = addUserAvatar(circle, context_.api.http(), QStringLiteral("settingsAvatar"), 32);
    avatar_->setAccessibleName(QStringLiteral("头像"));
    avatar_->setRingColor(Qt::white);
    headerRow->addWidget(circle);
    name_ = new QLabel(header);
    name_->setObjectName(QStringLiteral("settingsUserName"));
    // Plain text, so a username is never read as rich text.
    name_->setTextFormat(Qt::PlainText);
    headerRow->addWidget(name_, 1);
    columnLayout->addWidget(header);

    auto* list = new QWidget(column);
    list->setObjectName(QStringLiteral("settingsList"));
    list->setAttribute(Qt::WA_StyledBackground);
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 8, 0, 8);
    listLayout->setSpacing(0);
    // Appends the entry and connects its click to the given lambda, with the page as context so
    // the connection ends with the page.
    auto add = [&](QPushButton* entry, auto onTap) {
        listLayout->addWidget(entry);
        connect(entry, &QPushButton::clicked, this, onTap);
    };
    add(makeEntry(list, QStringLiteral("settingsProfile"), icons::personOutline(ui_colors::kAccent),
                  QStringLiteral("个人资料"), {}, Mark::kChevron),
        [this] { fireAndForget(openProfile()); });
    add(makeEntry(list, QStringLiteral("settingsAiAvatar"), icons::robot(ui_colors::kAccent),
                  QStringLiteral("助理形象"), {}, Mark::kChevron),
        [this] { pushAndForget(new AIAvatarPage(context_)); });
    add(makeEntry(list, QStringLiteral("settingsTheme"), icons::palette(ui_colors::kAccent), QStringLiteral("主题设置"),
                  {}, Mark::kChevron),
        [this] { fireAndForget(changeTheme()); });
    add(makeEntry(list, QStringLiteral("settingsChatBackground"), icons::picture(ui_colors::kAccent),
                  QStringLiteral("对话背景"), {}, Mark::kChevron),
        [this] { pushAndForget(new ChatBackgroundPage(context_)); });
    add(makeEntry(list, QStringLiteral("settingsChangePassword"), icons::lockOutline(ui_colors::kAccent),
                  QStringLiteral("修改密码"), {}, Mark::kChevron),
        [this] { pushAndForget(new ChangePasswordPage(context_)); });
    // A one-pixel divider separates the in-app entries from the external pages and logout.
    auto* divider = new QFrame(list);
    divider->setObjectName(QStringLiteral("settingsDivider"));
    divider->setFixedHeight(1);
    listLayout->addWidget(divider);
    add(makeEntry(list, QStringLiteral("settingsPrivacy"), icons::shield(ui_colors::kAccent),
                  QStringLiteral("隐私政策"), QStringLiteral("查看应用隐私政策页面"), Mark::kOpenInNew),
        [this] { fireAndForget(openExternalPage(privacyPolicyUrl(), QStringLiteral("隐私政策"))); });
    add(makeEntry(list, QStringLiteral("settingsSupport"), icons::info(ui_colors::kAccent), QStringLiteral("支持页面"),
                  QStringLiteral("查看帮助、联系方式与支持说明"), Mark::kOpenInNew),
        [this] { fireAndForget(openExternalPage(supportUrl(), QStringLiteral("支持页面"))); });
    add(makeEntry(list, QStringLiteral("settingsTerms"), icons::task(ui_colors::kAccent), QStringLiteral("用户协议"),
                  QStringLiteral("查看服务条款与使用规范"), Mark::kOpenInNew),
        [this] { fireAndForget(openExternalPage(termsUrl(), QStringLiteral("用户协议"))); });
    add(makeEntry(list, QStringLiteral("settingsLogout"), icons::logout(ui_colors::kDanger), QStringLiteral("退出登录"),
                  {}, Mark::kNone, true),
        [this] { fireAndForget(logout()); });
    columnLayout->addWidget(list);
    columnLayout->addStretch();
    showUser();
}

QUrl SettingsPage::privacyPolicyUrl() const {
    // Each external address is the API base URL text followed by a fixed file name; supportUrl and
    // termsUrl are built the same way.
    return QUrl(context_.api.apiBaseUrl() + QStringLiteral("/privacy-policy.html"));
}
QUrl SettingsPage::supportUrl() const { return QUrl(context_.api.apiBaseUrl() + QStringLiteral("/support.html")); }
QUrl SettingsPage::termsUrl() const { return QUrl(context_.api.apiBaseUrl() + QStringLiteral("/terms.html")); }

void SettingsPage::showUser() {
    name_->setText(cappedForDisplay(currentUser_.username));
    // White on the theme's gradient where it reads there, the ink where it does not.
    const QList<QColor> pair = getThemeGradientColors(currentUser_.theme);
    name_->setStyleSheet(QStringLiteral("color: %1;").arg(bestTextOn(pair).name()));
    // The header picks up the new theme on its next paint, which update asks for.
    static_cast<HeaderCard*>(header_)->theme = currentUser_.theme;
    header_->update();
    const std::optional<QString> avatar = getFullAvatarUrl(currentUser_.avatarUrl, context_.api.apiBaseUrl());
    const QUrl url = avatar ? QUrl(*avatar) : QUrl();
    // setUrl runs when the address changed, or when the same non-empty address has no image and is
    // not loading, which retries a load that failed or never started. An unchanged, loaded avatar
    // is left alone.
    if (url != avatar_->url() || (!url.isEmpty() && !avatar_->hasImage() && !avatar_->isLoading()))
        avatar_->setUrl(url);
}

void SettingsPage::setUser(User user) {
    // With the same id and theme, only configuredUser_ is replaced and the shown copy and header
    // stay as they are, so a newer profile from refreshUserProfile is kept. A new username with an
    // unchanged theme, for example, does not repaint. A changed id or theme replaces both copies
    // and repaints.
    if (user.id == configuredUser_.id && user.theme == configuredUser_.theme) {
        configuredUser_ = std::move(user);
        return;
    }
    print(QStringLiteral("📄 [SettingsPage] 用户数据已变化，更新页面"));
    print(QStringLiteral("   旧 theme: ") + configuredUser_.theme);
    print(QStringLiteral("   新 theme: ") + user.theme);
    configuredUser_ = user;
    currentUser_ = std::move(user);
    showUser();
}

void SettingsPage::notifyThemeChanged() {
    // The callback is optional, and an empty one is skipped.
    if (onThemeChanged_) onThemeChanged_();
}

// Whatever result the pushed page closes with is dropped.
void SettingsPage::pushAndForget(QWidget* page) { fireAndForget(context_.navigator.push(page)); }

QCoro::Task<> SettingsPage::refreshUserProfile() {
    QPointer self(this);
    // The API is bound to a local before the await. Failures are only logged, and the header keeps
    // the last shown user.
    ApiService& api = context_.api;
    try {
        User user = co_await api.getUserProfile();
        if (!self) co_return;
        currentUser_ = std::move(user);
        showUser();
    } catch (const std::exception& e) {
        print(QStringLiteral("刷新用户资料失败: ") + errorDisplayText(e));
    }
}

QCoro::Task<> SettingsPage::openProfile() {
    QPointer self(this);
    Navigator& navigator = context_.navigator;
    // The profile page gets the shown copy, currentUser_.
    QWidget* page = new ProfilePage(context_, currentUser_);
    co_await navigator.push(page);
    // After the profile page closes, a refresh is started but not awaited, whatever the page
    // returned.
    if (self) fireAndForget(refreshUserProfile());
}

QCoro::Task<> SettingsPage::changeTheme() {
    QPointer self(this);
    Navigator& navigator = context_.navigator;
    print(QStringLiteral("📄 [SettingsPage] 打开主题设置页面"));
    // The push resolves with whatever value the theme page closes with; a page left without one
    // gives an invalid QVariant, which the check below rejects.
    const QVariant result = co_await navigator.push(new ThemeSelectionPage(context_));
    print(QStringLiteral("📄 [SettingsPage] 从主题设置页返回，result = ") +
          (result.isValid() ? result.toString() : QStringLiteral("null")));
    // Only a saved theme counts: the page closes with exactly true then.
    if (!self || result.typeId() != QMetaType::Bool || !result.toBool()) co_return;
    print(QStringLiteral("📄 [SettingsPage] 主题已更新，刷新用户数据..."));
    // The refresh is awaited, so the header already shows the new theme when the owner is
    // notified.
    co_await refreshUserProfile();
    print(QStringLiteral("📄 [SettingsPage] 用户数据已刷新"));
    print(QStringLiteral("📄 [SettingsPage] 调用 onThemeChanged 回调，通知 MainPage 更新主题"));
    // The page is checked again because the refresh awaited.
    if (self) notifyThemeChanged();
}

QCoro::Task<> SettingsPage::openExternalPage(QUrl url, QString title) {
    QPointer self(this);
    SnackBarHost& snackBars = context_.snackBars;
    UrlOpener& opener = context_.urlOpener;
    try {
        // The snack bar and opener were bound before this await. A false result and an exception
        // each show a message naming the entry's title, but only while the page exists.
        const bool opened = co_await opener.openExternal(url);
        if (!opened && self) snackBars.showMessage(QStringLiteral("无法打开") + title);
    } catch (const std::exception& e) {
        if (self)
            snackBars.showMessage(QStringLiteral("打开") + title + QStringLiteral("失败: ") + errorDisplayText(e));
    }
}

QCoro::Task<> SettingsPage::logout() {
    QPointer self(this);
    PageContext* context = &context_;
    try {
        // A successful sign-out returns here, and nothing more happens on this page.
        co_await context->shell.signOut();
        co_return;
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ [SettingsPage] 退出登录失败: ") + errorDisplayText(e));
    }
    // Whatever failed, the user lands on a lone login page.
    if (self) context->shell.showLoginPage();
}
