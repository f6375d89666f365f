// What the friends page and the guestbook read from their records: the merge, the time texts and
// the lookups of a note card.

#include "pages/social/note_pictures.h"
#include "pages/social/social_records.h"

#include <QtTest>

namespace {

// Wednesday 2024-05-15 12:00, local time.
QDateTime now() { return QDateTime(QDate(2024, 5, 15), QTime(12, 0)); }

// Formats the moment that many seconds before now() as local "yyyy-MM-dd HH:mm:ss" text, the form
// the time readers parse. A negative count gives a moment after now, as the "future" row uses.
QString ago(qint64 seconds) { return now().addSecs(-seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

}  // namespace

// Each slot checks a pure reader from social_records against fixed records and the fixed now(), so
// no page or network is built. Only pickedPictures works on state, a NotePictures list.
class TestSocialRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each expected row lines up with the friend at the same index, so the rows also check that
    // the merge keeps the friends' order whatever order the conversations come in. The first
    // friend carries friend_id and the second only id.
    void merge_data() {
        QTest::addColumn<Json>("friends");
        QTest::addColumn<Json>("conversations");
        QTest::addColumn<Json>("expected");  // [unread, last message, last time] per friend
        const Json two = Json::parse(R"([{"friend_id": 2, "friend_username": "小明"}, {"id": 3, "username": "小红"}])");
        // With no conversations every friend still gets the three fields: an unread count of 0 and
        // null for the message and its time.
        QTest::newRow("no conversation") << two << Json::array()
                                         << Json::parse(R"([[0, null, null], [0, null, null]])");
        // The summaries arrive in the reverse order of the friends and still land on the right
        // one, matched by friend_id, or by id where a friend has no friend_id.
        QTest::newRow("by friend_id, else id")
            << two
            << Json::parse(R"([{"friend_id": 3, "unread_count": 4, "last_message": "在吗", "last_message_time": "t3"},
                              {"friend_id": 2, "unread_count": 1, "last_message": "好", "last_message_time": "t2"}])")
            << Json::parse(R"([[1, "好", "t2"], [4, "在吗", "t3"]])");
        // Friend 2 first gets 7, "旧" and "a", and then the second summary overwrites all three,
        // its null count becoming 0. The third summary has no friend_id, so its 9 reaches no one
        // and friend 3 keeps 0 and nulls.
        QTest::newRow("null count is 0, the later summary wins, one without friend_id is skipped")
            << two
            << Json::parse(R"([{"friend_id": 2, "unread_count": 7, "last_message": "旧", "last_message_time": "a"},
                              {"friend_id": 2, "unread_count": null, "last_message": "新", "last_message_time": "b"},
                              {"unread_count": 9, "last_message": "无主"}])")
            << Json::parse(R"([[0, "新", "b"], [0, null, null]])");
    }
    void merge() {
        QFETCH(Json, friends);
        QFETCH(Json, conversations);
        QFETCH(Json, expected);
        const Json merged = social::mergeFriends(friends, conversations);
        QCOMPARE(merged.size(), expected.size());
        // Only the three merged fields are compared; the friends' other keys are not checked here.
        for (size_t i = 0; i < merged.size(); ++i) {
            QCOMPARE(merged[i].at("unread_count"), expected[i][0]);
            QCOMPARE(merged[i].at("last_message"), expected[i][1]);
            QCOMPARE(merged[i].at("last_message_time"), expected[i][2]);
        }
        // The second friend has no friend_id, so getting 3 shows that friendIdOf falls back to id
        // on a merged record.
        QCOMPARE(social::friendIdOf(merged[1]), std::optional<qint64>(3));
    }

    void namesAndInitials() {
        // When both names are present, friend_username wins over username.
        QCOMPARE(social::friendNameOf(Json::parse(R"({"friend_username": "小明", "username": "x"})"), "未知用户"),
                 "小明");
        QCOMPARE(social::friendNameOf(Json::parse(R"({"username": "amy"})"), "未知用户"), "amy");
        // With neither name, the fallback passed as the second argument is returned.
        QCOMPARE(social::friendNameOf(Json::object(), "未知用户"), "未知用户");
        // The initial is the first character, upper-cased.
        QCOMPARE(social::initialOf("amy"), "A");
        QCOMPARE(social::initialOf(""), "");
        // The emoji takes two UTF-16 units, and the initial keeps both: it is the whole first
        // character, not one unit of it.
        QCOMPARE(social::initialOf(QString::fromUtf8("😀x")), QString::fromUtf8("😀"));
    }

    void friendshipButtons_data() {
        QTest::addColumn<Json>("result");
        QTest::addColumn<int>("button");
        using B = social::FriendshipButton;
        QTest::newRow("accepted") << Json::parse(R"({"friendship_status": "accepted"})") << int(B::kFriends);
        QTest::newRow("pending, sent") << Json::parse(
                                              R"({"friendship_status": "pending", "request_direction": "sent"})")
                                       << int(B::kSent);
        // Only a "sent" direction gives kSent. A pending request with no direction, or with
        // "received", gives kPending.
        QTest::newRow("pending, no direction")
            << Json::parse(R"({"friendship_status": "pending"})") << int(B::kPending);
        QTest::newRow("pending, received")
            << Json::parse(R"({"friendship_status": "pending", "request_direction": "received"})") << int(B::kPending);
        // A rejected status and a missing status both give kAdd.
        QTest::newRow("rejected") << Json::parse(R"({"friendship_status": "rejected"})") << int(B::kAdd);
        QTest::newRow("none given") << Json::object() << int(B::kAdd);
    }
    void friendshipButtons() {
        QFETCH(Json, result);
        QFETCH(int, button);
        QCOMPARE(int(social::friendshipButton(result)), button);
    }

    // Every row is measured against now(), Wednesday 2024-05-15 12:00. The form is chosen by
    // calendar date, not by elapsed hours.
    void messageTime_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("today") << "2024-05-15 09:05:00"
                               << "09:05";
        // The "Z" zone is not converted: the fields are shown as written, and the time counts as
        // today even though it is later than now.
        QTest::newRow("today, ISO with zone: fields as written") << "2024-05-15T23:30:00Z"
                                                                 << "23:30";
        // Only 12 hours 1 minute earlier, but on the previous date, so it is "yesterday" rather
        // than a clock time.
        QTest::newRow("yesterday") << "2024-05-14 23:59:00"
                                   << "昨天";
        // Three dates back from a Wednesday is a Sunday. The weekday form covers dates 2 to 6 days
        // back, as the next row shows at the far end.
        QTest::newRow("3 days ago: weekday") << "2024-05-12 08:00:00"
                                             << "周日";
        QTest::newRow("6 whole days ago: weekday") << "2024-05-09 13:00:00"
                                                   << "周四";
        // Exactly 7 dates back switches to month/day with no leading zeros: "5/8".
        QTest::newRow("7 whole days ago: month/day") << "2024-05-08 12:00:00"
                                                     << "5/8";
        QTest::newRow("long ago") << "2024-03-05T10:00:00"
                                  << "3/5";
        // Unreadable and empty text both give an empty string.
        QTest::newRow("unreadable") << "昨天下午"
                                    << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void messageTime() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(social::messageTimeText(text, now()), expected);
        // An absent time gives a null QString. It is checked once per row.
        QCOMPARE(social::messageTimeText(std::nullopt, now()), QString());
    }

    // Here elapsed seconds decide the form. 59 minutes gives a minute count and 23 hours an hour
    // count. 6 days gives a day count, and 7 days switches to a month-day date.
    void relativeTime_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("30 s") << ago(30) << "刚刚";
        // A time 10 minutes ahead gets the same text as one 30 seconds ago, not a negative count.
        QTest::newRow("future") << ago(-600) << "刚刚";
        QTest::newRow("59 min") << ago(59 * 60) << "59分钟前";
        QTest::newRow("23 h") << ago(23 * 3600) << "23小时前";
        QTest::newRow("6 days") << ago(6 * 86400) << "6天前";
        QTest::newRow("7 days") << ago(7 * 86400) << "5月8日";
        // Unreadable text comes back unchanged, whereas messageTimeText returns an empty string
        // for it.
        QTest::newRow("unreadable: unchanged") << "上周"
                                               << "上周";
        QTest::newRow("empty") << ""
                               << "";
    }
    void relativeTime() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(social::relativeTimeText(text, now()), expected);
    }

    void noteLookups_data() {
        QTest::addColumn<Json>("color");
        QTest::addColumn<QRgb>("argb");
        // The QRgb values are ARGB. 0xFFFFF9C4 is the colour returned for any absent or unusable
        // value below.
        QTest::newRow("absent") << Json() << QRgb(0xFFFFF9C4);
        QTest::newRow("six digits") << Json("#C8E6C9") << QRgb(0xFFC8E6C9);
        // Eight digits are read alpha first, so the 0x80 ends up in the alpha byte rather than
        // being dropped.
        QTest::newRow("eight digits keep their alpha") << Json("#80FF0000") << QRgb(0x80FF0000);
        QTest::newRow("no hex colour") << Json("pink") << QRgb(0xFFFFF9C4);
        // Three-digit shorthand is not accepted and falls back like any other non-colour.
        QTest::newRow("three digits") << Json("#FFF") << QRgb(0xFFFFF9C4);
        QTest::newRow("a number") << Json(123) << QRgb(0xFFFFF9C4);
    }
    void noteLookups() {
        QFETCH(Json, color);
        QFETCH(QRgb, argb);
        QCOMPARE(social::noteColor(color).rgba(), argb);
    }

    void rotation_data() {
        QTest::addColumn<Json>("value");
        QTest::addColumn<double>("degrees");
        QTest::newRow("number") << Json(2.5) << 2.5;
        // Numeric text is parsed the same way as a number, sign included.
        QTest::newRow("numeric text") << Json("-2.5") << -2.5;
        QTest::newRow("unreadable text") << Json("tilted") << 0.0;
        QTest::newRow("absent") << Json() << 0.0;
        QTest::newRow("another type") << Json::array() << 0.0;
        // "1e999" overflows a double to infinity, and a value that is not finite is turned into 0.
        QTest::newRow("not finite") << Json("1e999") << 0.0;
    }
    void rotation() {
        QFETCH(Json, value);
        QFETCH(double, degrees);
        QCOMPARE(social::noteRotation(value), degrees);
    }

    // A mood emoji is looked up under mood_tags by the tag string. It is empty when the tag is
    // absent or null, when the tag has no emoji, or when the table is missing. A reaction with no
    // emoji falls back to its own key.
    void emojis() {
        const Json config = Json::parse(
            R"({"mood_tags": {"happy": {"emoji": "😊", "label": "开心"}, "bare": {"label": "无"}},
                "reaction_types": {"like": "👍"}})");
        QCOMPARE(social::moodEmoji(config, Json("happy")), "😊");
        QCOMPARE(social::moodEmoji(config, Json("bare")), "");
        QCOMPARE(social::moodEmoji(config, Json("missing")), "");
        QCOMPARE(social::moodEmoji(config, Json()), "");
        QCOMPARE(social::moodEmoji(Json::object(), Json("happy")), "");
        QCOMPARE(social::reactionEmoji(config, "like"), "👍");
        QCOMPARE(social::reactionEmoji(config, "wow"), "wow");
        QCOMPARE(social::reactionEmoji(Json::object(), "like"), "like");
    }

    void picturesAndGrid() {
        const QString base = QStringLiteral("https://h/ai");
        // Each file_path is joined to the base with one slash, with the path kept as given, so
        // "/b.png" yields a double slash.
        QCOMPARE(social::notePictureUrls(
                     Json::parse(R"({"images": [{"file_path": "a.png"}, {"file_path": "/b.png"}]})"), base),
                 QStringList({"https://h/ai/a.png", "https://h/ai//b.png"}));
        // image_path is used only when images is empty. The next call shows that it is ignored
        // once images has entries.
        QCOMPARE(social::notePictureUrls(Json::parse(R"({"images": [], "image_path": "c.png"})"), base),
                 QStringList({"https://h/ai/c.png"}));
        QCOMPARE(social::notePictureUrls(Json::parse(R"({"images": [{"file_path": "a.png"}], "image_path": "c.png"})"),
                                         base),
                 QStringList({"https://h/ai/a.png"}));
        QCOMPARE(social::notePictureUrls(Json::object(), base), QStringList());
        // One picture gets tile size 0, two get 160, and three and nine both get 100.
        QCOMPARE(social::pictureTileSize(1), 0);
        QCOMPARE(social::pictureTileSize(2), 160);
        QCOMPARE(social::pictureTileSize(3), 100);
        QCOMPARE(social::pictureTileSize(9), 100);
    }

    void mayManage_data() {
        QTest::addColumn<qint64>("author");
        QTest::addColumn<qint64>("owner");
        QTest::addColumn<bool>("may");
        // The current user is 1. Managing is allowed when either the author or the wall's owner is
        // that user.
        QTest::newRow("own note on another wall") << qint64(1) << qint64(5) << true;
        QTest::newRow("another's note on own wall") << qint64(2) << qint64(1) << true;
        QTest::newRow("others' note on another wall") << qint64(2) << qint64(3) << false;
    }
    void mayManage() {
        QFETCH(qint64, author);
        QFETCH(qint64, owner);
        QFETCH(bool, may);
        const Json item = {{"author_id", author}};
        QCOMPARE(social::mayManage(item, owner, qint64(1)), may);
        // Without a signed-in user, mayManage is false in every row.
        QVERIFY(!social::mayManage(item, owner, std::nullopt));
    }

    void uploadOutcomes_data() {
        QTest::addColumn<int>("succeeded");
        QTest::addColumn<int>("failed");
        QTest::addColumn<QString>("text");
        QTest::newRow("all") << 3 << 0 << "成功上传3张图片";
        QTest::newRow("some") << 1 << 1 << "成功上传1张，失败1张";
        QTest::newRow("none") << 0 << 2 << "图片上传失败，请重试";
        // When nothing was tried, no text is given.
        QTest::newRow("nothing tried") << 0 << 0 << "";
    }
    void uploadOutcomes() {
        QFETCH(int, succeeded);
        QFETCH(int, failed);
        QFETCH(QString, text);
        QCOMPARE(social::uploadOutcomeText(succeeded, failed), text);
    }

    // Picked pictures are records: a removal never shifts another picture's id onto it.
    void pickedPictures() {
        // The ids that append returns identify records, and find resolves them whatever positions
        // the records hold.
        NotePictures pictures;
        // Four files go into an empty list, but only three ids come back and room is then 0, so
        // the fourth file is left out.
        const QList<quint64> batch = pictures.append({{"/a", "a"}, {"/b", "b"}, {"/c", "c"}, {"/d", "d"}});
        QCOMPARE(batch.size(), 3);
        QCOMPARE(pictures.room(), 0);
        // find returns a pointer into the list, so these writes change the stored record.
        pictures.find(batch[0])->state = NotePictures::State::kUploaded;
        pictures.find(batch[0])->imageId = 10;
        // remove takes a position, not an id. Index 0 is "a", and afterwards its id no longer
        // resolves while the ids of "b" and "c" still do.
        pictures.remove(0);  // while the second uploads
        QVERIFY(!pictures.find(batch[0]));
        NotePictures::Picture* second = pictures.find(batch[1]);
        second->state = NotePictures::State::kFailed;
        NotePictures::Picture* third = pictures.find(batch[2]);
        third->state = NotePictures::State::kUploaded;
        third->imageId = 12;
        // removeFailed drops only "b", the record marked kFailed. The uploaded "c" stays.
        pictures.removeFailed();
        QCOMPARE(pictures.size(), 1);
        QCOMPARE(pictures.items()[0].file.name, QStringLiteral("c"));
        QCOMPARE(pictures.uploadedIds(), QList<qint64>({12}));
        // After the removals a new file fits again. It is not uploaded, so uploadedIds is
        // unchanged.
        QCOMPARE(pictures.append({{"/e", "e"}}).size(), 1);
        QCOMPARE(pictures.uploadedIds(), QList<qint64>({12}));
    }
};

QTEST_GUILESS_MAIN(TestSocialRecords)
#include "tst_social_records.moc"
