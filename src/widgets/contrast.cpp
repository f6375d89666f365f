/*
 * Computes relative luminance and the contrast ratio between two colours, from 1 for equal
 * luminance to 21 for black on white. The choosers test candidate inks against one ground or
 * against each colour of a gradient. They score each ink by its weakest contrast.
 */
#include "widgets/contrast.h"

#include "widgets/theme.h"

#include <algorithm>
#include <cmath>

namespace {
// Linearises one sRGB channel in 0..1 before the luminance weighting.
double channel(float value) { return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4); }
const QColor kPaleIcon(0xE6, 0xE7, 0xEE);
}  // namespace

double relativeLuminance(const QColor& color) {
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // The lighter luminance goes over the darker, each offset by 0.05: white on black gives 1.05 /
    // 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool isDarkGround(const QColor& ground) {
    // A ground counts as dark when the pale icon grey stands out from it more than the label ink
    // does.
    return contrastRatio(ground, kPaleIcon) > contrastRatio(ground, ui_colors::kInkLabel);
}

// Small glyphs (the menu's dots) lose contrast to their soft edges: the strong ink on light grounds.
QColor iconColorOn(const QColor& ground) { return isDarkGround(ground) ? kPaleIcon : ui_colors::kInk; }

QColor toolHoverOn(const QColor& ground) {
    return isDarkGround(ground) ? QColor(0xFF, 0xFF, 0xFF, 36) : ui_colors::kToolHover;
}

QColor toolPressedOn(const QColor& ground) {
    return isDarkGround(ground) ? QColor(0xFF, 0xFF, 0xFF, 60) : ui_colors::kToolPressed;
}

QColor textColorOn(const QColor& ground, bool large) {
    const double needed = large ? 3.0 : 4.5;
    if (contrastRatio(Qt::white, ground) >= needed) return Qt::white;
    if (contrastRatio(ui_colors::kInk, ground) >= needed) return ui_colors::kInk;
    // The preference order is white, then the ink, then whichever of black and white contrasts
    // more, even below the target.
    return contrastRatio(Qt::black, ground) > contrastRatio(Qt::white, ground) ? QColor(Qt::black) : QColor(Qt::white);
}

QColor bestTextOn(const QList<QColor>& grounds) {
    QColor best = Qt::white;
    double bestWeakest = 0;
    for (const QColor& ink : {QColor(Qt::white), ui_colors::kInk, QColor(Qt::black)}) {
        // Starting at 21 means an empty ground list scores every ink at 21. White, tried first,
        // always wins the first round because every ratio is at least 1; later inks must beat it
        // by more than 0.25.
        double weakest = 21;
        for (const QColor& ground : grounds) weakest = std::min(weakest, contrastRatio(ink, ground));
        // White stays while it reads as well: the gradients' own look.
        if (weakest > bestWeakest + 0.25) {
            best = ink;
            bestWeakest = weakest;
        }
    }
    return best;
}

QColor composite(const QColor& top, const QColor& ground) {
    const QColor t = top.toRgb();
    const QColor g = ground.toRgb();
    const float a = t.alphaF();
    // A straight alpha blend with an opaque result: white at alpha 0.5 over black gives mid grey.
    return QColor::fromRgbF(t.redF() * a + g.redF() * (1 - a), t.greenF() * a + g.greenF() * (1 - a),
                            t.blueF() * a + g.blueF() * (1 - a));
}

QColor readableOn(const QColor& color, const QList<QColor>& grounds, double ratio) {
    if (grounds.isEmpty()) return color;
    // Only the first ground is blended under the colour.
    const QColor start = composite(color, grounds.first());
    const auto weakest = [&](const QColor& candidate) {
        double least = 21;
        for (const QColor& ground : grounds) least = std::min(least, contrastRatio(candidate, ground));
        return least;
    };
    // Towards black and towards white in the same small steps: the first that reads wins.
    for (int step = 0; step <= 20; ++step) {
        // Step 0 tries the start colour itself. At each step black is tried before white, so at
        // equal steps darkening wins. Step 20 reaches pure black and pure white.
        const float t = float(step) / 20;
        for (const QColor target : {QColor(Qt::black), QColor(Qt::white)}) {
            const QColor candidate = QColor::fromRgbF(start.redF() + (target.redF() - start.redF()) * t,
                                                      start.greenF() + (target.greenF() - start.greenF()) * t,
                                                      start.blueF() + (target.blueF() - start.blueF()) * t);
            if (weakest(candidate) >= ratio) return candidate;
        }
    }
    // When even those miss the ratio, the stronger of the two is returned.
    return weakest(Qt::black) > weakest(Qt::white) ? QColor(Qt::black) : QColor(Qt::white);
}
