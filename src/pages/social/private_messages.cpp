/*
 * Reads a backend conversation, a JSON list of messages oldest first, without touching any widget.
 * readConversation computes the list's signature, the friend's avatar and the user's unread ids.
 * Only when that signature differs from the one already applied does it call compareConversation,
 * which keeps the object entries and diffs them against the list on screen. Lists are held in
 * shared_ptr<const Json>, so a Reading and its caller can share one list. isId accepts JSON
 * integers only; ids that may be text go through json::lenientId.
 */
#include "pages/social/private_messages.h"

#include <QRegularExpression>

#include <algorithm>

namespace private_messages {

namespace {

// As the value prints in a text: strings unquoted, absent and null as "null".
QString signaturePart(const Json& message, const char* key) {
    // A non-object message, an absent key and an explicit null all give "null", so they sign
    // alike.
    if (!message.is_object() || !message.contains(key) || message.at(key).is_null()) return QStringLiteral("null");
    return json::text(message.at(key));
}

// A value that is present but not a string, null included, reads as nullopt, the same as an absent
// key.
std::optional<QString> stringOrNull(const Json& message, const char* key) {
    if (!message.contains(key) || !message.at(key).is_string()) return std::nullopt;
    return message.at(key).get<QString>();
}

}  // namespace

// Also "text" when the message is not an object or its message_type is not a string, such as a
// number.
QString messageType(const Json& message) {
    if (message.is_object() && message.contains("message_type") && message.at("message_type").is_string())
        return message.at("message_type").get<QString>();
    return QStringLiteral("text");
}

std::optional<qint64> fileId(const Json& message) {
    // image_id is read only when file_id gives no id.
    if (const auto id = json::lenientId(message, "file_id")) return id;
    return json::lenientId(message, "image_id");
}

bool isId(const Json& message, const char* key, std::optional<qint64> id) {
    if (!id || !message.is_object() || !message.contains(key)) return false;
    const Json& value = message.at(key);
    // Only an integer value can match: text such as "5" or a fractional number never does, and a
    // nullopt id matches nothing.
    return value.is_number_integer() && value.get<qint64>() == *id;
}

QString signature(const Json& messages) {
    // Both a non-array and an empty array give the empty string, so the two sign alike.
    if (!messages.is_array()) return {};
    QStringList parts;
    parts.reserve(qsizetype(messages.size()));
    for (const Json& m : messages) {
        // When created_at is absent the timestamp key is read instead; if that is absent too, the
        // part reads "null".
        const char* time = m.is_object() && m.contains("created_at") ? "created_at" : "timestamp";
        parts << QStringList{signaturePart(m, "id"),          signaturePart(m, "sender_id"),
                             signaturePart(m, "receiver_id"), signaturePart(m, "content"),
                             signaturePart(m, time),          signaturePart(m, "is_read")}
                     .join(QLatin1Char('|'));
    }
    return parts.join(QStringLiteral("||"));
}

std::optional<std::optional<QString>> friendAvatar(const Json& messages, qint64 friendId) {
    if (!messages.is_array()) return std::nullopt;
    for (const Json& m : messages) {
        // The sender is checked before the receiver, and the first match in list order decides, so
        // the oldest message involving the friend gives the avatar.
        if (isId(m, "sender_id", friendId)) return stringOrNull(m, "sender_avatar_url");
        if (isId(m, "receiver_id", friendId)) return stringOrNull(m, "receiver_avatar_url");
    }
    return std::nullopt;
}

QList<qint64> unreadIds(const Json& messages, qint64 userId) {
    QList<qint64> ids;
    if (!messages.is_array()) return ids;
    for (const Json& m : messages) {
        // A message is skipped when the user is not its receiver or when is_read is anything but
        // the integer 0.
        if (!isId(m, "receiver_id", userId) || !isId(m, "is_read", 0)) continue;
        // A message without a readable id is left out instead of failing the list.
        if (const auto id = json::lenientId(m, "id")) ids << *id;
    }
    return ids;
}

std::optional<qint64> latestIncomingId(const Json& messages, qint64 friendId) {
    if (!messages.is_array()) return std::nullopt;
    // Walks from the end of the list, newest first; a matching message without a readable id is
    // passed over for the next older one.
    for (auto it = messages.rbegin(); it != messages.rend(); ++it)
        if (isId(*it, "sender_id", friendId))
            if (const auto id = json::lenientId(*it, "id")) return id;
    return std::nullopt;
}

QString formatTime(const std::optional<QString>& text, const QDateTime& now) {
    if (!text || text->isEmpty()) return {};
    // The date-time forms the backend writes: "2024-05-01 08:00:00", ISO with "T", fractions and a zone.
    // Unicode properties for "\s" (the ideographic space too); the digits stay ASCII.
    static const QRegularExpression form(
        QStringLiteral(
            R"(^\s*([0-9]{4})-([0-9]{2})-([0-9]{2})(?:[T ]([0-9]{2}):([0-9]{2})(?::([0-9]{2})(?:[.,][0-9]+)?)?)?\s*(?:Z|[+-][0-9]{2}(?::?[0-9]{2})?)?\s*$)"),
        QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch m = form.match(*text);
    // Text that does not fit the pattern gives an empty result.
    if (!m.hasMatch()) return {};
    // With a date only, the hour and minute captures are empty and toInt() reads them as 0, so the
    // text shows "00:00". Any zone suffix is matched but ignored.
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const int hour = m.captured(4).toInt(), minute = m.captured(5).toInt();
    // QDate rejects impossible days, such as February 30, so they give an empty result like
    // unreadable text.
    if (!date.isValid() || hour > 23 || minute > 59) return {};
    const QString clock =
        QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
    const QDateTime local = now.toLocalTime();
    if (date == local.date()) return clock;
    // Going back 86400 seconds from local now gives the previous calendar day, so at 00:30 a
    // message from 23:50 shows "昨天 23:50".
    if (date == local.addSecs(-86400).date()) return QStringLiteral("昨天 ") + clock;
    // Month and day are not zero-padded: May 1 at 08:05 gives "5月1日 08:05".
    return QStringLiteral("%1月%2日 ").arg(date.month()).arg(date.day()) + clock;
}

Json messageObjects(const Json& list) {
    Json objects = Json::array();
    if (list.is_array())
        for (const Json& m : list)
            if (m.is_object()) objects.push_back(m);
    return objects;
}

ConversationDiff diffConversation(const Json& shown, const Json& fresh) {
    ConversationDiff diff;
    const size_t before = shown.size();
    // Both lists must be non-empty, because at(0) is read from each of them.
    if (before > 0 && !fresh.empty()) {
        const std::optional<qint64> firstId = json::lenientId(fresh.at(0), "id");
        if (firstId && json::lenientId(shown.at(0), "id") != firstId) {
            size_t gone = 1;
            while (gone < before && json::lenientId(shown.at(gone), "id") != firstId) ++gone;
            // If the fresh first id is nowhere in the shown list, gone stays 0 and the lists are
            // compared from their starts.
            if (gone < before) diff.gone = int(gone);
        }
    }
    // before - gone cannot underflow, because gone is set only when it is below before.
    diff.kept = int(std::min(before - size_t(diff.gone), fresh.size()));
    for (int i = 0; i < diff.kept; ++i)
        if (shown.at(size_t(diff.gone + i)) != fresh.at(size_t(i))) diff.changed.push_back(i);
    return diff;
}

Reading readConversation(Json list, std::shared_ptr<const Json> shown, QString applied, qint64 friendId,
                         std::optional<qint64> userId) {
    Reading out;
    out.signature = signature(list);
    out.avatar = friendAvatar(list, friendId);
    // Without a user id the unread list stays empty.
    if (userId) out.unread = unreadIds(list, *userId);
    // The list is moved only after the signature, avatar and unread ids have been read from it.
    out.list = std::make_shared<const Json>(std::move(list));
    // When the signature equals `applied`, messages and shown stay null and the diff stays at its
    // defaults.
    if (out.signature != applied) compareConversation(out, std::move(shown));
    return out;
}

void compareConversation(Reading& reading, std::shared_ptr<const Json> shown) {
    if (!reading.messages) {
        const Json& list = *reading.list;
        const bool allObjects =
            list.is_array() && std::all_of(list.begin(), list.end(), [](const Json& m) { return m.is_object(); });
        // When every entry is an object, the list pointer itself is shared and no filtered copy is
        // made.
        reading.messages = allObjects ? reading.list : std::make_shared<const Json>(messageObjects(list));
    }
    // shown is dereferenced, so it must not be null.
    reading.diff = diffConversation(*shown, *reading.messages);
    reading.shown = std::move(shown);
}

}  // namespace private_messages
