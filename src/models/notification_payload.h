#pragma once
// The payloads our notifications carry to the tap handler: one builder for each kind and the
// one reader of a tapped payload. The texts are compared as they are (key order included), so
// every payload is built here and nowhere else.

#include "models/json.h"

#include <QString>

#include <optional>

namespace notification_payload {

enum class Kind {
    kNewMessage,   // one friend's private messages: opens the chat
    kNewMessages,  // unread messages of several kinds: opens the social centre
    kReminder,     // a due reminder: its action sheet
    kFallback,     // a notification that came without a payload: looks up the reminder
    kUnknown,      // an object of another type: nothing to do
};

// A friend's new message. Both values are kept as the backend gave them.
Json newMessage(const Json& senderId, const Json& senderName);
// A rise of the unread total by `count`.
Json newMessages(qint64 count);

// The reminder as our own schedule raises it.
struct ScheduledReminder {
    Json id;
    QString content;
    QString remindTime;          // "yyyy-MM-dd HH:mm:ss", this occurrence
    QString originalRemindTime;  // the same, of the reminder's own time
    QString repeatType;
    int isFriendReminder = 0;
    QString creatorName;
    QString title;
};
Json scheduledReminder(const ScheduledReminder& reminder);
// A reminder record kept to be presented once a page is shown (values copied as they are).
Json keptReminder(const Json& record);
// What a notification without a payload carries.
Json fallback();

// The payload text of any of the above.
QString text(const Json& payload);

struct Tapped {
    Kind kind = Kind::kUnknown;
    Json data;  // the decoded object
};
// Reads a tapped payload; throws Json::parse_error for text that is not JSON and
// std::invalid_argument for JSON that is not an object. A payload without a type that has a
// reminder's keys (id, reminder_id, remind_time or content) is an older reminder form.
Tapped read(const QString& payload);
// The same, with nullopt for what read() throws on.
std::optional<Tapped> tryRead(const QString& payload);

}  // namespace notification_payload
