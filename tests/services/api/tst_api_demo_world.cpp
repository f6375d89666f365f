// The demo world answers every endpoint of the client, and what one call changes the next one
// sees: the whole road can be tried by hand with scripts/run.

#include "support/demo_world.h"
#include "support/endpoint_harness.h"

#include <QTemporaryDir>

using namespace endpoint;

namespace {

// Set in initTestCase to a file written into the temporary directory; the two upload steps read
// it, so it must be set before road runs.
QString gPicture;  // a picture to upload

// Options for a guestbook post that replies to note parentId; every other option keeps its
// default.
ApiService::GuestbookPostOptions replyTo(qint64 parentId) {
    ApiService::GuestbookPostOptions options;
    options.parentId = parentId;
    return options;
}

// Signs in with the seeded demo account; initTestCase expects the shown result "User demo" before
// any step runs.
QCoro::Task<QString> signIn(ApiService* api) { return shown(api->login(DemoWorld::kUsername, DemoWorld::kPassword)); }

// Each call in order against one world; "+" in a result means: contains this text.
struct Step {
    // Printed with the result when a step fails.
    const char* name;
    Call call;
    // Either the exact shown result, or "+" and text the result must contain; a bare "+" matches
    // any result, since every string contains the empty one, so the add reminder step only checks
    // that the call returns.
    QString expect;
};

// The steps share one world and depend on their order: confirming reminder 1 empties the due
// personal list, hide makes the next hidden list [计划], and the usage map is read after a usage has
// just been recorded.
const QList<Step>& steps() {
    // Worked example from the file steps: stats start at total_files 10, upload and upload picture
    // take ids 11 and 12, delete file removes one, so stats after expects 11. Unread messages go
    // from 2 to 0 after mark read, and the guestbook unread count from 2 to 0 after mark viewed.
    static const QList<Step> list = {
        {"chat with a time", CALL(api->sendMessage("明天9点开会")), "+reminders=1"},
        {"chat plain", CALL(api->sendMessage("今天心情不错")), "+reminders=0"},
        {"reminder list has the detected one", CALL(api->getReminders()), "+明天9点开会"},
        {"due personal reminders", CALL(api->getUnconfirmedPersonalReminders()), "+喝水"},
        {"due friend reminders", CALL(api->getUnconfirmedFriendReminders()), "+记得带伞"},
        {"confirm personal", CALL(api->confirmPersonalReminder(1)), "+\"success\":true"},
        {"confirmed is no longer due", CALL(api->getUnconfirmedPersonalReminders()), "[]"},
        {"confirm friend", CALL(api->confirmFriendReminder(3)), "+\"success\":true"},
        {"ack", CALL(api->recordReminderAck(2)), "+\"success\":true"},
        {"snooze", CALL(api->snoozeReminderV2(2, "minutes")), "+已延迟到"},
        {"add reminder", CALL(api->addReminder("交房租", "2030-01-01 09:00:00", "monthly")), "+"},
        {"update reminder", CALL(api->updateReminder("交房租和水电", 2, "2030-01-02 09:00:00", "once")), "done"},
        {"delete reminder", CALL(api->deleteReminder(2)), "done"},
        {"friend reminder", CALL(api->createFriendReminder("记得吃药", 2, "2030-01-01 08:00:00")), "+\"success\":true"},

        {"hidden buttons", CALL(api->getHiddenButtons()), "[]"},
        {"hide", CALL(api->hideButton("计划")), "done"},
        {"hidden now", CALL(api->getHiddenButtons()), "[计划]"},
        {"show", CALL(api->showButton("计划")), "done"},
        {"record usage", CALL(api->recordButtonUsage("提醒")), "done"},
        {"usage", CALL(api->getButtonUsageStats()), "{提醒=4,记录=1}"},
        {"system categories", CALL(api->getEnabledSystemCategories()), "+学习"},
        {"custom categories", CALL(api->getCustomCategories()), "+读书"},
        {"add category", CALL(api->addCustomCategory("电影")), "+电影"},
        {"empty category in chat", CALL(api->sendMessage("电影")), "+reply=暂无电影，要添加一条吗？"},
        {"add record", CALL(api->addRecord("电影", "星际穿越")), "done"},
        {"records", CALL(api->getRecords("电影")), "+星际穿越"},
        {"open records of a finished name", CALL(api->getRecords("读书", QString("pending"))), "+三体"},
        {"complete record", CALL(api->updateRecord(1, "completed")), "done"},
        {"rename record", CALL(api->updateRecordTitle(2, "活着（余华）", 0)), "done"},
        {"delete record", CALL(api->deleteRecord(2)), "done"},
        {"delete category", CALL(api->deleteCustomCategory(2)), R"({"success":true,"affected_tasks":1})"},
        // The plan endpoints change the work tasks.
        {"plan reopened", CALL(api->updatePlanStatus(3, "pending")), "done"},
        {"plan renamed", CALL(api->updatePlan(3, QString("提交差旅报销单"))), "done"},
        {"open work tasks", CALL(api->getWorkTasks(QString("pending"))), "+提交差旅报销单"},
        {"delete plan", CALL(api->deletePlan(3)), "done"},
        {"open work tasks", CALL(api->getWorkTasks(QString("pending"))), "+写周报"},
        {"add work task", CALL(api->addWorkTask("订会议室")), "done"},
        {"finish work task", CALL(api->updateWorkTask(1)), "done"},
        {"work tasks", CALL(api->getWorkTasks()), "+订会议室"},

        {"friends", CALL(api->getFriendsList()), "+小明"},
        {"friends map", CALL(api->getFriends()), "+小红"},
        {"requests", CALL(api->getFriendRequests()), "+小刚"},
        {"search", CALL(api->searchUsers("小")), "+friendship_status"},
        {"accept", CALL(api->acceptFriendRequest(3)), "+\"success\":true"},
        {"conversations", CALL(api->getConversations()), "+周末去爬山吧"},
        {"conversation list", CALL(api->getConversationList()), "+unread_count"},
        {"unread", CALL(api->getUnreadMessagesCount()), "2"},
        {"conversation", CALL(api->getConversation(2)), "+好啊，七点见"},
        {"send", CALL(api->sendPrivateMessage("到了", 2)), "+message_id"},
        {"mark read", CALL(api->markMessagesAsRead({1, 3})), "done"},
        {"nothing unread", CALL(api->getUnreadMessagesCount()), "0"},
        {"report", CALL(api->reportContent("message", 1, "spam", "")), "done"},
        {"request to a stranger refused", CALL(api->sendFriendRequest(2, "")), "+error: "},
        {"reject unknown", CALL(api->rejectFriendRequest(99)), "+error: "},
        {"block", CALL(api->blockUser(4)), "done"},
        {"delete friend", CALL(api->deleteFriend(3)), "done"},

        {"guestbook config", CALL(api->getGuestbookConfig()), "+mood_tags"},
        {"guestbook unread", CALL(api->getGuestbookUnreadCount()), "2"},
        {"check new notes", CALL(api->checkNewGuestbookMessages()), R"({"success":true,"unread_count":2})"},
        {"guestbook", CALL(api->getGuestbookV2(1)), "+生日快乐！"},
        {"mark viewed", CALL(api->markGuestbookAsViewed()), "done"},
        {"nothing new", CALL(api->getGuestbookUnreadCount()), "0"},
        {"reply", CALL(api->postGuestbookV2("谢谢！", 1, replyTo(1))), "+发布成功"},
        {"react", CALL(api->addGuestbookReaction(1, "love")), "done"},
        {"delete note", CALL(api->deleteGuestbook(3)), "done"},

        {"files", CALL(api->getFiles()), "+会议纪要.txt"},
        {"stats", CALL(api->getFileStats()), "+\"total_files\":10"},
        {"upload", CALL(api->uploadFile(gPicture, "截图")), "+\"file_path\":\"/api/file/11/download\""},
        {"upload picture", CALL(api->uploadImage(gPicture)), R"({"image_id":12,"file_path":"/api/file/12/download"})"},
        {"delete file", CALL(api->deleteFile(2)), "done"},
        {"stats after", CALL(api->getFileStats()), "+\"total_files\":11"},

        {"set security code", CALL(api->setSecurityCode("2468", "2468")), "done"},
        {"wrong code", CALL(api->verifySecurityCodeAndResume("1111")), "error: 验证码错误"},
        {"right code", CALL(api->verifySecurityCodeAndResume("2468")), "+reply=验证通过"},
        {"reset code mail", CALL(api->requestSecurityResetCode()), "done"},
        {"reset code", CALL(api->resetSecurityCode("1357", "1357", DemoWorld::kVerificationCode)), "+已重置"},
    };
    return list;
}

}  // namespace

