/*
 * Builds the side drawer of the home screen. The header paints the user's theme gradient behind an
 * avatar on a light disc and the user name. Below it is a column of flat entry buttons, each
 * forwarded as a signal, with an unread badge on the friends entry and a divider before the guide
 * and settings. The entries and the panel's background follow the desktop scheme. Their icons are
 * redrawn by object name whenever the scheme turns, and setUser updates the header's theme, the
 * name's colour and the avatar.
 */
#include "app/home_drawer.h"

#include "models/display_text.h"
#include "widgets/contrast.h"
#include "widgets/icons.h"
#include "widgets/network_image.h"
#include "widgets/scheme_style.h"
#include "widgets/theme.h"
#include "widgets/unread_badge.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kAvatarSize = 70;

// Paints the theme's diagonal gradient behind the header.
class GradientHeader : public QWidget {
public:
    explicit GradientHeader(QWidget* parent) : QWidget(parent) {}
    // Calls update() so that the header repaints with the new theme's gradient.
    void setTheme(const QString& theme) {
        theme_ = theme;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The gradient is computed from the current rect on every paint, so it stretches with the
        // header's height.
        painter.fillRect(rect(), themeGradient(theme_, QRectF(rect())));
    }

private:
    QString theme_ = QStringLiteral("light");
};

// The white disc at 30 % behind the avatar.
class AvatarDisc : public QWidget {
public:
    explicit AvatarDisc(QWidget* parent) : QWidget(parent) { setFixedSize(kAvatarSize, kAvatarSize); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui_colors::kHalo);
        // The ellipse fills the fixed square, giving a 70 px circle.
        painter.drawEllipse(QRectF(rect()));
    }
};

}  // namespace

