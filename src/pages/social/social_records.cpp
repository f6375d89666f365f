/*
 * Turns backend JSON records into what the friends list and guestbook cards show: friend entries
 * merged with conversation summaries, names, initials and friendship state, timestamps parsed into
 * short or relative Chinese time texts, and note colours, rotations, emoji and picture addresses.
 * The functions keep no state apart from regular expressions compiled once as function-local
 * statics. parseTime feeds both time texts. Member reads go through isText or json::lenientId, so
 * an absent or mistyped member gives a fallback rather than an exception.
 */
#include "pages/social/social_records.h"

#include <QHash>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace social {

namespace {

// True only for an object that holds the key as a string, so the at() calls that follow it find a
// present text member.
bool isText(const Json& obj, const char* key) {
    return obj.is_object() && obj.contains(key) && obj.at(key).is_string();
}

}  // namespace

// ---- friends ----

std::optional<qint64> friendIdOf(const Json& entry) {
    // friend_id is used when lenientId can read it; id is consulted only when friend_id is absent
    // or unreadable.
    if (const auto id = json::lenientId(entry, "friend_id")) return id;
    return json::lenientId(entry, "id");
}

QString textOr(const Json& obj, const char* key, const QString& fallback) {
    if (!isText(obj, key)) return fallback;
    return json::text(obj.at(key));
}

QString friendNameOf(const Json& entry, const QString& fallback) {
    if (isText(entry, "friend_username")) return json::text(entry.at("friend_username"));
    return textOr(entry, "username", fallback);
}

QString initialOf(const QString& name) {
    if (name.isEmpty()) return {};
    // A character outside the Basic Multilingual Plane, such as an emoji, is stored as a surrogate
    // pair; taking two code units keeps it whole, and the size check covers a lone high surrogate
    // at the end.
    const qsizetype length = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(length).toUpper();
}

Json mergeFriends(Json friends, const Json& conversations) {
    struct Last {
        Json content;
        Json time;
    };
    // Both tables are keyed by friend id; a later summary with the same id overwrites both
    // entries.
    QHash<qint64, qint64> unread;
    QHash<qint64, Last> last;
    if (conversations.is_array())
        for (const Json& summary : conversations) {
            const auto id = json::lenientId(summary, "friend_id");
            if (!id) continue;
            const Json count = summary.is_object() ? summary.value("unread_count", Json()) : Json();
            // A numeric count is taken as it is; anything else goes through lenientId and becomes
            // 0 when that reads nothing.
            unread[*id] = count.is_number() ? count.get<qint64>() : json::lenientId(count).value_or(0);
            last[*id] = {summary.value("last_message", Json()), summary.value("last_message_time", Json())};
        }
    // A friends value that is not an array gives an empty array even when summaries were read.
    if (!friends.is_array()) return Json::array();
    for (Json& entry : friends) {
        // Entries that are not objects are left as they are.
        if (!entry.is_object()) continue;
        const auto id = friendIdOf(entry);
        const bool found = id && last.contains(*id);
        // A friend without a summary gets 0 unread and null message and time, so every object
        // entry comes out with all three members.
        entry["unread_count"] = id ? unread.value(*id, 0) : 0;
        entry["last_message"] = found ? last[*id].content : Json();
        entry["last_message_time"] = found ? last[*id].time : Json();
    }
    return friends;
}

FriendshipButton friendshipButton(const Json& result) {
    // An absent status reads as "none" and ends in kAdd; "pending" with any direction but "sent",
    // absent included, gives kPending.
    const QString status = textOr(result, "friendship_status", QStringLiteral("none"));
    if (status == QLatin1String("accepted")) return FriendshipButton::kFriends;
    if (status == QLatin1String("pending"))
        return textOr(result, "request_direction", {}) == QLatin1String("sent") ? FriendshipButton::kSent
                                                                                : FriendshipButton::kPending;
    return FriendshipButton::kAdd;
}

