#include "widgets/icons.h"

#include "widgets/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace {

constexpr int kSize = 48;  // drawn large, scaled down by QIcon

QIcon draw(const QColor& color, const std::function<void(QPainter&)>& paint) {
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    paint(painter);
    return QIcon(pixmap);
}

}  // namespace

namespace icons {

QIcon personOutline(const QColor& color) {
    return draw(color, [](QPainter& p) {
        p.drawEllipse(QRectF(16, 7, 16, 16));
        p.drawArc(QRectF(8, 27, 32, 28), 0, 180 * 16);
    });
}

QIcon lockOutline(const QColor& color) {
    return draw(color, [](QPainter& p) {
        p.drawRoundedRect(QRectF(10, 21, 28, 21), 4, 4);
        p.drawArc(QRectF(15, 7, 18, 26), 0, 180 * 16);
        p.drawPoint(QPointF(24, 31.5));
    });
}

QIcon eye(const QColor& color, bool crossed) {
    return draw(color, [crossed](QPainter& p) {
        QPainterPath outline;
        outline.moveTo(5, 24);
        outline.quadTo(24, 4, 43, 24);
        outline.quadTo(24, 44, 5, 24);
        p.drawPath(outline);
        p.drawEllipse(QPointF(24, 24), 6, 6);
        if (crossed) p.drawLine(QPointF(9, 9), QPointF(39, 39));
    });
}

QIcon application(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF rect(0, 0, size, size);
    painter.setPen(Qt::NoPen);
    painter.setBrush(diagonalGradient(rect, brand::kSeed, brand::kSeedEnd));
    painter.drawRoundedRect(rect, size / 4.0, size / 4.0);
    QFont font = painter.font();
    font.setPixelSize(size / 2);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(rect, Qt::AlignCenter, QStringLiteral("T"));
    return QIcon(pixmap);
}

}  // namespace icons
