#pragma once
// The local reminder schedule as pure functions: occurrence expansion, notification ids,
// payloads, the choice of the earliest notifications and their reconciliation with what was
// scheduled before. Everything is a function of its inputs (list, tracked map, pending ids,
// now, zone); the scheduler service only feeds them and carries out the resulting plan.

#include "models/json.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QTimeZone>

#include <optional>

namespace reminder_schedule {

// The platform keeps only so many pending notifications; the earliest are kept.
inline constexpr int kMaxScheduled = 60;

inline constexpr const char* kModeKey = "reminder_mode";
inline constexpr const char* kCachedRemindersKey = "cached_server_reminders_v1";
inline constexpr const char* kTrackedKey = "tracked_local_reminder_notifications_v2";

// A wall-clock reading in the scheduler's zone, as a reminder states it.
struct LocalTime {
    QDate date;
    QTime time;
    friend bool operator==(const LocalTime&, const LocalTime&) = default;
};

// The instant of a wall-clock reading. A reading in a spring-forward gap moves forward by the
// gap; one in the autumn overlap takes the first of its two instants.
QDateTime resolve(const LocalTime& local, const QTimeZone& zone);

std::optional<qint64> parseInt(const Json& value);
// Date-time text (ISO-8601, "T" or a blank between date and time, zone optional; text without
// a zone is wall-clock time in the zone). A text with a zone is converted to the zone.
std::optional<LocalTime> parseLocalTime(const Json& value, const QTimeZone& zone);
std::optional<QDateTime> parseDateTime(const Json& value, const QTimeZone& zone);

// "2024-05-01 08:30:00" (no milliseconds), in the date-time's own zone.
QString formatDateTime(const QDateTime& t);
// "2024-05-01T08:30:00.000", the local ISO form the notification ids hash.
QString isoLocal(const QDateTime& t);
// h = h * 31 + c over the UTF-16 units, modulo 2^31.
qint64 textHash(const QString& text);
qint64 buildNotificationId(qint64 reminderId, const QDateTime& occurrence);
qint64 buildContentBasedReminderId(const QString& content, const QDateTime& time);

bool shouldSkipReminder(const QString& status);

struct Occurrence {
    QDateTime at;        // when the notification fires
    QDateTime idTime;    // the time its notification id is built from
    bool grace = false;  // a missed "once" reminder fired late
};

// The next occurrences of a reminder after now, by repeat type (trimmed, lower-cased).
QList<Occurrence> buildOccurrences(const LocalTime& base, const QString& repeat, const QDateTime& now,
                                   const QTimeZone& zone);

struct Candidate {
    qint64 reminderId = 0;
    qint64 notificationId = 0;
    QDateTime scheduledAt;
    Json payload;
};

// Sorted by time, then reminder id, then notification id; the first kMaxScheduled.
QList<Candidate> selectCandidates(QList<Candidate> candidates);

struct CandidateSelection {
    QList<Candidate> selected;
    int total = 0;  // candidates before the cap
};

struct TrackedEntry {
    qint64 id = 0;
    Json payload;
    friend bool operator==(const TrackedEntry&, const TrackedEntry&) = default;
};
// Notification id -> payload, in stored order.
using TrackedMap = QList<TrackedEntry>;

struct TrackedLoad {
    TrackedMap map;
    QStringList problems;  // one line for each part of the text that could not be read
};
TrackedLoad parseTracked(const QString& text);
QString serializeTracked(const TrackedMap& map);

struct CachedLoad {
    Json list = Json::array();
    std::optional<QString> problem;
};
CachedLoad parseCached(const QString& text);

// Candidates of a server reminder list (ServerReminder items).
CandidateSelection serverCandidates(const Json& list, const TrackedMap& tracked, const QDateTime& now,
                                    const QTimeZone& zone);

struct DetectedReminderInput {
    QString content;
    QString remindTime;
    std::optional<QString> recurrence;
    Json id;  // null when the assistant gave none
};

// Candidates of reminders detected in a chat answer, added to what is tracked and still ahead.
CandidateSelection detectedCandidates(const QList<DetectedReminderInput>& detected, const TrackedMap& tracked,
                                      const QDateTime& now, const QTimeZone& zone);

struct Action {
    enum class Kind { kCancel, kSchedule };
    Kind kind = Kind::kCancel;
    qint64 id = 0;
    Json payload;  // schedule only
    QDateTime at;  // schedule only
};

struct ApplyPlan {
    TrackedMap desired;
    QList<Action> actions;  // cancels first, then schedules, in the order they are made
    int candidateCount = 0;
    int scheduled = 0;
    int reused = 0;
    int cancelled = 0;
};

ApplyPlan planApply(const CandidateSelection& candidates, const TrackedMap& tracked, const QSet<qint64>& pending,
                    const QDateTime& now, const QTimeZone& zone);

// The console lines that report an apply.
QStringList applySummary(const ApplyPlan& plan, const QString& label, int serverCount);

// Whether a notification's payload text is a reminder's: its type is "reminder", or it has no
// type and one of the keys of the older reminder form.
bool isReminderPayload(const QString& payload);
// The pending reminder notifications the tracked map does not hold (left by an interrupted
// run), in id order.
QList<qint64> untrackedReminders(const QHash<qint64, QString>& pending, const TrackedMap& tracked);

// The tracked map after some of a plan's actions succeeded.
void recordDone(TrackedMap& tracked, const Action& action);

}  // namespace reminder_schedule
