#include "widgets/contrast.h"

#include "widgets/theme.h"

#include <algorithm>
#include <cmath>

namespace {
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
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool isDarkGround(const QColor& ground) {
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
