#pragma once
// The signed-in user as the backend describes it.

#include "models/json.h"

#include <QString>

#include <optional>

struct User {
    std::optional<qint64> id;
    QString username;
    QString token;
    std::optional<QString> email;
    std::optional<QString> avatarUrl;
    std::optional<QString> phone;
    std::optional<QString> chatBackground;
    QString theme = QStringLiteral("light");
    std::optional<QString> aiAvatarUrl;
    std::optional<QString> createdAt;

    // Throws Json::exception when a key holds a value of another type.
    static User fromJson(const Json& j);
    Json toJson() const;
    User copyWith(std::optional<QString> avatarUrl = std::nullopt, std::optional<QString> theme = std::nullopt) const;
};
