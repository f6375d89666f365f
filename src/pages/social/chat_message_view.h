#pragma once
// The one-to-one conversation's rows on the chat kit's lazy list: every message has a place, a
// row is built only near the sight and let go again far from it, so opening, polling and
// scrolling cost what is in sight, however long the conversation.

#include "models/json.h"
#include "pages/social/chat_message_row.h"
#include "pages/social/private_messages.h"
#include "widgets/lazy_row_list.h"

#include <QList>

#include <memory>
#include <optional>
#include <vector>

class ApiService;
class Clock;

class ChatMessageView : public LazyRowList {
    Q_OBJECT
public:
    ChatMessageView(ApiService& api, const Clock& clock, ChatRowStyle style, QWidget* parent = nullptr);

    // The conversation's messages (objects only) and what they change against the ones shown
    // (private_messages::diffConversation): unchanged messages keep their rows, a changed
    // message's row is built again, new ones get a place.
    void setMessages(std::shared_ptr<const Json> messages, const private_messages::ConversationDiff& diff);
    // The messages shown now.
    std::shared_ptr<const Json> shownMessages() const { return messages_; }
    // The signed-in user and the theme: rows change side and colours in place.
    void setOwner(std::optional<qint64> userId, const ChatRowStyle& style);

    // The rows built now, oldest first.
    QList<ChatMessageRow*> rows() const;
    int messageCount() const { return int(mine_.size()); }

Q_SIGNALS:
    void longPressed(const Json& message, bool mine);
    void pictureTapped(const QString& url, std::optional<qint64> fileId, const QString& name);
    void downloadRequested(std::optional<qint64> fileId, const QString& name);

protected:
    QWidget* createRow(int index, QWidget* parent) override;
    int estimatedHeight(int index) const override;

private:
    bool isMine(const Json& message) const;
    const Json& messageAt(int index) const { return messages_->at(size_t(index)); }

    ApiService& api_;
    const Clock& clock_;
    ChatRowStyle style_;
    std::optional<qint64> userId_;
    std::shared_ptr<const Json> messages_ = std::make_shared<const Json>(Json::array());
    std::vector<bool> mine_;
};