HomeDrawerPanel::HomeDrawerPanel(QNetworkAccessManager& http, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("homeDrawer"));
    // The entries follow the desktop's scheme; the header keeps the theme's gradient.
    setSchemeStyleSheet(
        this, QStringLiteral("#drawerUserName { font-size: 19px; font-weight: bold; }"
                             "QPushButton[drawerEntry=\"true\"] { text-align: left; border: none;"
                             "  background: transparent; padding: 0 20px; font-size: 15px; color: @schemeText; }"
                             "QPushButton[drawerEntry=\"true\"]:hover { background: @schemeHover; }"
                             "QPushButton[drawerEntry=\"true\"]:pressed { background: @schemeDivider; }"
                             "#drawerGuide { color: @schemeWarningText; }"
                             "#drawerDivider { background: @schemeDivider; border: none; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new GradientHeader(this);
    header->setObjectName(QStringLiteral("drawerHeader"));
    header->setMinimumHeight(176);
    header_ = header;
    auto* headerLayout = new QVBoxLayout(header);
    // The stretch added before the disc pushes the avatar and the name to the bottom of the
    // header, which is at least 176 px tall.
    headerLayout->setContentsMargins(20, 36, 20, 18);
    headerLayout->setSpacing(12);
    auto* disc = new AvatarDisc(header);
    disc->setObjectName(QStringLiteral("drawerAvatarDisc"));
    avatar_ = addUserAvatar(disc, http, QStringLiteral("drawerAvatar"), 40);
    avatar_->setAccessibleName(QStringLiteral("头像"));
    connect(avatar_, &NetworkImage::failed, this, &HomeDrawerPanel::avatarFailed);
    headerLayout->addStretch();
    headerLayout->addWidget(disc, 0, Qt::AlignLeft);
    name_ = new QLabel(header);
    name_->setObjectName(QStringLiteral("drawerUserName"));
    // Plain text, so a username containing markup is shown as typed.
    name_->setTextFormat(Qt::PlainText);
    headerLayout->addWidget(name_);
    layout->addWidget(header);

    auto* entries = new QWidget(this);
    // addEntry parents its buttons to this layout's widget, so entries_ must exist before the
    // first entry is added.
    entries_ = new QVBoxLayout(entries);
    entries_->setContentsMargins(0, 8, 0, 8);
    entries_->setSpacing(0);
    layout->addWidget(entries);

    // Entries start without icons; paintEntryIcons fills them in once every entry exists.
    connect(addEntry(QStringLiteral("drawerChat"), QIcon(),
                     QStringLiteral("对话"), ui_colors::kInk),
            &QPushButton::clicked, this, &HomeDrawerPanel::chatChosen);
    connect(addEntry(QStringLiteral("drawerFiles"), QIcon(),
                     QStringLiteral("文件管理"), ui_colors::kInk),
            &QPushButton::clicked, this, &HomeDrawerPanel::filesChosen);
    QPushButton* friends = addEntry(QStringLiteral("drawerFriends"), QIcon(),
                                    QStringLiteral("朋友"), ui_colors::kInk);
    connect(friends, &QPushButton::clicked, this, &HomeDrawerPanel::friendsChosen);
    // A layout on the button itself places the badge at its right edge, 20 px in to match the
    // entry padding. Because the badge ignores the mouse, clicks on it still reach the button.
    auto* friendsRow = new QHBoxLayout(friends);
    friendsRow->setContentsMargins(0, 0, 20, 0);
    friendsRow->addStretch();
    friendsBadge_ = new UnreadBadge(friends);
    friendsBadge_->setObjectName(QStringLiteral("drawerFriendsBadge"));
    friendsBadge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    friendsRow->addWidget(friendsBadge_);

    auto* divider = new QFrame(entries);
    divider->setObjectName(QStringLiteral("drawerDivider"));
    divider->setFixedHeight(1);
    entries_->addSpacing(8);
    entries_->addWidget(divider);
    entries_->addSpacing(8);

    connect(addEntry(QStringLiteral("drawerGuide"), QIcon(), QStringLiteral("点我成精"),
                     ui_colors::kWarning),
            &QPushButton::clicked, this, &HomeDrawerPanel::guideChosen);
    connect(addEntry(QStringLiteral("drawerSettings"), QIcon(),
                     QStringLiteral("设置"), ui_colors::kInk),
            &QPushButton::clicked, this, &HomeDrawerPanel::settingsChosen);
    layout->addStretch();
    // This must come after every addEntry, because the icons are found by object name.
    paintEntryIcons();
    // The entries' texts follow by their sheet; their icons are drawn again in the new scheme.
    whenSchemeTurns(this, [this](bool) {
        paintEntryIcons();
        update();
    });
}

// Each icon is found by its object name, and a name with no matching button is skipped. The
// guide's bulb uses the scheme's warning text colour; the others use a colour chosen against the
// surface.
void HomeDrawerPanel::paintEntryIcons() {
    const SchemeColors scheme = schemeColorsOf(this);
    const QColor icon = iconColorOn(scheme.surface);
    const std::pair<const char*, QIcon> entries[] = {
        {"drawerChat", icons::chatBubble(icon)},   {"drawerFiles", icons::folder(icon)},
        {"drawerFriends", icons::people(icon)},    {"drawerGuide", icons::lightBulb(scheme.warningText)},
        {"drawerSettings", icons::settings(icon)},
    };
    for (const auto& [name, drawn] : entries)
        if (auto* entry = findChild<QPushButton*>(QString::fromLatin1(name))) entry->setIcon(drawn);
}

QPushButton* HomeDrawerPanel::addEntry(const QString& objectName, const QIcon& icon, const QString& label,
                                       const QColor&) {
    // The three spaces before the label put a gap between the icon and the text. The accessible
    // name is the bare label.
    auto* button = new QPushButton(icon, QStringLiteral("   ") + label, entries_->parentWidget());
    button->setObjectName(objectName);
    button->setAccessibleName(label);
    button->setProperty("drawerEntry", true);
    button->setIconSize(QSize(24, 24));
    button->setFixedHeight(52);
    button->setCursor(Qt::PointingHandCursor);
    entries_->addWidget(button);
    return button;
}

void HomeDrawerPanel::setUser(const User& user, const std::optional<QString>& avatarUrl) {
    theme_ = user.theme;
    // header_ is only ever the GradientHeader made in the constructor.
    static_cast<GradientHeader*>(header_)->setTheme(user.theme);
    name_->setText(cappedForDisplay(user.username));
    // White on the theme's gradient where it reads there (large text, 3:1), the ink where not.
    name_->setStyleSheet(QStringLiteral("color: %1;").arg(bestTextOn(getThemeGradientColors(user.theme)).name()));
    // A missing URL becomes an empty QUrl. setUrl is called only on a change, so repeated setUser
    // calls with the same avatar do not reload it.
    const QUrl url = avatarUrl ? QUrl(*avatarUrl) : QUrl();
    if (url != avatar_->url()) avatar_->setUrl(url);
}

void HomeDrawerPanel::setUnreadCount(qint64 count) { friendsBadge_->setCount(count); }

QString HomeDrawerPanel::friendsBadgeText() const {
    // Returns an empty string whenever the badge is hidden, whatever text it last held.
    return friendsBadge_->isHidden() ? QString() : friendsBadge_->text();
}

void HomeDrawerPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The background is filled from the current scheme on every paint, so after a scheme turn the
    // constructor's update() is enough to recolour it.
    painter.fillRect(rect(), schemeColorsOf(this).surface);
}