// ---- time texts ----

std::optional<ParsedTime> parseTime(const QString& text) {
    // Captures: 1 to 3 the date, 4 to 6 hour, minute and second, 7 a fraction of 1 to 9 digits
    // after "." or ",", 8 a zone of Z, ±HH, ±HHMM or ±HH:MM.
    static const QRegularExpression form(QStringLiteral(
        R"(^\s*(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?)?\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?\s*$)"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Only milliseconds are kept: "5" is padded to "500" for 500 ms, and "123456" is cut to 123.
    const int ms = m.captured(7).isEmpty() ? 0 : m.captured(7).left(3).leftJustified(3, QLatin1Char('0')).toInt();
    // An absent hour, minute or second captures empty and reads as 0, so a bare date means
    // midnight.
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
    // The pattern accepts values such as 2023-02-30 or 25:00; the QDate and QTime validity checks
    // reject them.
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    ParsedTime parsed;
    parsed.fields = QDateTime(date, time);
    const QString zone = m.captured(8);
    if (zone.isEmpty()) {
        parsed.moment = parsed.fields;
    } else {
        int offset = 0;
        if (zone.compare(QLatin1String("z"), Qt::CaseInsensitive) != 0) {
            const QString digits = QString(zone).remove(QLatin1Char(':'));
            // Example: "+05:30" becomes "+0530" and gives 5*3600 + 30*60 = 19800 s; "-08" has no
            // minute digits, so it gives -28800 s.
            offset = (digits.mid(1, 2).toInt() * 3600 + digits.mid(3, 2).toInt() * 60) *
                     (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
        }
        parsed.moment = QDateTime(date, time, Qt::OffsetFromUTC, offset);
    }
    return parsed;
}

QString messageTimeText(const std::optional<QString>& text, const QDateTime& now) {
    if (!text || text->isEmpty()) return {};
    const std::optional<ParsedTime> parsed = parseTime(*text);
    if (!parsed) return {};
    const QDateTime local = now.toLocalTime();
    const QDate day = parsed->fields.date();
    // The written calendar day is compared with today's local date, and the clock text comes from
    // the written fields.
    if (day == local.date()) return parsed->fields.toString(QStringLiteral("HH:mm"));
    if (day == local.addSecs(-86400).date()) return QStringLiteral("昨天");
    // Days are counted from the instant, so a zone can shift the count. A time up to 6 whole days
    // back, or a time ahead of now, gives a weekday name; older times give an unpadded month/day
    // such as "3/8".
    const qint64 days = parsed->moment.secsTo(now) / 86400;
    if (days > 6) return QStringLiteral("%1/%2").arg(day.month()).arg(day.day());
    static const char* const kWeekdays[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
    return QString::fromUtf8(kWeekdays[day.dayOfWeek() - 1]);
}

QString relativeTimeText(const std::optional<QString>& text, const QDateTime& now) {
    if (!text || text->isEmpty()) return {};
    const std::optional<ParsedTime> parsed = parseTime(*text);
    // Unlike messageTimeText, unreadable text comes back unchanged rather than empty.
    if (!parsed) return *text;
    // Example: 7500 s ago gives 7500/3600 = 2, "2小时前". A time ahead of now gives a negative count
    // and so "刚刚".
    const qint64 seconds = parsed->moment.secsTo(now);
    if (seconds < 60) return QStringLiteral("刚刚");
    if (seconds < 3600) return QString::number(seconds / 60) + QStringLiteral("分钟前");
    if (seconds < 86400) return QString::number(seconds / 3600) + QStringLiteral("小时前");
    if (seconds < 7 * 86400) return QString::number(seconds / 86400) + QStringLiteral("天前");
    const QDate day = parsed->moment.date();
    return QStringLiteral("%1月%2日").arg(day.month()).arg(day.day());
}

// ---- notes ----

QColor noteColor(const Json& value) {
    // Six digits, or eight with the alpha first; "FF" in front and the low 32 bits read as ARGB.
    static const QRegularExpression hex(QStringLiteral("^([0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})$"));
    if (value.is_string()) {
        // Every "#" is removed. "#FFCC00" becomes "FFFFCC00" after the prefix, which is opaque;
        // "80FFCC00" becomes "FF80FFCC00", and right(8) keeps "80FFCC00", so the alpha is 0x80.
        const QString digits = json::text(value).remove(QLatin1Char('#'));
        if (hex.match(digits).hasMatch())
            return QColor::fromRgba(QRgb((QStringLiteral("FF") + digits).right(8).toUInt(nullptr, 16)));
    }
    // The opaque form of kDefaultNoteColor.
    return QColor::fromRgba(0xFFFFF9C4u);
}

double noteRotation(const Json& value) {
    double degrees = 0;
    if (value.is_number()) {
        degrees = value.get<double>();
    } else if (value.is_string()) {
        // Accepts text such as "12", "-3.5", ".5" or "1e2" with surrounding blanks; text such as
        // "12deg" keeps 0.
        static const QRegularExpression decimal(QStringLiteral(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$)"));
        const QString text = json::text(value);
        if (decimal.match(text).hasMatch()) degrees = text.trimmed().toDouble();
    }
    // An exponent such as "1e999" overflows to infinity, which becomes 0 here, as NaN does.
    return std::isfinite(degrees) ? degrees : 0;
}

QString moodEmoji(const Json& config, const Json& tag) {
    // Empty unless the tag is a string naming a member of config.mood_tags whose emoji member is
    // text.
    if (!tag.is_string() || !config.is_object() || !config.contains("mood_tags")) return {};
    const Json& tags = config.at("mood_tags");
    const std::string key = tag.get<std::string>();
    if (!tags.is_object() || !tags.contains(key)) return {};
    return textOr(tags.at(key), "emoji", {});
}

QString reactionEmoji(const Json& config, const QString& type) {
    // Any missing or non-text mapping gives the type name itself, so an unknown reaction shows its
    // name.
    if (!config.is_object() || !config.contains("reaction_types") || !config.at("reaction_types").is_object())
        return type;
    const Json& types = config.at("reaction_types");
    const std::string key = type.toStdString();
    if (!types.contains(key) || !types.at(key).is_string()) return type;
    return json::text(types.at(key));
}

bool mayManage(const Json& item, const std::optional<qint64>& noteOwner, const std::optional<qint64>& userId) {
    if (!userId) return false;
    // The optionals are compared whole: an item without a readable author_id gives nullopt, which
    // never equals the set userId.
    return json::lenientId(item, "author_id") == userId || noteOwner == userId;
}

QStringList notePictureUrls(const Json& note, const QString& apiBaseUrl) {
    QStringList urls;
    if (note.is_object() && note.contains("images") && note.at("images").is_array())
        for (const Json& image : note.at("images"))
            if (isText(image, "file_path")) urls << apiBaseUrl + QLatin1Char('/') + json::text(image.at("file_path"));
    // image_path is read only when no entry of images gave an address.
    if (urls.isEmpty() && isText(note, "image_path"))
        urls << apiBaseUrl + QLatin1Char('/') + json::text(note.at("image_path"));
    return urls;
}

int pictureTileSize(int count) {
    // One picture or none gives 0; two give 160; three or more give 100.
    if (count <= 1) return 0;
    return count == 2 ? 160 : 100;
}

// ---- posting ----

QString uploadOutcomeText(int succeeded, int failed) {
    if (failed == 0 && succeeded == 0) return {};
    if (failed == 0) return QStringLiteral("成功上传%1张图片").arg(succeeded);
    if (succeeded == 0) return QStringLiteral("图片上传失败，请重试");
    return QStringLiteral("成功上传%1张，失败%2张").arg(succeeded).arg(failed);
}

}  // namespace social
