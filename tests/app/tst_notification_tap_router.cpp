/*
 * Drives routeNotificationTap against FakeRoot, a TapRouterHost over a real Navigator whose route
 * generator goes through chatRouteArguments, so chat routes become pages named "chat <id> <name>".
 * The table-driven case gives a payload and a canned backend lookup result. It then checks which
 * page ends on top, each lookup the router asked for, written as "id|content|friend", and each
 * reminder record it presented. The second case makes the host not ready, or leaves it without a
 * navigator, and expects the payload to be kept verbatim or normalised, with nothing pushed,
 * looked up or presented.
 */
#include "app/notification_tap_router.h"
#include "app/routes.h"
#include "widgets/navigator.h"

#include <QtTest>

namespace {

// The root as the router sees it, over a real navigator and the real route rules.
class FakeRoot : public QObject, public TapRouterHost {
public:
    // The stack starts with a single "home" page, so a payload that opens nothing leaves topPage()
    // at "home" and depth at 1; the generator returns nullptr for any route that
    // chatRouteArguments does not accept.
    FakeRoot() {
        navigator.replaceAll(named(QStringLiteral("home")));
        navigator.setRouteGenerator([](const QString& name, const QVariantMap& arguments) -> QWidget* {
            const auto chat = chatRouteArguments(name, arguments);
            // The rows expect a missing sender name to arrive here as 好友, so sender_id 7 with no
            // name gives "chat 7 好友".
            return chat ? named(QStringLiteral("chat %1 %2").arg(chat->friendId).arg(chat->friendName)) : nullptr;
        });
    }

    // Pages are told apart only by objectName, which is what topPage() and the expected "top"
    // column compare.
    static QWidget* named(const QString& name) {
        auto* page = new QWidget;
        page->setObjectName(name);
        return page;
    }

    QObject* routerLifetime() override { return this; }
    bool isReadyForTaps() const override { return ready; }
    void keepPendingNotificationPayload(QString payload) override { kept = payload; }
    // Clearing withNavigator makes the host report no stack, which is the "no navigation stack"
    // row.
    Navigator* tapNavigator() override { return withNavigator ? &navigator : nullptr; }
    QWidget* createSocialCenterPage() override { return named(QStringLiteral("social")); }
    QCoro::Task<std::optional<Json>> loadReminderFromServer(std::optional<qint64> reminderId,
                                                            std::optional<QString> content,
                                                            int isFriendReminder) override {
        // Absent id or content is written as "-", so a lookup with no id, no content and flag 0
        // reads "-|-|0"; an empty content stays empty, as in "12||0".
        lookups << QStringLiteral("%1|%2|%3")
                       .arg(reminderId ? QString::number(*reminderId) : QStringLiteral("-"),
                            content.value_or(QStringLiteral("-")))
                       .arg(isFriendReminder);
        // Returns the row's canned record, or nullopt when the row's found column was empty.
        co_return found;
    }
    QCoro::Task<> presentReminderNotification(Json record) override {
        // Records are compared character for character with the expected strings, so key order and
        // spacing matter.
        presented << json::dump(record);
        co_return;
    }

    // Safe to call only while the stack has a page, which the constructor guarantees.
    QString topPage() const { return navigator.currentPage()->objectName(); }

    Navigator navigator;
    bool ready = true;
    bool withNavigator = true;
    std::optional<QString> kept;
    std::optional<Json> found;
    QStringList lookups;
    QStringList presented;
};

// Stands for an absent payload, as distinct from the empty string, which is a payload of its own.
const QString kNull = QStringLiteral("<null>");

}  // namespace

class TestNotificationTapRouter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void routesByPayload_data() {
        QTest::addColumn<QString>("payload");      // kNull for no payload at all
        QTest::addColumn<QString>("found");        // what the backend lookup finds, "" for nothing
        QTest::addColumn<QString>("top");          // the page on top afterwards
        QTest::addColumn<QStringList>("lookups");  // "id|content|friend"
        QTest::addColumn<QStringList>("presented");

        // The canned backend reminder; rows that pass it as "found" show which fields the router
        // takes from the backend.
        const QString record =
            R"({"id":99,"content":"喝水","remind_time":"2024-05-01 09:00","is_friend_reminder":1,"creator_name":"小红"})";

