/*
 * Turns reminder records into local notifications: it reads local times, places them in a time
 * zone across clock changes, expands repeats into occurrences and gives each occurrence a stable
 * notification id. It also picks the earliest occurrences up to kMaxScheduled and plans schedule
 * and cancel actions against a tracked map of notification id to payload. The flow is
 * serverCandidates or detectedCandidates, then planApply. Each finished action is mirrored into
 * the tracked map by recordDone, and parseTracked and serializeTracked store and load that map as
 * a JSON object keyed by decimal id.
 */
#include "services/reminders/reminder_schedule.h"

#include "models/notification_payload.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <vector>

namespace reminder_schedule {

namespace {

// Durations are in milliseconds, so kDay is 86 400 000.
constexpr qint64 kSecond = 1000;
constexpr qint64 kDay = 86400 * kSecond;
// A "once" reminder missed by at most this much still fires, one second from now.
constexpr qint64 kOnceGrace = 120 * kSecond;
// Calendar repeats search this many periods for their first future occurrence.
constexpr int kMaxSteps = 2000;
// No repeat type gives a reminder more occurrences than this.
constexpr int kMaxPerReminder = 16;

// The format must take year, month, day, hour, minute, second and msec in that order; a format
// with fewer specifiers simply ignores the rest.
QString formatFields(const char* format, const QDateTime& t) {
    const QDate d = t.date();
    const QTime tm = t.time();
    return QString::asprintf(format, d.year(), d.month(), d.day(), tm.hour(), tm.minute(), tm.second(), tm.msec());
}

// 2^31; every hash below stays in [0, 2^31).
constexpr qint64 kHashModulus = 2147483648LL;

// h stays below 2^31, so the modulus is a mask.
qint64 hashChar(qint64 h, char c) { return (h * 31 + static_cast<unsigned char>(c)) & (kHashModulus - 1); }

// Each byte of the text feeds the running hash. The hash is a running state, so a prefix hashed
// once and then continued gives the same value as hashing the whole text.
qint64 hashAscii(qint64 h, const char* text) {
    for (const char* p = text; *p; ++p) h = hashChar(h, *p);
    return h;
}

// Continues the hash over the decimal text of value: a '-' first when negative, then zeros up to
// width. For example, 5 with width 2 hashes as "05".
qint64 hashNumber(qint64 h, qint64 value, int width = 0) {
    if (value < 0) {
        h = hashChar(h, '-');
        value = -value;
    }
    char digits[24];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int pad = n; pad < width; ++pad) h = hashChar(h, '0');
    while (n > 0) h = hashChar(h, digits[--n]);
    return h;
}

// The hash continued over the local ISO form "2024-05-01T08:30:00.000".
qint64 hashIsoLocal(qint64 h, const QDateTime& t) {
    const QDate d = t.date();
    const QTime tm = t.time();
    const std::pair<int, int> fields[] = {{d.year(), 4},    {d.month(), 2},   {d.day(), 2},  {tm.hour(), 2},
                                          {tm.minute(), 2}, {tm.second(), 2}, {tm.msec(), 3}};
    const char separators[] = "--T::.";
    // The separators go before month, day, hour, minute, second and msec, which is the same
    // character sequence that isoLocal prints.
    for (int i = 0; i < 7; ++i) {
        if (i > 0) h = hashChar(h, separators[i - 1]);
        h = hashNumber(h, fields[i].first, fields[i].second);
    }
    return h;
}

// The hash of "reminder:<id>:", which every occurrence of the reminder continues.
qint64 notificationIdPrefix(qint64 reminderId) {
    // Computed once per reminder and then continued for each occurrence, so the per-occurrence
    // cost covers only the date-time part.
    return hashChar(hashNumber(hashAscii(0, "reminder:"), reminderId), ':');
}

// A hash of 0 falls back to the reminder id, so an id is never 0 unless the reminder id is.
qint64 notificationIdOf(qint64 reminderId, qint64 prefix, const QDateTime& occurrence) {
    const qint64 h = hashIsoLocal(prefix, occurrence);
    return h == 0 ? reminderId : h;
}

enum class Repeat { kOnce, kMinutely, kHourly, kDaily, kWeekly, kMonthly, kYearly, kOther };

// Callers pass the repeat already trimmed and lower-cased; any unknown text becomes kOther.
Repeat repeatOf(const QString& repeat) {
    static const QHash<QString, Repeat> known = {
        {QStringLiteral("once"), Repeat::kOnce},     {QStringLiteral("minutely"), Repeat::kMinutely},
        {QStringLiteral("hourly"), Repeat::kHourly}, {QStringLiteral("daily"), Repeat::kDaily},
        {QStringLiteral("weekly"), Repeat::kWeekly}, {QStringLiteral("monthly"), Repeat::kMonthly},
        {QStringLiteral("yearly"), Repeat::kYearly},
    };
    return known.value(repeat, Repeat::kOther);
}

// The number of occurrences kept per reminder. Once and unknown repeats get one, and the largest
// count, 14, stays within kMaxPerReminder.
int occurrenceCount(Repeat repeat) {
    switch (repeat) {
        case Repeat::kMinutely:
        case Repeat::kHourly:
            return 12;
        case Repeat::kDaily:
            return 14;
        case Repeat::kWeekly:
            return 8;
        case Repeat::kMonthly:
            return 6;
        case Repeat::kYearly:
            return 3;
        default:
            return 1;
    }
}

// Clamps the day to the month's length. Example: day 31 in February 2024 gives the 29th.
QDate clampedDate(int year, int month, int day) {
    const int last = QDate(year, month, 1).daysInMonth();
    return QDate(year, month, std::min(day, last));
}

// The k-th occurrence of a repeating reminder, counted from its own time. Calendar repeats keep
// the wall-clock time and clamp from the reminder's own day; minutes and hours are durations.
std::optional<QDateTime> occurrenceAt(const LocalTime& base, const QDateTime& baseAt, Repeat repeat, qint64 k,
                                      const QTimeZone& zone) {
    switch (repeat) {
        case Repeat::kMinutely:
            return baseAt.addSecs(k * 60);
        case Repeat::kHourly:
            return baseAt.addSecs(k * 3600);
        case Repeat::kDaily:
            return resolve({base.date.addDays(k), base.time}, zone);
        case Repeat::kWeekly:
            return resolve({base.date.addDays(7 * k), base.time}, zone);
        // Counts months from year 0 and adds k, always clamping the reminder's own day. Example:
        // base 2024-01-31 gives Feb 29 for k=1 and Mar 31 for k=2, not Mar 29.
        case Repeat::kMonthly: {
            const qint64 months = qint64(base.date.year()) * 12 + (base.date.month() - 1) + k;
            return resolve({clampedDate(int(months / 12), int(months % 12) + 1, base.date.day()), base.time}, zone);
        }
        case Repeat::kYearly:
            return resolve({clampedDate(base.date.year() + int(k), base.date.month(), base.date.day()), base.time},
                           zone);
        default:
            if (k == 0) return baseAt;
            return std::nullopt;
    }
}

// The first occurrence after now and its index, found arithmetically and then stepped exactly.
struct Indexed {
    qint64 k;
    QDateTime at;
};
// Returns nullopt for once and unknown repeats whose time has passed; those are handled by the
// Occurrences constructor.
std::optional<Indexed> firstFuture(const LocalTime& base, const QDateTime& baseAt, Repeat repeat, const QDateTime& now,
                                   const QTimeZone& zone) {
    if (baseAt > now) return Indexed{0, baseAt};
    qint64 k = 0;
    qint64 limit = std::numeric_limits<qint64>::max();
    const QDate today = now.date();
    switch (repeat) {
        case Repeat::kMinutely:
            // Example: base 08:00:00, now 08:02:30 gives 150 s, so k=3 and the occurrence is
            // 08:03:00. At exactly 08:02:00 the result is also k=3, because the occurrence must be
            // strictly after now.
            k = baseAt.secsTo(now) / 60 + 1;
            return Indexed{k, baseAt.addSecs(k * 60)};
        case Repeat::kHourly:
            k = baseAt.secsTo(now) / 3600 + 1;
            return Indexed{k, baseAt.addSecs(k * 3600)};
        case Repeat::kDaily:
            // Starts one period before today, because clock-change resolution and the time of day
            // decide which nearby occurrence is the first future one. Example: base 05-01 08:30,
            // now 05-10 07:00 gives k=8 (05-09 08:30, not after now), then k=9 (05-10 08:30).
            k = base.date.daysTo(today) - 1;
            break;
        case Repeat::kWeekly:
            k = base.date.daysTo(today) / 7 - 1;
            break;
        case Repeat::kMonthly:
            // A month difference minus one, counted the same way. For monthly and yearly repeats
            // the loop stops at k = kMaxSteps.
            k = (qint64(today.year()) * 12 + today.month()) - (qint64(base.date.year()) * 12 + base.date.month()) - 1;
            limit = kMaxSteps;
            break;
        case Repeat::kYearly:
            k = qint64(today.year()) - base.date.year() - 1;
            limit = kMaxSteps;
            break;
        default:
            return std::nullopt;
    }
    // The arithmetic start can come out negative when now lies on or just after the base day, so
    // it is clamped to the reminder's own occurrence.
    for (k = std::max<qint64>(k, 0); k <= limit; ++k) {
        auto at = occurrenceAt(base, baseAt, repeat, k, zone);
        if (!at) return std::nullopt;
        if (*at > now) return Indexed{k, std::move(*at)};
    }
    return std::nullopt;
}

// The occurrences of a reminder after now, made one at a time in time order, so that a caller
// keeping only the earliest computes no more of them than it keeps.
class Occurrences {
public:
    // Decides up front how many occurrences remain: zero, one for once, or occurrenceCount for
    // repeats that have a first future occurrence.
    Occurrences(const LocalTime& base, Repeat repeat, const QDateTime& now, const QTimeZone& zone)
        : base_(base), baseAt_(resolve(base, zone)), repeat_(repeat), zone_(zone) {
        if (repeat == Repeat::kOnce) {
            if (baseAt_ > now) {
                // A future once reminder fires at its own time.
                once_ = Occurrence{baseAt_, baseAt_, false};
            } else if (baseAt_.msecsTo(now) <= kOnceGrace) {
                // A once reminder missed by up to two minutes fires one second from now. Its id
                // time stays the base time, so each run inside the window keeps the same
                // notification id, and the grace flag tells callers to keep any tracked payload.
                once_ = Occurrence{now.addSecs(1), baseAt_, true};
            }
            left_ = once_ ? 1 : 0;
        } else if (auto first = firstFuture(base, baseAt_, repeat, now, zone)) {
            // Each one after the first lies later still, so all of them are after now.
            k_ = first->k;
            first_ = std::move(first->at);
            left_ = occurrenceCount(repeat);
        }
    }

