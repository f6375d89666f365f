#include "pages/chat/message_list.h"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

MessageList::ScrollStep MessageList::scrollStepFor(int distance) {
    if (distance < 2) return ScrollStep::none;
    if (distance < 24) return ScrollStep::jump;
    return ScrollStep::animate;
}

MessageList::MessageList(const BubbleEnvironment& environment, QWidget* parent)
    : QScrollArea(parent), env_(environment) {
    setObjectName(QStringLiteral("messageList"));
    setAccessibleName(QStringLiteral("消息列表"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The chat background shows through.
    setStyleSheet(QStringLiteral("QScrollArea, #messageColumn { background: transparent; }"));
    viewport()->setAutoFillBackground(false);
    container_ = new QWidget;
    container_->setObjectName(QStringLiteral("messageColumn"));
    container_->setAutoFillBackground(false);
    column_ = new QVBoxLayout(container_);
    column_->setContentsMargins(16, 16, 16, 16);
    column_->setSpacing(0);
    column_->addStretch(1);
    setWidget(container_);
    container_->installEventFilter(this);
    animation_ = new QPropertyAnimation(verticalScrollBar(), "value", this);
    animation_->setDuration(280);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
}

MessageBubble* MessageList::append(ChatMessage message, const User& user) {
    auto* bubble = new MessageBubble(env_, std::move(message), user, container_);
    column_->insertWidget(column_->count() - 1, bubble);
    return bubble;
}

void MessageList::clear() {
    for (MessageBubble* bubble : bubbles()) {
        column_->removeWidget(bubble);
        bubble->hide();
        bubble->deleteLater();
    }
}

void MessageList::setCurrentUser(const User& user) {
    for (MessageBubble* bubble : bubbles()) bubble->setCurrentUser(user);
}

void MessageList::refreshLists() {
    for (MessageBubble* bubble : bubbles()) bubble->refreshList();
}

QList<MessageBubble*> MessageList::bubbles() const {
    QList<MessageBubble*> out;
    out.reserve(column_->count());
    for (int i = 0; i < column_->count(); ++i)
        if (auto* bubble = qobject_cast<MessageBubble*>(column_->itemAt(i)->widget())) out << bubble;
    return out;
}

QList<ChatMessage> MessageList::messages() const {
    QList<ChatMessage> out;
    for (const MessageBubble* bubble : bubbles()) out << bubble->message();
    return out;
}

void MessageList::scheduleScrollToBottom() {
    QTimer::singleShot(0, this, [self = QPointer(this)] {
        if (self && self->isVisible()) self->scrollToBottom();
    });
}

void MessageList::scrollToBottom() {
    // The new bubble's height must be in the range before the distance is taken.
    QCoreApplication::sendPostedEvents(container_, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(this, QEvent::LayoutRequest);
    QScrollBar* bar = verticalScrollBar();
    const int target = bar->maximum();
    lastStep_ = scrollStepFor(target - bar->value());
    switch (lastStep_) {
        case ScrollStep::none:
            break;
        case ScrollStep::jump:
            animation_->stop();
            bar->setValue(target);
            break;
        case ScrollStep::animate:
            animation_->stop();
            animation_->setStartValue(bar->value());
            animation_->setEndValue(target);
            animation_->start();
            break;
    }
}

bool MessageList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == container_ && event->type() == QEvent::MouseButtonPress) Q_EMIT tapped();
    return QScrollArea::eventFilter(watched, event);
}
