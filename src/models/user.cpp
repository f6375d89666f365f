/*
 * Converts the backend's user object to and from a User, throwing a JSON type_error when a key
 * holds the wrong kind of value. fromJson accepts id or user_id and username or user, preferring
 * the first name when both are present. toJson always writes the first names, with null for each
 * absent optional. copyWith returns a copy with the given fields replaced.
 */
#include "models/user.h"

namespace {

// The message joins the key, the expected kind and the actual type name, e.g. type of "id" must be
// an integer, but is string.
[[noreturn]] void wrongType(const char* key, const Json& value, const char* expected) {
    throw Json::type_error::create(
        302, std::string("type of \"") + key + "\" must be " + expected + ", but is " + value.type_name(), nullptr);
}

std::optional<qint64> optInteger(const Json& obj, const char* key) {
    if (!json::has(obj, key)) return std::nullopt;
    const Json& value = obj.at(key);
    // A text or a fraction is another type, not an id.
    if (!value.is_number_integer()) wrongType(key, value, "an integer");
    return value.get<qint64>();
}

}  // namespace

User User::fromJson(const Json& j) {
    if (!j.is_object()) wrongType("user", j, "an object");
    User user;
    // id wins whenever present, even if it then fails the integer check; user_id is read only when
    // id is absent.
    user.id = json::has(j, "id") ? optInteger(j, "id") : optInteger(j, "user_id");
    user.username = json::has(j, "username") ? json::string(j, "username") : json::string(j, "user");
    user.token = json::string(j, "token");
    user.email = json::optString(j, "email");
    user.avatarUrl = json::optString(j, "avatar_url");
    user.phone = json::optString(j, "phone");
    user.chatBackground = json::optString(j, "chat_background");
    user.theme = json::string(j, "theme", QStringLiteral("light"));
    user.aiAvatarUrl = json::optString(j, "ai_avatar_url");
    user.createdAt = json::optString(j, "created_at");
    return user;
}

Json User::toJson() const {
    const auto opt = [](const std::optional<QString>& v) { return v ? Json(*v) : Json(nullptr); };
    Json j = Json::object();
    j["id"] = id ? Json(*id) : Json(nullptr);
    j["username"] = username;
    j["token"] = token;
    j["email"] = opt(email);
    j["avatar_url"] = opt(avatarUrl);
    j["phone"] = opt(phone);
    j["chat_background"] = opt(chatBackground);
    j["theme"] = theme;
    j["ai_avatar_url"] = opt(aiAvatarUrl);
    j["created_at"] = opt(createdAt);
    return j;
}

User User::copyWith(std::optional<QString> newAvatarUrl, std::optional<QString> newTheme) const {
    User copy = *this;
    // Only an argument that was passed replaces its field. Called with none, copyWith returns an
    // equal copy, and an avatar can't be cleared this way.
    if (newAvatarUrl) copy.avatarUrl = std::move(newAvatarUrl);
    if (newTheme) copy.theme = std::move(*newTheme);
    return copy;
}