    // How many there are still to come.
    int left() const { return left_; }
    // The reminder's own time as an instant.
    const QDateTime& baseAt() const { return baseAt_; }

    // Each call uses up one of left_. The first repeating occurrence comes from the search result,
    // and later ones are computed from index k_ onward.
    std::optional<Occurrence> next() {
        if (left_ == 0) return std::nullopt;
        --left_;
        // left_ is 1 in the once case, so this branch yields the occurrence only once.
        if (once_) return once_;
        if (first_) {
            // k_ was set to the first occurrence's index, so later calls start at the next index.
            ++k_;
            const QDateTime at = *first_;
            first_.reset();
            return Occurrence{at, at, false};
        }
        const auto at = occurrenceAt(base_, baseAt_, repeat_, k_++, zone_);
        if (!at) {
            left_ = 0;
            return std::nullopt;
        }
        return Occurrence{*at, *at, false};
    }

private:
    LocalTime base_;
    QDateTime baseAt_;
    Repeat repeat_;
    // Held by reference, so the zone passed in must outlive the object.
    const QTimeZone& zone_;
    qint64 k_ = 0;
    int left_ = 0;
    std::optional<Occurrence> once_;
    std::optional<QDateTime> first_;  // already found by the search for it
};

// Gives the creator-named title only for friend reminders that carry a creator name; every other
// reminder gets the generic title.
QString titleFor(int isFriend, const QString& creator) {
    if (isFriend == 1 && !creator.isEmpty()) return QStringLiteral("📢 来自 ") + creator + QStringLiteral(" 的提醒");
    return QStringLiteral("📢 任务提醒");
}

// Both times are written by formatDateTime, so the payload carries wall-clock seconds in the zone.
Json makePayload(const Json& id, const QString& content, const QDateTime& at, const QDateTime& original,
                 const QString& repeat, int isFriend, const QString& creator) {
    return notification_payload::scheduledReminder({id, content, formatDateTime(at), formatDateTime(original), repeat,
                                                    isFriend, creator, titleFor(isFriend, creator)});
}

// Compares payloads by their serialized text.
bool payloadEquals(const Json& a, const Json& b) { return json::dump(a) == json::dump(b); }

// Maps notification id to position in the map; when an id appears twice, the later position wins.
QHash<qint64, int> indexOf(const TrackedMap& map) {
    QHash<qint64, int> index;
    index.reserve(map.size());
    for (int i = 0; i < map.size(); ++i) index.insert(map[i].id, i);
    return index;
}

// A late "once" notification already tracked under its id keeps the tracked payload, so a run
// inside the grace window neither adds a second notification nor fires the first one again.
Json keepTrackedGrace(Json payload, const TrackedMap& tracked, const QHash<qint64, int>& index, qint64 id) {
    const auto found = index.constFind(id);
    if (found == index.constEnd()) return payload;
    const Json& before = tracked[*found].payload;
    // Only remind_time is allowed to differ, because a grace occurrence is re-timed to now + 1 s
    // on every run.
    Json compared = payload;
    if (before.is_object() && before.contains("remind_time")) compared["remind_time"] = before["remind_time"];
    // Returning the old payload lets planApply see it as unchanged; once its time is a second or
    // more in the past, the entry counts as reused instead of being scheduled again.
    return payloadEquals(compared, before) ? before : payload;
}

// Sorts by fire time, then reminder id, then notification id, then an explicit tie order.
// selectCandidates passes 0 for the tie order and relies on a stable sort instead.
struct Key {
    qint64 ms;
    qint64 reminderId;
    qint64 notificationId;
    qint64 order;
    bool operator<(const Key& o) const {
        return std::tie(ms, reminderId, notificationId, order) <
               std::tie(o.ms, o.reminderId, o.notificationId, o.order);
    }
};

}  // namespace

