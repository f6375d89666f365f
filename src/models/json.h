#pragma once
// The application's JSON type and its Qt adapters.
// ordered_json keeps the server's key order and lets payloads be compared as text.

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>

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

namespace detail {
// Stops the parser at the first container opened below kMaxDepth.
inline bool limitDepth(int depth, Json::parse_event_t event, Json&) {
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) && depth >= kMaxDepth)
        throw Json::parse_error::create(101, 0, "nesting deeper than " + std::to_string(kMaxDepth) + " levels",
                                        nullptr);
    return true;
}

// Whether the text opens a container at kMaxDepth or deeper, counting brackets outside strings
// as the parser reads them. Up to its first error the parser sees the same brackets, so a text
// this finds shallow cannot trip limitDepth and may go through the plain parser, which is
// quicker than one that calls back at every value.
inline bool mayNestTooDeep(const char* it, const char* end) {
    // Fewer brackets in all than the limit cannot nest that deep: one quick count settles most texts.
    qsizetype brackets = 0;
    for (const char* c = it; c != end; ++c) brackets += (*c == '{') | (*c == '[');
    if (brackets < kMaxDepth) return false;
    int depth = 0;
    bool inString = false;
    for (; it != end; ++it) {
        const char c = *it;
        if (inString) {
            if (c == '\\') {
                if (++it == end) break;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (depth >= kMaxDepth) return true;
            ++depth;
        } else if ((c == '}' || c == ']') && depth > 0) {
            --depth;
        }
    }
    return false;
}

// The value of a plain text (json_quick_reader.cpp), or nullopt where the parser must decide.
std::optional<Json> quickParse(const char* begin, const char* end);
}  // namespace detail

// Parses UTF-8 text with the depth limit; throws Json::parse_error on bad or too deep input.
inline Json parse(const QByteArray& bytes) {
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    if (std::optional<Json> value = detail::quickParse(begin, end)) return std::move(*value);
    if (!detail::mayNestTooDeep(begin, end)) return Json::parse(begin, end);
    return Json::parse(begin, end, detail::limitDepth);
}
inline Json parse(const QString& text) { return parse(text.toUtf8()); }

// Parses without throwing; a discarded value when the text is not JSON or nests too deep.
inline Json tryParse(const QByteArray& bytes) {
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    if (std::optional<Json> value = detail::quickParse(begin, end)) return std::move(*value);
    try {
        if (!detail::mayNestTooDeep(begin, end)) return Json::parse(begin, end, nullptr, false);
        return Json::parse(begin, end, detail::limitDepth, false);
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
