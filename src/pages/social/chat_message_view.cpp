#include "pages/social/chat_message_view.h"

#include "widgets/scroll_anchor.h"

#include "pages/social/private_messages.h"
#include "platform/clock.h"
#include "services/log_service.h"

#include <QEasingCurve>
#include <QEvent>
#include <QPropertyAnimation>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kMargin = 8;
// Rows are built this far beyond the sight on each side, in sights.
constexpr int kReach = 1;
// Built rows kept at most; the ones farthest from the sight go first.
constexpr int kMaxBuilt = 150;
// Where a row waits until it is placed: outside every paint.
constexpr int kParkedY = -100000;

// The height of a message's row before it is built and measured: one line of text, a picture,
// a file card.
int estimatedHeight(const Json& message) {
    const QString type = private_messages::messageType(message);
    if (!message.contains("image_info") || !message.at("image_info").is_object()) return 76;
    if (type == QLatin1String("image")) return 286;
    if (type == QLatin1String("file")) return 150;
    return 76;
}

int measuredHeight(QWidget* row, int width) {
    return row->hasHeightForWidth() ? row->heightForWidth(width) : row->sizeHint().height();
}

}  // namespace

ChatMessageView::ChatMessageView(ApiService& api, const Clock& clock, ChatRowStyle style, QWidget* parent)
    : QScrollArea(parent), api_(api), clock_(clock), style_(std::move(style)) {
    setObjectName(QStringLiteral("chatMessageList"));
    setAccessibleName(QStringLiteral("消息列表"));
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    container_ = new QWidget;
    container_->setObjectName(QStringLiteral("chatRows"));
    container_->setStyleSheet(QStringLiteral("#chatRows { background: transparent; }"));
    setWidget(container_);
    viewport()->setStyleSheet(QStringLiteral("background: transparent;"));
    animation_ = new QPropertyAnimation(verticalScrollBar(), "value", this);
    animation_->setDuration(280);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { relayout(false); });
}

bool ChatMessageView::isMine(const Json& message) const {
    return private_messages::isId(message, "sender_id", userId_);
}

QList<ChatMessageRow*> ChatMessageView::rows() const {
    QList<ChatMessageRow*> out;
    for (const Entry& entry : entries_)
        if (entry.row) out << entry.row;
    return out;
}

void ChatMessageView::build(Entry& entry) {
    ChatMessageRow* row = nullptr;
    try {
        row = new ChatMessageRow(api_, entry.message, entry.mine, style_, clock_.now(), container_);
    } catch (const std::exception& e) {
        // A message the row cannot read whole shows its text alone; the others are untouched.
        print(QStringLiteral("⚠️ [ChatPage] 消息无法完整读取: ") + QString::fromUtf8(e.what()));
        Json readable = Json::object();
        if (json::has(entry.message, "content")) readable["content"] = json::text(entry.message.at("content"));
        row = new ChatMessageRow(api_, readable, entry.mine, style_, clock_.now(), container_);
    }
    connect(row, &ChatMessageRow::longPressed, this, &ChatMessageView::longPressed);
    connect(row, &ChatMessageRow::pictureTapped, this, &ChatMessageView::pictureTapped);
    connect(row, &ChatMessageRow::downloadRequested, this, &ChatMessageView::downloadRequested);
    row->installEventFilter(this);
    // Shown (and so styled) before it is measured; placed by the next layout pass.
    row->move(0, kParkedY);
    row->show();
    entry.row = row;
    entry.width = -1;
}

void ChatMessageView::release(Entry& entry) {
    if (!entry.row) return;
    entry.row->removeEventFilter(this);
    entry.row->hide();
    entry.row->deleteLater();
    entry.row = nullptr;
}

void ChatMessageView::measure(Entry& entry, int width) {
    if (!entry.row) build(entry);
    if (entry.width == width) return;
    entry.height = measuredHeight(entry.row, width);
    entry.width = width;
}