// Turns a wall-clock reading into an instant in the zone, using the offset of one day earlier as
// the offset in force before a nearby transition.
QDateTime resolve(const LocalTime& local, const QTimeZone& zone) {
    const QDateTime at(local.date, local.time, zone);
    if (!at.isValid()) {
        // In a spring-forward gap: the reading under the offset before the gap, so later by it.
        const QDateTime naive(local.date, local.time, Qt::UTC);
        // Example with a +1 to +2 gap at 02:00: a reading of 02:30 is treated as 02:30Z, then
        // shifted back by 3600 s to 01:30Z, which shows as 03:30 at +2.
        const int before = QDateTime::fromMSecsSinceEpoch(naive.toMSecsSinceEpoch() - kDay, zone).offsetFromUtc();
        return naive.addSecs(-before).toTimeZone(zone);
    }
    // In an autumn overlap the reading comes twice; the first, under the larger offset, is meant.
    const int before = QDateTime::fromMSecsSinceEpoch(at.toMSecsSinceEpoch() - kDay, zone).offsetFromUtc();
    // Example with +2 falling back to +1 at 03:00: if 02:30 resolved to +1 (01:30Z), moving back
    // 3600 s gives 00:30Z. That instant also reads 02:30 at +2, so it is returned.
    if (before > at.offsetFromUtc()) {
        const QDateTime earlier = at.addSecs(at.offsetFromUtc() - before);
        if (earlier.date() == local.date && earlier.time() == local.time) return earlier;
    }
    return at;
}

