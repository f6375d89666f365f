#include "pages/social/social_widgets.h"

#include "pages/social/social_records.h"
#include "widgets/network_image.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolButton>
#include <QUrl>

#include <chrono>

using namespace std::chrono_literals;

QWidget* makeAvatar(QWidget* parent, QNetworkAccessManager& http, const std::optional<QString>& url, const QColor& background,
                    const QString& name, int diameter) {
    auto* initial = new QLabel(social::initialOf(name));
    initial->setObjectName(QStringLiteral("avatarInitial"));
    initial->setTextFormat(Qt::PlainText);
    initial->setAlignment(Qt::AlignCenter);
    initial->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: %2px; font-weight: 600;"
                                          " font-size: %3px;")
                               .arg(background.name())
                               .arg(diameter / 2)
                               .arg(diameter * 4 / 9));
    auto* image = new NetworkImage(http, parent);
    image->setObjectName(QStringLiteral("avatar"));
    image->setFixedSize(diameter, diameter);
    image->setCircular(true);
    image->setFallback(initial);
    image->setUrl(url ? QUrl(*url) : QUrl());
    return image;
}

ElidedLabel::ElidedLabel(QString text, QWidget* parent) : QLabel(parent), full_(std::move(text)) {
    setTextFormat(Qt::PlainText);
    setToolTip(full_.size() > 40 ? full_.left(500) : QString());
    elide();
}

QSize ElidedLabel::minimumSizeHint() const { return QSize(0, QLabel::minimumSizeHint().height()); }

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide() {
    // One line: the first line of the text, cut to the width.
    const QString line = full_.section(QLatin1Char('\n'), 0, 0).left(500);
    setText(fontMetrics().elidedText(line, Qt::ElideRight, std::max(width(), 20)));
}

PressableFrame::PressableFrame(QWidget* parent) : QFrame(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    hold_.setSingleShot(true);
    hold_.setInterval(500ms);
    QObject::connect(&hold_, &QTimer::timeout, this, [this] {
        held_ = true;
        if (onLongPress) onLongPress();
    });
}

void PressableFrame::mousePressEvent(QMouseEvent* event) {
    held_ = false;
    if (event->button() == Qt::RightButton) {
        if (onLongPress) onLongPress();
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && onLongPress) hold_.start();
    event->accept();
}

void PressableFrame::mouseReleaseEvent(QMouseEvent* event) {
    const bool wasHeld = held_;
    hold_.stop();
    if (event->button() == Qt::LeftButton && !wasHeld && rect().contains(event->position().toPoint()) && onClick)
        onClick();
    held_ = false;
    event->accept();
}

void PressableFrame::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
        onClick) {
        onClick();
        return;
    }
    if (event->key() == Qt::Key_Menu && onLongPress) {
        onLongPress();
        return;
    }
    QFrame::keyPressEvent(event);
}

QToolButton* socialIconButton(const QString& name, const QString& label, const QIcon& icon, QWidget* parent,
                              int iconSize) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAccessibleName(label);
    button->setToolTip(label);
    button->setIcon(icon);
    button->setIconSize(QSize(iconSize, iconSize));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}
