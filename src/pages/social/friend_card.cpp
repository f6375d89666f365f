/*
 * Builds one card of the friends list from a JSON entry: avatar, name, optional time, last message
 * or a placeholder, an unread badge, and a "more" button. The callbacks in FriendCardActions
 * receive the entry, or the id and name for removal; a click on the card opens the chat as well.
 * Text and icon colours come from the palette in applyInk, which runs again on every palette
 * change. paintEvent draws the rounded card inset inside its row, with the highlight colour as its
 * border while it has focus.
 */
#include "pages/social/friend_card.h"

#include "models/display_text.h"
#include "pages/social/social_records.h"
#include "services/log_service.h"
#include "widgets/avatar_url.h"
#include "widgets/chat_icons.h"
#include "widgets/contrast.h"
#include "widgets/icons.h"
#include "widgets/painted_look.h"
#include "widgets/theme.h"
#include "widgets/unread_badge.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The card stands this far inside its row: the rows' spacing and the list's side margins.
constexpr int kInsetX = 12;
// The same insets shift the layout margins and the painted rectangle, so the content stays inside
// the drawn card.
constexpr int kInsetY = 4;

// Drawn once a colour: every card shows the same "…".
QIcon moreDotsIcon(const QColor& color) {
    // Function-local cache keyed by RGBA; it gains one entry per distinct colour and is never
    // cleared.
    static QHash<QRgb, QIcon> icons;
    auto found = icons.find(color.rgba());
    if (found == icons.end()) found = icons.insert(color.rgba(), icons::moreDots(color));
    return *found;
}

std::optional<QString> avatarOf(const Json& entry, const QString& base) {
    // friend_avatar is preferred and avatar_url is the fallback; the result is resolved against
    // the API base URL.
    std::optional<QString> value = json::lenientString(entry, "friend_avatar");
    if (!value) value = json::lenientString(entry, "avatar_url");
    return getFullAvatarUrl(value, base);
}

}  // namespace

// The fallback name is used when the entry carries no usable name.
QString FriendCard::nameOf(const Json& entry) { return social::friendNameOf(entry, QStringLiteral("未知用户")); }

FriendCard::FriendCard(const Json& entry, const Look& look, QNetworkAccessManager& http,
                       const FriendCardActions& actions, QWidget* parent)
    : PressableFrame(parent) {
    const std::optional<qint64> id = social::friendIdOf(entry);
    const QString name = nameOf(entry);
    // Missing or negative counts become 0, so the badge and the accessible name treat them as no
    // unread messages.
    const qint64 unread = std::max<qint64>(0, json::lenientId(entry, "unread_count").value_or(0));
    print(QStringLiteral("🔍 [FriendsPage.build] 渲染好友: ") + name + QStringLiteral(", unread_count: ") +
          QString::number(unread));
    // Entries without an id all get the object name "friendCard_0".
    setObjectName(QStringLiteral("friendCard_") + QString::number(id.value_or(0)));
    // The badge is part of what a screen reader says of the card.
    setAccessibleName(unread > 0 ? name + QStringLiteral("，") + unreadBadgeText(unread) + QStringLiteral(" 条未读")
                                 : name);

    auto* row = new QHBoxLayout(this);
    // The insets are added to the inner padding: left 26, top 14, right 18, bottom 14.
    row->setContentsMargins(kInsetX + 14, kInsetY + 10, kInsetX + 6, kInsetY + 10);
    row->setSpacing(12);
    // The avatar's fallback text takes its own default, separate from the name label's.
    row->addWidget(makeAvatar(this, http, avatarOf(entry, look.apiBaseUrl), look.avatar,
                              social::friendNameOf(entry, QStringLiteral("U"))));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* top = new QHBoxLayout;
    // Plain text, so markup in a friend's name is shown as typed rather than rendered.
    name_ = new QLabel(cappedForDisplay(name, 100), this);
    name_->setObjectName(QStringLiteral("friendName"));
    name_->setTextFormat(Qt::PlainText);
    top->addWidget(name_, 1);
    // A time of another type reads as none.
    const std::optional<QString> time = json::lenientString(entry, "last_message_time");
    if (time) {
        time_ = new QLabel(social::messageTimeText(time, look.now), this);
        time_->setObjectName(QStringLiteral("friendTime"));
        time_->setTextFormat(Qt::PlainText);
        top->addWidget(time_);
    }
    texts->addLayout(top);
    const std::optional<QString> message = json::lenientString(entry, "last_message");
    // The placeholder stands in when last_message is missing or is not a string.
    message_ = new ElidedLabel(message ? cappedForDisplay(*message) : QStringLiteral("暂无消息"), this);
    message_->setObjectName(QStringLiteral("friendLastMessage"));
    texts->addWidget(message_);
    row->addLayout(texts, 1);

    if (unread > 0) {
        auto* badge = new PillLabel(ui_colors::kErrorText, this);
        badge->setObjectName(QStringLiteral("friendBadge"));
        badge->setText(unreadBadgeText(unread));
        badge->setAccessibleName(unreadBadgeText(unread) + QStringLiteral(" 条未读"));
        setTextLook(badge, Qt::white, 12, QFont::Bold);
        badge->setMinimumWidth(22);
        badge->setFixedHeight(22);
        badge->setContentsMargins(7, 0, 7, 0);
        row->addWidget(badge);
    }

    menuButton_ = socialIconButton(QStringLiteral("friendMenu"), QStringLiteral("更多操作"), QIcon(), this, 20);
    row->addWidget(menuButton_);
    // Actions are stored in the order chat, reminder, delete; showMenu sets their icons by index
    // 0–2, so the order must not change.
    auto addAction = [this](const QString& text, const char* objectName) {
        auto* action = new QAction(text, this);
        action->setObjectName(QString::fromLatin1(objectName));
        actions_ << action;
        return action;
    };
    QAction* chat = addAction(QStringLiteral("发消息"), "friendMenu_chat");
    QAction* reminder = addAction(QStringLiteral("设置提醒"), "friendMenu_reminder");
    QAction* remove = addAction(QStringLiteral("删除好友"), "friendMenu_delete");
    ActionMenu::markDestructive(remove);
    connect(menuButton_, &QToolButton::clicked, this, &FriendCard::showMenu);
    // Each lambda holds a copy of the callback and of the entry as it was when the card was built.
    connect(chat, &QAction::triggered, this, [open = actions.openChat, entry] { open(entry); });
    connect(reminder, &QAction::triggered, this, [set = actions.setReminder, entry] { set(entry); });
    // Without an id in the entry, delete does nothing.
    connect(remove, &QAction::triggered, this, [drop = actions.remove, id, name] {
        if (id) drop(*id, name);
    });
    onClick = [open = actions.openChat, entry] { open(entry); };
    applyInk();
}