// Null and discarded values give nullopt; all other values are read by json::lenientId.
std::optional<qint64> parseInt(const Json& value) {
    if (value.is_null() || value.is_discarded()) return std::nullopt;
    return json::lenientId(value);
}

namespace {

// "2024-05-01 08:30:00" (or with "T"), the form the backend sends, read without the pattern; the
// pattern reads it the same. False for any other text.
bool readPlainLocalTime(const std::string& s, std::optional<LocalTime>* result) {
    // Requires exactly 19 characters with the separators in place; anything else returns false so
    // the caller falls back to the pattern.
    if (s.size() != 19 || s[4] != '-' || s[7] != '-' || (s[10] != ' ' && s[10] != 'T') || s[13] != ':' || s[16] != ':')
        return false;
    const auto number = [&](int at, int width, int* out) {
        int n = 0;
        for (int i = at; i < at + width; ++i) {
            if (s[i] < '0' || s[i] > '9') return false;
            n = n * 10 + (s[i] - '0');
        }
        *out = n;
        return true;
    };
    int year, month, day, hour, minute, second;
    if (!number(0, 4, &year) || !number(5, 2, &month) || !number(8, 2, &day) || !number(11, 2, &hour) ||
        !number(14, 2, &minute) || !number(17, 2, &second))
        return false;
    // A text with the right shape but an impossible date or time returns true with nullopt. For
    // example, month 13 gives no time at all, and the pattern is not tried.
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    *result = date.isValid() && time.isValid() ? std::optional(LocalTime{date, time}) : std::nullopt;
    return true;
}

}  // namespace

