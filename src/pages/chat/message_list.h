#pragma once
// The conversation's bubbles in a scroll area, oldest first. A message is appended as one new
// bubble; the others are never rebuilt for it. Only the bubbles in sight are measured and placed,
// so appending and resizing cost what is visible, however long the conversation.

#include "models/chat_message.h"
#include "models/user.h"
#include "pages/chat/message_bubble.h"

#include <QList>
#include <QScrollArea>

#include <vector>

class QPropertyAnimation;

class MessageList : public QScrollArea {
    Q_OBJECT
public:
    enum class ScrollStep { kNone, kJump, kAnimate };
    // Under 2 px nothing, under 24 px a jump, else a 280 ms ease-out animation.
    static ScrollStep scrollStepFor(int distance);

    MessageList(const BubbleEnvironment& environment, QWidget* parent = nullptr);

    MessageBubble* append(ChatMessage message, const User& user);
    void clear();
    void setCurrentUser(const User& user);
    // Draws again the lists of the category, and no other bubble.
    void refreshLists(const QString& category);
    QList<MessageBubble*> bubbles() const;
    QList<ChatMessage> messages() const;

    // After the next frame, brings the newest message into view.
    void scheduleScrollToBottom();
    ScrollStep lastScrollStep() const { return lastStep_; }

Q_SIGNALS:
    void tapped();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    struct Entry {
        MessageBubble* bubble = nullptr;
        int height = 0;
        int width = -1;  // the width its height was measured at; -1: to measure
    };

    void scrollToBottom();
    int contentWidth() const;
    void measure(Entry& entry, int width);
    // keepBottom: a list scrolled to its end stays there (a resize); else what is in sight stays.
    void relayout(bool keepBottom = false);
    void relayoutSoon();

    const BubbleEnvironment& env_;
    QWidget* container_ = nullptr;
    std::vector<Entry> entries_;
    std::vector<MessageBubble*> shown_;
    bool relayingOut_ = false;
    bool relayoutPending_ = false;
    bool atBottom_ = true;
    QPropertyAnimation* animation_ = nullptr;
    ScrollStep lastStep_ = ScrollStep::kNone;
};
