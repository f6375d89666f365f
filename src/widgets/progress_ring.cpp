/*
 * A ring that paintEvent draws in one of two modes. It spins, driven by spin_, while progress_ is
 * empty, or shows a filled arc once setProgress gives a share. Show and hide start and stop the
 * spin.
 */
#include "widgets/progress_ring.h"

#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

ProgressRing::ProgressRing(QColor color, QWidget* parent) : QWidget(parent), color_(std::move(color)) {
    // Clicks pass through to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    spin_ = new QVariantAnimation(this);
    spin_->setStartValue(0);
    spin_->setEndValue(360);
    spin_->setDuration(1000);
    spin_->setLoopCount(-1);
    connect(spin_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        angle_ = value.toInt();
        update();
    });
}

void ProgressRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 40-pixel-wide ring gets a 4-pixel pen, never less than 2; the rect is inset by it so the
    // stroke stays inside.
    const qreal stroke = qMax<qreal>(2, width() / 10.0);
    painter.setPen(QPen(color_, stroke, Qt::SolidLine, Qt::RoundCap));
    const QRectF ring = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    if (progress_) {
        // From twelve o'clock, clockwise.
        painter.drawArc(ring, 90 * 16, -int(360 * 16 * *progress_));
        return;
    }
    // Angles are in sixteenths of a degree: a 270-degree arc whose start moves back one degree per
    // animation step, a full turn each second.
    painter.drawArc(ring, -angle_ * 16, 270 * 16);
}

void ProgressRing::setProgress(std::optional<double> share) {
    if (share) share = std::clamp(*share, 0.0, 1.0);
    progress_ = share;
    if (progress_)
        spin_->stop();
    else if (isVisible())
        spin_->start();
    update();
}

void ProgressRing::showEvent(QShowEvent*) {
    if (!progress_) spin_->start();
}
void ProgressRing::hideEvent(QHideEvent*) { spin_->stop(); }