// A time without an offset is kept as a wall-clock reading. A time with an offset is turned into
// the reading in the given zone.
std::optional<LocalTime> parseLocalTime(const Json& value, const QTimeZone& zone) {
    if (value.is_null() || value.is_discarded()) return std::nullopt;
    if (std::optional<LocalTime> plain;
        value.is_string() && readPlainLocalTime(value.get_ref<const std::string&>(), &plain))
        return plain;
    // Non-string values are read through json::text before matching.
    const QString text = json::text(value).trimmed();
    if (text.isEmpty()) return std::nullopt;
    // Dashes and colons are optional, and minutes, seconds and the fraction may each be left off.
    // The zone part is Z or a sign with hours and optional minutes.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4})-?(\d\d)-?(\d\d)(?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)"
                       R"(( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
    const auto m = pattern.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const auto number = [&](int group) { return m.captured(group).isEmpty() ? 0 : m.captured(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    // Uses the first three digits of the fraction, padded on the right. For example, ".5" gives
    // 500 ms and ".123456" gives 123 ms.
    const int ms = m.captured(7).isEmpty() ? 0 : m.captured(7).left(3).leftJustified(3, u'0').toInt();
    const QTime time(number(4), number(5), number(6), ms);
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    // Group 8 is the whole zone part; a bare Z has no sign, so its offset stays 0.
    if (m.captured(8).isEmpty()) return LocalTime{date, time};
    int offset = (number(10) * 60 + number(11)) * 60;
    if (m.captured(9) == u"-") offset = -offset;
    // Example: "2024-05-01T08:30:00+08:00" becomes 00:30Z and is then read in the zone.
    const QDateTime inZone = QDateTime(date, time, Qt::UTC).addSecs(-offset).toTimeZone(zone);
    return LocalTime{inZone.date(), inZone.time()};
}

std::optional<QDateTime> parseDateTime(const Json& value, const QTimeZone& zone) {
    const auto local = parseLocalTime(value, zone);
    if (!local) return std::nullopt;
    return resolve(*local, zone);
}

// Prints the year without padding and leaves out milliseconds, which is the form payloads carry.
QString formatDateTime(const QDateTime& t) { return formatFields("%d-%02d-%02d %02d:%02d:%02d", t); }

// A zero-padded form with milliseconds, and the text that content-based ids hash.
QString isoLocal(const QDateTime& t) { return formatFields("%04d-%02d-%02dT%02d:%02d:%02d.%03d", t); }

// Works over UTF-16 code units. For ASCII text this gives the same value as the byte-wise hash
// above, because masking equals modulo for non-negative values.
qint64 textHash(const QString& text) {
    qint64 h = 0;
    for (const QChar c : text) h = (h * 31 + c.unicode()) % kHashModulus;
    return h;
}

// The value equals the hash of "reminder:<id>:" followed by the isoLocal text of the occurrence.
qint64 buildNotificationId(qint64 reminderId, const QDateTime& occurrence) {
    return notificationIdOf(reminderId, notificationIdPrefix(reminderId), occurrence);
}

// The content is trimmed, so texts that differ only in surrounding blanks get one id. A hash of 0
// falls back to the epoch seconds of the time.
qint64 buildContentBasedReminderId(const QString& content, const QDateTime& time) {
    const qint64 h = textHash(QStringLiteral("detected:") + content.trimmed() + u':' + isoLocal(time));
    return h == 0 ? time.toSecsSinceEpoch() : h;
}

// Matches the trimmed, lower-cased status against the finished set; an empty status is not
// skipped.
bool shouldSkipReminder(const QString& status) {
    static const QSet<QString> finished = {
        QStringLiteral("completed"), QStringLiteral("done"), QStringLiteral("inactive"),
        QStringLiteral("已完成"),    QStringLiteral("完成"), QStringLiteral("停用"),
    };
    return finished.contains(status.trimmed().toLower());
}

QList<Occurrence> buildOccurrences(const LocalTime& base, const QString& repeat, const QDateTime& now,
                                   const QTimeZone& zone) {
    QList<Occurrence> result;
    // now is moved into the zone so that comparisons and date arithmetic use the zone's calendar.
    Occurrences occurrences(base, repeatOf(repeat.trimmed().toLower()), now.toTimeZone(zone), zone);
    while (const auto o = occurrences.next()) result.append(*o);
    return result;
}

// Ties on time, reminder id and notification id keep their input order. Everything past
// kMaxScheduled is dropped.
QList<Candidate> selectCandidates(QList<Candidate> candidates) {
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return Key{a.scheduledAt.toMSecsSinceEpoch(), a.reminderId, a.notificationId, 0} <
               Key{b.scheduledAt.toMSecsSinceEpoch(), b.reminderId, b.notificationId, 0};
    });
    if (candidates.size() > kMaxScheduled) candidates.resize(kMaxScheduled);
    return candidates;
}

