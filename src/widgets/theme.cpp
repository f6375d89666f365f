#include "widgets/theme.h"

namespace {

QColor rgb(QRgb value) { return QColor::fromRgb(value | 0xFF000000u); }

struct ThemeRow {
    const char* name;
    QRgb primary;
    QRgb end;
};

// Compared exactly, in this order.
constexpr ThemeRow kThemes[] = {
    {"candy", 0xFF69B4, 0xFFB6D9}, {"sunset", 0xFF8C42, 0xFFB84D}, {"ocean", 0x0066FF, 0x00B4DB},
    {"grass", 0x8BC34A, 0x9CCC65}, {"dark", 0x424242, 0x1A1A1A},   {"light", 0x667EEA, 0x764BA2},
};
constexpr ThemeRow kAutoRow = {"auto", 0x1E90FF, 0x00BFFF};

}  // namespace

ThemeColors themeColors(const std::optional<QString>& theme) {
    const QString name = theme.value_or(QStringLiteral("light"));
    ThemeRow row = kAutoRow;
    for (const ThemeRow& candidate : kThemes) {
        if (name == QLatin1String(candidate.name)) {
            row = candidate;
            break;
        }
    }
    return {rgb(row.primary), rgb(row.primary), rgb(row.end)};
}

QColor getThemePrimaryColor(const std::optional<QString>& theme) { return themeColors(theme).primary; }

QList<QColor> getThemeGradientColors(const std::optional<QString>& theme) {
    const ThemeColors colors = themeColors(theme);
    return {colors.gradientStart, colors.gradientEnd};
}

QLinearGradient diagonalGradient(const QRectF& rect, const QColor& start, const QColor& end) {
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0, start);
    gradient.setColorAt(1, end);
    return gradient;
}

QLinearGradient themeGradient(const std::optional<QString>& theme, const QRectF& rect) {
    const ThemeColors colors = themeColors(theme);
    return diagonalGradient(rect, colors.gradientStart, colors.gradientEnd);
}
