#pragma once
// Reading the private messages of a conversation as the backend lists them (oldest first): the
// change signature, the friend's avatar, unread and incoming ids, time texts, file kinds.

#include "models/json.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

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

// The objects of a list; anything else in it is no message.
Json messageObjects(const Json& list);

// What a fresh list of messages changes against the one shown (both objects only): how many of
// the oldest the shown list lost at the front (a list capped at its newest), then which of the
// messages that keep a place differ. Fresh messages past those are new.
struct ConversationDiff {
    int gone = 0;
    int kept = 0;
    std::vector<int> changed;  // indices in the fresh list
};
ConversationDiff diffConversation(const Json& shown, const Json& fresh);

// What an answer of the conversation says, read off the event loop: its signature, the friend's
// avatar, the unread ids and, when the signature differs from `applied`, its messages and what
// they change against `shown`.
struct Reading {
    std::shared_ptr<const Json> list;
    QString signature;
    std::optional<std::optional<QString>> avatar;
    QList<qint64> unread;
    // Set when the signature changed: the messages and what they change against `shown`.
    std::shared_ptr<const Json> messages;
    std::shared_ptr<const Json> shown;
    ConversationDiff diff;
};
Reading readConversation(Json list, std::shared_ptr<const Json> shown, QString applied, qint64 friendId,
                         std::optional<qint64> userId);
// Fills the reading's messages and their difference against `shown`.
void compareConversation(Reading& reading, std::shared_ptr<const Json> shown);

// "HH:mm" today, "昨天 HH:mm" yesterday, else "M月D日 HH:mm"; empty for no or unreadable text.
// The text's own calendar fields are compared with now's local ones.
QString formatTime(const std::optional<QString>& text, const QDateTime& now);

}  // namespace private_messages
