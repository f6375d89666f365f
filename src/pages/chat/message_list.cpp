#include "pages/chat/message_list.h"

#include "widgets/scroll_anchor.h"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace {
constexpr int kMargin = 16;
// Bubbles out of sight wait here, outside every paint.
constexpr int kParkedX = -100000;
}  // namespace

MessageList::ScrollStep MessageList::scrollStepFor(int distance) {
    if (distance < 2) return ScrollStep::kNone;
    if (distance < 24) return ScrollStep::kJump;
    return ScrollStep::kAnimate;
}

MessageList::MessageList(const BubbleEnvironment& environment, QWidget* parent)
    : QScrollArea(parent), env_(environment) {
    setObjectName(QStringLiteral("messageList"));
    setAccessibleName(QStringLiteral("消息列表"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The chat background shows through.
    setStyleSheet(QStringLiteral("QScrollArea, #messageColumn { background: transparent; }"));
    viewport()->setAutoFillBackground(false);
    container_ = new QWidget;
    container_->setObjectName(QStringLiteral("messageColumn"));
    container_->setAutoFillBackground(false);
    setWidget(container_);
    container_->installEventFilter(this);
    animation_ = new QPropertyAnimation(verticalScrollBar(), "value", this);
    animation_->setDuration(280);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!relayingOut_) relayout();
    });
}

int MessageList::contentWidth() const { return std::max(1, viewport()->width() - 2 * kMargin); }

void MessageList::measure(Entry& entry, int width) {
    if (entry.width == width) return;
    entry.height = entry.bubble->heightForWidth(width);
    // A bubble not yet on screen has no laid-out content: measured again once it is.
    entry.width = entry.bubble->isVisible() ? width : -1;
}

MessageBubble* MessageList::append(ChatMessage message, const User& user) {
    auto* bubble = new MessageBubble(env_, std::move(message), user, container_);
    bubble->move(kParkedX, 0);
    bubble->show();
    bubble->installEventFilter(this);
    connect(bubble, &MessageBubble::pressed, this, &MessageList::tapped);
    entries_.push_back(Entry{bubble, 0, -1});
    measure(entries_.back(), contentWidth());
    relayout();
    return bubble;
}

void MessageList::clear() {
    for (const Entry& entry : entries_) {
        entry.bubble->removeEventFilter(this);
        entry.bubble->hide();
        entry.bubble->deleteLater();
    }
    entries_.clear();
    shown_.clear();
    relayout();
}

void MessageList::setCurrentUser(const User& user) {
    for (const Entry& entry : entries_) entry.bubble->setCurrentUser(user);
}

void MessageList::refreshLists(const QString& category) {
    for (const Entry& entry : entries_)
        if (entry.bubble->listCategory() == category) entry.bubble->refreshList();
}

QList<MessageBubble*> MessageList::bubbles() const {
    QList<MessageBubble*> out;
    out.reserve(qsizetype(entries_.size()));
    for (const Entry& entry : entries_) out << entry.bubble;
    return out;
}

QList<ChatMessage> MessageList::messages() const {
    QList<ChatMessage> out;
    for (const Entry& entry : entries_) out << entry.bubble->message();
    return out;
}

void MessageList::relayoutSoon() {
    if (relayoutPending_) return;
    relayoutPending_ = true;
    QTimer::singleShot(0, this, [this] {
        relayoutPending_ = false;
        relayout();
    });
}

// The bubbles out of sight keep the height they had (their last width's) until they come into
// sight; the scroll range is their sum.
void MessageList::relayout(bool keepBottom) {
    if (relayingOut_) return;
    relayingOut_ = true;
    QScrollBar* bar = verticalScrollBar();
    const int width = contentWidth();
    const int sight = viewport()->height();
    const int count = int(entries_.size());

    // The entry the user looks at, and how far into it, before anything moves.
    const ScrollAnchor sightTop = scrollAnchor(entries_, kMargin, bar->value());
    const int anchor = sightTop.index, anchorOffset = sightTop.offset;
    int covered = 0;
    if (keepBottom) {
        for (int i = count - 1; i >= 0 && covered < sight; --i) {
            measure(entries_[i], width);
            covered += entries_[i].height;
        }
    } else {
        covered = -anchorOffset;
        for (int i = anchor; i < count && covered < sight; ++i) {
            measure(entries_[i], width);
            covered += entries_[i].height;
        }
    }

    int total = 2 * kMargin;
    int anchorTop = kMargin;
    for (int i = 0; i < count; ++i) {
        if (i == anchor) anchorTop = total - kMargin;
        total += entries_[i].height;
    }
    container_->resize(viewport()->width(), std::max(total, sight));
    if (keepBottom)
        bar->setValue(bar->maximum());
    else if (anchor < count)
        bar->setValue(anchorTop + anchorOffset);

    // Place what is in sight; park what left it.
    const int value = bar->value();
    std::vector<MessageBubble*> inSight;
    int top = kMargin;
    for (int i = 0; i < count && top < value + sight; ++i) {
        Entry& entry = entries_[i];
        if (top + entry.height > value) {
            measure(entry, width);
            const QRect place(kMargin, top, width, entry.height);
            if (entry.bubble->geometry() != place) entry.bubble->setGeometry(place);
            inSight.push_back(entry.bubble);
        }
        top += entry.height;
    }
    for (MessageBubble* bubble : shown_)
        if (std::find(inSight.begin(), inSight.end(), bubble) == inSight.end()) bubble->move(kParkedX, 0);
    shown_ = std::move(inSight);
    atBottom_ = bar->value() >= bar->maximum() - 1;
    relayingOut_ = false;
}

void MessageList::scheduleScrollToBottom() {
    QTimer::singleShot(0, this, [self = QPointer(this)] {
        if (self && self->isVisible()) self->scrollToBottom();
    });
}

void MessageList::scrollToBottom() {
    if (relayoutPending_) {
        relayoutPending_ = false;
        relayout();
    }
    QScrollBar* bar = verticalScrollBar();
    const int target = bar->maximum();
    lastStep_ = scrollStepFor(target - bar->value());
    switch (lastStep_) {
        case ScrollStep::kNone:
            break;
        case ScrollStep::kJump:
            animation_->stop();
            bar->setValue(target);
            break;
        case ScrollStep::kAnimate:
            animation_->stop();
            animation_->setStartValue(bar->value());
            animation_->setEndValue(target);
            animation_->start();
            break;
    }
}

bool MessageList::viewportEvent(QEvent* event) {
    const bool handled = QScrollArea::viewportEvent(event);
    if (event->type() == QEvent::Resize) relayout(atBottom_);
    return handled;
}

bool MessageList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == container_) {
        if (event->type() == QEvent::MouseButtonPress) Q_EMIT tapped();
        if (event->type() == QEvent::Show) {
            // Bubbles made while the page was hidden are measured now that they have content.
            for (Entry& entry : entries_) entry.width = -1;
            relayoutSoon();
        }
    } else if (event->type() == QEvent::LayoutRequest) {
        // A bubble's content changed (a picture arrived, a list was redrawn): measured again.
        for (Entry& entry : entries_)
            if (entry.bubble == watched) entry.width = -1;
        relayoutSoon();
    }
    return QScrollArea::eventFilter(watched, event);
}
