/*
 * Supplies the file manager's icons, each one drawn by icons::drawn from a lambda of painter
 * strokes laid out in the same 48 by 48 box that the nested icons are painted into. forKind maps
 * an IconKind from file_entries to one icon. Several of the file icons start from
 * icons::fileDocument painted at full size and add a mark on top. The other public functions are
 * toolbar and action glyphs built the same way.
 */
#include "pages/files/file_icons.h"

#include "widgets/chat_icons.h"
#include "widgets/icons.h"

#include <QPainter>
#include <QPainterPath>

namespace file_icons {

using file_entries::IconKind;
using icons::drawn;

namespace {

// Two horizontal and two vertical lines split the frame into a three by three grid.
QIcon table(const QColor& c) {
    return drawn(c, [](QPainter& p) {
        p.drawRoundedRect(QRectF(7, 9, 34, 30), 3, 3);
        p.drawLine(QPointF(7, 19), QPointF(41, 19));
        p.drawLine(QPointF(7, 29), QPointF(41, 29));
        p.drawLine(QPointF(19, 9), QPointF(19, 39));
        p.drawLine(QPointF(30, 9), QPointF(30, 39));
    });
}

QIcon zippedFolder(const QColor& c) {
    return drawn(c, [c](QPainter& p) {
        icons::folder(c).paint(&p, QRect(0, 0, 48, 48));
        // Teeth at y 19, 24 and 29 (34 passes the bound), each pair offset sideways and by half a
        // step, sketch a zipper down the folder.
        for (int y = 19; y <= 33; y += 5) {
            p.drawLine(QPointF(24, y), QPointF(27, y));
            p.drawLine(QPointF(21, y + 2.5), QPointF(24, y + 2.5));
        }
    });
}

QIcon videoFile(const QColor& c) {
    return drawn(c, [c](QPainter& p) {
        icons::fileDocument(c).paint(&p, QRect(0, 0, 48, 48));
        QPainterPath play;
        play.moveTo(20, 22);
        play.lineTo(30, 28);
        play.lineTo(20, 34);
        play.closeSubpath();
        p.drawPath(play);
    });
}

QIcon audioFile(const QColor& c) {
    return drawn(c, [c](QPainter& p) {
        icons::fileDocument(c).paint(&p, QRect(0, 0, 48, 48));
        // A musical note: a stem at x 27, a flag off its top and an oval head at its foot.
        p.drawLine(QPointF(27, 20), QPointF(27, 33));
        p.drawLine(QPointF(27, 20), QPointF(32, 22));
        p.drawEllipse(QPointF(23.5, 33), 3.5, 3);
    });
}

QIcon document(const QColor& c) {
    return drawn(c, [c](QPainter& p) {
        icons::fileDocument(c).paint(&p, QRect(0, 0, 48, 48));
        // Lines at y 22, 28 and 34 stand for three lines of text.
        for (int y = 22; y <= 34; y += 6) p.drawLine(QPointF(16, y), QPointF(32, y));
    });
}

}  // namespace

QIcon forKind(IconKind kind, const QColor& color) {
    switch (kind) {
        case IconKind::kImage:
            return icons::picture(color);
        case IconKind::kVideo:
            return videoFile(color);
        case IconKind::kAudio:
            return audioFile(color);
        case IconKind::kPdf:
            return icons::fileDocument(color, QStringLiteral("PDF"));
        case IconKind::kDocument:
            return document(color);
        case IconKind::kTable:
            return table(color);
        case IconKind::kArchive:
            return zippedFolder(color);
        case IconKind::kFile:
            // kFile, and any value the switch does not name, fall through to the plain document
            // icon.
            break;
    }
    return icons::fileDocument(color);
}

QIcon checklist(const QColor& c) {
    return drawn(c, [](QPainter& p) {
        for (int y : {12, 24, 36}) {
            // A tick sits to the left of each list line; y is made double so the points fit
            // QPolygonF.
            p.drawPolyline(QPolygonF{{6, double(y)}, {9, double(y) + 3}, {14, double(y) - 3}});
            p.drawLine(QPointF(20, y), QPointF(42, y));
        }
    });
}

QIcon selectAll(const QColor& c) {
    return drawn(c, [](QPainter& p) {
        // Each pen reuses the painter's current colour and changes only the width, style and caps,
        // giving a dashed outer frame around a solid inner square.
        p.setPen(QPen(p.pen().color(), 3, Qt::DashLine, Qt::RoundCap));
        p.drawRoundedRect(QRectF(6, 6, 36, 36), 3, 3);
        p.setPen(QPen(p.pen().color(), 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawRect(QRectF(15, 15, 18, 18));
    });
}

QIcon upload(const QColor& c) {
    return drawn(c, [](QPainter& p) {
        p.drawLine(QPointF(24, 8), QPointF(24, 32));
        p.drawPolyline(QPolygonF{{14, 18}, {24, 8}, {34, 18}});
        // An open tray under the arrow: its sides rise from the base to y 32, where the arrow's
        // shaft ends.
        p.drawPolyline(QPolygonF{{8, 32}, {8, 40}, {40, 40}, {40, 32}});
    });
}

QIcon chart(const QColor& c) {
    return drawn(c, [](QPainter& p) {
        p.drawRoundedRect(QRectF(6, 6, 36, 36), 4, 4);
        p.drawLine(QPointF(16, 34), QPointF(16, 24));
        p.drawLine(QPointF(24, 34), QPointF(24, 14));
        p.drawLine(QPointF(32, 34), QPointF(32, 20));
    });
}

QIcon storage(const QColor& c) {
    return drawn(c, [](QPainter& p) {
        for (int y : {8, 20, 32}) {
            p.drawRoundedRect(QRectF(7, y, 34, 9), 2, 2);
            p.drawPoint(QPointF(13, y + 4.5));
        }
    });
}

QIcon share(const QColor& c) {
    return drawn(c, [](QPainter& p) {
        p.drawEllipse(QPointF(35, 11), 5, 5);
        p.drawEllipse(QPointF(13, 24), 5, 5);
        p.drawEllipse(QPointF(35, 37), 5, 5);
        // The connectors start and end near the circles' rims rather than at their centres.
        p.drawLine(QPointF(17.5, 21.5), QPointF(30.5, 13.5));
        p.drawLine(QPointF(17.5, 26.5), QPointF(30.5, 34.5));
    });
}

QIcon search(const QColor& c) {
    return drawn(c, [](QPainter& p) {
        p.drawEllipse(QRectF(8, 8, 24, 24));
        // The handle starts just outside the lens circle, whose centre is 20,20 and whose radius
        // is 12.
        p.drawLine(QPointF(29, 29), QPointF(40, 40));
    });
}

QIcon openFolder(const QColor& c) {
    return drawn(c, [](QPainter& p) {
        QPainterPath back;
        back.moveTo(6, 38);
        back.lineTo(6, 11);
        back.lineTo(18, 11);
        back.lineTo(22, 16);
        back.lineTo(37, 16);
        back.lineTo(37, 22);
        // The back outline is an open path that includes the tab; the front flap is then drawn as
        // a closed, slanted shape over its lower part.
        p.drawPath(back);
        QPainterPath front;
        front.moveTo(6, 38);
        front.lineTo(13, 22);
        front.lineTo(44, 22);
        front.lineTo(37, 38);
        front.closeSubpath();
        p.drawPath(front);
    });
}

QIcon videoCamera(const QColor& c) {
    return drawn(c, [](QPainter& p) {
        p.drawRoundedRect(QRectF(5, 14, 26, 20), 3, 3);
        p.drawPolygon(QPolygonF{{31, 21}, {43, 14}, {43, 34}, {31, 27}});
    });
}

QIcon playCircle(const QColor& c) {
    return drawn(c, [c](QPainter& p) {
        p.drawEllipse(QRectF(5, 5, 38, 38));
        // The brush is set after the circle is drawn, so the fill in c goes to the triangle and
        // not to the circle.
        p.setBrush(c);
        p.drawPolygon(QPolygonF{{20, 16}, {33, 24}, {20, 32}});
    });
}

QIcon cancel(const QColor& c) { return chat_icons::close(c); }

}  // namespace file_icons