// Empty text gives an empty map with no problem. Unreadable JSON or a non-object adds one problem
// and yields an empty map.
TrackedLoad parseTracked(const QString& text) {
    TrackedLoad load;
    if (text.isEmpty()) return load;
    const auto problem = [&](const QString& error) {
        load.problems << QStringLiteral("⚠️ [提醒同步] 解析本地通知跟踪信息失败: ") + error;
    };
    Json decoded;
    try {
        decoded = json::parse(text);
    } catch (const std::exception& e) {
        problem(QString::fromUtf8(e.what()));
        return load;
    }
    if (!decoded.is_object()) {
        problem(QStringLiteral("not a JSON object"));
        return load;
    }
    // Bad entries are reported one by one, and the readable entries are still loaded.
    for (const auto& [name, value] : decoded.items()) {
        bool ok = false;
        const QString idText = QString::fromStdString(name);
        const qint64 id = idText.toLongLong(&ok);
        if (!ok) {
            problem(QStringLiteral("invalid notification id \"%1\"").arg(idText));
        } else if (!value.is_object()) {
            problem(QStringLiteral("entry %1 is not an object").arg(idText));
        } else {
            load.map.append({id, value});
        }
    }
    return load;
}

// Writes ids as decimal keys, which parseTracked reads back. If the map holds the same id twice,
// the later entry overwrites the earlier one.
QString serializeTracked(const TrackedMap& map) {
    Json object = Json::object();
    for (const auto& entry : map) object[std::to_string(entry.id)] = entry.payload;
    return json::dump(object);
}

// Empty text leaves the load untouched. Unreadable text or a non-array records a problem and keeps
// no list.
CachedLoad parseCached(const QString& text) {
    CachedLoad load;
    if (text.isEmpty()) return load;
    try {
        Json decoded = json::parse(text);
        if (!decoded.is_array()) throw std::runtime_error("not a JSON array");
        load.list = std::move(decoded);
    } catch (const std::exception& e) {
        load.problem = QStringLiteral("⚠️ [提醒同步] 解析缓存提醒失败: ") + QString::fromUtf8(e.what());
    }
    return load;
}

// Merges the reminders' occurrence streams through a heap that holds at most one pending
// occurrence per reminder. This way only about kMaxScheduled plus the number of reminders
// occurrences are ever computed. The total still counts every occurrence to come.
CandidateSelection serverCandidates(const Json& list, const TrackedMap& tracked, const QDateTime& now,
                                    const QTimeZone& zone) {
    struct Source {
        qint64 id;
        qint64 prefix;  // of its notification ids
        QString repeat;
        const Json* item;  // its texts are read only for the reminders that are kept
        Occurrences occurrences;
        int made = 0;
    };
    // The next occurrence of a reminder; the earliest of all is on top of the heap.
    struct Next {
        Key key;
        std::size_t source;
        Occurrence occurrence;
    };
    static const Json none;
    // Reads a member as a reference, using a shared null when it is absent, so nothing is copied
    // or inserted.
    const auto member = [](const Json& item, const char* key) -> const Json& {
        const auto it = item.find(key);
        return it == item.end() ? none : *it;
    };
    const QDateTime nowAt = now.toTimeZone(zone);
    std::vector<Source> sources;
    std::vector<Next> heap;
    // The reversed comparison turns the standard max-heap into one with the earliest key on top.
    const auto later = [](const Next& a, const Next& b) { return b.key < a.key; };
    // Pushes a source's next occurrence, if it has one, so each source has at most one entry on
    // the heap.
    const auto advance = [&](std::size_t index) {
        Source& s = sources[index];
        auto o = s.occurrences.next();
        if (!o) return;
        // The id hashes the occurrence's id time, which for a grace occurrence is the missed base
        // time.
        const qint64 nid = notificationIdOf(s.id, s.prefix, o->idTime);
        // Ties keep the list's order, then the occurrences' own.
        const qint64 order = qint64(index) * kMaxPerReminder + s.made++;
        heap.push_back({{o->at.toMSecsSinceEpoch(), s.id, nid, order}, index, std::move(*o)});
        std::push_heap(heap.begin(), heap.end(), later);
    };
    CandidateSelection selection;
    // Skips non-objects, items without a readable id or remind_time, finished statuses, and
    // reminders with nothing left to fire; a missing repeat_type counts as once.
    if (list.is_array()) {
        sources.reserve(list.size());
        for (const Json& item : list) {
            if (!item.is_object()) continue;
            const auto id = parseInt(member(item, "id"));
            const auto base = parseLocalTime(member(item, "remind_time"), zone);
            if (!id || !base || shouldSkipReminder(json::text(member(item, "status")))) continue;
            QString repeat = json::has(item, "repeat_type") ? json::text(item["repeat_type"]).trimmed().toLower()
                                                            : QStringLiteral("once");
            Occurrences occurrences(*base, repeatOf(repeat), nowAt, zone);
            if (occurrences.left() == 0) continue;
            // The total counts occurrences before any are taken, so it can exceed what is
            // selected; applySummary compares it against the cap.
            selection.total += occurrences.left();
            sources.push_back({*id, notificationIdPrefix(*id), std::move(repeat), &item, std::move(occurrences)});
            advance(sources.size() - 1);
        }
    }
    // Only the earliest are kept, so only as many occurrences are made as are taken.
    const auto index = indexOf(tracked);
    // Each pop is replaced at once by that source's next occurrence, keeping the merge in time
    // order.
    while (!heap.empty() && selection.selected.size() < kMaxScheduled) {
        std::pop_heap(heap.begin(), heap.end(), later);
        const Next next = std::move(heap.back());
        heap.pop_back();
        advance(next.source);
        const Source& s = sources[next.source];
        const Json& item = *s.item;
        const int isFriend = parseInt(member(item, "is_friend_reminder")).value_or(0) == 1 ? 1 : 0;
        const QString creator = json::has(item, "creator_name") ? json::text(item["creator_name"]) : QString();
        // The text comes from content, else message, else a fixed default.
        const QString content = json::has(item, "content")   ? json::text(item["content"])
                                : json::has(item, "message") ? json::text(item["message"])
                                                             : QStringLiteral("您有一个提醒");
        const QDateTime& at = next.occurrence.at;
        Json payload = makePayload(s.id, content, at, s.occurrences.baseAt(), s.repeat, isFriend, creator);
        if (next.occurrence.grace)
            payload = keepTrackedGrace(std::move(payload), tracked, index, next.key.notificationId);
        selection.selected.append({s.id, next.key.notificationId, at, std::move(payload)});
    }
    return selection;
}

