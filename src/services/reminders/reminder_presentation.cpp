/*
 * Turns raw reminder JSON from the backend into uniform records and into the text that banners and
 * sheets show, and acts on tapped reminders through ApiService. Normalizing accepts either of two
 * keys for some fields (id or reminder_id, content or message) and fills in defaults for missing
 * ones. A tapped record with no id is resolved by searching the unconfirmed lists for matching
 * content, then confirmed or snoozed according to its type. ExpiringKeys and
 * ReminderPresentationRegister remember recently presented reminders for a fixed time, so the same
 * one is not presented twice.
 */
#include "services/reminders/reminder_presentation.h"

#include "platform/clock.h"
#include "services/api/api_service.h"
#include "services/api_error.h"
#include "services/log_service.h"
#include "services/reminders/local_reminder_scheduler_service.h"

#include <exception>

namespace reminder_presentation {

namespace {

// The first present, non-null member of the keys; null when none is.
Json firstOf(const Json& item, std::initializer_list<const char*> keys) {
    for (const char* key : keys)
        if (json::has(item, key)) return item.at(key);
    return Json();
}

Json idOrNull(std::optional<qint64> id) { return id ? Json(*id) : Json(); }

}  // namespace

std::optional<qint64> parseReminderId(const Json& value) {
    // A null id is treated as absent before lenientId sees it.
    if (value.is_null()) return std::nullopt;
    return json::lenientId(value);
}

std::optional<qint64> recordId(const Json& record) {
    if (!json::has(record, "id")) return std::nullopt;
    return parseReminderId(record.at("id"));
}

QString textOf(const Json& record, const char* key) { return json::has(record, key) ? json::text(record.at(key)) : ""; }

int reminderType(const Json& record) {
    // Only the integer 1 or the string "1" marks a friend reminder; a missing flag, a boolean, or
    // any other number or string counts as personal (0).
    if (!json::has(record, "is_friend_reminder")) return 0;
    const Json& flag = record.at("is_friend_reminder");
    if (flag.is_number_integer()) return flag.get<qint64>() == 1 ? 1 : 0;
    return flag.is_string() && flag.get<std::string>() == "1" ? 1 : 0;
}

Json normalizeReminderData(const Json& item, bool isFriend) {
    const Json content = firstOf(item, {"content", "message"});
    const Json ownFlag = firstOf(item, {"is_friend_reminder"});
    const Json creator = firstOf(item, {"creator_name"});
    // Values that are present keep their JSON types here. Only missing ones get defaults: the
    // default content, an empty time, flag 0 and an empty creator. isFriend forces the flag to 1.
    return Json{{"id", idOrNull(parseReminderId(firstOf(item, {"id", "reminder_id"})))},
                {"content", content.is_null() ? Json("您有一个提醒") : content},
                {"remind_time", firstOf(item, {"remind_time"}).is_null() ? Json("") : item.at("remind_time")},
                {"is_friend_reminder", isFriend ? Json(1) : (ownFlag.is_null() ? Json(0) : ownFlag)},
                {"creator_name", creator.is_null() ? Json("") : creator}};
}

// Unlike normalizeReminderData, every field becomes a string or an integer, and the flag comes
// from isFriend alone, ignoring the item's own flag.
Json normalizeReminderForBanner(const Json& item, bool isFriend) {
    const Json content = firstOf(item, {"content", "message"});
    return Json{{"id", idOrNull(parseReminderId(firstOf(item, {"id", "reminder_id"})))},
                {"content", content.is_null() ? QStringLiteral("您有一个提醒") : json::text(content)},
                {"remind_time", textOf(item, "remind_time")},
                {"is_friend_reminder", isFriend ? 1 : 0},
                {"creator_name", textOf(item, "creator_name")}};
}

std::optional<Json> pickReminder(const Json& list, bool isFriend, std::optional<qint64> reminderId,
                                 const QString& content) {
    if (!list.is_array()) return std::nullopt;
    const QString wanted = content.trimmed();
    for (const Json& item : list) {
        if (!item.is_object()) continue;
        // An id takes precedence. Without an id, the first item whose trimmed content equals the
        // wanted text wins. With neither, the first object item is taken.
        if (reminderId) {
            if (parseReminderId(firstOf(item, {"id", "reminder_id"})) == reminderId)
                return normalizeReminderData(item, isFriend);
        } else if (!wanted.isEmpty()) {
            const Json text = firstOf(item, {"content", "message"});
            if (json::text(text).trimmed() == wanted) return normalizeReminderData(item, isFriend);
        } else {
            return normalizeReminderData(item, isFriend);
        }
    }
    return std::nullopt;
}

std::optional<QDateTime> parseReminderTime(const Json& value) {
    QString text = json::text(value).trimmed();
    if (text.isEmpty()) return std::nullopt;
    // The backend writes "2024-05-01 08:30:00"; ISO wants a "T" there.
    if (text.size() > 10 && text.at(10) == QLatin1Char(' ')) text[10] = QLatin1Char('T');
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    // Text that Qt cannot read as ISO yields nullopt, so callers fall back to the raw text or to
    // nothing.
    if (!time.isValid()) return std::nullopt;
    return time;
}

QString formatMonthDayTime(const QDateTime& time) { return time.toString(QStringLiteral("MM月dd日 HH:mm")); }

QString sheetTimeLine(const Json& record) {
    if (!json::has(record, "remind_time")) return {};
    const Json& value = record.at("remind_time");
    if (const std::optional<QDateTime> time = parseReminderTime(value)) return formatMonthDayTime(*time);
    // When the time does not parse, the sheet shows the raw text, whereas bannerTimeText shows
    // nothing.
    return json::text(value);
}

QString bannerTimeText(const Json& record) {
    const std::optional<QDateTime> time = parseReminderTime(record.value("remind_time", Json()));
    return time ? formatMonthDayTime(*time) : QString();
}

QString bannerMetaLine(const Json& record) {
    QStringList parts;
    const QString creator = textOf(record, "creator_name").trimmed();
    // The creator is named only for friend reminders that have a non-empty name. Parts are joined
    // by two spaces, so a record with neither a creator nor a time yields an empty line.
    if (reminderType(record) == 1 && !creator.isEmpty()) parts << QStringLiteral("来自 ") + creator;
    const QString time = bannerTimeText(record);
    if (!time.isEmpty()) parts << time;
    return parts.join(QStringLiteral("  "));
}

QString bannerText(const Json& record) {
    const QString text = textOf(record, "content").trimmed();
    return text.isEmpty() ? QStringLiteral("您有一个未确认提醒") : text;
}

// For example, id 42 with remind_time "t" gives "42_t_primary". Without an id, the banner text (or
// its default) takes the id's place.
QString bannerKey(const Json& record, bool primary) {
    const std::optional<qint64> id = recordId(record);
    return (id ? QString::number(*id) : bannerText(record)) + QLatin1Char('_') + textOf(record, "remind_time") +
           (primary ? QStringLiteral("_primary") : QStringLiteral("_preview"));
}

bool isSameReminderBanner(const Json& a, const Json& b) {
    const std::optional<qint64> idA = recordId(a);
    const std::optional<qint64> idB = recordId(b);
    // Ids decide only when both records have one. Otherwise the trimmed content and the flag's
    // text must both match, with a missing flag read as "0".
    if (idA && idB) return *idA == *idB;
    const auto flag = [](const Json& record) {
        return json::has(record, "is_friend_reminder") ? json::text(record.at("is_friend_reminder")) : "0";
    };
    return textOf(a, "content").trimmed() == textOf(b, "content").trimmed() && flag(a) == flag(b);
}

bool compareReminderBanners(const Json& a, const Json& b) {
    const std::optional<QDateTime> timeA = parseReminderTime(a.value("remind_time", Json()));
    const std::optional<QDateTime> timeB = parseReminderTime(b.value("remind_time", Json()));
    // Records with a parseable time sort before those without, and two unparseable ones compare
    // equal. For example, a valid time against an empty one gives true, and the reverse gives
    // false.
    if (!timeA || !timeB) return timeA.has_value() && !timeB;
    return *timeA < *timeB;
}

QCoro::Task<> confirmReminderByType(ApiService& api, int type, qint64 reminderId) {
    if (type == 1)
        co_await api.confirmFriendReminder(reminderId);
    else
        co_await api.confirmPersonalReminder(reminderId);
}

QCoro::Task<std::optional<Json>> loadReminderFromServer(ApiService& api, std::optional<qint64> reminderId,
                                                        std::optional<QString> content, int isFriendReminder) {
    // wanted is empty when no content is given, so pickReminder takes the first item if there is
    // no id either.
    const QString wanted = content.value_or(QString()).trimmed();
    try {
        // A friend reminder searches the friend list first and then the personal list; any other
        // type searches personal first and then friend. Each list is fetched at most once.
        if (isFriendReminder == 1) {
            const Json friends = co_await api.getUnconfirmedFriendReminders();
            if (std::optional<Json> hit = pickReminder(friends, true, reminderId, wanted)) co_return hit;
        }
        const Json personal = co_await api.getUnconfirmedPersonalReminders();
        if (std::optional<Json> hit = pickReminder(personal, false, reminderId, wanted)) co_return hit;
        if (isFriendReminder != 1) {
            const Json friends = co_await api.getUnconfirmedFriendReminders();
            if (std::optional<Json> hit = pickReminder(friends, true, reminderId, wanted)) co_return hit;
        }
    } catch (const std::exception& e) {
        print(QStringLiteral("⚠️ 从服务器补拉提醒失败: ") + errorDisplayText(e));
    }
    co_return std::nullopt;
}

QCoro::Task<> snoozeSilently(ApiService& api, LocalReminderSchedulerService& scheduler, qint64 reminderId,
                             QString snoozeType) {
    try {
        // The steps run in order, and the first failure skips the rest, so the local schedule is
        // resynced only after the snooze has succeeded.
        co_await api.recordReminderAck(reminderId);
        co_await api.snoozeReminderV2(reminderId, snoozeType);
        co_await scheduler.syncFromServer();
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ snooze失败: ") + errorDisplayText(e));
    }
}

QCoro::Task<std::optional<ResolvedReminder>> resolveTappedReminder(ApiService& api, Json record) {
    const int type = reminderType(record);
    // A record that already has an id needs no network call, and its own flag gives the type.
    if (const std::optional<qint64> id = recordId(record)) co_return ResolvedReminder{*id, type};
    QString content = textOf(record, "content");
    // Empty content falls back to the same default text that normalization writes for missing
    // content.
    if (content.isEmpty()) content = QStringLiteral("您有一个提醒");
    const std::optional<Json> found = co_await loadReminderFromServer(api, std::nullopt, content, type);
    if (!found) co_return std::nullopt;
    const std::optional<qint64> id = recordId(*found);
    if (!id) co_return std::nullopt;
    // The type comes from the record that was found, whose flag is set by the list it came from
    // rather than by the tapped record.
    co_return ResolvedReminder{*id, reminderType(*found)};
}

QCoro::Task<> confirmTappedReminder(ApiService& api, Json record) {
    const std::optional<ResolvedReminder> reminder = co_await resolveTappedReminder(api, std::move(record));
    // A reminder that cannot be resolved is not confirmed, and no error is raised.
    if (reminder) co_await confirmReminderByType(api, reminder->type, reminder->id);
}

QCoro::Task<> snoozeTappedReminder(ApiService& api, LocalReminderSchedulerService& scheduler, Json record,
                                   QString snoozeType) {
    const std::optional<ResolvedReminder> reminder = co_await resolveTappedReminder(api, std::move(record));
    if (reminder) co_await snoozeSilently(api, scheduler, reminder->id, snoozeType);
}

}  // namespace reminder_presentation

