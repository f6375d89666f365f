#pragma once
// The application's JSON type and its Qt adapters.
// ordered_json keeps the server's key order and lets payloads be compared as text.

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

using Json = nlohmann::ordered_json;

namespace nlohmann {
template <>
struct adl_serializer<QString> {
    static void to_json(ordered_json& j, const QString& s) { j = s.toStdString(); }
    static void to_json(json& j, const QString& s) { j = s.toStdString(); }
    static void from_json(const ordered_json& j, QString& s) { s = QString::fromStdString(j.get<std::string>()); }
    static void from_json(const json& j, QString& s) { s = QString::fromStdString(j.get<std::string>()); }
};
}  // namespace nlohmann

namespace json {

// Deeper nesting than this is refused: copies and dumps of a tree recurse, and no real
// answer comes near it.
constexpr int kMaxDepth = 256;
// More members in one object are refused: ordered_json finds a key by a linear search, so a
// huge object would hold the event loop for minutes.
constexpr int kMaxMembers = 10000;

namespace detail {
// Parses with nlohmann's parser, its callback stopping it at the first container opened below
// kMaxDepth and at the first key past kMaxMembers in one object.
inline Json parseLimited(const char* begin, const char* end, bool allowExceptions) {
    // Keys read so far in each open object, by the depth the parser gives that object's keys.
    std::vector<int> members;
    auto limits = [&members](int depth, Json::parse_event_t event, Json&) {
        switch (event) {
            case Json::parse_event_t::object_start:
            case Json::parse_event_t::array_start:
                if (depth >= kMaxDepth)
                    throw Json::parse_error::create(
                        101, 0, "nesting deeper than " + std::to_string(kMaxDepth) + " levels", nullptr);
                if (event == Json::parse_event_t::object_start) {
                    if (members.size() < size_t(depth) + 2) members.resize(size_t(depth) + 2);
                    members[size_t(depth) + 1] = 0;
                }
                break;
            case Json::parse_event_t::key:
                if (++members[size_t(depth)] > kMaxMembers)
                    throw Json::parse_error::create(
                        101, 0, "more than " + std::to_string(kMaxMembers) + " members in one object", nullptr);
                break;
            default:
                break;
        }
        return true;
    };
    return Json::parse(begin, end, limits, allowExceptions);
}
}  // namespace detail

// Parses UTF-8 text within the limits; throws Json::parse_error on bad input or input past them.
inline Json parse(const QByteArray& bytes) {
    return detail::parseLimited(bytes.constData(), bytes.constData() + bytes.size(), true);
}
inline Json parse(const QString& text) { return parse(text.toUtf8()); }

// Parses without throwing; a discarded value when the text is not JSON or goes past the limits.
inline Json tryParse(const QByteArray& bytes) {
    try {
        return detail::parseLimited(bytes.constData(), bytes.constData() + bytes.size(), false);
    } catch (const Json::parse_error&) {
        return Json(Json::value_t::discarded);
    }
}

// Compact JSON text, as the backend and the notification payloads use it.
// Invalid UTF-8 in strings is replaced rather than thrown on.
inline QString dump(const Json& j) {
    return QString::fromStdString(j.dump(-1, ' ', false, Json::error_handler_t::replace));
}
inline QByteArray dumpUtf8(const Json& j) {
    return QByteArray::fromStdString(j.dump(-1, ' ', false, Json::error_handler_t::replace));
}

inline bool has(const Json& obj, const char* key) {
    return obj.is_object() && obj.contains(key) && !obj.at(key).is_null();
}

// A string member, or the fallback when the key is absent or null; throws on another type.
inline QString string(const Json& obj, const char* key, const QString& fallback = {}) {
    if (!has(obj, key)) return fallback;
    return obj.at(key).get<QString>();
}

inline std::optional<QString> optString(const Json& obj, const char* key) {
    if (!has(obj, key)) return std::nullopt;
    return obj.at(key).get<QString>();
}

// The readers of pages: a member of the wrong type reads as absent, so one bad field of a
// backend record costs that field, never the record or the page.
inline std::optional<QString> lenientString(const Json& obj, const char* key) {
    if (!has(obj, key)) return std::nullopt;
    const Json& value = obj.at(key);
    if (!value.is_string()) return std::nullopt;
    const auto& s = value.get_ref<const std::string&>();
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

inline QString lenientString(const Json& obj, const char* key, const QString& fallback) {
    return lenientString(obj, key).value_or(fallback);
}

// A number given as a number or as numeric text; nullopt for anything else (or not finite).
inline std::optional<double> lenientNumber(const Json& obj, const char* key) {
    if (!has(obj, key)) return std::nullopt;
    const Json& value = obj.at(key);
    double number = 0;
    if (value.is_number()) {
        number = value.get<double>();
    } else if (value.is_string()) {
        bool ok = false;
        number = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
        if (!ok) return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(number)) return std::nullopt;
    return number;
}

// A flag given as a boolean, 0/1 or "true"/"false"; nullopt for anything else.
inline std::optional<bool> lenientBool(const Json& obj, const char* key) {
    if (!has(obj, key)) return std::nullopt;
    const Json& value = obj.at(key);
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number_integer()) {
        const qint64 n = value.get<qint64>();
        if (n == 0 || n == 1) return n == 1;
        return std::nullopt;
    }
    if (value.is_string()) {
        const std::string& s = value.get_ref<const std::string&>();
        if (s == "true" || s == "1") return true;
        if (s == "false" || s == "0") return false;
    }
    return std::nullopt;
}

// The text of any value as the backend's clients print it: strings unquoted, null empty.
inline QString text(const Json& value) {
    if (value.is_null()) return {};
    if (value.is_string()) {
        const auto& s = value.get_ref<const std::string&>();
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    return dump(value);
}

// An id given as an integer or as decimal text; nullopt for anything else.
inline std::optional<qint64> lenientId(const Json& value) {
    if (value.is_number_integer()) return value.get<qint64>();
    if (value.is_number_float()) return std::nullopt;
    bool ok = false;
    const qint64 id = text(value).trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return id;
}

inline std::optional<qint64> lenientId(const Json& obj, const char* key) {
    if (!has(obj, key)) return std::nullopt;
    return lenientId(obj.at(key));
}

}  // namespace json

#include <QMetaType>
Q_DECLARE_METATYPE(Json)