void ChatMessageView::setMessages(const Json& list) {
    // Only objects are messages; anything else in the list is left out.
    Json messages = Json::array();
    if (list.is_array())
        for (const Json& m : list)
            if (m.is_object()) messages.push_back(m);
    const bool first = entries_.empty();
    const size_t count = messages.is_array() ? messages.size() : 0;
    dropLeadingGone(messages);
    for (size_t i = 0; i < count; ++i) {
        const Json& message = messages.at(i);
        const bool mine = isMine(message);
        if (i < entries_.size()) {
            Entry& entry = entries_[i];
            if (entry.mine == mine && entry.message == message) continue;
            entry.message = message;
            entry.mine = mine;
            if (entry.row) {
                // Built again where the old one stands, so what is in sight stays in sight.
                const QRect place = entry.row->geometry();
                release(entry);
                build(entry);
                entry.row->setGeometry(place);
            } else {
                entry.height = estimatedHeight(message);
                entry.width = -1;
            }
        } else {
            entries_.push_back(Entry{message, mine, estimatedHeight(message), -1, nullptr});
        }
    }
    for (size_t i = count; i < entries_.size(); ++i) release(entries_[i]);
    entries_.resize(count);
    relayout(first || atBottom_);
}

// A list capped at its newest messages loses its oldest ones at the front: the rest keep their
// rows and heights, and what is in sight stays where it is.
void ChatMessageView::dropLeadingGone(const Json& messages) {
    if (entries_.empty() || !messages.is_array() || messages.empty()) return;
    const std::optional<qint64> firstId = json::lenientId(messages.at(0), "id");
    if (!firstId || json::lenientId(entries_.front().message, "id") == firstId) return;
    size_t gone = 1;
    while (gone < entries_.size() && json::lenientId(entries_[gone].message, "id") != firstId) ++gone;
    if (gone == entries_.size()) return;
    int height = 0;
    for (size_t i = 0; i < gone; ++i) {
        height += entries_[i].height;
        release(entries_[i]);
    }
    entries_.erase(entries_.begin(), entries_.begin() + qsizetype(gone));
    relayingOut_ = true;
    verticalScrollBar()->setValue(verticalScrollBar()->value() - height);
    relayingOut_ = false;
}

void ChatMessageView::setOwner(std::optional<qint64> userId, const ChatRowStyle& style) {
    userId_ = userId;
    style_ = style;
    for (Entry& entry : entries_) {
        entry.mine = isMine(entry.message);
        if (!entry.row) continue;
        entry.row->setOwner(entry.mine, style_);
        entry.width = -1;
    }
    relayout(atBottom_);
}

void ChatMessageView::relayoutSoon() {
    if (relayoutPending_) return;
    relayoutPending_ = true;
    QTimer::singleShot(0, this, [this] {
        relayoutPending_ = false;
        relayout(atBottom_);
    });
}