ExpiringKeys::ExpiringKeys(Clock& clock, std::chrono::milliseconds lifetime, QObject* parent)
    : QObject(parent), clock_(clock), lifetime_(lifetime) {}

void ExpiringKeys::insert(const QString& key) {
    keys_.insert(key);
    // Each insertion gets its own single-shot timer, released from its unique_ptr; the timer
    // removes the key and then deletes itself with deleteLater once it has fired.
    ClockTimer* timer = clock_.createTimer(this).release();
    connect(timer, &ClockTimer::timeout, this, [this, timer, key] {
        keys_.remove(key);
        timer->deleteLater();
    });
    timer->start(lifetime_, true);
}

ReminderPresentationRegister::ReminderPresentationRegister(Clock& clock, QObject* parent)
    : QObject(parent), ids_(clock, reminder_presentation::kPresentationMemory, this),
      contents_(clock, reminder_presentation::kPresentationMemory, this) {}

bool ReminderPresentationRegister::registerPresentation(const Json& record) {
    const std::optional<qint64> id = reminder_presentation::recordId(record);
    const QString content = reminder_presentation::textOf(record, "content").trimmed();
    // A record with neither an id nor content cannot be tracked, so it is always let through.
    if (!id && content.isEmpty()) return true;
    // Ids and contents are kept in separate sets, so id 5 and the content "5" never collide. The
    // method returns false when the key was seen within the memory period; otherwise it records
    // the key and returns true.
    ExpiringKeys& keys = id ? ids_ : contents_;
    const QString key = id ? QString::number(*id) : content;
    if (keys.contains(key)) return false;
    keys.insert(key);
    return true;
}
