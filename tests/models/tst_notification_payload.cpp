// The payloads of our notifications as text, and how a tapped one is read back.
#include "models/notification_payload.h"

#include <QtTest>

using notification_payload::Kind;

// Registers Kind with the meta-type system so it can be a QTest data column and a QFETCH target.
Q_DECLARE_METATYPE(Kind)

class TestNotificationPayload : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void eachKindIsBuiltAndReadBack_data() {
        QTest::addColumn<Json>("payload");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Kind>("kind");

        namespace np = notification_payload;
        // Each row holds a built payload, the exact text it must serialise to (keys in the order
        // shown) and the kind that reading that text gives back.
        QTest::newRow("new message") << np::newMessage(Json(7), Json("小红"))
                                     << R"({"type":"new_message","sender_id":7,"sender_name":"小红"})"
                                     << Kind::kNewMessage;
        // The values keep whatever JSON type they were given, so a text id and a numeric name pass
        // through unchanged.
        QTest::newRow("new message, values as the backend gave them")
            << np::newMessage(Json("5"), Json(3)) << R"({"type":"new_message","sender_id":"5","sender_name":3})"
            << Kind::kNewMessage;
        QTest::newRow("new messages") << np::newMessages(3) << R"({"type":"new_messages","count":3})"
                                      << Kind::kNewMessages;
        // The eight values of the aggregate appear in the text in their written order, from id to
        // title.
        QTest::newRow("scheduled reminder")
            << np::scheduledReminder({Json(41), "开会", "2026-03-02 09:00:00", "2026-03-01 09:00:00", "daily", 1,
                                      "小明", "📢 来自 小明 的提醒"})
            << R"({"type":"reminder","id":41,"content":"开会","remind_time":"2026-03-02 09:00:00",)"
               R"("original_remind_time":"2026-03-01 09:00:00","repeat_type":"daily","is_friend_reminder":1,)"
               R"("creator_name":"小明","title":"📢 来自 小明 的提醒"})"
            << Kind::kReminder;
        // keptReminder keeps id as the text it was and keeps content. It drops the unknown "extra"
        // member and fills remind_time with null, is_friend_reminder with 0 and creator_name with
        // an empty string.
        QTest::newRow("kept reminder, missing values filled")
            << np::keptReminder(Json{{"content", "喝水"}, {"id", "12"}, {"extra", true}})
            << R"({"type":"reminder","id":"12","content":"喝水","remind_time":null,"is_friend_reminder":0,)"
               R"("creator_name":""})"
            << Kind::kReminder;
        QTest::newRow("fallback") << np::fallback() << R"({"type":"notification_fallback"})" << Kind::kFallback;
    }
    // Round trip: the text must match exactly, and reading it back must give the row's kind and
    // data equal to the built payload.
    void eachKindIsBuiltAndReadBack() {
        QFETCH(Json, payload);
        QFETCH(QString, text);
        QFETCH(Kind, kind);
        QCOMPARE(notification_payload::text(payload), text);
        const notification_payload::Tapped tapped = notification_payload::read(text);
        QCOMPARE(tapped.kind, kind);
        QCOMPARE(tapped.data, payload);
    }

    void tappedPayloadsOfOtherShapes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<Kind>("kind");
        // Objects with no type, or a null type, are still read as reminders when they carry id,
        // reminder_id or content.
        QTest::newRow("older reminder form: id") << R"({"id":3})" << true << Kind::kReminder;
        QTest::newRow("older reminder form: reminder_id") << R"({"reminder_id":3})" << true << Kind::kReminder;
        QTest::newRow("older reminder form: content, null type")
            << R"({"type":null,"content":"x"})" << true << Kind::kReminder;
        // Valid JSON objects stay readable even when no kind fits, and they come back as kUnknown.
        QTest::newRow("no type, no reminder keys") << R"({"count":2})" << true << Kind::kUnknown;
        // An unknown type string, or a type that is not a string, gives kUnknown even when
        // reminder keys are present.
        QTest::newRow("other type with reminder keys") << R"({"type":"promo","id":3})" << true << Kind::kUnknown;
        QTest::newRow("type of another JSON type") << R"({"type":1,"id":3})" << true << Kind::kUnknown;
        // Text that is not JSON, a top-level array and empty text are all unreadable.
        QTest::newRow("not JSON") << "new_message" << false << Kind::kUnknown;
        QTest::newRow("an array") << R"([{"type":"reminder"}])" << false << Kind::kUnknown;
        QTest::newRow("empty") << "" << false << Kind::kUnknown;
    }
    void tappedPayloadsOfOtherShapes() {
        QFETCH(QString, text);
        QFETCH(bool, readable);
        QFETCH(Kind, kind);
        const auto tapped = notification_payload::tryRead(text);
        QCOMPARE(tapped.has_value(), readable);
        // For unreadable text, tryRead returns no value and read throws some std::exception, so
        // the kind column is not checked.
        if (!readable) {
            QVERIFY_THROWS_EXCEPTION(std::exception, notification_payload::read(text));
            return;
        }
        QCOMPARE(tapped->kind, kind);
    }
};

QTEST_MAIN(TestNotificationPayload)
#include "tst_notification_payload.moc"
