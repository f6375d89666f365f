#include "pages/social/chat_page.h"

#include "pages/page_context.h"

ChatPage::ChatPage(PageContext& context, qint64 friendId, QString friendName, QWidget* parent)
    : PlaceholderPage(
          QStringLiteral("chatPage"), friendName, QStringLiteral("私聊功能即将上线"), &context.navigator, parent),
          friendId_(friendId), friendName_(std::move(friendName)) {}