// Carries over the tracked entries that are still in the future, then adds every occurrence of
// each detected reminder. All of these are sorted and capped together.
CandidateSelection detectedCandidates(const QList<DetectedReminderInput>& detected, const TrackedMap& tracked,
                                      const QDateTime& now, const QTimeZone& zone) {
    QList<Candidate> candidates;
    for (const auto& entry : tracked) {
        const auto at = parseDateTime(entry.payload.value("remind_time", Json()), zone);
        if (!at || *at <= now) continue;  // passed ones are kept for a day by the apply step
        // The reminder id comes from the payload's id, else the tracked key.
        const qint64 reminderId = parseInt(entry.payload.value("id", Json())).value_or(entry.id);
        candidates.append({reminderId, entry.id, *at, entry.payload});
    }
    const auto index = indexOf(tracked);
    for (const auto& reminder : detected) {
        const auto base = parseLocalTime(Json(reminder.remindTime.toStdString()), zone);
        if (!base) continue;
        const QDateTime baseAt = resolve(*base, zone);
        // A detected reminder without a readable id gets a content-based one, which keeps its
        // notification ids stable across runs.
        const qint64 reminderId = parseInt(reminder.id).value_or(buildContentBasedReminderId(reminder.content, baseAt));
        const QString repeat = reminder.recurrence.value_or(QStringLiteral("once")).trimmed().toLower();
        for (const Occurrence& o : buildOccurrences(*base, repeat, now, zone)) {
            const qint64 nid = buildNotificationId(reminderId, o.idTime);
            // The payload keeps the input id as given, which may be unreadable, while the
            // notification id uses the derived reminder id.
            Json payload = makePayload(reminder.id, reminder.content, o.at, baseAt, repeat, 0, QString());
            if (o.grace) payload = keepTrackedGrace(std::move(payload), tracked, index, nid);
            candidates.append({reminderId, nid, o.at, std::move(payload)});
        }
    }
    CandidateSelection selection;
    // A notification id produced both from tracking and anew is counted twice here; planApply
    // keeps one entry for it.
    selection.total = int(candidates.size());
    selection.selected = selectCandidates(std::move(candidates));
    return selection;
}