void ChatMessageView::relayout(bool keepBottom) {
    // Hidden, the sizes are not final: the pass runs once shown.
    if (relayingOut_ || !isVisible()) return;
    // Reset however the pass ends, so one failed pass never stops the later ones.
    const QScopedValueRollback busy(relayingOut_, true);
    QScrollBar* bar = verticalScrollBar();
    const int width = viewport()->width();
    const int sight = std::max(viewport()->height(), 1);
    const int reach = kReach * sight;
    const int count = int(entries_.size());

    // The message at the top of the sight, and how far into it, before anything moves.
    const ScrollAnchor sightTop = scrollAnchor(entries_, kMargin, bar->value());
    const int anchor = sightTop.index, anchorOffset = sightTop.offset;
    // What will be in or near the sight is built and measured first.
    if (keepBottom) {
        int covered = 0;
        for (int i = count - 1; i >= 0 && covered < sight + reach; --i) {
            measure(entries_[i], width);
            covered += entries_[i].height;
        }
    } else {
        int covered = -anchorOffset;
        for (int i = anchor; i < count && covered < sight + reach; ++i) {
            measure(entries_[i], width);
            covered += entries_[i].height;
        }
        covered = std::max(0, anchorOffset);
        for (int i = anchor - 1; i >= 0 && covered < reach; --i) {
            measure(entries_[i], width);
            covered += entries_[i].height;
        }
    }

    auto place = [&] {
        int total = 2 * kMargin;
        int anchorTop = kMargin;
        for (int i = 0; i < count; ++i) {
            if (i == anchor) anchorTop = total - kMargin;
            total += entries_[i].height;
        }
        const QSize size(width, std::max(total, sight));
        if (container_->size() != size) container_->resize(size);
        if (keepBottom)
            bar->setValue(bar->maximum());
        else if (anchor < count)
            bar->setValue(anchorTop + anchorOffset);
    };
    // Rows near the sight take their places; the others are hidden, the farthest let go. A row
    // measured only now moves the ones after it, so then the places are worked out once more.
    int firstNear = count, lastNear = -1;
    for (int pass = 0; pass < 2; ++pass) {
        place();
        const int value = bar->value();
        const int low = value - reach, high = value + sight + reach;
        firstNear = count;
        lastNear = -1;
        bool moved = false;
        int top = kMargin;
        for (int i = 0; i < count; ++i) {
            Entry& entry = entries_[i];
            if (top + entry.height > low && top < high) {
                const int before = entry.height;
                measure(entry, width);
                moved = moved || entry.height != before;
                const QRect where(0, top, width, entry.height);
                if (entry.row->geometry() != where) entry.row->setGeometry(where);
                if (entry.row->isHidden()) entry.row->show();
                firstNear = std::min(firstNear, i);
                lastNear = i;
            } else if (entry.row && !entry.row->isHidden()) {
                entry.row->hide();
            }
            top += entry.height;
        }
        if (!moved) break;
    }
    place();

    std::vector<int> far;
    for (int i = 0; i < count; ++i)
        if (entries_[i].row && (i < firstNear || i > lastNear)) far.push_back(i);
    const int built = int(far.size()) + std::max(0, lastNear - firstNear + 1);
    if (built > kMaxBuilt) {
        const auto distance = [&](int i) { return i < firstNear ? firstNear - i : i - lastNear; };
        std::sort(far.begin(), far.end(), [&](int a, int b) { return distance(a) > distance(b); });
        for (int i = 0; i < built - kMaxBuilt && i < int(far.size()); ++i) release(entries_[far[size_t(i)]]);
    }
    atBottom_ = bar->value() >= bar->maximum() - 1;
}

void ChatMessageView::scrollToBottom(bool animate) {
    if (!isVisible()) {
        // Asked while another page covers the chat: done once it is shown again.
        bottomPending_ = true;
        return;
    }
    // The newest rows are measured first, so the end is where they really end.
    const int width = viewport()->width();
    int covered = 0;
    for (int i = int(entries_.size()) - 1; i >= 0 && covered < viewport()->height(); --i) {
        measure(entries_[size_t(i)], width);
        covered += entries_[size_t(i)].height;
    }
    relayout(false);
    QScrollBar* bar = verticalScrollBar();
    const int target = bar->maximum();
    if (animation_->state() == QAbstractAnimation::Running) {
        // A retry while on the way: the way ends at the end as it is now.
        animation_->setEndValue(target);
        return;
    }
    const int distance = std::abs(target - bar->value());
    if (distance < 2) return;
    if (!animate || distance < 24) {
        bar->setValue(target);
        return;
    }
    animation_->setStartValue(bar->value());
    animation_->setEndValue(target);
    animation_->start();
}

bool ChatMessageView::viewportEvent(QEvent* event) {
    const bool handled = QScrollArea::viewportEvent(event);
    if (event->type() == QEvent::Resize) relayout(atBottom_);
    return handled;
}

void ChatMessageView::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    relayout(atBottom_ || bottomPending_);
    bottomPending_ = false;
}

bool ChatMessageView::eventFilter(QObject* watched, QEvent* event) {
    // A row's content changed its size (a text was styled, a mark came or went): measured again.
    if (event->type() == QEvent::LayoutRequest) {
        for (Entry& entry : entries_) {
            if (entry.row != watched) continue;
            if (entry.width >= 0 && measuredHeight(entry.row, entry.width) != entry.height) {
                entry.width = -1;
                relayoutSoon();
            }
            break;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}
