#include "pages/chat/chat_background.h"

#include <QRegularExpression>

QColor themeChatBackgroundColor(const std::optional<QString>& theme) {
    const QString name = theme.value_or(QString());
    if (name == QLatin1String("candy")) return QColor::fromRgba(0xFFFFB3D9);
    if (name == QLatin1String("sunset")) return QColor::fromRgba(0xFFFFCC99);
    if (name == QLatin1String("ocean")) return QColor::fromRgba(0xFF99DDFF);
    if (name == QLatin1String("grass")) return QColor::fromRgba(0xFFD4EE9F);
    if (name == QLatin1String("dark")) return QColor::fromRgba(0xFF242424);
    if (name == QLatin1String("light")) return QColor::fromRgba(0xFFDCE3F0);
    return QColor::fromRgba(0xFF99CCFF);
}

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
        const quint32 argb = digits.size() == 6 ? 0xFF000000u | digits.toUInt(nullptr, 16) : digits.toUInt(nullptr, 16);
        return {QString(), QColor::fromRgba(argb)};
    }
    if (value->startsWith(QLatin1Char('/'))) return {*value, themeColor};
    return {QString(), themeColor};
}