// First merges the candidates by notification id, then keeps or cancels each tracked entry that
// was not chosen, and finally emits a schedule action for each desired entry that needs one.
ApplyPlan planApply(const CandidateSelection& candidates, const TrackedMap& tracked, const QSet<qint64>& pending,
                    const QDateTime& now, const QTimeZone& zone) {
    ApplyPlan plan;
    plan.candidateCount = candidates.total;
    QHash<qint64, int> desiredIndex;
    // A repeated notification id keeps its first position but takes the later payload.
    for (const Candidate& c : candidates.selected) {
        const auto found = desiredIndex.constFind(c.notificationId);
        if (found != desiredIndex.constEnd()) {
            plan.desired[*found].payload = c.payload;
        } else {
            desiredIndex.insert(c.notificationId, int(plan.desired.size()));
            plan.desired.append({c.notificationId, c.payload});
        }
    }
    const qint64 nowMs = now.toMSecsSinceEpoch();
    QSet<qint64> keptFromTracked;
    for (const auto& entry : tracked) {
        if (desiredIndex.contains(entry.id)) continue;
        const auto at = parseDateTime(entry.payload.value("remind_time", Json()), zone);
        const qint64 ms = at ? at->toMSecsSinceEpoch() : 0;
        // An unchosen tracked entry is kept when its time falls within the last day or the next 60
        // s; anything else, including an unreadable time, is cancelled.
        if (at && ms > nowMs - kDay && ms < nowMs + 60 * kSecond) {
            desiredIndex.insert(entry.id, int(plan.desired.size()));
            plan.desired.append(entry);
            keptFromTracked.insert(entry.id);
            ++plan.reused;
        } else {
            plan.actions.append({Action::Kind::kCancel, entry.id, {}, {}});
            ++plan.cancelled;
        }
    }
    const auto trackedIndex = indexOf(tracked);
    for (const auto& entry : plan.desired) {
        const auto at = parseDateTime(entry.payload.value("remind_time", Json()), zone);
        if (!at) continue;
        const auto before = trackedIndex.constFind(entry.id);
        const bool unchanged =
            before != trackedIndex.constEnd() && payloadEquals(tracked[*before].payload, entry.payload);
        // An unchanged entry is left alone when its time has passed by at least a second or its id
        // is in pending. Every other entry, new or changed, gets a schedule action. An entry with
        // an unreadable time gets neither.
        if (unchanged && (at->toMSecsSinceEpoch() <= nowMs - kSecond || pending.contains(entry.id))) {
            if (!keptFromTracked.contains(entry.id)) ++plan.reused;
            continue;
        }
        plan.actions.append({Action::Kind::kSchedule, entry.id, entry.payload, *at});
        ++plan.scheduled;
    }
    return plan;
}

// The warning line appears only when the candidates exceeded kMaxScheduled.
QStringList applySummary(const ApplyPlan& plan, const QString& label, int serverCount) {
    QStringList lines;
    lines << QStringLiteral("✅ [提醒同步] %1完成: 服务端提醒=%2, 候选排程=%3, 实际排程=%4, 新安排=%5, 复用=%6, 取消=%7")
                 .arg(label)
                 .arg(serverCount)
                 .arg(plan.candidateCount)
                 .arg(plan.desired.size())
                 .arg(plan.scheduled)
                 .arg(plan.reused)
                 .arg(plan.cancelled);
    // Only candidates dropped by the cap mean the limit was hit; repeated ids are not news.
    if (plan.candidateCount > kMaxScheduled) {
        lines
            << QStringLiteral(
                   "⚠️ [提醒同步] 候选排程超出系统承载上限，已按最近时间均衡保留 %1 条本地提醒")
                   .arg(plan.desired.size());
    }
    return lines;
}

// True only for text that notification_payload reads as a reminder.
bool isReminderPayload(const QString& payload) {
    const auto tapped = notification_payload::tryRead(payload);
    return tapped && tapped->kind == notification_payload::Kind::kReminder;
}

// Returns, in ascending order, the pending ids that carry a reminder payload and are absent from
// the tracked map.
QList<qint64> untrackedReminders(const QHash<qint64, QString>& pending, const TrackedMap& tracked) {
    QSet<qint64> known;
    for (const TrackedEntry& entry : tracked) known.insert(entry.id);
    QList<qint64> ids;
    for (auto it = pending.constBegin(); it != pending.constEnd(); ++it)
        if (!known.contains(it.key()) && isReminderPayload(it.value())) ids.append(it.key());
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Mirrors one action into the tracked map: a cancel removes the first matching entry, and a
// schedule updates that entry's payload or appends a new entry.
void recordDone(TrackedMap& tracked, const Action& action) {
    const auto it =
        std::find_if(tracked.begin(), tracked.end(), [&](const TrackedEntry& e) { return e.id == action.id; });
    if (action.kind == Action::Kind::kCancel) {
        if (it != tracked.end()) tracked.erase(it);
    } else if (it != tracked.end()) {
        it->payload = action.payload;
    } else {
        tracked.append({action.id, action.payload});
    }
}

}  // namespace reminder_schedule
