#pragma once
// The named routes of the application.

#include <QString>
#include <QVariantMap>

#include <optional>

inline constexpr const char* kChatRoute = "/chat";

struct ChatRouteArguments {
    qint64 friendId = 0;
    QString friendName;
};

// The arguments of "/chat": nullopt for another name or when friendId or friendName is missing;
// throws std::invalid_argument when one holds a value of another type (the caller's error).
std::optional<ChatRouteArguments> chatRouteArguments(const QString& name, const QVariantMap& arguments);
