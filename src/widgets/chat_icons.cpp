/*
 * Draws each chat icon as strokes through icons::drawn, one function per icon in the colour given.
 * Every coordinate lies between 4 and 42.
 */
#include "widgets/chat_icons.h"

#include "widgets/icons.h"

#include <QPainter>
#include <QPainterPath>

namespace chat_icons {

using icons::drawn;

QIcon photos(const QColor& c) {
    return drawn(c, [](QPainter& p) {
        // A front frame holding a mountain line, plus an L-shaped stroke at the lower left for a
        // second picture behind it.
        p.drawRoundedRect(QRectF(12, 6, 30, 30), 4, 4);
        p.drawPolyline(QPolygonF{{6, 14}, {6, 42}, {34, 42}});
        p.drawPolyline(QPolygonF{{16, 30}, {24, 20}, {30, 27}, {33, 24}, {38, 30}});
    });
}

QIcon paperclip(const QColor& c) {
    return drawn(c, [](QPainter& p) {
        QPainterPath path;
        path.moveTo(30, 14);
        path.lineTo(30, 34);
        // A negative sweep runs clockwise on screen: from angle 0 this half circle passes under
        // the centre (24,34) and turns the inner stroke from x 30 to x 18.
        path.arcTo(QRectF(18, 28, 12, 12), 0, -180);
        path.lineTo(18, 10);
        // Starting at angle 180, the clockwise sweep goes over the top of the centre (26,10), from
        // (18,10) to (34,10), before the long stroke down.
        path.arcTo(QRectF(18, 4, 16, 12), 180, -180);
        path.lineTo(34, 34);
        p.drawPath(path);
    });
}

QIcon copy(const QColor& c) {
    return drawn(c, [](QPainter& p) {
        p.drawRoundedRect(QRectF(16, 14, 24, 28), 3, 3);
        // An open polyline, so the sheet behind shows only its left and top edges.
        p.drawPolyline(QPolygonF{{10, 34}, {10, 6}, {32, 6}});
    });
}

QIcon text(const QColor& c) {
    return drawn(c, [](QPainter& p) {
        p.drawLine(QPointF(10, 12), QPointF(38, 12));
        p.drawLine(QPointF(24, 12), QPointF(24, 40));
    });
}

QIcon flag(const QColor& c) {
    return drawn(c, [](QPainter& p) {
        p.drawLine(QPointF(12, 6), QPointF(12, 42));
        // The notch of the flag is the point (32,16), set back between the two right-hand corners.
        p.drawPolygon(QPolygonF{{12, 8}, {38, 8}, {32, 16}, {38, 24}, {12, 24}});
    });
}

QIcon block(const QColor& c) {
    return drawn(c, [](QPainter& p) {
        p.drawEllipse(QPointF(24, 24), 17, 17);
        // The bar runs from lower left to upper right, crossing the circle through its centre.
        p.drawLine(QPointF(12, 36), QPointF(36, 12));
    });
}

QIcon close(const QColor& c) {
    return drawn(c, [](QPainter& p) {
        p.drawLine(QPointF(12, 12), QPointF(36, 36));
        p.drawLine(QPointF(36, 12), QPointF(12, 36));
    });
}

QIcon alarmAdd(const QColor& c) {
    return drawn(c, [](QPainter& p) {
        p.drawEllipse(QPointF(24, 26), 16, 16);
        p.drawLine(QPointF(24, 19), QPointF(24, 33));
        p.drawLine(QPointF(17, 26), QPointF(31, 26));
        p.drawLine(QPointF(6, 10), QPointF(12, 5));
        p.drawLine(QPointF(42, 10), QPointF(36, 5));
    });
}

QIcon download(const QColor& c) {
    return drawn(c, [](QPainter& p) {
        p.drawLine(QPointF(24, 6), QPointF(24, 30));
        p.drawPolyline(QPolygonF{{14, 21}, {24, 31}, {34, 21}});
        p.drawLine(QPointF(8, 40), QPointF(40, 40));
    });
}

}  // namespace chat_icons
