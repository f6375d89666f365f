#pragma once
// The assistant conversation's bubbles on the chat kit's lazy list, oldest first. A message is
// appended as one new bubble; the others are never rebuilt for it. Only the bubbles in or near
// sight are measured and placed, so appending and resizing cost what is visible, however long
// the conversation.

#include "models/chat_message.h"
#include "models/user.h"
#include "pages/chat/message_bubble.h"
#include "widgets/lazy_row_list.h"

#include <QList>

#include <vector>

class MessageList : public LazyRowList {
    Q_OBJECT
public:
    MessageList(const BubbleEnvironment& environment, QWidget* parent = nullptr);

    MessageBubble* append(ChatMessage message, const User& user);
    void clear();
    void setCurrentUser(const User& user);
    // Draws again the lists of the category, and no other bubble.
    void refreshLists(const QString& category);
    QList<MessageBubble*> bubbles() const;
    QList<ChatMessage> messages() const;

    // After the next frame, brings the newest message into view.
    void scheduleScrollToBottom() { LazyRowList::scheduleScrollToBottom(true); }

Q_SIGNALS:
    void tapped();

protected:
    QWidget* createRow(int index, QWidget* parent) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MessageBubble* bubbleAt(int index) const { return static_cast<MessageBubble*>(rowAt(index)); }

    const BubbleEnvironment& env_;
    std::vector<ChatMessage> messages_;
    User user_;
};
