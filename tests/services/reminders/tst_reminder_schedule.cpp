/*
 * Tests the reminder scheduling functions: reading stored reminder times, placing wall-clock times
 * in a zone across daylight-saving gaps and overlaps, expanding repeat types into occurrences,
 * deriving notification ids, keeping the earliest candidates under a cap, and planning apply steps
 * against tracked notifications. The helpers build their times with the same parseDateTime and
 * formatDateTime that the code under test uses, so expected values are wall-clock text in each
 * row's zone. Most checks are data driven: a slot ending in _data adds rows, and QTest runs its
 * partner slot once per row.
 */
#include "services/reminders/reminder_schedule.h"

#include <QtTest>

using namespace reminder_schedule;

namespace {

// Builds a zone from an IANA id. An unknown name gives an invalid zone, so a typo shows up as a
// failed comparison rather than an abort.
QTimeZone zoneNamed(const QString& name) { return QTimeZone(name.toLatin1()); }

// Reads a test time through the code under test, so the result carries the given zone. qFatal
// stops the whole run on a malformed fixture instead of letting an empty optional be dereferenced.
QDateTime at(const QString& text, const QTimeZone& zone) {
    const auto t = parseDateTime(Json(text.toStdString()), zone);
    if (!t) qFatal("bad test time %s", qPrintable(text));
    return *t;
}

// Reads fixed-format wall-clock text into a zone-less LocalTime, which leaves gap and overlap
// handling to resolve or buildOccurrences. Malformed text gives an invalid date and time, not an
// abort.
LocalTime local(const QString& text) {
    const QDateTime t = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return {t.date(), t.time()};
}

// Keeps only each occurrence's instant as formatted text, so rows can compare plain string lists.
// idTime and grace are dropped.
QStringList formatted(const QList<Occurrence>& occurrences) {
    QStringList out;
    for (const auto& o : occurrences) out << formatDateTime(o.at);
    return out;
}

// A minimal pending server item whose content is derived from its id. The repeat type defaults to
// once.
Json serverReminder(qint64 id, const QString& time, const QString& repeat = QStringLiteral("once")) {
    return Json{{"id", id},
                {"content", "提醒" + std::to_string(id)},
                {"remind_time", time.toStdString()},
                {"repeat_type", repeat.toStdString()},
                {"status", "pending"}};
}

}  // namespace

