/*
 * Draws the program's line icons with QPainter on a 48-unit grid and hands them out as QIcons from
 * a process-wide cache. Each icon function passes a lambda to draw(), which looks the icon up by
 * the lambda's type, the colour and an optional variant, and paints a double-size pixmap with a
 * round-capped 3.5-unit pen and no brush only on a miss. Lambdas that fill shapes set their own
 * brush. The application icon is kept in its own cache, keyed by pixel size, and drawn at that
 * size.
 */
#include "widgets/icons.h"

#include "widgets/theme.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <QtMath>

#include <functional>

namespace {

constexpr int kSize = 48;  // drawn large, scaled down by QIcon

// One picture per icon and colour (and variant, for icons whose drawing takes more than the
// colour) for the whole process: a QIcon keeps its scaled copies in QPixmapCache under its
// picture's key, so drawing the picture again for every page fills that cache with copies of the
// same icon. A drawing is told apart by the type of its function (each lambda has its own).
QIcon draw(const QColor& color, const std::function<void(QPainter&)>& paint, const QString& variant = {}) {
    static QHash<QString, QIcon> drawnIcons;
    // The colour goes in as ARGB hexadecimal: opaque red gives "ffff0000", so the same hue at
    // another alpha is a separate picture.
    const QString key =
        QString::fromLatin1(paint.target_type().name()) + u'/' + QString::number(color.rgba(), 16) + u'/' + variant;
    // On a hit the stored QIcon is returned, so each caller shares the same pixmap key.
    if (const auto found = drawnIcons.constFind(key); found != drawnIcons.cend()) return *found;
    // Drawn at twice the design size so that large uses (80 px) and HiDPI stay sharp.
    QPixmap pixmap(kSize * 2, kSize * 2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The scale lets every drawing use 0 to 48 coordinates on the 96 px pixmap.
    painter.scale(2, 2);
    // In design units, so the stroke is 7 px in the pixmap; round caps and joins also make
    // drawPoint calls show as dots.
    QPen pen(color, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    paint(painter);
    painter.end();
    // insert returns an iterator to the stored icon, which is returned by value.
    return *drawnIcons.insert(key, QIcon(pixmap));
}

}  // namespace

namespace icons {

// No variant is passed, so two callables of the same type drawn in the same colour share one
// cached picture whatever they capture.
QIcon drawn(const QColor& color, const std::function<void(QPainter&)>& paint) { return draw(color, paint); }

QIcon personOutline(const QColor& color) {
    return draw(color, [](QPainter& p) {
        p.drawEllipse(QRectF(16, 7, 16, 16));
        // Arc angles are in sixteenths of a degree: from 0 through 180 degrees is the upper half
        // of the ellipse, drawn as the shoulders.
        p.drawArc(QRectF(8, 27, 32, 28), 0, 180 * 16);
    });
}

QIcon lockOutline(const QColor& color) {
    return draw(color, [](QPainter& p) {
        p.drawRoundedRect(QRectF(10, 21, 28, 21), 4, 4);
        p.drawArc(QRectF(15, 7, 18, 26), 0, 180 * 16);
        // A single point under the round pen draws a dot 3.5 units wide, the keyhole.
        p.drawPoint(QPointF(24, 31.5));
    });
}

QIcon eye(const QColor& color, bool crossed) {
    return draw(
        color,
        [crossed](QPainter& p) {
            QPainterPath outline;
            outline.moveTo(5, 24);
            // Two quadratic curves through the same ends, bulging up and down, make the almond
            // outline.
            outline.quadTo(24, 4, 43, 24);
            outline.quadTo(24, 44, 5, 24);
            p.drawPath(outline);
            p.drawEllipse(QPointF(24, 24), 6, 6);
            if (crossed) p.drawLine(QPointF(9, 9), QPointF(39, 39));
        },
        QString::number(crossed));
}

QIcon chatBubble(const QColor& color) {
    return draw(color, [](QPainter& p) {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(6, 8, 36, 26), 8, 8);
        p.drawPath(bubble);
        QPainterPath tail;
        tail.moveTo(14, 34);
        tail.lineTo(12, 42);
        tail.lineTo(22, 34);
        p.drawPath(tail);
    });
}

QIcon folder(const QColor& color) {
    return draw(color, [](QPainter& p) {
        QPainterPath path;
        path.moveTo(6, 14);
        path.lineTo(6, 38);
        path.lineTo(42, 38);
        path.lineTo(42, 17);
        path.lineTo(23, 17);
        path.lineTo(19, 11);
        path.lineTo(9, 11);
        path.closeSubpath();
        p.drawPath(path);
    });
}

QIcon people(const QColor& color) {
    return draw(color, [](QPainter& p) {
        p.drawEllipse(QRectF(10, 10, 13, 13));
        p.drawArc(QRectF(4, 28, 25, 22), 0, 180 * 16);
        p.drawEllipse(QRectF(27, 12, 11, 11));
        p.drawArc(QRectF(26, 29, 18, 18), 0, 150 * 16);
    });
}

QIcon lightBulb(const QColor& color) {
    return draw(color, [](QPainter& p) {
        p.drawArc(QRectF(12, 5, 24, 24), -30 * 16, 240 * 16);
        p.drawLine(QPointF(14.5, 23), QPointF(18, 32));
        p.drawLine(QPointF(33.5, 23), QPointF(30, 32));
        p.drawLine(QPointF(18, 32), QPointF(30, 32));
        p.drawLine(QPointF(19, 37), QPointF(29, 37));
        p.drawLine(QPointF(21, 42), QPointF(27, 42));
    });
}

QIcon settings(const QColor& color) {
    return draw(color, [](QPainter& p) {
        QPainterPath gear;
        constexpr int kTeeth = 8;
        // Sixteen steps of π/8: even steps sit on radius 17 (tooth tips), odd ones on 13 (roots),
        // and each adds two points 0.2 rad either side; the first tip spans about (40.7, 20.6) to
        // (40.7, 27.4).
        for (int i = 0; i < kTeeth * 2; ++i) {
            const double angle = i * M_PI / kTeeth;
            const double r = (i % 2 == 0) ? 17 : 13;
            const QPointF a(24 + r * qCos(angle - 0.2), 24 + r * qSin(angle - 0.2));
            const QPointF b(24 + r * qCos(angle + 0.2), 24 + r * qSin(angle + 0.2));
            if (i == 0)
                gear.moveTo(a);
            else
                gear.lineTo(a);
            gear.lineTo(b);
        }
        gear.closeSubpath();
        p.drawPath(gear);
        p.drawEllipse(QPointF(24, 24), 5.5, 5.5);
    });
}

QIcon moreDots(const QColor& color) {
    return draw(color, [color](QPainter& p) {
        // The colour is in the key already; the dots are filled with it and drawn with no pen.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        for (double x : {12.0, 24.0, 36.0}) p.drawEllipse(QPointF(x, 24), 3.5, 3.5);
    });
}

QIcon task(const QColor& color) {
    return draw(color, [](QPainter& p) {
        p.drawRoundedRect(QRectF(9, 8, 30, 34), 4, 4);
        p.drawLine(QPointF(19, 6), QPointF(29, 6));
        p.drawPolyline(QPolygonF({QPointF(14, 20), QPointF(17, 23), QPointF(22, 17)}));
        p.drawLine(QPointF(26, 20), QPointF(33, 20));
        p.drawPolyline(QPolygonF({QPointF(14, 31), QPointF(17, 34), QPointF(22, 28)}));
        p.drawLine(QPointF(26, 31), QPointF(33, 31));
    });
}

QIcon bell(const QColor& color) {
    return draw(color, [](QPainter& p) {
        QPainterPath body;
        body.moveTo(10, 35);
        body.lineTo(38, 35);
        body.lineTo(35, 30);
        body.lineTo(35, 21);
        // One cubic curve from the right side over to the left makes the bell's dome.
        body.cubicTo(35, 10, 13, 10, 13, 21);
        body.lineTo(13, 30);
        body.closeSubpath();
        p.drawPath(body);
        // Start 180 degrees with a 180-degree span is the lower half of the ellipse, the clapper
        // under the rim.
        p.drawArc(QRectF(19, 35, 10, 8), 180 * 16, 180 * 16);
        p.drawLine(QPointF(24, 8), QPointF(24, 11));
    });
}

QIcon plus(const QColor& color) {
    return draw(color, [](QPainter& p) {
        p.drawLine(QPointF(24, 10), QPointF(24, 38));
        p.drawLine(QPointF(10, 24), QPointF(38, 24));
    });
}

QIcon arrowBack(const QColor& color) {
    return draw(color, [](QPainter& p) {
        p.drawLine(QPointF(38, 24), QPointF(10, 24));
        p.drawPolyline(QPolygonF({QPointF(22, 11), QPointF(10, 24), QPointF(22, 37)}));
    });
}

QIcon chevronRight(const QColor& color) {
    return draw(color, [](QPainter& p) {
        p.drawPolyline(QPolygonF({QPointF(18, 11), QPointF(31, 24), QPointF(18, 37)}));
    });
}

QIcon openInNew(const QColor& color) {
    return draw(color, [](QPainter& p) {
        p.drawPolyline(
            QPolygonF({QPointF(22, 10), QPointF(10, 10), QPointF(10, 38), QPointF(38, 38), QPointF(38, 26)}));
        p.drawLine(QPointF(24, 24), QPointF(38, 10));
        p.drawPolyline(QPolygonF({QPointF(28, 10), QPointF(38, 10), QPointF(38, 20)}));
    });
}

QIcon logout(const QColor& color) {
    return draw(color, [](QPainter& p) {
        p.drawPolyline(QPolygonF({QPointF(24, 9), QPointF(10, 9), QPointF(10, 39), QPointF(24, 39)}));
        p.drawLine(QPointF(20, 24), QPointF(40, 24));
        p.drawPolyline(QPolygonF({QPointF(32, 16), QPointF(40, 24), QPointF(32, 32)}));
    });
}

QIcon check(const QColor& color) {
    return draw(color, [](QPainter& p) {
        p.drawPolyline(QPolygonF({QPointF(10, 25), QPointF(20, 35), QPointF(38, 14)}));
    });
}

QIcon mail(const QColor& color) {
    return draw(color, [](QPainter& p) {
        p.drawRoundedRect(QRectF(7, 12, 34, 24), 3, 3);
        p.drawPolyline(QPolygonF({QPointF(8, 14), QPointF(24, 26), QPointF(40, 14)}));
    });
}

QIcon shield(const QColor& color) {
    return draw(color, [](QPainter& p) {
        QPainterPath path;
        path.moveTo(24, 6);
        path.lineTo(39, 12);
        path.cubicTo(39, 28, 33, 37, 24, 42);
        path.cubicTo(15, 37, 9, 28, 9, 12);
        path.closeSubpath();
        p.drawPath(path);
        p.drawPolyline(QPolygonF({QPointF(17, 24), QPointF(22, 29), QPointF(31, 19)}));
    });
}

QIcon refresh(const QColor& color) {
    return draw(color, [](QPainter& p) {
        // Starting at 60 degrees and sweeping 290 leaves a 70-degree gap near the top right, where
        // the arrowhead sits.
        p.drawArc(QRectF(10, 10, 28, 28), 60 * 16, 290 * 16);
        p.drawPolyline(QPolygonF({QPointF(31, 7), QPointF(32, 14), QPointF(25, 15)}));
    });
}

QIcon picture(const QColor& color) {
    return draw(color, [](QPainter& p) {
        p.drawRoundedRect(QRectF(7, 10, 34, 28), 3, 3);
        p.drawPolyline(QPolygonF({QPointF(9, 34), QPointF(19, 23), QPointF(27, 31), QPointF(32, 26), QPointF(39, 33)}));
        p.drawEllipse(QPointF(31, 18), 3, 3);
    });
}

QIcon palette(const QColor& color) {
    return draw(color, [](QPainter& p) {
        QPainterPath path;
        path.moveTo(24, 7);
        path.cubicTo(36, 7, 42, 15, 42, 22);
        path.cubicTo(42, 29, 34, 28, 32, 31);
        path.cubicTo(30, 35, 35, 41, 24, 41);
        path.cubicTo(14, 41, 6, 33, 6, 24);
        path.cubicTo(6, 14, 14, 7, 24, 7);
        p.drawPath(path);
        for (const QPointF& dot : {QPointF(16, 20), QPointF(23, 14), QPointF(31, 16), QPointF(15, 29)})
            p.drawEllipse(dot, 1.5, 1.5);
    });
}

QIcon camera(const QColor& color) {
    return draw(color, [](QPainter& p) {
        p.drawRoundedRect(QRectF(6, 15, 36, 24), 4, 4);
        p.drawPolyline(QPolygonF({QPointF(16, 15), QPointF(19, 10), QPointF(29, 10), QPointF(32, 15)}));
        p.drawEllipse(QPointF(24, 27), 7, 7);
    });
}

QIcon trash(const QColor& color) {
    return draw(color, [](QPainter& p) {
        p.drawLine(QPointF(9, 13), QPointF(39, 13));
        p.drawPolyline(QPolygonF({QPointF(19, 13), QPointF(19, 8), QPointF(29, 8), QPointF(29, 13)}));
        p.drawPolyline(QPolygonF({QPointF(13, 13), QPointF(15, 40), QPointF(33, 40), QPointF(35, 13)}));
        p.drawLine(QPointF(21, 20), QPointF(21, 33));
        p.drawLine(QPointF(27, 20), QPointF(27, 33));
    });
}

QIcon info(const QColor& color) {
    return draw(color, [](QPainter& p) {
        p.drawEllipse(QPointF(24, 24), 17, 17);
        p.drawLine(QPointF(24, 22), QPointF(24, 33));
        p.drawPoint(QPointF(24, 15.5));
    });
}

QIcon calendar(const QColor& color) {
    return draw(color, [](QPainter& p) {
        p.drawRoundedRect(QRectF(8, 11, 32, 29), 3, 3);
        p.drawLine(QPointF(8, 19), QPointF(40, 19));
        p.drawLine(QPointF(16, 7), QPointF(16, 14));
        p.drawLine(QPointF(32, 7), QPointF(32, 14));
    });
}

QIcon phone(const QColor& color) {
    return draw(color, [](QPainter& p) {
        p.drawRoundedRect(QRectF(14, 6, 20, 36), 4, 4);
        p.drawLine(QPointF(21, 36), QPointF(27, 36));
    });
}

QIcon robot(const QColor& color) {
    return draw(color, [](QPainter& p) {
        p.drawRoundedRect(QRectF(10, 15, 28, 24), 6, 6);
        p.drawLine(QPointF(24, 15), QPointF(24, 8));
        p.drawEllipse(QPointF(24, 7), 2, 2);
        p.drawEllipse(QPointF(18, 26), 2.5, 2.5);
        p.drawEllipse(QPointF(30, 26), 2.5, 2.5);
        p.drawLine(QPointF(19, 33), QPointF(29, 33));
        p.drawLine(QPointF(6, 24), QPointF(6, 30));
        p.drawLine(QPointF(42, 24), QPointF(42, 30));
    });
}

QIcon psychology(const QColor& color) {
    return draw(color, [](QPainter& p) {
        QPainterPath head;
        head.moveTo(15, 42);
        head.lineTo(15, 33);
        head.cubicTo(6, 27, 8, 7, 24, 6);
        head.cubicTo(36, 6, 42, 15, 39, 24);
        head.lineTo(42, 30);
        head.lineTo(38, 31);
        head.lineTo(38, 38);
        head.lineTo(30, 38);
        head.lineTo(30, 42);
        p.drawPath(head);
        p.drawEllipse(QPointF(24, 19), 5, 5);
    });
}

QIcon brokenImage(const QColor& color) {
    return draw(color, [](QPainter& p) {
        QPainterPath frame;
        frame.moveTo(8, 24);
        frame.lineTo(8, 8);
        frame.lineTo(40, 8);
        frame.lineTo(40, 20);
        frame.lineTo(32, 26);
        frame.lineTo(24, 20);
        frame.lineTo(16, 26);
        frame.lineTo(8, 24);
        p.drawPath(frame);
        QPainterPath lower;
        lower.moveTo(8, 31);
        lower.lineTo(16, 33);
        lower.lineTo(24, 27);
        lower.lineTo(32, 33);
        lower.lineTo(40, 27);
        lower.lineTo(40, 40);
        lower.lineTo(8, 40);
        lower.closeSubpath();
        p.drawPath(lower);
    });
}

QIcon microphone(const QColor& color, bool filled) {
    return draw(
        color,
        [color, filled](QPainter& p) {
            // The body alone is filled; the brush is cleared again so the stand's arc stays an
            // outline.
            if (filled) p.setBrush(color);
            p.drawRoundedRect(QRectF(18, 6, 12, 22), 6, 6);
            p.setBrush(Qt::NoBrush);
            p.drawArc(QRectF(12, 14, 24, 20), 180 * 16, 180 * 16);
            p.drawLine(QPointF(24, 34), QPointF(24, 41));
            p.drawLine(QPointF(17, 41), QPointF(31, 41));
        },
        QString::number(filled));
}

QIcon send(const QColor& color) {
    // The plane is filled with the icon's colour and keeps the pen's outline.
    return draw(color, [color](QPainter& p) {
        QPainterPath plane;
        plane.moveTo(6, 8);
        plane.lineTo(43, 24);
        plane.lineTo(6, 40);
        plane.lineTo(11, 24);
        plane.closeSubpath();
        p.setBrush(color);
        p.drawPath(plane);
    });
}

QIcon fileDocument(const QColor& color, const QString& mark) {
    return draw(
        color,
        [mark](QPainter& p) {
            QPainterPath page;
            page.moveTo(10, 5);
            page.lineTo(29, 5);
            page.lineTo(38, 14);
            page.lineTo(38, 43);
            page.lineTo(10, 43);
            page.closeSubpath();
            p.drawPath(page);
            p.drawPolyline(QPolygonF({QPointF(29, 5), QPointF(29, 14), QPointF(38, 14)}));
            // An empty mark leaves a plain page with its folded corner.
            if (mark.isEmpty()) return;
            QFont font = p.font();
            // Marks longer than two characters get a 9 px font so they fit the 28-unit box; "PDF"
            // takes 9 px, "W" takes 13.
            font.setPixelSize(mark.size() > 2 ? 9 : 13);
            font.setBold(true);
            p.setFont(font);
            p.drawText(QRectF(10, 18, 28, 22), Qt::AlignCenter, mark);
        },
        mark);
}

QIcon application(int size) {
    static QHash<int, QIcon> bySize;
    if (const auto found = bySize.constFind(size); found != bySize.cend()) return *found;
    // Unlike draw(), this icon is painted at exactly the requested size, with no doubling.
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF rect(0, 0, size, size);
    painter.setPen(Qt::NoPen);
    painter.setBrush(diagonalGradient(rect, brand::kSeed, brand::kSeedEnd));
    // The corner radius is a quarter of the side and the letter is half of it: a 64 px icon has 16
    // px corners and a 32 px "T".
    painter.drawRoundedRect(rect, size / 4.0, size / 4.0);
    QFont font = painter.font();
    font.setPixelSize(size / 2);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(rect, Qt::AlignCenter, QStringLiteral("T"));
    painter.end();
    return *bySize.insert(size, QIcon(pixmap));
}

}  // namespace icons
