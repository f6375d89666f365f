/*
 * Turns a locally chosen value and the user's stored background into either a colour or a server
 * image path, falling back to the theme's chat colour.
 */
#include "pages/chat/chat_background.h"

#include <QRegularExpression>

ChatBackground resolveChatBackground(const std::optional<QString>& customBackground, const User& user) {
    const QColor themeColor = themeChatBackgroundColor(user.theme);
    std::optional<QString> value = customBackground;
    if (!value && user.chatBackground &&
        (user.chatBackground->startsWith(QLatin1Char('/')) || user.chatBackground->startsWith(QLatin1Char('#'))))
        value = user.chatBackground;
    if (!value) return {QString(), themeColor};
    if (value->startsWith(QLatin1Char('#'))) {
        // "FF" in front of the digits: six digits are an opaque colour, eight carry their own alpha.
        static const QRegularExpression hex(QStringLiteral("^#([0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})$"));
        if (!hex.match(*value).hasMatch()) return {QString(), themeColor};
        const QString digits = value->mid(1);
        // For example "#336699" gives 0xFF336699, fully opaque, while "#80336699" keeps its own
        // alpha of 0x80.
        const quint32 argb = digits.size() == 6 ? 0xFF000000u | digits.toUInt(nullptr, 16) : digits.toUInt(nullptr, 16);
        return {QString(), QColor::fromRgba(argb)};
    }
    // An image result still carries the theme colour.
    if (value->startsWith(QLatin1Char('/'))) return {*value, themeColor};
    return {QString(), themeColor};
}
