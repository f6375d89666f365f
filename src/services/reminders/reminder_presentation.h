#pragma once
// How a due reminder is put in front of the user: the reminder record and its readers, the
// register that keeps one reminder arriving by two entries to one sheet, the order and identity
// of banners, the lookup of a tapped reminder on the backend and the confirm and snooze calls.
//
// A reminder record is a JSON object with `id` (integer, numeric text accepted), `content`,
// `remind_time` (local date-time text), `is_friend_reminder` (1 or 0) and `creator_name`.

#include "models/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class ApiService;
class Clock;
class LocalReminderSchedulerService;

namespace reminder_presentation {

// How long an entry keeps a second presentation of the same reminder away.
inline constexpr std::chrono::seconds kPresentationMemory{300};

inline const QString kLogTag = QStringLiteral("Reminder");
inline const QString kSnoozeMinutes = QStringLiteral("minutes");
inline const QString kSnoozeTomorrow = QStringLiteral("tomorrow_same_time");

// An integer as it is, any other value read as decimal text; nullopt when absent or unreadable.
std::optional<qint64> parseReminderId(const Json& value);
// The record's `id` read that way.
std::optional<qint64> recordId(const Json& record);
// A member as text ("" when absent or null).
QString textOf(const Json& record, const char* key);
// 1 when `is_friend_reminder` is the number 1 or the text "1", else 0.
int reminderType(const Json& record);

// One item of an unconfirmed list as a record, as the root and a tapped notification read it.
Json normalizeReminderData(const Json& item, bool isFriend);
// One item of an unconfirmed list as a banner record.
Json normalizeReminderForBanner(const Json& item, bool isFriend);

// Within one unconfirmed list: the item with that id, else the item with that (trimmed) content,
// else, when neither was given, the first; normalised with isFriend.
std::optional<Json> pickReminder(const Json& list, bool isFriend, std::optional<qint64> reminderId,
                                 const QString& content);

// A remind time as an ISO-8601 date-time (a blank between date and time accepted).
std::optional<QDateTime> parseReminderTime(const Json& value);
// "05月01日 08:30".
QString formatMonthDayTime(const QDateTime& time);
// The sheet's time line: the formatted time, the text as it stands when it does not parse, or ""
// when there is no time.
QString sheetTimeLine(const Json& record);
// The banner's time text: the formatted time, or "" when it does not parse.
QString bannerTimeText(const Json& record);
// The banner's meta line: "来自 " + creator for a friend reminder with a name, and the time text,
// joined by two blanks.
QString bannerMetaLine(const Json& record);
// The banner's text: the trimmed content, else "您有一个未确认提醒".
QString bannerText(const Json& record);
// What the banner card is keyed by for its cross-fade.
QString bannerKey(const Json& record, bool primary);

// Same id when both ids parse, else the same trimmed content and the same friend flag.
bool isSameReminderBanner(const Json& a, const Json& b);
// Earlier time first; records without a readable time last.
bool compareReminderBanners(const Json& a, const Json& b);

// Confirms through the friend endpoint for type 1, else the personal one. Never throws.
QCoro::Task<> confirmReminderByType(ApiService& api, int type, qint64 reminderId);
// The unconfirmed reminder a tap names, looked up on the backend (the friend list first for a
// friend reminder); nullopt when none matches. Never throws.
QCoro::Task<std::optional<Json>> loadReminderFromServer(ApiService& api, std::optional<qint64> reminderId,
                                                        std::optional<QString> content, int isFriendReminder);
// The snooze of a sheet opened from a tapped notification: acknowledgement, snooze, then the
// local schedule from the server. Nothing is shown; failures are printed.
QCoro::Task<> snoozeSilently(ApiService& api, LocalReminderSchedulerService& scheduler, qint64 reminderId,
                             QString snoozeType);

// A tapped reminder's id and type: its own id, else the one the backend lookup finds by its
// content (with the type of the list it was found in, so the confirmation goes where it lives).
struct ResolvedReminder {
    qint64 id = 0;
    int type = 0;
};
QCoro::Task<std::optional<ResolvedReminder>> resolveTappedReminder(ApiService& api, Json record);
// The answers of a sheet opened for a tapped notification; without an id they do nothing.
QCoro::Task<> confirmTappedReminder(ApiService& api, Json record);
QCoro::Task<> snoozeTappedReminder(ApiService& api, LocalReminderSchedulerService& scheduler, Json record,
                                   QString snoozeType);

}  // namespace reminder_presentation

// A set of keys each of which leaves again a fixed time after it entered.
class ExpiringKeys : public QObject {
    Q_OBJECT
public:
    ExpiringKeys(Clock& clock, std::chrono::milliseconds lifetime, QObject* parent = nullptr);

    bool contains(const QString& key) const { return keys_.contains(key); }
    // Adds the key; every insert arms one removal, whatever happens meanwhile.
    void insert(const QString& key);
    qsizetype size() const { return keys_.size(); }

private:
    Clock& clock_;
    std::chrono::milliseconds lifetime_;
    QSet<QString> keys_;
};

// Which reminders were put in front of the user in the last five minutes, by any entry (the
// socket, a tapped notification, a banner), so that one reminder comes up once.
class ReminderPresentationRegister : public QObject {
    Q_OBJECT
public:
    explicit ReminderPresentationRegister(Clock& clock, QObject* parent = nullptr);

    // True when the record may be presented, and then remembers it: by id, else by trimmed
    // content; a record with neither always passes and is not remembered.
    bool registerPresentation(const Json& record);

private:
    ExpiringKeys ids_;
    ExpiringKeys contents_;
};
