#pragma once
// What lies behind the assistant chat: a colour, or a server picture under a light dark veil.

#include "models/user.h"
#include "widgets/theme.h"

#include <QColor>
#include <QString>

#include <optional>

struct ChatBackground {
    // A server path starting with "/"; empty for a colour.
    QString imagePath;
    QColor color;

    bool isImage() const { return !imagePath.isEmpty(); }
    friend bool operator==(const ChatBackground&, const ChatBackground&) = default;
};

// The locally chosen value wins when there is one, even an empty one; else the user's own when
// it starts with "/" or "#". "#" and six (or eight, ARGB) hex digits is a colour; a malformed
// colour, any other value or none gives the theme's colour.
ChatBackground resolveChatBackground(const std::optional<QString>& customBackground, const User& user);