        QTest::newRow("new message") << R"({"type":"new_message","sender_id":7,"sender_name":"小明"})"
                                     << ""
                                     << "chat 7 小明" << QStringList{} << QStringList{};
        QTest::newRow("new message without a name") << R"({"type":"new_message","sender_id":7})"
                                                    << ""
                                                    << "chat 7 好友" << QStringList{} << QStringList{};
        // Without a sender to open a chat with, the social centre: never a reminder lookup, whose
        // sheet would confirm a reminder nobody tapped.
        QTest::newRow("new message without a sender") << R"({"type":"new_message","sender_name":"小明"})"
                                                      << ""
                                                      << "social" << QStringList{} << QStringList{};
        // Even with a reminder available from the backend, a new_message without a sender makes no
        // lookup.
        QTest::newRow("new message without a sender, reminder there")
            << R"({"type":"new_message"})" << record << "social" << QStringList{} << QStringList{};
        // A sender id that is not a number counts as no sender, while the text "7" in the next row
        // is read as 7.
        QTest::newRow("new message with an unreadable id")
            << R"({"type":"new_message","sender_id":"abc"})" << record << "social" << QStringList{} << QStringList{};
        QTest::newRow("new message with a text id") << R"({"type":"new_message","sender_id":"7"})"
                                                    << ""
                                                    << "chat 7 好友" << QStringList{} << QStringList{};
        QTest::newRow("new messages") << R"({"type":"new_messages","count":3})"
                                      << ""
                                      << "social" << QStringList{} << QStringList{};
        // Fallback asks the backend with no id, no content and flag 0 and stays on home; nothing
        // is shown when the lookup finds nothing.
        QTest::newRow("fallback, nothing found") << R"({"type":"notification_fallback"})"
                                                 << ""
                                                 << "home" << QStringList{"-|-|0"} << QStringList{};
        QTest::newRow("fallback, reminder found")
            << R"({"type":"notification_fallback"})" << record << "home" << QStringList{"-|-|0"} << QStringList{record};
        // An empty payload and an absent one both behave like notification_fallback.
        QTest::newRow("empty payload") << "" << record << "home" << QStringList{"-|-|0"} << QStringList{record};
        QTest::newRow("no payload") << kNull << ""
                                    << "home" << QStringList{"-|-|0"} << QStringList{};

        // With both id and content present the payload is presented as it is, with no lookup, even
        // though the backend has a record.
        QTest::newRow("reminder with id and content")
            << R"({"type":"reminder","id":5,"content":"开会","remind_time":"2024-05-01 08:30","is_friend_reminder":0,"creator_name":""})"
            << record << "home" << QStringList{}
            << QStringList{
                   R"({"id":5,"content":"开会","remind_time":"2024-05-01 08:30","is_friend_reminder":0,"creator_name":""})"};
        // The text id "12" becomes the number 12, empty content causes a lookup, and with nothing
        // found the default text 您有一个提醒 fills in.
        QTest::newRow("older form, text id, empty content, nothing found")
            << R"({"id":"12","content":""})"
            << ""
            << "home" << QStringList{"12||0"}
            << QStringList{
                   R"({"id":12,"content":"您有一个提醒","remind_time":"","is_friend_reminder":0,"creator_name":""})"};
        // Blank content is filled from the backend, along with remind_time and the friend flag,
        // while the payload's own id 12 and creator_name 我 are kept.
        QTest::newRow("older form, blank content filled from the backend")
            << R"({"id":"12","content":"  ","creator_name":"我"})" << record << "home" << QStringList{"12|  |0"}
            << QStringList{
                   R"({"id":12,"content":"喝水","remind_time":"2024-05-01 09:00","is_friend_reminder":1,"creator_name":"我"})"};
        QTest::newRow("friend reminder without id, flag as text")
            << R"({"type":"reminder","content":"取快递","is_friend_reminder":"1"})"
            << ""
            << "home" << QStringList{"-|取快递|1"}
            << QStringList{
                   R"({"id":null,"content":"取快递","remind_time":"","is_friend_reminder":1,"creator_name":""})"};
        // With no id in the payload, the found id 99 and the backend's other fields are used, but
        // the payload's content 取快递 is kept.
        QTest::newRow("reminder without id takes the found id")
            << R"({"type":"reminder","content":"取快递"})" << record << "home" << QStringList{"-|取快递|0"}
            << QStringList{
                   R"({"id":99,"content":"取快递","remind_time":"2024-05-01 09:00","is_friend_reminder":1,"creator_name":"小红"})"};
        // reminder_id and message are read as id and content, and because both are present no
        // lookup is made.
        QTest::newRow("reminder_id and message of the older form")
            << R"({"reminder_id":8,"message":"旧字段"})"
            << ""
            << "home" << QStringList{}
            << QStringList{R"({"id":8,"content":"旧字段","remind_time":"","is_friend_reminder":0,"creator_name":""})"};
        QTest::newRow("unparsable id asks the backend")
            << R"({"type":"reminder","id":"abc","content":"开会"})"
            << ""
            << "home" << QStringList{"-|开会|0"}
            << QStringList{R"({"id":null,"content":"开会","remind_time":"","is_friend_reminder":0,"creator_name":""})"};

