/*
 * Tests the reminder presentation helpers, all table-driven. The presentation register suppresses
 * a repeat within 300 s, measured on a FakeClock and keyed by id or trimmed content. The
 * normalizers turn server or push records into one fixed shape. `pickReminder` finds a record in a
 * list by id, content or position. The remaining tests check time and meta lines, the stable
 * ordering and identity of banners, and banner keys and fallback text.
 */
#include "services/reminders/reminder_presentation.h"
#include "support/fake_clock.h"

#include <QtTest>

using namespace reminder_presentation;
using namespace std::chrono_literals;

namespace {
// Shorthand for parsing fixed JSON literals in the tests below.
Json parse(const char* text) { return Json::parse(text); }
}  // namespace

class TestReminderPresentation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The register keeps one reminder arriving by two entries to one presentation.
    void registerPresentation_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("secondsBetween");
        QTest::addColumn<bool>("secondPasses");
        // Worked rows: numeric 7 and text "7" share a key, so a repeat 299 s later is suppressed,
        // while at 300 s it passes again. Content is compared trimmed. A record with an id never
        // clashes with a content-only one. With neither an id nor non-blank content, nothing is
        // suppressed. A text id that does not parse falls back to content.
        QTest::newRow("same id within 300 s") << R"({"id": 7})"
                                              << R"({"id": "7", "content": "x"})" << 299 << false;
        QTest::newRow("same id after 300 s") << R"({"id": 7})"
                                             << R"({"id": 7})" << 300 << true;
        QTest::newRow("other id") << R"({"id": 7})"
                                  << R"({"id": 8})" << 0 << true;
        QTest::newRow("content only, trimmed") << R"({"content": " 喝水 "})"
                                               << R"({"content": "喝水"})" << 10 << false;
        QTest::newRow("content after 300 s") << R"({"content": "喝水"})"
                                             << R"({"content": "喝水"})" << 300 << true;
        QTest::newRow("id and content are separate") << R"({"id": 7, "content": "喝水"})"
                                                     << R"({"content": "喝水"})" << 0 << true;
        QTest::newRow("neither") << R"({})"
                                 << R"({"content": "  "})" << 0 << true;
        QTest::newRow("text id that does not parse goes by content") << R"({"id": "abc", "content": "喝水"})"
                                                                     << R"({"content": "喝水"})" << 0 << false;
    }
    void registerPresentation() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(int, secondsBetween);
        QFETCH(bool, secondPasses);
        FakeClock clock;
        ReminderPresentationRegister presented(clock);
        // The first presentation on an empty register always passes.
        QVERIFY(presented.registerPresentation(Json::parse(first.toStdString())));
        clock.advance(std::chrono::seconds(secondsBetween));
        QCOMPARE(presented.registerPresentation(Json::parse(second.toStdString())), secondPasses);
    }

    void normalizers_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("isFriend");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("banner");
        // Rows show a null creator_name becoming "", reminder_id and message filling id and
        // content, and a missing remind_time becoming "". The caller's friend flag decides
        // is_friend_reminder. In the last row, the data form keeps the given "1" while the banner
        // form writes 0; an unparsable id becomes null and missing content gets the default text.
        QTest::newRow("full personal")
            << R"({"id": 3, "content": "喝水", "remind_time": "2024-05-01 08:30:00", "is_friend_reminder": 0, "creator_name": null})"
            << false
            << R"({"id":3,"content":"喝水","remind_time":"2024-05-01 08:30:00","is_friend_reminder":0,"creator_name":""})"
            << R"({"id":3,"content":"喝水","remind_time":"2024-05-01 08:30:00","is_friend_reminder":0,"creator_name":""})";
        QTest::newRow("reminder_id, message, friend")
            << R"({"reminder_id": "12", "message": "带伞", "creator_name": "小林"})" << true
            << R"({"id":12,"content":"带伞","remind_time":"","is_friend_reminder":1,"creator_name":"小林"})"
            << R"({"id":12,"content":"带伞","remind_time":"","is_friend_reminder":1,"creator_name":"小林"})";
        QTest::newRow("nothing usable")
            << R"({"id": "x", "content": null, "is_friend_reminder": "1"})" << false
            << R"({"id":null,"content":"您有一个提醒","remind_time":"","is_friend_reminder":"1","creator_name":""})"
            << R"({"id":null,"content":"您有一个提醒","remind_time":"","is_friend_reminder":0,"creator_name":""})";
    }
    void normalizers() {
        QFETCH(QString, item);
        QFETCH(bool, isFriend);
        QFETCH(QString, data);
        QFETCH(QString, banner);
        const Json input = Json::parse(item.toStdString());
        QCOMPARE(json::dump(normalizeReminderData(input, isFriend)), data);
        QCOMPARE(json::dump(normalizeReminderForBanner(input, isFriend)), banner);
    }

    void pickReminderInOneList_data() {
        QTest::addColumn<QVariant>("id");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QVariant>("pickedId");
        const QVariant none;
        // The list holds 4 (id, content "喝水") and 5 (reminder_id "5", message "带伞 "). An id that
        // is given but absent returns nothing without falling back to content. Content is matched
        // trimmed on both sides. With neither an id nor content, the first record is picked.
        QTest::newRow("by id, else reminder_id") << QVariant(qint64(5)) << "" << QVariant(qint64(5));
        QTest::newRow("id not there: nothing, content not tried") << QVariant(qint64(9)) << "喝水" << none;
        QTest::newRow("by trimmed content, else message") << none << " 带伞 " << QVariant(qint64(5));
        QTest::newRow("neither: the first") << none << "  " << QVariant(qint64(4));
        QTest::newRow("unknown content") << none << "开会" << none;
    }
    void pickReminderInOneList() {
        QFETCH(QVariant, id);
        QFETCH(QString, content);
        QFETCH(QVariant, pickedId);
        const Json list = parse(R"([{"id": 4, "content": "喝水"}, {"reminder_id": "5", "message": "带伞 "}])");
        const std::optional<qint64> wanted = id.isValid() ? std::optional(id.toLongLong()) : std::nullopt;
        const std::optional<Json> hit = pickReminder(list, true, wanted, content);
        QCOMPARE(hit.has_value(), pickedId.isValid());
        if (hit) {
            QCOMPARE(recordId(*hit), std::optional(pickedId.toLongLong()));
            // Passing true marks the picked record as a friend reminder with the number 1.
            QCOMPARE(hit->at("is_friend_reminder"), Json(1));
        }
        // An empty list yields no record.
        QVERIFY(!pickReminder(Json::array(), false, std::nullopt, QString()));
    }

    void timeLines_data() {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("meta");
        // Parsable times, with or without seconds and with a space or a T, become "MM月dd日 HH:mm".
        // Unparsable text is shown as-is on the sheet but gives an empty meta line. The meta line
        // gets "来自 ", the trimmed name and two spaces only for a friend reminder that has a
        // non-blank name; the flag may be 1 or "1".
        QTest::newRow("seconds") << R"({"remind_time": "2024-05-01 08:30:00"})"
                                 << "05月01日 08:30"
                                 << "05月01日 08:30";
        QTest::newRow("iso, no seconds") << R"({"remind_time": "2024-12-24T19:05"})"
                                         << "12月24日 19:05"
                                         << "12月24日 19:05";
        QTest::newRow("not a time") << R"({"remind_time": "明早"})"
                                    << "明早"
                                    << "";
        QTest::newRow("no time") << R"({})"
                                 << ""
                                 << "";
        QTest::newRow("friend with name") << R"({"remind_time": "2024-05-01 08:30", "is_friend_reminder": "1",
                                                "creator_name": " 小林 "})"
                                          << "05月01日 08:30"
                                          << "来自 小林  05月01日 08:30";
        QTest::newRow("friend without name") << R"({"remind_time": "2024-05-01 08:30", "is_friend_reminder": 1,
                                                   "creator_name": ""})"
                                             << "05月01日 08:30"
                                             << "05月01日 08:30";
        QTest::newRow("personal never from") << R"({"is_friend_reminder": 0, "creator_name": "小林"})"
                                             << ""
                                             << "";
    }
    void timeLines() {
        QFETCH(QString, record);
        QFETCH(QString, sheet);
        QFETCH(QString, meta);
        const Json value = Json::parse(record.toStdString());
        QCOMPARE(sheetTimeLine(value), sheet);
        QCOMPARE(bannerMetaLine(value), meta);
    }

    void bannerOrderEarliestFirstUnreadableLast() {
        QList<Json> records{parse(R"({"id": 1, "remind_time": "2024-05-01 09:00:00"})"),
                            parse(R"({"id": 2, "remind_time": "明早"})"),
                            parse(R"({"id": 3, "remind_time": "2024-05-01 08:00:00"})"), parse(R"({"id": 4})")};
        // Parsable times sort earliest first. Records with unreadable or missing times compare as
        // equal and go last, so `stable_sort` keeps 2 before 4: 3 (08:00), 1 (09:00), 2, 4.
        std::stable_sort(records.begin(), records.end(), compareReminderBanners);
        QList<std::optional<qint64>> order;
        for (const Json& r : records) order << recordId(r);
        QCOMPARE(order, (QList<std::optional<qint64>>{3, 1, 2, 4}));
    }

    void bannerIdentity_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        // Ids decide identity when both records have one, compared by value, so 5 equals "5".
        // Otherwise trimmed content and the friend flag decide, with a missing flag counting as 0.
        QTest::newRow("same id, other text") << R"({"id": 5, "content": "a"})"
                                             << R"({"id": "5", "content": "b"})" << true;
        QTest::newRow("other id, same text") << R"({"id": 5, "content": "a"})"
                                             << R"({"id": 6, "content": "a"})" << false;
        QTest::newRow("one id missing: text and flag") << R"({"id": 5, "content": " a", "is_friend_reminder": 0})"
                                                       << R"({"content": "a"})" << true;
        QTest::newRow("flag differs") << R"({"content": "a", "is_friend_reminder": 1})"
                                      << R"({"content": "a"})" << false;
    }
    void bannerIdentity() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(isSameReminderBanner(Json::parse(a.toStdString()), Json::parse(b.toStdString())), same);
    }

    void bannerKeyAndText() {
        // The key is id, remind_time and a suffix chosen by the flag, joined by underscores. With
        // no id, the trimmed content takes its place, and a missing time leaves the double
        // underscore.
        QCOMPARE(bannerKey(parse(R"({"id": 5, "remind_time": "t"})"), true), QStringLiteral("5_t_primary"));
        QCOMPARE(bannerKey(parse(R"({"content": " 喝水 "})"), false), QStringLiteral("喝水__preview"));
        // Blank content falls back to the default unconfirmed-reminder text.
        QCOMPARE(bannerText(parse(R"({"content": "  "})")), QStringLiteral("您有一个未确认提醒"));
        // A text "1" counts as a friend reminder, but a boolean true gives 0.
        QCOMPARE(reminderType(parse(R"({"is_friend_reminder": "1"})")), 1);
        QCOMPARE(reminderType(parse(R"({"is_friend_reminder": true})")), 0);
    }
};

// Runs this suite under a full QApplication.
QTEST_MAIN(TestReminderPresentation)
#include "tst_reminder_presentation.moc"
