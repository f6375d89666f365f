#pragma once
// The conversation's bubbles in a scroll area, oldest first. A message is appended as one new
// bubble; the others are never rebuilt for it.

#include "models/chat_message.h"
#include "models/user.h"
#include "pages/chat/message_bubble.h"

#include <QList>
#include <QScrollArea>

class QPropertyAnimation;
class QVBoxLayout;

class MessageList : public QScrollArea {
    Q_OBJECT
public:
    enum class ScrollStep { none, jump, animate };
    // Under 2 px nothing, under 24 px a jump, else a 280 ms ease-out animation.
    static ScrollStep scrollStepFor(int distance);

    MessageList(const BubbleEnvironment& environment, QWidget* parent = nullptr);

    MessageBubble* append(ChatMessage message, const User& user);
    void clear();
    void setCurrentUser(const User& user);
    void refreshLists();
    QList<MessageBubble*> bubbles() const;
    QList<ChatMessage> messages() const;

    // After the next frame, brings the newest message into view.
    void scheduleScrollToBottom();
    ScrollStep lastScrollStep() const { return lastStep_; }

Q_SIGNALS:
    void tapped();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scrollToBottom();

    const BubbleEnvironment& env_;
    QWidget* container_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QPropertyAnimation* animation_ = nullptr;
    ScrollStep lastStep_ = ScrollStep::none;
};
