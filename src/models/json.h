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
// nlohmann's own DOM builder behind a SAX layer that stops the parse at the first container opened
// below kMaxDepth and at the first key past kMaxMembers in one object. Not the parser's callback:
// after each object it ends, that one scans the whole container holding it, so a list of n
// records costs n² steps.
class LimitedDomBuilder {
public:
    LimitedDomBuilder(Json& result, bool allowExceptions) : dom_(result, allowExceptions) {}

    bool null() { return dom_.null(); }
    bool boolean(bool value) { return dom_.boolean(value); }
    bool number_integer(Json::number_integer_t value) { return dom_.number_integer(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return dom_.number_unsigned(value); }
    bool number_float(Json::number_float_t value, const Json::string_t& text) {
        return dom_.number_float(value, text);
    }
    bool string(Json::string_t& value) { return dom_.string(value); }
    bool binary(Json::binary_t& value) { return dom_.binary(value); }

    bool start_object(std::size_t size) {
        open();
        members_.push_back(0);
        return dom_.start_object(size);
    }
    bool key(Json::string_t& value) {
        if (++members_.back() > kMaxMembers)
            throw Json::parse_error::create(
                101, 0, "more than " + std::to_string(kMaxMembers) + " members in one object", nullptr);
        return dom_.key(value);
    }
    bool end_object() {
        members_.pop_back();
        --depth_;
        return dom_.end_object();
    }
    bool start_array(std::size_t size) {
        open();
        return dom_.start_array(size);
    }
    bool end_array() {
        --depth_;
        return dom_.end_array();
    }

    template <typename Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& error) {
        return dom_.parse_error(position, token, error);
    }
    bool is_errored() const { return dom_.is_errored(); }

private:
    void open() {
        if (depth_ >= kMaxDepth)
            throw Json::parse_error::create(
                101, 0, "nesting deeper than " + std::to_string(kMaxDepth) + " levels", nullptr);
        ++depth_;
    }

    nlohmann::detail::json_sax_dom_parser<Json> dom_;
    int depth_ = 0;
    // Keys read so far in each open object, innermost last.
    std::vector<int> members_;
};

inline Json parseLimited(const char* begin, const char* end, bool allowExceptions) {
    Json result;
    LimitedDomBuilder builder(result, allowExceptions);
    const bool parsed = Json::sax_parse(begin, end, &builder);
    if (!parsed || builder.is_errored()) return Json(Json::value_t::discarded);
    return result;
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