// Each private slot is one test. A slot named with _data supplies the rows for the slot of the
// same name without it.
class TestReminderSchedule : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Accepted forms: blank or T separator, surrounding blanks, dropped milliseconds, and a
    // missing time or missing seconds. Suffixes are converted into Shanghai time (UTC+8): 00:30Z
    // becomes 08:30, and 08:30+02:00 is 06:30Z, which becomes 14:30. The rows with an empty
    // expected value must give no time at all.
    void parsesReminderTimes_data() {
        QTest::addColumn<QString>("value");     // JSON text of the stored value
        QTest::addColumn<QString>("expected");  // formatted in Asia/Shanghai, empty for none
        QTest::newRow("blank separator") << R"("2024-05-01 08:30:00")"
                                         << "2024-05-01 08:30:00";
        QTest::newRow("T separator") << R"("2024-05-01T08:30:00")"
                                     << "2024-05-01 08:30:00";
        QTest::newRow("blanks and millis") << R"(" 2024-05-01T08:30:00.123 ")"
                                           << "2024-05-01 08:30:00";
        QTest::newRow("utc") << R"("2024-05-01T00:30:00Z")"
                             << "2024-05-01 08:30:00";
        QTest::newRow("offset") << R"("2024-05-01T08:30:00+02:00")"
                                << "2024-05-01 14:30:00";
        QTest::newRow("date only") << R"("2024-05-01")"
                                   << "2024-05-01 00:00:00";
        QTest::newRow("no seconds") << R"("2024-05-01 08:30")"
                                    << "2024-05-01 08:30:00";
        QTest::newRow("empty") << R"("")"
                               << "";
        QTest::newRow("null") << "null"
                              << "";
        QTest::newRow("words") << R"("明天早上")"
                               << "";
        QTest::newRow("impossible day") << R"("2024-02-30 08:00:00")"
                                        << "";
        QTest::newRow("hour 25") << R"("2024-05-01 25:00:00")"
                                 << "";
        QTest::newRow("a letter among the digits") << R"("2024-05-0a 08:30:00")"
                                                   << "";
        QTest::newRow("another separator") << R"("2024-05-01_08:30:00")"
                                           << "";
        QTest::newRow("short number") << "12345"
                                      << "";
    }
    void parsesReminderTimes() {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        // The value is parsed as JSON, so the null and bare-number rows reach parseDateTime as
        // non-string values.
        const auto t = parseDateTime(json::parse(value), zoneNamed("Asia/Shanghai"));
        // A missing result is compared as an empty string to match the empty expected column.
        QCOMPARE(t ? formatDateTime(*t) : QString(), expected);
    }

    // In Berlin on 31 March 2024, 02:00–03:00 does not exist. A gap time is pushed forward by the
    // gap's length: 02:30 becomes 01:30Z, which is 03:30 summer time. On 27 October, 02:00–03:00
    // happens twice, and the first (summer, UTC+2) pass is expected, so 02:30 is 00:30Z. The 03:00
    // after it is winter time, so it is 02:00Z.
    void resolvesWallClockInTheZone_data() {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("wallClock");
        QTest::addColumn<QString>("utc");
        QTest::newRow("shanghai") << "Asia/Shanghai"
                                  << "2024-05-01 08:00:00"
                                  << "2024-05-01T00:00:00Z";
        QTest::newRow("berlin summer") << "Europe/Berlin"
                                       << "2024-07-01 12:00:00"
                                       << "2024-07-01T10:00:00Z";
        QTest::newRow("before the gap") << "Europe/Berlin"
                                        << "2024-03-31 01:59:59"
                                        << "2024-03-31T00:59:59Z";
        QTest::newRow("in the gap moves forward") << "Europe/Berlin"
                                                  << "2024-03-31 02:30:00"
                                                  << "2024-03-31T01:30:00Z";
        QTest::newRow("after the gap") << "Europe/Berlin"
                                       << "2024-03-31 03:00:00"
                                       << "2024-03-31T01:00:00Z";
        QTest::newRow("overlap takes the first") << "Europe/Berlin"
                                                 << "2024-10-27 02:30:00"
                                                 << "2024-10-27T00:30:00Z";
        QTest::newRow("after the overlap") << "Europe/Berlin"
                                           << "2024-10-27 03:00:00"
                                           << "2024-10-27T02:00:00Z";
    }
    void resolvesWallClockInTheZone() {
        QFETCH(QString, zone);
        QFETCH(QString, wallClock);
        QFETCH(QString, utc);
        // Comparing in UTC checks the instant. The zone comparison checks that the result stays in
        // the requested zone rather than in UTC or the system zone.
        const QDateTime t = resolve(local(wallClock), zoneNamed(zone));
        QCOMPARE(t.toUTC().toString(Qt::ISODate), utc);
        QCOMPARE(t.timeZone(), zoneNamed(zone));
    }

    // head is compared only against the start of the result. count and last pin the length of the
    // window and its end.
    void expandsOccurrencesByRepeatType_data() {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("head");  // the first occurrences
        QTest::addColumn<QString>("last");

        const QString sh = QStringLiteral("Asia/Shanghai");
        const QString be = QStringLiteral("Europe/Berlin");
        const QString now = QStringLiteral("2024-05-01 08:00:00");
        QTest::newRow("once ahead") << sh << now << "2024-05-01 09:00:00"
                                    << "once" << 1 << QStringList{"2024-05-01 09:00:00"} << "2024-05-01 09:00:00";
        // Grace for once: a time up to 120 s in the past fires one second after now. At 150 s late
        // it is gone.
        QTest::newRow("once 90 s late fires in a second")
            << sh << now << "2024-05-01 07:58:30"
            << "once" << 1 << QStringList{"2024-05-01 08:00:01"} << "2024-05-01 08:00:01";
        QTest::newRow("once 120 s late still fires")
            << sh << now << "2024-05-01 07:58:00"
            << "once" << 1 << QStringList{"2024-05-01 08:00:01"} << "2024-05-01 08:00:01";
        QTest::newRow("once 150 s late is gone") << sh << now << "2024-05-01 07:57:30"
                                                 << "once" << 0 << QStringList{} << QString();
        // An occurrence exactly at now is skipped, so the first one is the next day. Fourteen
        // daily occurrences, 05-02 to 05-15, are the whole window.
        QTest::newRow("daily from three days ago skips now itself")
            << sh << now << "2024-04-28 08:00:00"
            << "daily" << 14 << QStringList{"2024-05-02 08:00:00", "2024-05-03 08:00:00"} << "2024-05-15 08:00:00";
        // The repeat text is trimmed and lowercased in the test slot, so this row tests the
        // normalised form. A base six years back still yields today's 09:30 as the first
        // occurrence, since it is after now.
        QTest::newRow("daily from six years ago")
            << sh << now << "2018-05-01 09:30:00"
            << " Daily " << 14 << QStringList{"2024-05-01 09:30:00"} << "2024-05-14 09:30:00";
        // Twelve hourly slots: 06:15 and 07:15 are past, so they run from 08:15 to 19:15.
        QTest::newRow("hourly") << sh << now << "2024-05-01 06:15:00"
                                << "hourly" << 12 << QStringList{"2024-05-01 08:15:00", "2024-05-01 09:15:00"}
                                << "2024-05-01 19:15:00";
        // Minutely keeps the base's seconds: the first slot after 08:00:00 is 08:00:30, and the
        // twelfth is 08:11:30.
        QTest::newRow("minutely from two days ago")
            << sh << now << "2024-04-29 07:59:30"
            << "minutely" << 12 << QStringList{"2024-05-01 08:00:30"} << "2024-05-01 08:11:30";
        // 05-01 08:00 equals now and is skipped, so the eight weekly occurrences run from 05-08 to
        // 06-26.
        QTest::newRow("weekly") << sh << now << "2024-04-24 08:00:00"
                                << "weekly" << 8 << QStringList{"2024-05-08 08:00:00"} << "2024-06-26 08:00:00";
        // Each month is counted from the base rather than from the previous occurrence. The day is
        // clamped to the month's last day (29 Feb, 30 Apr) and goes back to 31 whenever the month
        // has one.
        QTest::newRow("monthly from 31 January")
            << sh << "2024-01-01 08:00:00"
            << "2024-01-31 09:00:00"
            << "monthly" << 6 << QStringList{"2024-01-31 09:00:00", "2024-02-29 09:00:00", "2024-03-31 09:00:00",
                                             "2024-04-30 09:00:00", "2024-05-31 09:00:00", "2024-06-30 09:00:00"}
            << "2024-06-30 09:00:00";
        // Counting from a base a year back still gives 05-31, not a clamped 05-30.
        QTest::newRow("monthly from 31 January a year back")
            << sh << now << "2023-01-31 09:00:00"
            << "monthly" << 6 << QStringList{"2024-05-31 09:00:00", "2024-06-30 09:00:00", "2024-07-31 09:00:00"}
            << "2024-10-31 09:00:00";
        // A 29 February base falls on 28 February in common years.
        QTest::newRow("yearly from 29 February")
            << sh << "2024-01-01 08:00:00"
            << "2024-02-29 07:00:00"
            << "yearly" << 3 << QStringList{"2024-02-29 07:00:00", "2025-02-28 07:00:00", "2026-02-28 07:00:00"}
            << "2026-02-28 07:00:00";
        // It returns to the 29th in the next leap year, 2028.
        QTest::newRow("yearly from 29 February back to a leap year")
            << sh << "2027-05-01 08:00:00"
            << "2020-02-29 07:00:00"
            << "yearly" << 3 << QStringList{"2028-02-29 07:00:00", "2029-02-28 07:00:00", "2030-02-28 07:00:00"}
            << "2030-02-28 07:00:00";
        // An unknown repeat type behaves like once when the time is ahead.
        QTest::newRow("unknown repeat ahead")
            << sh << now << "2024-05-01 09:00:00"
            << "fortnightly" << 1 << QStringList{"2024-05-01 09:00:00"} << "2024-05-01 09:00:00";
        // An unknown repeat type gets no grace: 60 s late already gives nothing.
        QTest::newRow("unknown repeat has no grace") << sh << now << "2024-05-01 07:59:00"
                                                     << "fortnightly" << 0 << QStringList{} << QString();
        // Daily keeps the wall-clock 08:00 across the spring change, so the interval across 31
        // March is 23 hours.
        QTest::newRow("berlin daily keeps 08:00 across spring")
            << be << "2024-03-29 12:00:00"
            << "2024-03-29 08:00:00"
            << "daily" << 14 << QStringList{"2024-03-30 08:00:00", "2024-03-31 08:00:00", "2024-04-01 08:00:00"}
            << "2024-04-12 08:00:00";
        QTest::newRow("berlin weekly keeps 08:00 across autumn")
            << be << "2024-10-20 12:00:00"
            << "2024-10-21 08:00:00"
            << "weekly" << 8 << QStringList{"2024-10-21 08:00:00", "2024-10-28 08:00:00"} << "2024-12-09 08:00:00";
        // A base inside the gap moves to 03:30 only on the gap day. The other days keep 02:30.
        QTest::newRow("berlin daily in the gap moves forward that day only")
            << be << "2024-03-30 00:00:00"
            << "2024-03-30 02:30:00"
            << "daily" << 14 << QStringList{"2024-03-30 02:30:00", "2024-03-31 03:30:00", "2024-04-01 02:30:00"}
            << "2024-04-12 02:30:00";
        // Hourly adds a fixed 3600 s: 01:30 winter time plus one hour is 03:30 summer time. The
        // twelve slots are 00:30, 01:30, then 03:30 through 12:30.
        QTest::newRow("berlin hourly is a fixed duration")
            << be << "2024-03-31 00:00:00"
            << "2024-03-31 00:30:00"
            << "hourly" << 12 << QStringList{"2024-03-31 00:30:00", "2024-03-31 01:30:00", "2024-03-31 03:30:00"}
            << "2024-03-31 12:30:00";
    }
    void expandsOccurrencesByRepeatType() {
        QFETCH(QString, zone);
        QFETCH(QString, now);
        QFETCH(QString, base);
        QFETCH(QString, repeat);
        QFETCH(int, count);
        QFETCH(QStringList, head);
        QFETCH(QString, last);
        const QTimeZone tz = zoneNamed(zone);
        // The repeat text is normalised here before it reaches buildOccurrences.
        const QStringList got = formatted(buildOccurrences(local(base), repeat.trimmed().toLower(), at(now, tz), tz));
        QCOMPARE(got.size(), count);
        QCOMPARE(got.mid(0, head.size()), head);
        // An empty result is compared as an empty string to match the QString() in the last
        // column.
        QCOMPARE(got.isEmpty() ? QString() : got.last(), last);
    }

    // Base 02:30 on 26 October gives 26th 02:30 summer time, 27th 02:30 on the first (summer)
    // pass, and 28th 02:30 winter time. So the first gap is 86400 s and the second is 86400 + 3600
    // = 90000 s. The size check guards the index access.
    void daylightSavingKeepsTheInstantsApart() {
        const QTimeZone berlin = zoneNamed("Europe/Berlin");
        const auto daily =
            buildOccurrences(local("2024-10-26 02:30:00"), "daily", at("2024-10-26 00:00:00", berlin), berlin);
        QVERIFY(daily.size() >= 3);
        // The overlap's first 02:30 is still summer time; the day around it is 25 hours long.
        QCOMPARE(daily[1].at.offsetFromUtc(), 7200);
        QCOMPARE(daily[0].at.secsTo(daily[1].at), 86400);
        QCOMPARE(daily[1].at.secsTo(daily[2].at), 90000);
    }

    // A base at 07:59 is 60 s late at 08:00 and 120 s late at 08:01; both are within grace. Each
    // run fires one second after its own now, but both keep idTime at the resolved base. The
    // notification id is therefore the same on every run and equal to the base time's id.
    void lateOnceKeepsTheIdOfItsOwnTime() {
        const QTimeZone sh = zoneNamed("Asia/Shanghai");
        const auto base = local("2024-05-01 07:59:00");
        const auto first = buildOccurrences(base, "once", at("2024-05-01 08:00:00", sh), sh);
        const auto later = buildOccurrences(base, "once", at("2024-05-01 08:01:00", sh), sh);
        QCOMPARE(first.size(), 1);
        QCOMPARE(later.size(), 1);
        QVERIFY(first[0].grace);
        QCOMPARE(formatDateTime(later[0].at), QStringLiteral("2024-05-01 08:01:01"));
        QCOMPARE(buildNotificationId(3, first[0].idTime), buildNotificationId(3, later[0].idTime));
        QCOMPARE(buildNotificationId(3, first[0].idTime), buildNotificationId(3, resolve(base, sh)));
    }

    // The expected ids are fixed values, so any change to the id function fails here.
    void buildsNotificationIds_data() {
        QTest::addColumn<qint64>("reminderId");
        QTest::addColumn<QString>("time");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("server reminder") << qint64(42) << "2024-05-01 08:30:00" << qint64(132617521);
        QTest::newRow("another") << qint64(7) << "2024-05-01 15:00:00" << qint64(2017667827);
    }
    void buildsNotificationIds() {
        QFETCH(qint64, reminderId);
        QFETCH(QString, time);
        QFETCH(qint64, expected);
        const QTimeZone sh = zoneNamed("Asia/Shanghai");
        // isoLocal gives local ISO text with a T and milliseconds. replace changes time itself, so
        // the next line parses the T form, which parseDateTime also accepts.
        QCOMPARE(isoLocal(at(time, sh)), time.replace(u' ', u'T') + QStringLiteral(".000"));
        QCOMPARE(buildNotificationId(reminderId, at(time, sh)), expected);
    }

    void contentBasedIdIgnoresSurroundingBlanks() {
        const QTimeZone sh = zoneNamed("Asia/Shanghai");
        // The content is trimmed before the id is derived, so both calls give the same id. The
        // same value shows up as the detected reminder id in the tracked-path test.
        QCOMPARE(buildContentBasedReminderId(QStringLiteral("开会"), at("2024-05-01 15:00:00", sh)), qint64(112454358));
        QCOMPARE(buildContentBasedReminderId(QStringLiteral(" 开会 "), at("2024-05-01 15:00:00", sh)),
                 qint64(112454358));
    }

    // json::dump output is compared as text, so the order of payload members matters. The expected
    // payload normalises " ONCE " to once and the text "1" to 1. It adds type,
    // original_remind_time and a title built from creator_name, and leaves out status and
    // triggered.
    void payloadKeepsItsKeyOrder() {
        const QTimeZone sh = zoneNamed("Asia/Shanghai");
        const Json list = json::parse(
            QStringLiteral(R"([{"id":7,"content":"开会","remind_time":"2024-05-01 15:00:00","repeat_type":" ONCE ",)"
                           R"("is_friend_reminder":"1","creator_name":"小王","status":"pending","triggered":0}])"));
        // The empty second argument means nothing is tracked yet.
        const auto selection = serverCandidates(list, {}, at("2024-05-01 08:00:00", sh), sh);
        QCOMPARE(selection.selected.size(), 1);
        const Candidate& c = selection.selected[0];
        // This equals the second buildsNotificationIds row: reminder 7 at 15:00.
        QCOMPARE(c.notificationId, qint64(2017667827));
        QCOMPARE(c.reminderId, qint64(7));
        QCOMPARE(json::dump(c.payload),
                 QStringLiteral(R"({"type":"reminder","id":7,"content":"开会","remind_time":"2024-05-01 15:00:00",)"
                                R"("original_remind_time":"2024-05-01 15:00:00","repeat_type":"once",)"
                                R"("is_friend_reminder":1,"creator_name":"小王","title":"📢 来自 小王 的提醒"})"));
    }

    // A numeric text id is read as a number. message stands in for missing content, with a default
    // text when both are missing. A friend flag without a creator name gets the plain title. The
    // item is left out with no integer id, no readable time, or when it is not an object.
    void readsServerItemsLeniently_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("payload");  // expected payload text, empty when the item is left out
        // The remind time is copied unchanged into original_remind_time in every kept payload.
        const QString tail =
            QStringLiteral(R"("remind_time":"2024-05-01 09:00:00","original_remind_time":"2024-05-01 09:00:00",)");
        QTest::newRow("text id, message, defaults")
            << R"({"id":"12","message":"喝水","remind_time":"2024-05-01 09:00:00"})"
            << R"({"type":"reminder","id":12,"content":"喝水",)" + tail +
                   R"("repeat_type":"once","is_friend_reminder":0,"creator_name":"","title":"📢 任务提醒"})";
        QTest::newRow("no text at all")
            << R"({"id":13,"remind_time":"2024-05-01 09:00:00","creator_name":"小王","is_friend_reminder":0})"
            << R"({"type":"reminder","id":13,"content":"您有一个提醒",)" + tail +
                   R"("repeat_type":"once","is_friend_reminder":0,"creator_name":"小王","title":"📢 任务提醒"})";
        QTest::newRow("friend without a name")
            << R"({"id":14,"content":"x","remind_time":"2024-05-01 09:00:00","is_friend_reminder":1})"
            << R"({"type":"reminder","id":14,"content":"x",)" + tail +
                   R"("repeat_type":"once","is_friend_reminder":1,"creator_name":"","title":"📢 任务提醒"})";
        QTest::newRow("id not a number") << R"({"id":"abc","remind_time":"2024-05-01 09:00:00"})"
                                         << "";
        QTest::newRow("id fractional") << R"({"id":4.5,"remind_time":"2024-05-01 09:00:00"})"
                                       << "";
        QTest::newRow("no id") << R"({"remind_time":"2024-05-01 09:00:00"})"
                               << "";
        QTest::newRow("no time") << R"({"id":3})"
                                 << "";
        QTest::newRow("time unreadable") << R"({"id":3,"remind_time":"下周"})"
                                         << "";
        QTest::newRow("not an object") << "5"
                                       << "";
    }
    void readsServerItemsLeniently() {
        QFETCH(QString, item);
        QFETCH(QString, payload);
        const QTimeZone sh = zoneNamed("Asia/Shanghai");
        const Json list = Json::array({json::parse(item)});
        const auto selection = serverCandidates(list, {}, at("2024-05-01 08:00:00", sh), sh);
        QCOMPARE(selection.selected.isEmpty() ? QString() : json::dump(selection.selected[0].payload), payload);
    }

    // Statuses are trimmed and compared without case. "undone", "未完成" and "not completed" each
    // contain a finished word but are not skipped, so the match is on the whole value.
    void skipsFinishedStatusesOnly_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("skipped");
        for (const char* s : {"done", " DONE ", "Completed", "inactive", "已完成", "完成", "停用"})
            QTest::newRow(s) << QString::fromUtf8(s) << true;
        for (const char* s : {"未完成", "undone", "pending", "", "not completed"})
            QTest::newRow(*s ? s : "empty") << QString::fromUtf8(s) << false;
    }
    void skipsFinishedStatusesOnly() {
        QFETCH(QString, status);
        QFETCH(bool, skipped);
        QCOMPARE(shouldSkipReminder(status), skipped);
        const QTimeZone sh = zoneNamed("Asia/Shanghai");
        Json item = serverReminder(1, "2024-05-01 09:00:00");
        item["status"] = status.toStdString();
        const auto selection = serverCandidates(Json::array({item}), {}, at("2024-05-01 08:00:00", sh), sh);
        // total counts candidates before the cap. A skipped item contributes none.
        QCOMPARE(selection.total, skipped ? 0 : 1);
    }

    // Five daily reminders, at 11:00 to 15:00, are all still ahead at 08:00. Each has 14
    // occurrences, for 70 in total. The cap of 60 keeps twelve full days of five, so the last one
    // kept is 05-12 15:00.
    void keepsTheSixtyEarliest() {
        const QTimeZone sh = zoneNamed("Asia/Shanghai");
        const QDateTime now = at("2024-05-01 08:00:00", sh);
        Json list = Json::array();
        for (int i = 1; i <= 5; ++i)
            list.push_back(serverReminder(i, QStringLiteral("2024-05-01 1%1:00:00").arg(i), "daily"));
        const auto selection = serverCandidates(list, {}, now, sh);
        QCOMPARE(selection.total, 70);
        QCOMPARE(selection.selected.size(), 60);
        // Twelve days of all five; the last two days are dropped.
        QCOMPARE(formatDateTime(selection.selected.last().scheduledAt), QStringLiteral("2024-05-12 15:00:00"));
        // With nothing tracked or pending, every selected candidate becomes a new schedule. The
        // summary adds a warning line because candidates exceeded the cap.
        const ApplyPlan plan = planApply(selection, {}, {}, now, sh);
        QCOMPARE(plan.scheduled, 60);
        QCOMPARE(
            applySummary(plan, QStringLiteral("服务端提醒同步"), 5),
            (QStringList{
                "✅ [提醒同步] 服务端提醒同步完成: 服务端提醒=5, 候选排程=70, 实际排程=60, 新安排=60, 复用=0, 取消=0",
                "⚠️ [提醒同步] 候选排程超出系统承载上限，已按最近时间均衡保留 60 "
                "条本地提醒"}));
    }

    // A long mixed list keeps exactly the notifications that sorting every occurrence of every
    // reminder would keep, ties and the cut at the limit included.
    void keepsTheEarliestOfEveryOccurrence_data() {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("now");
        QTest::addColumn<int>("reminders");
        QTest::newRow("shanghai") << "Asia/Shanghai"
                                  << "2024-05-01 08:00:00" << 400;
        QTest::newRow("berlin before the autumn change") << "Europe/Berlin"
                                                         << "2024-10-26 23:30:00" << 400;
        QTest::newRow("fewer than the limit") << "Asia/Shanghai"
                                              << "2024-05-01 08:00:00" << 4;
    }
    // The expected result comes from expanding every item with buildOccurrences and sorting all of
    // them with selectCandidates. serverCandidates must match it entry for entry, including ties
    // and the cut. The Berlin row puts many occurrences across the autumn overlap.
    void keepsTheEarliestOfEveryOccurrence() {
        QFETCH(QString, zone);
        QFETCH(QString, now);
        QFETCH(int, reminders);
        const QTimeZone tz = zoneNamed(zone);
        const QDateTime current = at(now, tz);
        const char* repeats[] = {"once", "daily", "weekly", "monthly", "yearly", "hourly", "minutely", "workdays"};
        Json list = Json::array();
        QList<Candidate> every;
        for (int i = 0; i < reminders; ++i) {
            // Every fifth one repeats an earlier reminder under its id and time with another
            // text, so that its notifications tie with that one's.
            const int same = i % 5 == 4 ? i - 3 : i;
            const char* repeat = repeats[same % 8];
            // once items get (same%50 − 1) × 600 s: same=0 is 600 s past, beyond grace, and yields
            // nothing, while same=8 is 4200 s ahead. The others start same%40 days and same%7
            // quarter-hours back; for example, same=1 starts 86400 + 900 s back.
            const qint64 offset = same % 8 == 0 ? (same % 50 - 1) * 600 : -qint64(same % 40) * 86400 - same % 7 * 900;
            const QString time = formatDateTime(current.addSecs(offset));
            // Every third item shares reminder id 1, so ties on reminder id are common.
            Json item = serverReminder(same % 3 == 0 ? 1 : same, time, QString::fromLatin1(repeat));
            item["content"] = "提醒" + std::to_string(i);
            list.push_back(item);
            // The base is read back from the stored text, so the expected and actual expansions
            // start from the same seconds-precision value.
            const LocalTime base = *parseLocalTime(item["remind_time"], tz);
            for (const Occurrence& o : buildOccurrences(base, QString::fromLatin1(repeat), current, tz)) {
                const qint64 id = item["id"].get<qint64>();
                // The Candidate fields are reminder id, notification id, time and payload. Here
                // the payload holds only the content, which is compared with the content member of
                // the real payload.
                every.append({id, buildNotificationId(id, o.idTime), o.at, item["content"]});
            }
        }
        const QList<Candidate> expected = selectCandidates(every);
        const auto selection = serverCandidates(list, {}, current, tz);
        QCOMPARE(selection.total, int(every.size()));
        QCOMPARE(selection.selected.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            const Candidate& got = selection.selected[i];
            QCOMPARE(got.reminderId, expected[i].reminderId);
            QCOMPARE(got.notificationId, expected[i].notificationId);
            QCOMPARE(got.scheduledAt, expected[i].scheduledAt);
            QCOMPARE(got.payload["content"], expected[i].payload);
        }
    }

    // Time comes first: {0,5}, one minute later, is last despite the lowest reminder id. Among the
    // ties at 09:00 the order is reminder id 1 before 2, then notification id 20 before 30.
    void ordersTiesByReminderThenNotificationId() {
        const QTimeZone sh = zoneNamed("Asia/Shanghai");
        const QDateTime t = at("2024-05-01 09:00:00", sh);
        const QList<Candidate> picked =
            selectCandidates({{2, 10, t, {}}, {1, 30, t, {}}, {0, 5, t.addSecs(60), {}}, {1, 20, t, {}}});
        QList<qint64> order;
        for (const auto& c : picked) order << c.notificationId;
        QCOMPARE(order, (QList<qint64>{20, 30, 10, 5}));

        // The same order when it comes out of a server list.
        const auto selection = serverCandidates(
            Json::array({serverReminder(2, "2024-05-01 09:00:00"), serverReminder(1, "2024-05-01 09:00:00")}), {},
            at("2024-05-01 08:00:00", sh), sh);
        QCOMPARE(selection.selected[0].reminderId, qint64(1));
        QCOMPARE(selection.selected[1].reminderId, qint64(2));
    }

    // Sixty tracked entries fired between 60 and about 30.5 minutes ago (the last is at −3600 + 59
    // × 30 s). One more is due at 10:00 with a null id. Only the future tracked entry and the
    // detected one become candidates, for a total of 2.
    void detectedPathLeavesPassedTrackedEntriesOut() {
        const QTimeZone sh = zoneNamed("Asia/Shanghai");
        const QDateTime now = at("2024-05-01 08:00:00", sh);
        TrackedMap tracked;
        for (int i = 0; i < 60; ++i) {
            const QDateTime fired = now.addSecs(-3600 + i * 30);
            tracked.append(
                {1000 + i, Json{{"type", "reminder"}, {"id", 1000 + i}, {"remind_time", formatDateTime(fired)}}});
        }
        tracked.append({2000, Json{{"type", "reminder"}, {"id", nullptr}, {"remind_time", "2024-05-01 10:00:00"}}});
        const auto selection = detectedCandidates(
            {{QStringLiteral("开会"), QStringLiteral("2024-05-01 15:00:00"), {}, nullptr}}, tracked, now, sh);
        QCOMPARE(selection.total, 2);
        QCOMPARE(selection.selected[0].notificationId, qint64(2000));
        // The detected one's reminder id is the content-based id of its text and time.
        QCOMPARE(selection.selected[0].reminderId, qint64(2000));  // no id in the payload: its notification id
        QCOMPARE(selection.selected[1].reminderId, qint64(112454358));
        // The fired ones are still kept for a day by the apply step.
        const ApplyPlan plan = planApply(selection, tracked, {2000}, now, sh);
        QCOMPARE(plan.desired.size(), 62);
        QCOMPARE(plan.scheduled, 1);
        QCOMPARE(plan.cancelled, 0);
    }

    // Empty text is no problem. Unreadable text or a non-object counts as one problem. Inside an
    // object, each member is checked alone: a non-numeric name or a non-object value is one
    // problem each, and the other members are kept in order.
    void readsTrackedMapsMemberByMember_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::addColumn<int>("problems");
        QTest::newRow("absent") << "" << QList<qint64>{} << 0;
        QTest::newRow("not json") << "{oops" << QList<qint64>{} << 1;
        QTest::newRow("an array") << "[]" << QList<qint64>{} << 1;
        QTest::newRow("one bad name, one bad value")
            << R"({"11":{"id":1},"abc":{"id":2},"12":5,"13":{"id":3}})" << QList<qint64>{11, 13} << 2;
    }
    void readsTrackedMapsMemberByMember() {
        QFETCH(QString, text);
        QFETCH(QList<qint64>, ids);
        QFETCH(int, problems);
        const TrackedLoad load = parseTracked(text);
        QList<qint64> got;
        for (const auto& e : load.map) got << e.id;
        QCOMPARE(got, ids);
        QCOMPARE(load.problems.size(), problems);
        for (const auto& line : load.problems)
            QVERIFY(line.startsWith(QStringLiteral("⚠️ [提醒同步] 解析本地通知跟踪信息失败: ")));
        // Serialising and reading the map again must give the same map.
        if (!ids.isEmpty()) QCOMPARE(parseTracked(serializeTracked(load.map)).map, load.map);
    }

    // Empty text gives an empty array with no problem. An object instead of an array sets a
    // problem line. An array is returned unchanged.
    void readsTheCachedList() {
        QCOMPARE(parseCached(QString()).list, Json::array());
        QVERIFY(!parseCached(QString()).problem);
        QVERIFY(parseCached(QStringLiteral("{}"))
                    .problem->startsWith(QStringLiteral("⚠️ [提醒同步] 解析缓存提醒失败: ")));
        QCOMPARE(parseCached(QStringLiteral(R"([{"id":1}])")).list, json::parse(QStringLiteral(R"([{"id":1}])")));
    }

    // The first run is 60 s late, within grace, so it is scheduled at now + 1 s. Thirty seconds
    // later it has fired, so nothing is pending, but its tracked entry is passed back. That keeps
    // it from being scheduled again.
    void aLateOnceAlreadyTrackedIsNotFiredAgain() {
        const QTimeZone sh = zoneNamed("Asia/Shanghai");
        const Json list = Json::array({serverReminder(5, "2024-05-01 07:59:00")});
        const QDateTime first = at("2024-05-01 08:00:00", sh);
        const auto run1 = planApply(serverCandidates(list, {}, first, sh), {}, {}, first, sh);
        QCOMPARE(run1.scheduled, 1);
        QCOMPARE(run1.actions[0].at, first.addSecs(1));

        // Thirty seconds later it has fired: it is not scheduled again, nor a second one added.
        const QDateTime second = first.addSecs(30);
        const auto run2 = planApply(serverCandidates(list, run1.desired, second, sh), run1.desired, {}, second, sh);
        QCOMPARE(run2.actions.size(), 0);
        QCOMPARE(run2.desired, run1.desired);

        // Edited meanwhile: the new text replaces it under the same id.
        Json edited = list;
        edited[0]["content"] = "改了";
        const auto run3 = planApply(serverCandidates(edited, run1.desired, second, sh), run1.desired, {}, second, sh);
        QCOMPARE(run3.actions.size(), 1);
        QCOMPARE(run3.actions[0].id, run1.desired[0].id);
        QCOMPARE(run3.actions[0].at, second.addSecs(1));
    }
};

// Runs every slot under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestReminderSchedule)
#include "tst_reminder_schedule.moc"
