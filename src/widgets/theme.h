#pragma once
// The user's theme name gives a primary colour and a diagonal gradient pair.

#include <QColor>
#include <QLinearGradient>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

struct ThemeColors {
    QColor primary;
    QColor gradientStart;
    QColor gradientEnd;
};

// An absent name counts as "light"; an unknown name, "auto" and the empty text give the auto row.
ThemeColors themeColors(const std::optional<QString>& theme);

QColor getThemePrimaryColor(const std::optional<QString>& theme);
// Start and end of the theme's gradient; the start is always the primary colour.
QList<QColor> getThemeGradientColors(const std::optional<QString>& theme);

// A gradient from the top-left to the bottom-right corner of the rectangle.
QLinearGradient diagonalGradient(const QRectF& rect, const QColor& start, const QColor& end);
QLinearGradient themeGradient(const std::optional<QString>& theme, const QRectF& rect);

namespace brand {
inline const QColor kSeed = QColor(0x66, 0x7E, 0xEA);     // 0xFF667EEA
inline const QColor kSeedEnd = QColor(0x76, 0x4B, 0xA2);  // 0xFF764BA2
}  // namespace brand