void FriendCard::showMenu() {
    // Made when asked for: a menu for every card would cost more than the card.
    auto* menu = new ActionMenu(this);
    menu->setObjectName(QStringLiteral("friendMenuList"));
    // Each popup is freed when it closes; the actions are owned by the card and survive it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The icon colour is chosen against the menu's own window colour, and the icons are set again
    // each time the menu opens.
    const QColor icon = iconColorOn(menu->palette().color(QPalette::Window));
    actions_[0]->setIcon(icons::chatBubble(icon));
    actions_[1]->setIcon(chat_icons::alarmAdd(ui_colors::kWarning));
    actions_[2]->setIcon(icons::trash(ui_colors::kAlert));
    menu->addActions(actions_);
    // Popped up at the button; Qt keeps a menu on the screen.
    menu->popup(menuButton_->mapToGlobal(QPoint(0, menuButton_->height())));
}

void FriendCard::applyInk() {
    const QPalette& p = palette();
    setTextLook(name_, social_look::strongText(p), 16, QFont::DemiBold);
    if (time_) setTextLook(time_, social_look::secondaryText(p), 11);
    setTextLook(message_, social_look::secondaryText(p), 13);
    menuButton_->setIcon(moreDotsIcon(social_look::iconColor(p)));
}

void FriendCard::changeEvent(QEvent* event) {
    PressableFrame::changeEvent(event);
    // A palette change re-inks the labels and the dots icon to the new palette.
    if (event->type() == QEvent::PaletteChange) applyInk();
}

void FriendCard::focusInEvent(QFocusEvent* event) {
    PressableFrame::focusInEvent(event);
    // Repaints so the border switches to the focus highlight at once.
    update();
}

void FriendCard::focusOutEvent(QFocusEvent* event) {
    PressableFrame::focusOutEvent(event);
    // Repaints so the border drops the focus highlight at once.
    update();
}

void FriendCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& p = palette();
    const QColor border = hasFocus() ? p.color(QPalette::Highlight) : social_look::cardBorder(p);
    painter.setPen(QPen(border, 1));
    painter.setBrush(social_look::cardGround(p));
    // The half-pixel offsets centre the 1 px pen on pixel rows, so the border stays sharp inside
    // the inset rectangle.
    painter.drawRoundedRect(QRectF(rect()).adjusted(kInsetX + 0.5, kInsetY + 0.5, -kInsetX - 0.5, -kInsetY - 0.5),
                            12, 12);
}
