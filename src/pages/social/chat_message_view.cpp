/*
 * Feeds the lazy list with the conversation's rows. messages_ is the shared message array, and
 * mine_ holds one side flag per shown message; createRow reads both when the list asks for a row
 * at an index. setMessages applies a diff: it drops messages gone from the front, trims rows past
 * the kept ones, swaps in the new array, rebuilds changed rows and inserts the rest. setOwner
 * recomputes every flag and restyles the rows that are built.
 */
#include "pages/social/chat_message_view.h"

#include "pages/social/private_messages.h"
#include "platform/clock.h"
#include "services/log_service.h"

namespace {

constexpr LazyRowList::Layout kLayout{.verticalMargin = 8, .sideMargin = 0, .maxBuilt = 150};

}  // namespace

ChatMessageView::ChatMessageView(ApiService& api, const Clock& clock, ChatRowStyle style, QWidget* parent)
    : LazyRowList(kLayout, parent), api_(api), clock_(clock), style_(std::move(style)) {
    setObjectName(QStringLiteral("chatMessageList"));
    setAccessibleName(QStringLiteral("消息列表"));
    container()->setObjectName(QStringLiteral("chatRows"));
}

bool ChatMessageView::isMine(const Json& message) const {
    return private_messages::isId(message, "sender_id", userId_);
}

// The height of a message's row before it is built and measured: one line of text, a picture,
// a file card.
int ChatMessageView::estimatedHeight(int index) const {
    const Json& message = messageAt(index);
    const QString type = private_messages::messageType(message);
    // Without an image_info object, any type is built as plain text, so it gets the text estimate;
    // the same holds for types other than image and file.
    if (!message.contains("image_info") || !message.at("image_info").is_object()) return 76;
    if (type == QLatin1String("image")) return 286;
    if (type == QLatin1String("file")) return 150;
    return 76;
}

QList<ChatMessageRow*> ChatMessageView::rows() const {
    QList<ChatMessageRow*> out;
    for (int i = 0; i < rowCount(); ++i)
        if (QWidget* row = rowAt(i)) out << static_cast<ChatMessageRow*>(row);
    return out;
}

QWidget* ChatMessageView::createRow(int index, QWidget* parent) {
    const Json& message = messageAt(index);
    // mine_ holds one flag per message, index for index with messages_.
    const bool mine = mine_.at(size_t(index));
    ChatMessageRow* row = nullptr;
    try {
        row = new ChatMessageRow(api_, message, mine, style_, clock_.now(), parent);
    } catch (const std::exception& e) {
        // A message the row cannot read whole shows its text alone; the others are untouched.
        print(QStringLiteral("⚠️ [ChatPage] 消息无法完整读取: ") + QString::fromUtf8(e.what()));
        // The fallback object holds only the content, so the row takes the plain-text path, and no
        // sender, time or avatar is read.
        Json readable = Json::object();
        if (json::has(message, "content")) readable["content"] = json::text(message.at("content"));
        row = new ChatMessageRow(api_, readable, mine, style_, clock_.now(), parent);
    }
    // Row signals are relayed, so users of the view connect once rather than to rows that come and
    // go.
    connect(row, &ChatMessageRow::longPressed, this, &ChatMessageView::longPressed);
    connect(row, &ChatMessageRow::pictureTapped, this, &ChatMessageView::pictureTapped);
    connect(row, &ChatMessageRow::downloadRequested, this, &ChatMessageView::downloadRequested);
    return row;
}

void ChatMessageView::setMessages(std::shared_ptr<const Json> messages,
                                  const private_messages::ConversationDiff& diff) {
    // An empty flag list means nothing was shown yet.
    const bool first = mine_.empty();
    if (diff.gone > 0) {
        // E.g. with 10 shown, gone 2 and kept 6: the first 2 flags and rows go, leaving 8. The 2
        // past index 6 are then removed. A new array of 9 gets flags for 6 to 8, and 3 rows are
        // inserted at 6.
        mine_.erase(mine_.begin(), mine_.begin() + diff.gone);
        removeRows(0, diff.gone);
    }
    if (int(mine_.size()) > diff.kept) {
        const int extra = int(mine_.size()) - diff.kept;
        mine_.resize(size_t(diff.kept));
        removeRows(diff.kept, extra);
    }
    messages_ = std::move(messages);
    // Changed indices must lie below diff.kept, since at this point mine_ holds only the kept
    // entries.
    for (int i : diff.changed) {
        mine_[size_t(i)] = isMine(messageAt(i));
        rebuildRow(i);
    }
    const int count = int(messages_->size());
    for (int i = diff.kept; i < count; ++i) mine_.push_back(isMine(messageAt(i)));
    insertRows(diff.kept, count - diff.kept);
    // Passes true on the first fill or when the view was already at the bottom.
    relayout(first || isAtBottom());
}

void ChatMessageView::setOwner(std::optional<qint64> userId, const ChatRowStyle& style) {
    userId_ = userId;
    style_ = style;
    for (int i = 0; i < int(mine_.size()); ++i) {
        mine_[size_t(i)] = isMine(messageAt(i));
        if (auto* row = static_cast<ChatMessageRow*>(rowAt(i))) row->setOwner(mine_[size_t(i)], style_);
    }
    // The side and the read mark change a row's height, so every row is measured again.
    remeasureAll();
    relayout(isAtBottom());
}
