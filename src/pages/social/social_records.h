#pragma once
// What the friends page and the guestbook read from their records: the merge of friends with
// their conversations, names and initials, time texts, and the small lookups of a note card.

#include "models/json.h"

#include <QColor>
#include <QDateTime>
#include <QString>

#include <optional>

namespace social {

// ---- friends ----

// Writes unread_count, last_message and last_message_time into each friend entry from the
// summaries keyed by friend_id (the later of two summaries wins; one without friend_id is skipped).
Json mergeFriends(Json friends, const Json& conversations);
// friend_id, else id.
std::optional<qint64> friendIdOf(const Json& entry);
// friend_username, else username, else the fallback.
QString friendNameOf(const Json& entry, const QString& fallback);
// The first character upper-cased; an empty name gives no letter.
QString initialOf(const QString& name);
// What a search result's row ends with.
enum class FriendshipButton { kFriends, kSent, kPending, kAdd };
FriendshipButton friendshipButton(const Json& result);

// ---- time texts ----

// A backend date-time: "yyyy-MM-dd HH:mm:ss" or ISO 8601, with an optional zone.
struct ParsedTime {
    QDateTime fields;  // the calendar fields as written, read as local time
    QDateTime moment;  // the instant: in the given zone, else local
};
std::optional<ParsedTime> parseTime(const QString& text);
// The short text of a friend card: "HH:mm", "昨天", a weekday name or month/day; empty when absent
// or unreadable.
QString messageTimeText(const std::optional<QString>& text, const QDateTime& now);
// "刚刚", "5分钟前", "3小时前", "2天前" or "3月8日"; an unreadable text comes back unchanged.
QString relativeTimeText(const std::optional<QString>& text, const QDateTime& now);

// ---- notes ----

inline constexpr const char* kDefaultNoteColor = "#FFF9C4";
// "#" removed, "FF" put in front, read as hex ARGB; text that is no hex colour gives FFF9C4.
QColor noteColor(const Json& value);
// A number, or numeric text; anything else, and a value that is not finite, gives 0.
double noteRotation(const Json& value);
QString moodEmoji(const Json& config, const Json& tag);
QString reactionEmoji(const Json& config, const QString& type);
// The writer or the wall's owner.
bool mayManage(const Json& item, const std::optional<qint64>& noteOwner, const std::optional<qint64>& userId);
// The addresses of a note's pictures: images[].file_path, else image_path; base + "/" + path.
QStringList notePictureUrls(const Json& note, const QString& apiBaseUrl);
// The side of a picture tile for a count of pictures: 0 for one (full width, 150 high).
int pictureTileSize(int count);
// A text member, or the fallback when absent or not text.
QString textOr(const Json& obj, const char* key, const QString& fallback);

// ---- posting ----

// The message after a batch of uploads; empty when nothing was tried.
QString uploadOutcomeText(int succeeded, int failed);

}  // namespace social
