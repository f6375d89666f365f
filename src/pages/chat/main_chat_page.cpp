#include "pages/chat/main_chat_page.h"

#include "widgets/icons.h"
#include "widgets/slim_top_bar.h"
#include "widgets/unread_badge.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

MainChatPage::MainChatPage(PageContext& context, User user, qint64 unreadCount, std::function<void()> openDrawer,
                           QWidget* parent)
    : QWidget(parent), context_(context), user_(std::move(user)) {
    setObjectName(QStringLiteral("mainChatPage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("MainChatPage { background: #F7F8FC; }"
                                 "#chatPlaceholderText { color: #8E929B; font-size: 16px; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new SlimTopBar(icons::moreDots(QColor(0x4A, 0x4F, 0x5C)), QStringLiteral("打开菜单"),
                                                                                         std::move(openDrawer), this);
    bar->leadingButton()->setObjectName(QStringLiteral("menuButton"));
    badge_ = new UnreadBadge(bar);
    badge_->setObjectName(QStringLiteral("menuBadge"));
    bar->row()->insertWidget(1, badge_);
    layout->addWidget(bar);
    auto* text = new QLabel(QStringLiteral("今天想记录什么？我来帮你整理对话、提醒计划和密友协作。"), this);
    text->setObjectName(QStringLiteral("chatPlaceholderText"));
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setContentsMargins(32, 0, 32, 0);
    layout->addWidget(text, 1);
    setUnreadCount(unreadCount);
}

void MainChatPage::setUser(User user) { user_ = std::move(user); }

void MainChatPage::setUnreadCount(qint64 count) {
    unreadCount_ = count;
    badge_->setCount(count);
}

QString MainChatPage::badgeText() const { return badge_->isHidden() ? QString() : badge_->text(); }
