/*
 * Gives widgets their text look through font and palette, and paints two kinds of ground
 * themselves: a rounded panel with an optional one-pixel outline, and a filled circle under a
 * label's text.
 */
#include "widgets/painted_look.h"

#include <QPainter>

#include <algorithm>

void setTextLook(QWidget* widget, const QColor& color, int px, QFont::Weight weight) {
    QFont font = widget->font();
    font.setPixelSize(px);
    font.setWeight(weight);
    widget->setFont(font);
    QPalette palette = widget->palette();
    // Setting the window, text and button roles alike lets the same call colour a label, an editor
    // or a button.
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

RoundedPanel::RoundedPanel(qreal radius, QWidget* parent) : QWidget(parent), radius_(radius) {}

void RoundedPanel::setLook(const QColor& fill, const QColor& border) {
    fill_ = fill;
    border_ = border;
    update();
}

void RoundedPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(fill_);
    if (border_.isValid()) {
        painter.setPen(QPen(border_, 1));
        // The half-pixel inset keeps the one-pixel pen's stroke inside the widget, so no edge is
        // clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
    } else {
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(rect(), radius_, radius_);
    }
}

CircleLabel::CircleLabel(QWidget* parent) : QLabel(parent) {}

void CircleLabel::setFill(const QColor& fill) {
    fill_ = fill;
    update();
}

void CircleLabel::paintEvent(QPaintEvent* event) {
    {
        // Scoped so this painter ends before QLabel::paintEvent paints the text over the circle.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill_);
        // The circle takes the shorter side, centred: a 40×30 label gets a 30-pixel circle at x 5.
        const int side = std::min(width(), height());
        painter.drawEllipse(QRect((width() - side) / 2, (height() - side) / 2, side, side));
    }
    QLabel::paintEvent(event);
}