        // An unknown type, or an object with neither a type nor reminder keys, is ignored even
        // when a reminder could be found.
        QTest::newRow("unknown type") << R"({"type":"promotion","id":1})" << record << "home" << QStringList{}
                                      << QStringList{};
        QTest::newRow("no type, no reminder keys")
            << R"({"title":"x"})" << record << "home" << QStringList{} << QStringList{};
        // Text that is not JSON, or JSON that is not an object, is treated as the fallback.
        QTest::newRow("not JSON") << "{oops" << record << "home" << QStringList{"-|-|0"} << QStringList{record};
        QTest::newRow("JSON but not an object") << "[1,2]"
                                                << ""
                                                << "home" << QStringList{"-|-|0"} << QStringList{};
    }
    void routesByPayload() {
        QFETCH(QString, payload);
        QFETCH(QString, found);
        QFETCH(QString, top);
        QFETCH(QStringList, lookups);
        QFETCH(QStringList, presented);
        FakeRoot root;
        if (!found.isEmpty()) root.found = json::parse(found);

        // kNull is passed as nullopt; every other value, the empty string included, is passed as a
        // payload.
        auto task = routeNotificationTap(&root, payload == kNull ? std::nullopt : std::optional(payload));
        // The router is a coroutine task, so its completion is polled before any result is
        // compared.
        QTRY_VERIFY(task.isReady());
        QCOMPARE(root.topPage(), top);
        QCOMPARE(root.lookups, lookups);
        QCOMPARE(root.presented, presented);
        // With a ready host that has a navigator, no row may leave a payload kept.
        QVERIFY(!root.kept);
    }

    void keepsThePayloadUntilTheHomePageIsReady_data() {
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("kept");
        QTest::newRow("not ready") << false << R"({"type":"new_messages","count":1})"
                                   << R"({"type":"new_messages","count":1})";
        // An empty payload is not kept as an empty string but as the fallback payload, while text
        // that is not JSON is kept unchanged.
        QTest::newRow("not ready, empty payload") << false << ""
                                                  << R"({"type":"notification_fallback"})";
        QTest::newRow("not ready, not JSON") << false << "{oops"
                                             << "{oops";
        QTest::newRow("no navigation stack") << true << R"({"type":"new_message","sender_id":7})"
                                             << R"({"type":"new_message","sender_id":7})";
    }
    void keepsThePayloadUntilTheHomePageIsReady() {
        QFETCH(bool, ready);
        QFETCH(QString, payload);
        QFETCH(QString, kept);
        FakeRoot root;
        root.ready = ready;
        // Each row has a single reason to defer: rows that are not ready still have a navigator,
        // and the ready row has none.
        root.withNavigator = ready ? false : true;
        auto task = routeNotificationTap(&root, payload);
        QTRY_VERIFY(task.isReady());
        // "-" stands for nothing kept.
        QCOMPARE(root.kept.value_or(QStringLiteral("-")), kept);
        // Depth 1 shows nothing was pushed onto the stack, which the not-ready rows still have.
        QCOMPARE(root.navigator.depth(), 1);
        QVERIFY(root.lookups.isEmpty());
        QVERIFY(root.presented.isEmpty());
    }
};

QTEST_MAIN(TestNotificationTapRouter)
#include "tst_notification_tap_router.moc"