// Runs the demo world end to end in one client session: initTestCase installs it on the fixture's
// backend and signs in, then road runs every step against the state the earlier ones left.
class TestApiDemoWorld : public QObject {
    Q_OBJECT
    std::unique_ptr<Fixture> f;
    // Kept so later tests can read the world's state directly, as the new-user test does for
    // seeded ids.
    std::shared_ptr<DemoWorld> world;
    // Holds the picture file, which must outlive the steps that upload it.
    QTemporaryDir dir;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir.isValid());
        gPicture = dir.filePath(QStringLiteral("截图.png"));
        // Writes the picture the upload steps send; its bytes are fixed in the source so each run
        // uploads the same file.
        QVERIFY(
            writeFile(gPicture, QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8"
                                                       "BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==")));
        f = std::make_unique<Fixture>(false);
        world = DemoWorld::install(f->backend);
        QCOMPARE(f->run(signIn), QStringLiteral("User demo"));
    }

    // One test function walks all steps because each depends on what the ones before it changed;
    // QVERIFY2 returns on the first failing step, so later steps do not run after a failure.
    void road() {
        for (const Step& step : steps()) {
            const QString result = f->run(step.call);
            // For "+reminders=1", mid(1) drops the plus and the result need only contain
            // reminders=1; "[]" must equal the result exactly.
            const bool good =
                step.expect.startsWith(QLatin1Char('+')) ? result.contains(step.expect.mid(1)) : result == step.expect;
            QVERIFY2(good, qPrintable(QStringLiteral("%1: %2").arg(QString::fromUtf8(step.name), result)));
        }
    }

    // Downloads and pictures carry the token in the query; the stored bytes come back.
    void downloadServesTheStoredFile() {
        // The fetch goes straight to the protected address, outside the client's own calls, with
        // the same SSL configuration the client uses.
        const Fetched got = fetch(f->api->buildProtectedFileUrl(QStringLiteral("/api/file/1/download")),
                                  f->api->backendConfig().sslConfiguration());
        QCOMPARE(got.status, 200);
        // \x89PNG is the start of the PNG signature, so the body is the stored picture.
        QVERIFY(got.body.startsWith("\x89PNG"));
    }

    // Last: it signs the client in as the new user. A seeded friend keeps his id, so the demo
    // user's chats and notifications still name him.
    void aNewUserTakesAnIdAfterEverySeededOne() {
        // Highest id among the seeded accounts, counting both users and friend_users in the
        // world's state.
        qint64 seeded = 0;
        for (const char* list : {"users", "friend_users"})
            for (const Json& person : world->state()[list]) seeded = std::max(seeded, person.at("id").get<qint64>());
        // Registers a new account: a verification code is requested first, then the world's fixed
        // code is used to register; a user without an id shows 0.
        const QString id = f->run([](ApiService* api) -> QCoro::Task<QString> {
            co_await api->sendVerificationCode(QStringLiteral("register"), QStringLiteral("bunny@example.com"));
            const User user =
                co_await api->registerWithVerification(QStringLiteral("bunny@example.com"), QStringLiteral("secret1"),
                                                       QStringLiteral("小白兔"), DemoWorld::kVerificationCode);
            co_return QString::number(user.id.value_or(0));
        });
        // Example: if the largest seeded id is 4, the new account must get 5. A missing id shows
        // 0, which never equals seeded + 1 since seeded starts at 0.
        QCOMPARE(id.toLongLong(), seeded + 1);
    }
};

// Qt runs the private slots in declaration order, which is what keeps the new-user test last.
QTEST_GUILESS_MAIN(TestApiDemoWorld)
#include "tst_api_demo_world.moc"
