// How the records of the backend's answers are read: what makes an answer unreadable, what
// is taken leniently, and where lists and ids are found.

#include "models/answer_shapes.h"
#include "models/chat_response.h"
#include "models/file_records.h"

#include <QTest>

namespace {
// Parses literal text, for the tests that do not take data rows.
Json parse(const char* text) { return json::parse(QByteArray(text)); }
}  // namespace

class TestBackendRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The first rows read without error. In each later row, a single field of the wrong type makes
    // fromJson throw. A plans or reminders value of -1 means that list is absent, as distinct from
    // empty.
    void chatResponse_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("plans");      // -1: none
        QTest::addColumn<int>("reminders");  // -1: none
        QTest::addColumn<bool>("needsVerification");
        QTest::addColumn<bool>("resetAvailable");

        QTest::newRow("empty answer") << QByteArray("{}") << true << "" << -1 << -1 << false << false;
        // An explicit null reads the same as a missing field: the reply is empty and both lists
        // are absent.
        QTest::newRow("nulls are absent")
            << QByteArray(R"({"response":null,"detected_plans":null,"detected_reminders":null,"empty_list":null})")
            << true << "" << -1 << -1 << false << false;
        // The untested fields are accepted. The empty plan object still counts, giving 2 plans.
        // The empty reminder list is present, giving 0, not -1.
        QTest::newRow("full answer")
            << QByteArray(R"({"response":"好的","detected_plans":[{"title":"a"},{}],"detected_reminders":[],)"
                          R"("completed_plans":[1,2],"min_security_code_length":4,"success":false,)"
                          R"("needs_verification":true,"reset_available":true})")
            << true << "好的" << 2 << 0 << true << true;
        // The two flags are true only for JSON true. Text or a number reads as false without
        // throwing, unlike the other fields of a wrong type.
        QTest::newRow("flags as text are false") << QByteArray(R"({"needs_verification":"true","reset_available":1})")
                                                 << true << "" << -1 << -1 << false << false;
        // A reminder object with no content and no time is still read, so the count is 1.
        QTest::newRow("reminder without content or time")
            << QByteArray(R"({"detected_reminders":[{}]})") << true << "" << -1 << 1 << false << false;

        // An answer that is not an object cannot be read at all.
        QTest::newRow("answer is a list") << QByteArray("[]") << false << "" << -1 << -1 << false << false;
        QTest::newRow("response as number")
            << QByteArray(R"({"response":5})") << false << "" << -1 << -1 << false << false;
        QTest::newRow("empty_list as text")
            << QByteArray(R"({"empty_list":"true"})") << false << "" << -1 << -1 << false << false;
        QTest::newRow("add_action as number")
            << QByteArray(R"({"add_action":1})") << false << "" << -1 << -1 << false << false;
        QTest::newRow("subcategory as list")
            << QByteArray(R"({"subcategory_name":[]})") << false << "" << -1 << -1 << false << false;
        QTest::newRow("security_action as bool")
            << QByteArray(R"({"security_action":true})") << false << "" << -1 << -1 << false << false;
        QTest::newRow("plans as object") << QByteArray(R"({"detected_plans":{}})") << false << "" << -1 << -1 << false
                                         << false;
        QTest::newRow("plan item not an object")
            << QByteArray(R"({"detected_plans":["x"]})") << false << "" << -1 << -1 << false << false;
        QTest::newRow("plan title as number")
            << QByteArray(R"({"detected_plans":[{"title":3}]})") << false << "" << -1 << -1 << false << false;
        QTest::newRow("plan due date as number")
            << QByteArray(R"({"detected_plans":[{"due_date":3}]})") << false << "" << -1 << -1 << false << false;
        QTest::newRow("reminder item not an object")
            << QByteArray(R"({"detected_reminders":[1]})") << false << "" << -1 << -1 << false << false;
        QTest::newRow("reminder content as number")
            << QByteArray(R"({"detected_reminders":[{"content":1}]})") << false << "" << -1 << -1 << false << false;
        QTest::newRow("reminder recurrence as bool") << QByteArray(R"({"detected_reminders":[{"recurrence":false}]})")
                                                     << false << "" << -1 << -1 << false << false;
        QTest::newRow("completed plans as text")
            << QByteArray(R"({"completed_plans":"1"})") << false << "" << -1 << -1 << false << false;
        QTest::newRow("completed plans with text id")
            << QByteArray(R"({"completed_plans":[1,"2"]})") << false << "" << -1 << -1 << false << false;
        // Each completed plan id must be a whole number. Text or a fraction throws.
        QTest::newRow("completed plans with fraction")
            << QByteArray(R"({"completed_plans":[1.5]})") << false << "" << -1 << -1 << false << false;
    }
    void chatResponse() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, readable);
        const Json j = json::parse(answer);
        if (!readable) {
            // Only the exception type is checked, not which field caused it.
            QVERIFY_THROWS_EXCEPTION(Json::exception, ChatResponse::fromJson(j));
            return;
        }
        const ChatResponse r = ChatResponse::fromJson(j);
        QTEST(r.response, "reply");
        QFETCH(int, plans);
        QFETCH(int, reminders);
        // Mapping an absent list to -1 lets one integer column cover both the absent case and the
        // counts.
        QCOMPARE(r.detectedPlans ? int(r.detectedPlans->size()) : -1, plans);
        QCOMPARE(r.detectedReminders ? int(r.detectedReminders->size()) : -1, reminders);
        QTEST(r.needsVerification, "needsVerification");
        QTEST(r.resetAvailable, "resetAvailable");
    }

    // Each hint is set only when the field is present, so false is kept as a value and is distinct
    // from absent.
    void chatResponseHints() {
        const ChatResponse r = ChatResponse::fromJson(parse(
            R"({"empty_list":false,"subcategory_name":"读书","add_action":true,"security_action":"create_code"})"));
        QCOMPARE(r.emptyList, std::optional<bool>(false));
        QCOMPARE(r.subcategoryName, std::optional<QString>(QStringLiteral("读书")));
        QCOMPARE(r.addAction, std::optional<bool>(true));
        QCOMPARE(r.securityAction, std::optional<QString>(QStringLiteral("create_code")));
        const ChatResponse none = ChatResponse::fromJson(parse("{}"));
        QVERIFY(!none.emptyList && !none.subcategoryName && !none.addAction && !none.securityAction);
    }

    // The id is read leniently. An integer or a text of digits gives a number. Anything else,
    // including a fraction, a bool or null, gives no id without throwing.
    void detectedReminder_data() {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<qint64>("id");  // -1: none
        QTest::newRow("integer") << QByteArray(R"({"id":42})") << qint64(42);
        QTest::newRow("numeric text") << QByteArray(R"({"id":"42"})") << qint64(42);
        QTest::newRow("other text") << QByteArray(R"({"id":"abc"})") << qint64(-1);
        QTest::newRow("fraction") << QByteArray(R"({"id":4.5})") << qint64(-1);
        QTest::newRow("bool") << QByteArray(R"({"id":true})") << qint64(-1);
        QTest::newRow("object") << QByteArray(R"({"id":{}})") << qint64(-1);
        QTest::newRow("null") << QByteArray(R"({"id":null})") << qint64(-1);
        QTest::newRow("absent") << QByteArray("{}") << qint64(-1);
    }
    void detectedReminder() {
        QFETCH(QByteArray, item);
        QFETCH(qint64, id);
        const DetectedReminder r = DetectedReminder::fromJson(json::parse(item));
        QCOMPARE(r.id.value_or(-1), id);
    }

    void detectedReminderFields() {
        const DetectedReminder r = DetectedReminder::fromJson(
            parse(R"({"content":"开会","remind_time":"2024-05-01 09:00:00","recurrence":"daily"})"));
        QCOMPARE(r.content, QStringLiteral("开会"));
        QCOMPARE(r.remindTime, QStringLiteral("2024-05-01 09:00:00"));
        QCOMPARE(r.recurrence, std::optional<QString>(QStringLiteral("daily")));
        QVERIFY(!DetectedReminder::fromJson(parse(R"({"recurrence":null})")).recurrence);
    }

    void quickButtonState() {
        // Each state's text has the form "QuickButtonState." followed by its lower-case name.
        QCOMPARE(toString(QuickButtonState::kHidden), QStringLiteral("QuickButtonState.hidden"));
        QCOMPARE(toString(QuickButtonState::kVisible), QStringLiteral("QuickButtonState.visible"));
        QCOMPARE(toString(QuickButtonState::kCollapsed), QStringLiteral("QuickButtonState.collapsed"));
    }

    // Lists given bare or inside an object; "wrong" means the answer is unreadable.
    void lists_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("keyed");   // objectList(answer, "items"): count, -2 unreadable
        QTest::addColumn<int>("bare");    // objectList(answer): count, -2 unreadable
        QTest::addColumn<int>("either");  // bareOrWrappedList(answer, "items"): count, -1 none, -2 unreadable
        // Traced per reader: a bare list cannot be read by key. A null under the key reads as an
        // empty list. A missing key gives 0 by key but -1 for either form. A null answer reads as
        // an empty bare list.
        QTest::newRow("bare list") << QByteArray(R"([{"id":1},{"id":2}])") << -2 << 2 << 2;
        QTest::newRow("wrapped list") << QByteArray(R"({"items":[{"id":1}]})") << 1 << -2 << 1;
        QTest::newRow("wrapped null") << QByteArray(R"({"items":null})") << 0 << -2 << 0;
        QTest::newRow("other key") << QByteArray(R"({"tasks":[]})") << 0 << -2 << -1;
        QTest::newRow("null answer") << QByteArray("null") << -2 << 0 << -1;
        QTest::newRow("text answer") << QByteArray(R"("x")") << -2 << -2 << -1;
        QTest::newRow("bare item not object") << QByteArray(R"([{"id":1},2])") << -2 << -2 << -2;
        QTest::newRow("wrapped item not object") << QByteArray(R"({"items":[[]]})") << -2 << -2 << -2;
        QTest::newRow("wrapped not a list") << QByteArray(R"({"items":{"id":1}})") << -2 << -2 << -2;
    }
    void lists() {
        QFETCH(QByteArray, answer);
        const Json j = json::parse(answer);
        // Mapping a thrown Json::exception to -2 lets every reader be compared in one integer
        // column.
        const auto size = [](auto read) {
            try {
                return read();
            } catch (const Json::exception&) {
                return -2;
            }
        };
        QTEST(size([&] { return int(answer::objectList(j, "items").size()); }), "keyed");
        QTEST(size([&] { return int(answer::objectList(j).size()); }), "bare");
        QTEST(size([&] {
                  const auto list = answer::bareOrWrappedList(j, "items");
                  return list ? int(list->size()) : -1;
              }),
              "either");
    }

    void countsAndNames() {
        // A missing count reads as 0, but a count given as text throws.
        QCOMPARE(answer::count(parse(R"({"count":7})"), "count"), 7);
        QCOMPARE(answer::count(parse("{}"), "count"), 0);
        QVERIFY_THROWS_EXCEPTION(Json::exception, answer::count(parse(R"({"count":"7"})"), "count"));
        QCOMPARE(answer::textList(parse(R"({"hidden":["提醒","记录"]})"), "hidden"),
                 QStringList({QStringLiteral("提醒"), QStringLiteral("记录")}));
        QVERIFY(answer::textList(parse("{}"), "hidden").isEmpty());
        QVERIFY_THROWS_EXCEPTION(Json::exception, answer::textList(parse(R"({"hidden":[1]})"), "hidden"));

        // When a name repeats, the later entry wins, so a is 5, not 1 or 6. A missing list or a
        // missing count field throws.
        const auto stats = answer::namedCounts(
            parse(R"({"stats":[{"button_name":"a","usage_count":1},{"button_name":"b","usage_count":2},)"
                  R"({"button_name":"a","usage_count":5}]})"),
            "stats", "button_name", "usage_count");
        QCOMPARE(stats.size(), 2);
        QCOMPARE(stats.value("a"), 5);
        QCOMPARE(stats.value("b"), 2);
        QVERIFY_THROWS_EXCEPTION(
            Json::exception, answer::namedCounts(parse(R"({"success":true})"), "stats", "button_name", "usage_count"));
        QVERIFY_THROWS_EXCEPTION(Json::exception, answer::namedCounts(parse(R"({"stats":[{"button_name":"a"}]})"),
                                                                      "stats", "button_name", "usage_count"));
    }

    // The id comes from file.id when it is present and not null. Otherwise it comes from the
    // top-level file_id, which may be numeric text. The path comes only from file.file_path.
    void uploadedFile_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<qint64>("id");  // -1: none
        QTest::addColumn<QString>("path");
        QTest::newRow("file id") << QByteArray(R"({"file":{"id":3,"file_path":"/f/3"},"file_id":9})") << qint64(3)
                                 << "/f/3";
        QTest::newRow("file without id falls back")
            << QByteArray(R"({"file":{"file_path":"/f"},"file_id":9})") << qint64(9) << "/f";
        QTest::newRow("file id null falls back")
            << QByteArray(R"({"file":{"id":null},"file_id":"9"})") << qint64(9) << "";
        QTest::newRow("no file") << QByteArray(R"({"success":true,"file_id":4})") << qint64(4) << "";
        QTest::newRow("no id at all") << QByteArray(R"({"success":true})") << qint64(-1) << "";
    }
    void uploadedFile() {
        QFETCH(QByteArray, answer);
        const UploadedFile f = UploadedFile::fromUploadAnswer(json::parse(answer));
        QTEST(f.id.value_or(-1), "id");
        QTEST(f.filePath, "path");
    }

    void uploadedFileFields() {
        const UploadedFile f = UploadedFile::fromUploadAnswer(
            parse(R"({"file":{"id":1,"file_path":"/p","original_name":"a.png","mime_type":"image/png"}})"));
        QCOMPARE(f.originalName, QStringLiteral("a.png"));
        QCOMPARE(f.mimeType, QStringLiteral("image/png"));
        // file must be an object, and its file_path must be text.
        QVERIFY_THROWS_EXCEPTION(Json::exception, UploadedFile::fromUploadAnswer(parse(R"({"file":"x"})")));
        QVERIFY_THROWS_EXCEPTION(Json::exception, UploadedFile::fromUploadAnswer(parse(R"({"file":{"file_path":1}})")));
    }

    void uploadNames() {
        // Only the part after the last slash is kept, so a trailing slash leaves no name.
        QCOMPARE(uploadName("/home/u/图片/a b.png"), QStringLiteral("a b.png"));
        QCOMPARE(uploadName("plain.txt"), QStringLiteral("plain.txt"));
        QCOMPARE(uploadName("dir/"), QString());
    }

    void uploadedImageResult() {
        // The result keeps the image's id as image_id and its file_path, with a missing path given
        // as empty text. A missing or null image throws.
        QCOMPARE(json::dump(uploadedImage(parse(R"({"image":{"file_path":"/i/1.png","id":1}})"))),
                 QStringLiteral(R"({"image_id":1,"file_path":"/i/1.png"})"));
        QCOMPARE(json::dump(uploadedImage(parse(R"({"image":{"id":2}})"))),
                 QStringLiteral(R"({"image_id":2,"file_path":""})"));
        QVERIFY_THROWS_EXCEPTION(Json::exception, uploadedImage(parse(R"({"success":true})")));
        QVERIFY_THROWS_EXCEPTION(Json::exception, uploadedImage(parse(R"({"image":null})")));
    }
};

// The GUI-less main is enough, since these tests only read model records.
QTEST_GUILESS_MAIN(TestBackendRecords)
#include "tst_backend_records.moc"
