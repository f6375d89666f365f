/*
 * Keeps the conversation's messages in a vector and lets the lazy list build a MessageBubble for a
 * row only when that row is asked for through createRow, from the message at that index and the
 * stored current user. append stores a message, inserts one row and builds it at once.
 * setCurrentUser and refreshLists reach only rows already built; the others read user_ when they
 * are built later. Presses on a bubble and on the column's empty ground both come out as tapped.
 */
#include "pages/chat/message_list.h"

#include <QEvent>

namespace {
constexpr LazyRowList::Layout kLayout{.verticalMargin = 16, .sideMargin = 16, .maxBuilt = 0};
}  // namespace

MessageList::MessageList(const BubbleEnvironment& environment, QWidget* parent)
    : LazyRowList(kLayout, parent), env_(environment) {
    setObjectName(QStringLiteral("messageList"));
    setAccessibleName(QStringLiteral("消息列表"));
    container()->setObjectName(QStringLiteral("messageColumn"));
    // The filter sees presses on the column itself, outside any bubble, so a tap there also counts
    // as a tap on the list.
    container()->installEventFilter(this);
}

QWidget* MessageList::createRow(int index, QWidget* parent) {
    // Rows are built lazily, so a bubble takes user_ as it is when its row is first needed, not
    // when the message came.
    auto* bubble = new MessageBubble(env_, messages_.at(size_t(index)), user_, parent);
    connect(bubble, &MessageBubble::pressed, this, &MessageList::tapped);
    return bubble;
}

MessageBubble* MessageList::append(ChatMessage message, const User& user) {
    // Stored before the row is inserted, so rows built later take this user too.
    user_ = user;
    messages_.push_back(std::move(message));
    const int index = int(messages_.size()) - 1;
    insertRows(index, 1);
    // Built at once: the page reads the new bubble, and it comes into sight.
    auto* bubble = static_cast<MessageBubble*>(ensureBuilt(index));
    // Laid out at once so the new bubble has its place before the page reads or scrolls to it.
    relayout(false);
    return bubble;
}

void MessageList::clear() {
    // The rows go before messages_, since building a row reads messages_ at its index.
    removeRows(0, rowCount());
    messages_.clear();
    relayout(false);
}

void MessageList::setCurrentUser(const User& user) {
    user_ = user;
    // bubbleAt is null for rows not built yet; those pick the user up from user_ when built.
    for (int i = 0; i < rowCount(); ++i)
        if (MessageBubble* bubble = bubbleAt(i)) bubble->setCurrentUser(user);
}

void MessageList::refreshLists(const QString& category) {
    for (int i = 0; i < rowCount(); ++i)
        if (MessageBubble* bubble = bubbleAt(i); bubble && bubble->listCategory() == category) bubble->refreshList();
}

QList<MessageBubble*> MessageList::bubbles() const {
    QList<MessageBubble*> out;
    for (int i = 0; i < rowCount(); ++i)
        if (MessageBubble* bubble = bubbleAt(i)) out << bubble;
    return out;
}

QList<ChatMessage> MessageList::messages() const { return {messages_.begin(), messages_.end()}; }

bool MessageList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == container() && event->type() == QEvent::MouseButtonPress) Q_EMIT tapped();
    // The press is passed on, not consumed, so the lazy list still handles it.
    return LazyRowList::eventFilter(watched, event);
}
