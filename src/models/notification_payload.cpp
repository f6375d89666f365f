/*
 * Builds the JSON payloads that notifications carry, and reads a tapped payload back into a Kind
 * plus the decoded object. Each builder fixes its payload's keys, and text() serialises any of
 * them. read() parses the text, rejects anything but an object, and picks the kind from the type
 * field. A payload with no type falls back to a test for reminder keys. tryRead() wraps read() and
 * turns its exceptions into nullopt.
 */
#include "models/notification_payload.h"

#include <stdexcept>

namespace notification_payload {

namespace {

// True when any one of the four keys is present, whatever its value. read() consults this only
// when type is missing or null, so {"content": "x"} reads as a reminder.
bool hasReminderKeys(const Json& data) {
    for (const char* key : {"id", "reminder_id", "remind_time", "content"})
        if (data.contains(key)) return true;
    return false;
}

// A type of another JSON kind, such as the number 1, never matches, so it leaves the kind unknown;
// a null type goes on to the reminder-key test instead.
bool isType(const Json& type, const char* expected) { return type.is_string() && type == expected; }

}  // namespace

Json newMessage(const Json& senderId, const Json& senderName) {
    return Json{{"type", "new_message"}, {"sender_id", senderId}, {"sender_name", senderName}};
}

Json newMessages(qint64 count) { return Json{{"type", "new_messages"}, {"count", count}}; }

// Every field is written, empty strings included, so a scheduled reminder's payload always carries
// all nine keys.
Json scheduledReminder(const ScheduledReminder& reminder) {
    Json payload = Json::object();
    payload["type"] = "reminder";
    payload["id"] = reminder.id;
    payload["content"] = reminder.content;
    payload["remind_time"] = reminder.remindTime;
    payload["original_remind_time"] = reminder.originalRemindTime;
    payload["repeat_type"] = reminder.repeatType;
    payload["is_friend_reminder"] = reminder.isFriendReminder;
    payload["creator_name"] = reminder.creatorName;
    payload["title"] = reminder.title;
    return payload;
}

// A key missing from the record becomes null for id, content and remind_time, 0 for
// is_friend_reminder and "" for creator_name; any other keys of the record are dropped.
Json keptReminder(const Json& record) {
    return Json{{"type", "reminder"},
                {"id", record.value("id", Json())},
                {"content", record.value("content", Json())},
                {"remind_time", record.value("remind_time", Json())},
                {"is_friend_reminder", record.value("is_friend_reminder", Json(0))},
                {"creator_name", record.value("creator_name", Json(""))}};
}

Json fallback() { return Json{{"type", "notification_fallback"}}; }

QString text(const Json& payload) { return json::dump(payload); }

// The tests run in order and the first match wins. For example, {"type": "chat"} or {} stays
// kUnknown, while {"remind_time": "…"} becomes kReminder.
Tapped read(const QString& payload) {
    Json data = json::parse(payload);
    if (!data.is_object()) throw std::invalid_argument("payload is not a JSON object");
    const Json type = data.value("type", Json());
    Kind kind = Kind::kUnknown;
    if (isType(type, "new_message"))
        kind = Kind::kNewMessage;
    else if (isType(type, "new_messages"))
        kind = Kind::kNewMessages;
    else if (isType(type, "notification_fallback"))
        kind = Kind::kFallback;
    else if (isType(type, "reminder") || (type.is_null() && hasReminderKeys(data)))
        kind = Kind::kReminder;
    return Tapped{kind, std::move(data)};
}

// Catches whatever std::exception read() throws, both parse errors and the non-object error, and
// reports each as nullopt.
std::optional<Tapped> tryRead(const QString& payload) {
    try {
        return read(payload);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace notification_payload
