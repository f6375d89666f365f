/*
 * Builds a chat's top bar: a back button, a round avatar with a one-letter fallback, the friend's
 * name over an "在线" line, and a "更多" menu. Colours come from the scheme derived from the
 * application palette's window colour at construction and are not recomputed afterwards. Clicks
 * leave as backClicked and as menuChosen with "reminder", "report" or "block". setPrimary is
 * called separately, once the theme colour is known, to colour the fallback letter.
 */
#include "pages/social/chat_header.h"

#include "models/display_text.h"
#include "services/api/api_service.h"
#include "widgets/chat_icons.h"
#include "widgets/contrast.h"
#include "widgets/icons.h"
#include "widgets/network_image.h"
#include "widgets/scheme_style.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

// @backHover is a token left for themedStyleSheet to fill with a colour.
QString chatIconButtonStyle() {
    // A round frame instead of the square focus rectangle.
    return themedStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: 18px; padding: 6px; background: transparent;"
                       " outline: none; }"
                       "QToolButton:hover, QToolButton:focus { background: @backHover; }"));
}

// The same label serves as the accessible name and the tooltip, so every icon-only button is named
// both ways.
QToolButton* chatIconButton(const QString& name, const QString& label, const QIcon& icon, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAccessibleName(label);
    button->setToolTip(label);
    button->setIcon(icon);
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(chatIconButtonStyle());
    return button;
}

ChatHeader::ChatHeader(ApiService& api, const QString& friendName, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chatTitleBar"));
    setAttribute(Qt::WA_StyledBackground);
    const SchemeColors scheme = schemeColors(QApplication::palette().color(QPalette::Window));
    setSchemeStyleSheet(
        this, QStringLiteral("#chatTitleBar { background: @schemeSurface; border-bottom: 1px solid @schemeDivider; }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 6, 8, 6);
    row->setSpacing(8);
    QToolButton* back = chatIconButton(QStringLiteral("chatBackButton"), QStringLiteral("返回"),
                                       icons::arrowBack(iconColorOn(scheme.surface)), this);
    connect(back, &QToolButton::clicked, this, &ChatHeader::backClicked);
    row->addWidget(back);

    avatar_ = new NetworkImage(api.http(), this);
    avatar_->setObjectName(QStringLiteral("chatFriendAvatar"));
    avatar_->setFixedSize(36, 36);
    avatar_->setCircular(true);
    // The fallback shows the first character of the name, or "?" when the name is empty.
    initial_ = new QLabel(friendName.isEmpty() ? QStringLiteral("?") : friendName.left(1));
    initial_->setTextFormat(Qt::PlainText);
    initial_->setAlignment(Qt::AlignCenter);
    avatar_->setFallback(initial_);
    row->addWidget(avatar_);

    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    auto* name = new QLabel(cappedForDisplay(friendName, 100), this);
    name->setObjectName(QStringLiteral("chatFriendName"));
    name->setTextFormat(Qt::PlainText);
    // In a dark scheme the name takes the scheme's text colour, otherwise near-black; the shown
    // name is capped at 100.
    name->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700; color: %1;")
                            .arg((scheme.dark ? scheme.text : ui_colors::kNearBlack).name()));
    names->addWidget(name);
    auto* online = new QLabel(QStringLiteral("在线"), this);
    online->setObjectName(QStringLiteral("chatOnline"));
    online->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;")
                              .arg(readableOn(ui_colors::kPositive, {scheme.surface}, 4.5).name()));
    names->addWidget(online);
    row->addLayout(names, 1);

    QToolButton* menuButton = chatIconButton(QStringLiteral("chatMenuButton"), QStringLiteral("更多"),
                                             icons::moreDots(iconColorOn(scheme.surface)), this);
    // InstantPopup opens the menu on press; the button has no action of its own.
    menuButton->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(menuButton);
    menu->setObjectName(QStringLiteral("chatTopMenu"));
    const struct {
        const char* value;
        QString text;
        QIcon icon;
    } entries[] = {
        {"reminder", QStringLiteral("设置提醒"), chat_icons::alarmAdd(ui_colors::kWarning)},
        {"report", QStringLiteral("举报最近消息"), chat_icons::flag(ui_colors::kWarning)},
        {"block", QStringLiteral("拉黑对方"), chat_icons::block(ui_colors::kAlert)},
    };
    for (const auto& entry : entries) {
        QAction* action = menu->addAction(entry.icon, entry.text);
        // Each action is named "chatMenu_" plus its value, e.g. "chatMenu_block".
        action->setObjectName(QStringLiteral("chatMenu_") + QLatin1String(entry.value));
        connect(action, &QAction::triggered, this,
                [this, value = QString::fromLatin1(entry.value)] { Q_EMIT menuChosen(value); });
    }
    menuButton->setMenu(menu);
    row->addWidget(menuButton);
}

void ChatHeader::setPrimary(const QColor& primary) {
    // A large initial: white reads on most theme colours at 3:1, the ink on the others.
    initial_->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 18px; font-weight: bold;"
                                           " font-size: 19px;")
                                .arg(primary.name(), textColorOn(primary, true).name()));
}
