#pragma once
// Reading the private messages of a conversation as the backend lists them (oldest first): the
// change signature, the friend's avatar, unread and incoming ids, time texts, file kinds.

#include "models/json.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace private_messages {

// "text" when absent.
QString messageType(const Json& message);
// The stored file's id: file_id, else image_id.
std::optional<qint64> fileId(const Json& message);
// Whether the value is exactly this integer id (text such as "5" is not).
bool isId(const Json& message, const char* key, std::optional<qint64> id);

// id, sender_id, receiver_id, content, created_at (else timestamp) and is_read of each message
// joined by "|", the messages joined by "||"; absent values read "null".
QString signature(const Json& messages);

// The friend's avatar from the first message that involves the friend: its sender_avatar_url
// when the friend sent it, else its receiver_avatar_url (possibly null). nullopt when no message
// involves the friend, so the value held stays.
std::optional<std::optional<QString>> friendAvatar(const Json& messages, qint64 friendId);

// Ids of messages to the user that are still unread (is_read exactly 0).
QList<qint64> unreadIds(const Json& messages, qint64 userId);

// The newest message from the friend that has an id.
std::optional<qint64> latestIncomingId(const Json& messages, qint64 friendId);

// "HH:mm" today, "昨天 HH:mm" yesterday, else "M月D日 HH:mm"; empty for no or unreadable text.
// The text's own calendar fields are compared with now's local ones.
QString formatTime(const std::optional<QString>& text, const QDateTime& now);

}  // namespace private_messages
