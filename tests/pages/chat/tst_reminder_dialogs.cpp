/*
 * Drives the chat page's reminder dialogs end to end against a local fake backend and a demo
 * world, and checks the pure reminder_text helpers with data-driven rows. Each UI case builds a
 * fresh Scene, opens the page and opens a dialog through ReminderDialogs. It then clicks widgets
 * found by object name and checks three things: the snack bar messages, the requests the backend
 * recorded, and the reminders left in the demo world's state. Backend answers are scripted before
 * the action that triggers them, often delayed so that a dialog can be inspected while its request
 * is still in flight. clearRequests() is called just before a save wherever request counts must
 * cover that save alone.
 */
#include "support/ui/demo_chat_scene.h"

#include "async/async.h"
#include "device_reminders/reminder_service.h"
#include "pages/chat/create_reminder_dialog.h"
#include "pages/chat/main_chat_page.h"
#include "pages/chat/reminder_dialogs.h"
#include "pages/chat/reminder_form.h"
#include "pages/page_context.h"
#include "platform/key_value_store.h"
#include "services/reminders/local_reminder_scheduler_service.h"
#include "support/demo_world.h"
#include "support/fake_reminders_platform.h"
#include "support/local_backend.h"
#include "widgets/dialog_fit.h"
#include "widgets/snack_bar_host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QCloseEvent>
#include <QtTest/qtestspontaneevent.h>
#include <QtTest>

namespace {

// The endpoints the cases count and script: creating one's own reminder, creating one for a
// friend, and fetching the reminder list that the schedule is synced from.
const char* const kAdd = "/ai/api/reminder/add";
const char* const kFriendCreate = "/ai/api/social/reminders/create";
const char* const kList = "/ai/api/reminders";

// Each case owns its own Scene, so backend scripts, recorded requests and world state do not carry
// over from one case to the next.
struct Scene : DemoChatScene {
    // The dialog helper bound to this scene's page context and chat page; every dialog in these
    // cases is opened through it.
    ReminderDialogs* dialogs() { return ReminderDialogs::of(context(), page); }
    template <typename T>
    T* dialog(const QString& name) {
        // Cases use a null result here to tell that a dialog is no longer shown, or to fetch the
        // one that replaced it.
        return visible<T>(name);
    }
    // Empty text becomes nullopt, so the dialog opens without prefilled content, as the second
    // dialog in friendPanelStates expects. The dialog is awaited by its object name before it is
    // returned.
    CreateReminderDialog* openCreate(const QString& text = {}) {
        dialogs()->showReminderDialog(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
        return waitFor<CreateReminderDialog>(QStringLiteral("createReminderDialog"));
    }
    QList<Json> ownReminders(const QString& content) {
        // Reads the demo world's stored reminders directly, so a case can count what the backend
        // really created, e.g. exactly one 买菜 after a failed save and a retry.
        QList<Json> out;
        for (const Json& r : world->state()["reminders"])
            if (json::text(r.at("content")) == content) out << r;
        return out;
    }
};

// The window manager's close button: a spontaneous close event, as the window system sends it.
void closeFromTitleBar(QWidget* window) {
    // QWidget::close() would send a non-spontaneous event; this one looks like a title-bar close,
    // which the dialogs must also refuse while saving.
    QCloseEvent close;
    QSpontaneKeyEvent::setSpontaneous(&close);
    // Through notify(), as QtTest sends its events: sendEvent() would take the mark off.
    qApp->notify(window, &close);
}

Json friendsAnswer(const QStringList& names) {
    Json list = Json::array();
    // Friend ids start at 10: the names 甲, 乙 and 丙 give ids 10, 11 and 12, so their checkboxes are
    // friend_10 to friend_12.
    for (int i = 0; i < names.size(); ++i) list.push_back({{"friend_id", 10 + i}, {"friend_username", names[i]}});
    return {{"success", true}, {"friends", list}};
}

}  // namespace

// Each private slot is one case; a slot ending in _data supplies the rows for the slot of the same
// name without that suffix.
class TestReminderDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void storedTimesRead_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        // These are the fallback values passed to the parser. Every row it rejects expects them,
        // and they differ from every parsed value, so a fallback cannot pass for a parsed result.
        const QDate today(2026, 1, 2);
        const QTime now(7, 7);
        QTest::newRow("minutes") << "2024-05-01 08:30" << QDate(2024, 5, 1) << QTime(8, 30);
        QTest::newRow("seconds too") << "2024-05-01 08:30:00" << QDate(2024, 5, 1) << QTime(8, 30);
        QTest::newRow("ISO with T") << "2024-05-01T08:30:00" << QDate(2024, 5, 1) << QTime(8, 30);
        QTest::newRow("ISO without seconds") << "2024-05-01T08:30" << QDate(2024, 5, 1) << QTime(8, 30);
        QTest::newRow("ISO with a fraction") << "2024-05-03T09:15:00.000" << QDate(2024, 5, 3) << QTime(9, 15);
        // Extra separators or a third part make the whole text unreadable, so both date and time
        // fall back.
        QTest::newRow("two separators") << "2024-05-01T 08:30" << today << now;
        QTest::newRow("three parts") << "2024-05-01 08:30 x" << today << now;
        QTest::newRow("date only") << "2024-05-01" << today << now;
        // The date part is read before the time: a bad minute keeps 2024-05-01 but falls back to
        // 07:07.
        QTest::newRow("minute not a number keeps the date") << "2024-05-01 08:3a" << QDate(2024, 5, 1) << now;
        QTest::newRow("day not a number") << "2024-05-x1 08:30" << today << now;
        // A sign in front of the hour is refused just like a letter, so again only the time falls
        // back.
        QTest::newRow("signed") << "2024-05-01 +8:30" << QDate(2024, 5, 1) << now;
        // February 30 is not a real date, so the date is refused too and both parts fall back.
        QTest::newRow("no such day") << "2024-02-30 08:30" << today << now;
        QTest::newRow("empty") << "" << today << now;
    }
    void storedTimesRead() {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        const reminder_text::ReadTime read =
            reminder_text::readStoredRemindTime(Json(text), QDate(2026, 1, 2), QTime(7, 7));
        QCOMPARE(read.date, date);
        QCOMPARE(read.time, time);
        const reminder_text::ReadTime none =
            reminder_text::readStoredRemindTime(Json(17), QDate(2026, 1, 2), QTime(7, 7));
        QCOMPARE(none.date, QDate(2026, 1, 2));
    }

    void triggeredFilter_data() {
        QTest::addColumn<QString>("reminder");
        QTest::addColumn<bool>("listed");
        // Only a missing, null, false or numeric zero "triggered" keeps a reminder listed.
        QTest::newRow("absent") << R"({"id": 1})" << true;
        QTest::newRow("null") << R"({"triggered": null})" << true;
        QTest::newRow("false") << R"({"triggered": false})" << true;
        QTest::newRow("0") << R"({"triggered": 0})" << true;
        QTest::newRow("true") << R"({"triggered": true})" << false;
        QTest::newRow("1") << R"({"triggered": 1})" << false;
        // The string "0" is not read as false, so a reminder stored this way counts as triggered
        // and is hidden.
        QTest::newRow("text") << R"({"triggered": "0"})" << false;
    }
    void triggeredFilter() {
        QFETCH(QString, reminder);
        QFETCH(bool, listed);
        QCOMPARE(reminder_text::isUntriggered(json::parse(reminder)), listed);
    }

    void repeatLabels() {
        QCOMPARE(reminder_text::repeatLabel(QStringLiteral("hourly")), QStringLiteral("每小时"));
        // An unknown repeat type gets an empty label, which is why the list subtitle later shows
        // "()" for minutely.
        QCOMPARE(reminder_text::repeatLabel(QStringLiteral("minutely")), QString());
        // Seconds are cut, not rounded: 08:30:59 becomes "2024-05-01 08:30".
        QCOMPARE(reminder_text::remindTimeText(QDate(2024, 5, 1), QTime(8, 30, 59)),
                 QStringLiteral("2024-05-01 08:30"));
    }

    // Oneself and 小明: the reminder, the friend's and the schedule, then the snack bar.
    void createsForOneselfAndAFriend() {
        Scene s;
        QVERIFY(s.open());
        // The passed text fills the form; the date, the time and the "once" chip that follow are
        // the form's defaults in the demo scene.
        CreateReminderDialog* dialog = s.openCreate(QStringLiteral("交周报"));
        QVERIFY(dialog);
        QCOMPARE(dialog->form()->content(), QStringLiteral("交周报"));
        QCOMPARE(dialog->form()->date(), QDate(2024, 5, 1));
        QCOMPARE(dialog->form()->time(), QTime(8, 0));
        QVERIFY(dialog->form()->chip(QStringLiteral("once"))->isChecked());
        // A second click on the chip that is already chosen leaves it chosen: the chips select a
        // type rather than toggle it.
        s.click(dialog, QStringLiteral("createReminderRepeat_daily"));
        s.click(dialog, QStringLiteral("createReminderRepeat_daily"));
        QCOMPARE(dialog->form()->repeatType(), QStringLiteral("daily"));
        // The date is moved so that the sent remind_time, 2024-05-02 08:00, shows the form's date
        // was used instead of the default.
        dialog->form()->setDate(QDate(2024, 5, 2));

        s.click(dialog, QStringLiteral("createReminderFriends"));
        // The friend list loads asynchronously after the button is clicked, so QTRY waits for the
        // checkbox to appear.
        QTRY_VERIFY(dialog->findChild<QCheckBox*>(QStringLiteral("friend_2")));
        QCOMPARE(dialog->friends().size(), 2);  // 小明 and 小红
        s.click(dialog, QStringLiteral("friend_2"));
        QCOMPARE(dialog->selectedFriends(), QList<qint64>{2});
        s.savePictures(dialog, QStringLiteral("create_reminder"));
        // From here on, only requests made by the save are recorded.
        s.app.backend().clearRequests();
        s.click(dialog, QStringLiteral("createReminderSave"));

        QVERIFY(s.snackShows(QStringLiteral("✅ 提醒已创建！已同时提醒 1 位好友")));
        const QList<RecordedRequest> adds = s.app.backend().requestsTo(kAdd);
        QCOMPARE(adds.size(), 1);
        // The content travels as "message", recurrence is sent as null and the chosen repeat type
        // goes with it.
        QCOMPARE(adds[0].json(), (Json{{"message", "交周报"},
                                       {"remind_time", "2024-05-02 08:00"},
                                       {"recurrence", nullptr},
                                       {"repeat_type", "daily"}}));
        const QList<RecordedRequest> friends = s.app.backend().requestsTo(kFriendCreate);
        QCOMPARE(friends.size(), 1);
        QCOMPARE(friends[0].json().value("friend_id", 0), 2);
        QCOMPARE(friends[0].json().value("repeat_type", std::string()), std::string("daily"));
        // The schedule was synced after both, and plans the new reminder.
        QVERIFY(s.app.backend().requestsTo(kList).size() >= 1);
        // The last list fetch was received no earlier than the friend create, so the schedule sync
        // ran after both creates.
        QVERIFY(friends[0].receivedAtMs <= s.app.backend().requestsTo(kList).last().receivedAtMs);
        // Scheduling follows the asynchronous sync, hence QTRY; the id is taken from the world's
        // stored reminder.
        QTRY_VERIFY(s.context().reminderScheduler.tracksReminder(
            s.ownReminders(QStringLiteral("交周报")).first().at("id").get<qint64>()));
        // A successful save closes the create dialog.
        QVERIFY(!s.dialog<CreateReminderDialog>(QStringLiteral("createReminderDialog")));
    }

    // The save sequence by reminder mode: "system" hands the new reminder to the device's list,
    // any other mode syncs the schedule from the server.
    void saveFollowsTheMode_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("toDevice");
        QTest::addColumn<QString>("snack");
        QTest::newRow("app") << "app" << false << "";
        QTest::newRow("none set") << "" << false << "";
        QTest::newRow("system") << "system" << true << "✅ 已同步 1 个提醒到手机提醒事项";
        QTest::newRow("other") << "both" << false << "";
    }
    void saveFollowsTheMode() {
        QFETCH(QString, mode);
        QFETCH(bool, toDevice);
        QFETCH(QString, snack);
        Scene s;
        // The fake platform is set before the page opens; its saved list records what was handed
        // to the device's reminders.
        auto platform = std::make_shared<FakeRemindersPlatform>();
        s.app.services().reminderService().reminders().setPlatform(platform);
        QVERIFY(s.open());
        // The "none set" row leaves the setting untouched, so it checks that the default behaves
        // like "app".
        if (!mode.isEmpty()) s.context().settings.setString(QStringLiteral("reminder_mode"), mode);
        CreateReminderDialog* dialog = s.openCreate(QStringLiteral("喝水"));
        QVERIFY(dialog);
        // Only requests made by this save are recorded from here on.
        s.app.backend().clearRequests();
        s.click(dialog, QStringLiteral("createReminderSave"));
        QVERIFY(s.snackShows(QStringLiteral("提醒已创建")));
        QCOMPARE(platform->saved.size(), toDevice ? 1 : 0);
        if (toDevice) QCOMPARE(platform->saved.first().title, QStringLiteral("喝水"));
        if (!snack.isEmpty()) QVERIFY(s.snacks().contains(snack));
        // Outside "system" the schedule is synced from the server and plans the new reminder
        // (in a mode other than "app" the scheduler schedules nothing).
        const qint64 id = s.ownReminders(QStringLiteral("喝水")).last().at("id").get<qint64>();
        // Three outcomes: "app" and unset track the new reminder, "system" sends it to the device
        // without tracking it, and "both" syncs but schedules nothing.
        if (!toDevice && mode != QLatin1String("both"))
            QTRY_VERIFY(s.context().reminderScheduler.tracksReminder(id));
        else
            QVERIFY(!s.context().reminderScheduler.tracksReminder(id));
    }

    void blankTextIsRefused() {
        Scene s;
        QVERIFY(s.open());
        // Text made only of spaces counts as blank.
        CreateReminderDialog* dialog = s.openCreate(QStringLiteral("   "));
        QVERIFY(dialog);
        s.click(dialog, QStringLiteral("createReminderSave"));
        QVERIFY(s.snackShows(QStringLiteral("请输入提醒内容")));
        // Shown in the dialog's own window, where the user looks.
        QVERIFY(Scene::snacksIn(dialog).contains(QStringLiteral("请输入提醒内容")));
        // The main window's snack bar does not get the message.
        QVERIFY(!s.app.root().window().snackBars().shownMessages().contains(QStringLiteral("请输入提醒内容")));
        QVERIFY(dialog->isVisible());
        // The typed text is kept as it was, not trimmed.
        QCOMPARE(dialog->form()->content(), QStringLiteral("   "));
        QVERIFY(s.app.backend().requestsTo(kAdd).isEmpty());
    }

    // A failed create keeps the dialog and its content; the retry makes one reminder only.
    void failedCreateKeepsTheDialog() {
        Scene s;
        QVERIFY(s.open());
        CreateReminderDialog* dialog = s.openCreate(QStringLiteral("买菜"));
        QVERIFY(dialog);
        // One failing answer, delayed so the save is still pending when the button is checked and
        // clicked again.
        s.app.backend().scriptOnce("POST", kAdd, ScriptedAnswer::json(500, {{"error", "busy"}}).after(200));
        auto* save = dialog->findChild<QPushButton*>(QStringLiteral("createReminderSave"));
        s.click(dialog, QStringLiteral("createReminderSave"));
        QVERIFY(!save->isEnabled());
        // This click lands on a disabled button and sends nothing, so two add requests are
        // recorded in total (the failed one and the retry), not three.
        s.click(dialog, QStringLiteral("createReminderSave"));
        QVERIFY(s.snackShows(QStringLiteral("创建提醒失败: Exception: 添加提醒失败")));
        QVERIFY(Scene::snacksIn(dialog).contains(QStringLiteral("创建提醒失败: Exception: 添加提醒失败")));
        QVERIFY(dialog->isVisible());
        // The failure enables the save button again, so the retry below can be made.
        QVERIFY(save->isEnabled());
        QCOMPARE(dialog->form()->content(), QStringLiteral("买菜"));
        s.click(dialog, QStringLiteral("createReminderSave"));
        QVERIFY(s.snackShows(QStringLiteral("提醒已创建")));
        QCOMPARE(s.ownReminders(QStringLiteral("买菜")).size(), 1);
        // Worked count: the failed request, the ignored click and the retry give two requests and
        // one stored reminder.
        QCOMPARE(s.app.backend().requestsTo(kAdd).size(), 2);
    }

    // A re-sync that fails after the reminder exists is logged; the user is told it was made.
    void failedResyncStillReportsTheCreate() {
        Scene s;
        QVERIFY(s.open());
        CreateReminderDialog* dialog = s.openCreate(QStringLiteral("浇花"));
        QVERIFY(dialog);
        // The next two list fetches both fail, so the schedule sync after the save cannot succeed.
        s.app.backend().scriptOnce("GET", kList, ScriptedAnswer::json(500, {{"error", "down"}}));
        s.app.backend().scriptOnce("GET", kList, ScriptedAnswer::json(500, {{"error", "down"}}));
        s.click(dialog, QStringLiteral("createReminderSave"));
        QVERIFY(s.snackShows(QStringLiteral("提醒已创建")));
        // Even with the failed sync, no snack reports a failure to create.
        for (const QString& shown : s.snacks())
            QVERIFY2(!shown.startsWith(QStringLiteral("创建提醒失败")), qPrintable(shown));
    }

    // The count is of the friends whose reminder the backend accepted.
    void friendCountIsWhatTheBackendAccepted() {
        Scene s;
        QVERIFY(s.open());
        // script rather than scriptOnce, so every friend list load in this case gets the same
        // three names.
        s.app.backend().script(
            "GET", "/ai/api/social/friends/list",
            ScriptedAnswer::json(friendsAnswer({QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")})));
        // The friend creates are answered in the order they are sent: success, a 403 refusal,
        // success.
        s.app.backend().scriptOnce("POST", kFriendCreate, ScriptedAnswer::json({{"success", true}}));
        s.app.backend().scriptOnce("POST", kFriendCreate,
                                   ScriptedAnswer::json(403, {{"success", false}, {"message", "不是好友"}}));
        s.app.backend().scriptOnce("POST", kFriendCreate, ScriptedAnswer::json({{"success", true}}));
        CreateReminderDialog* dialog = s.openCreate(QStringLiteral("聚餐"));
        QVERIFY(dialog);
        s.click(dialog, QStringLiteral("createReminderFriends"));
        QTRY_VERIFY(dialog->findChild<QPushButton*>(QStringLiteral("friendsSelectAll")));
        // The select-all button's label flips between 全选 and 取消全选 as the selection fills and
        // empties.
        QCOMPARE(dialog->findChild<QPushButton*>(QStringLiteral("friendsSelectAll"))->text(), QStringLiteral("全选"));
        s.click(dialog, QStringLiteral("friendsSelectAll"));
        QTRY_COMPARE(dialog->findChild<QPushButton*>(QStringLiteral("friendsSelectAll"))->text(),
                     QStringLiteral("取消全选"));
        QCOMPARE(dialog->selectedFriends(), (QList<qint64>{10, 11, 12}));
        // Unticking 11 and ticking it again moves it to the end of the selection, giving 10, 12,
        // 11. Requests follow that order, so the second one goes to friend 12 and gets the 403,
        // leaving 2 accepted friends: 10 and 11.
        s.click(dialog, QStringLiteral("friend_11"));
        QTRY_COMPARE(dialog->findChild<QPushButton*>(QStringLiteral("friendsSelectAll"))->text(),
                     QStringLiteral("全选"));
        s.click(dialog, QStringLiteral("friend_11"));
        QTRY_COMPARE(dialog->selectedFriends(), (QList<qint64>{10, 12, 11}));
        s.click(dialog, QStringLiteral("createReminderSave"));
        QVERIFY(s.snackShows(QStringLiteral("✅ 提醒已创建！已同时提醒 2 位好友")));
        const QList<RecordedRequest> sent = s.app.backend().requestsTo(kFriendCreate);
        QCOMPARE(sent.size(), 3);
        QCOMPARE(sent[1].json().value("friend_id", 0), 12);
    }

    // Loading, failure with "重试", an empty list, and one load for two ticks.
    void friendPanelStates() {
        Scene s;
        QVERIFY(s.open());
        // The first load fails after a delay, so the spinner can be seen before the error label
        // appears.
        s.app.backend().scriptOnce("GET", "/ai/api/social/friends/list",
                                   ScriptedAnswer::json(500, {{"error", "x"}}).after(300));
        // The retry gets an empty list, which shows the empty label.
        s.app.backend().scriptOnce("GET", "/ai/api/social/friends/list", ScriptedAnswer::json(friendsAnswer({})));
        CreateReminderDialog* dialog = s.openCreate(QStringLiteral("跑步"));
        QVERIFY(dialog);
        s.click(dialog, QStringLiteral("createReminderFriends"));
        QTRY_VERIFY(dialog->findChild<QWidget*>(QStringLiteral("friendsSpinner")));
        QTRY_VERIFY(dialog->findChild<QLabel*>(QStringLiteral("friendsError")));
        QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("friendsError"))
                    ->text()
                    .startsWith(QStringLiteral("加载失败: ")));
        s.click(dialog, QStringLiteral("friendsRetry"));
        QTRY_VERIFY(dialog->findChild<QLabel*>(QStringLiteral("friendsEmpty")));
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("friendsEmpty"))->text(), QStringLiteral("暂无好友"));
        // With no friends there is no select-all button.
        QVERIFY(!dialog->findChild<QPushButton*>(QStringLiteral("friendsSelectAll")));

        // With friends: a second tick does not load again.
        CreateReminderDialog* second = nullptr;
        // The dialog is rejected and awaited until gone, so the next call opens a new dialog
        // rather than returning the old one.
        dialog->reject();
        QTRY_VERIFY(!s.dialog<CreateReminderDialog>(QStringLiteral("createReminderDialog")));
        second = s.openCreate();
        QVERIFY(second && second != dialog);
        QCOMPARE(second->form()->content(), QString());
        // Friend list loads so far, compared after the panel is toggled below.
        const qsizetype before = s.app.backend().requestsTo("/ai/api/social/friends/list").size();
        s.click(second, QStringLiteral("createReminderFriends"));
        // Without a script, the load returns the demo world's two friends.
        QTRY_COMPARE(second->friends().size(), 2);
        // Two more clicks hide the panel and show it again; only one load follows, so the list
        // already loaded is reused.
        s.click(second, QStringLiteral("createReminderFriends"));
        s.click(second, QStringLiteral("createReminderFriends"));
        QTRY_VERIFY(second->findChild<QCheckBox*>(QStringLiteral("friend_2")));
        QCOMPARE(s.app.backend().requestsTo("/ai/api/social/friends/list").size(), before + 1);
    }

    // The list shows what has not fired; a card edits, its icon deletes after asking.
    void listEditAndDelete() {
        Scene s;
        QVERIFY(s.open());
        Json& list = s.world->state()["reminders"];
        // Seeded with a "T" time carrying a fraction and with a repeat type that has no chip.
        list.push_back({{"id", 50},
                        {"user_id", 1},
                        {"creator_id", 1},
                        {"content", "开会"},
                        {"remind_time", "2024-05-03T09:15:00.000"},
                        {"repeat_type", "minutely"},
                        {"confirmed", false}});
        QPointer<CreateReminderDialog> create = s.openCreate();
        QVERIFY(create);
        // Opening the full list takes the create dialog away: the pointer is either null or points
        // to a hidden dialog.
        s.click(create, QStringLiteral("createReminderShowAll"));
        auto* all = s.waitFor<AllRemindersDialog>(QStringLiteral("allRemindersDialog"));
        QVERIFY(all);
        QVERIFY(!create || !create->isVisible());
        // The seeded 喝水 and 记得带伞 have fallen due; 给妈妈打电话 has not, and neither has 开会.
        QStringList titles;
        for (const Json& item : all->items()) titles << json::text(item.at("content"));
        // Only untriggered reminders are listed, in the order shown.
        QCOMPARE(titles, (QStringList{QStringLiteral("给妈妈打电话"), QStringLiteral("开会")}));
        // The subtitle shows the stored time text as stored, then the repeat label in parentheses.
        QCOMPARE(all->findChild<QWidget*>(QStringLiteral("reminderCard_0"))
                     ->findChild<QLabel*>(QStringLiteral("reminderCardSubtitle"))
                     ->text(),
                 QStringLiteral("2024-05-01 11:00:00 (单次)"));
        // minutely has no label, so the parentheses are empty.
        QCOMPARE(all->findChild<QWidget*>(QStringLiteral("reminderCard_1"))
                     ->findChild<QLabel*>(QStringLiteral("reminderCardSubtitle"))
                     ->text(),
                 QStringLiteral("2024-05-03T09:15:00.000 ()"));

        // Edit the one stored with seconds: it opens on its own time, and keeps it.
        QWidget* card = all->findChild<QWidget*>(QStringLiteral("reminderCard_0"));
        // A click on the card body opens the edit dialog for that reminder.
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(20, 10));
        auto* edit = s.waitFor<EditReminderDialog>(QStringLiteral("editReminderDialog"));
        QVERIFY(edit);
        // The stored "11:00:00" is read back as 11:00, so the form opens on the reminder's own
        // time.
        QCOMPARE(edit->form()->date(), QDate(2024, 5, 1));
        QCOMPARE(edit->form()->time(), QTime(11, 0));
        edit->form()->field()->setPlainText(QStringLiteral("给妈妈打电话，问好"));
        s.click(edit, QStringLiteral("editReminderSave"));
        QVERIFY(s.snackShows(QStringLiteral("提醒已更新")));
        const QList<RecordedRequest> updates = s.app.backend().requestsTo("/ai/api/reminder/update");
        QCOMPARE(updates.size(), 1);
        // The time is resent without seconds, the repeat type stays "once", and the id comes from
        // the card.
        QCOMPARE(updates[0].json(), (Json{{"id", 2},
                                          {"content", "给妈妈打电话，问好"},
                                          {"remind_time", "2024-05-01 11:00"},
                                          {"repeat_type", "once"}}));
        // After the save a list is shown again, with the edited text in the first card.
        all = s.waitFor<AllRemindersDialog>(QStringLiteral("allRemindersDialog"));
        QVERIFY(all);
        QCOMPARE(json::text(all->items().first().at("content")), QStringLiteral("给妈妈打电话，问好"));

        // The unknown repeat type: no chip, sent again unchanged.
        QTest::mouseClick(all->findChild<QWidget*>(QStringLiteral("reminderCard_1")), Qt::LeftButton, {},
                          QPoint(20, 10));
        edit = s.waitFor<EditReminderDialog>(QStringLiteral("editReminderDialog"));
        QVERIFY(edit);
        // minutely matches no chip, so none is checked.
        for (QAbstractButton* chip : edit->findChildren<QAbstractButton*>())
            if (chip->objectName().startsWith(QStringLiteral("editReminderRepeat_"))) QVERIFY(!chip->isChecked());
        s.click(edit, QStringLiteral("editReminderSave"));
        QTRY_COMPARE(s.app.backend().requestsTo("/ai/api/reminder/update").size(), 2);
        // The unknown type is sent back unchanged instead of being replaced by a chip's value.
        QCOMPARE(s.app.backend().requestsTo("/ai/api/reminder/update")[1].json().value("repeat_type", std::string()),
                 std::string("minutely"));

        // Delete asks first; "取消" keeps it.
        all = s.waitFor<AllRemindersDialog>(QStringLiteral("allRemindersDialog"));
        QVERIFY(all);
        // The delete icon of the first card asks for confirmation before anything is sent.
        s.click(all->findChild<QWidget*>(QStringLiteral("reminderCard_0")), QStringLiteral("reminderCardDelete"));
        auto* ask = s.waitFor<QMessageBox>(QStringLiteral("deleteReminderConfirm"));
        QVERIFY(ask);
        QCOMPARE(ask->text(), QStringLiteral("确定要删除这条提醒吗？"));
        s.click(ask, QStringLiteral("deleteReminderConfirmCancel"));
        // Cancelling closes the question and sends no delete request.
        QTRY_VERIFY(!s.dialog<QMessageBox>(QStringLiteral("deleteReminderConfirm")));
        QVERIFY(s.app.backend().requestsTo("/ai/api/reminder/delete").isEmpty());
        s.click(all->findChild<QWidget*>(QStringLiteral("reminderCard_0")), QStringLiteral("reminderCardDelete"));
        ask = s.waitFor<QMessageBox>(QStringLiteral("deleteReminderConfirm"));
        QVERIFY(ask);
        s.click(ask, QStringLiteral("deleteReminderConfirmYes"));
        QVERIFY(s.snackShows(QStringLiteral("提醒已删除")));
        QCOMPARE(s.app.backend().requestsTo("/ai/api/reminder/delete").size(), 1);
        QVERIFY(s.ownReminders(QStringLiteral("给妈妈打电话，问好")).isEmpty());
        // After the deletion a new list dialog replaces the old one.
        QTRY_VERIFY(s.dialog<AllRemindersDialog>(QStringLiteral("allRemindersDialog")) &&
                    s.dialog<AllRemindersDialog>(QStringLiteral("allRemindersDialog")) != all);
        // 开会, stored with "T", kept its own time when it was saved: it has not fired.
        const QList<Json> left = s.dialog<AllRemindersDialog>(QStringLiteral("allRemindersDialog"))->items();
        QCOMPARE(left.size(), 1);
        QCOMPARE(json::text(left.first().at("content")), QStringLiteral("开会"));
        // 开会 was sent back as "2024-05-03 09:15", the same moment as its stored "T" form with a
        // fraction, so it stays in the future and is still listed.
        QCOMPARE(s.app.backend().requestsTo("/ai/api/reminder/update")[1].json().value("remind_time", std::string()),
                 std::string("2024-05-03 09:15"));
    }

    // While the reminder is being made no way out of the dialog works; the whole sequence then
    // runs and reports.
    void createWaysOutWaitForTheSave_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("取消") << "cancel";
        QTest::newRow("escape") << "escape";
        QTest::newRow("全部提醒") << "all";
        QTest::newRow("window close button") << "close";
    }
    void createWaysOutWaitForTheSave() {
        QFETCH(QString, way);
        Scene s;
        QVERIFY(s.open());
        CreateReminderDialog* dialog = s.openCreate(QStringLiteral("取快递"));
        QVERIFY(dialog);
        s.click(dialog, QStringLiteral("createReminderFriends"));
        QTRY_VERIFY(dialog->findChild<QCheckBox*>(QStringLiteral("friend_2")));
        s.click(dialog, QStringLiteral("friend_2"));
        // The add answer is delayed so the dialog stays in its saving state while the ways out are
        // tried; friend_2 is ticked so the whole sequence includes a friend create.
        s.app.backend().scriptOnce("POST", kAdd, ScriptedAnswer::json({{"success", true}, {"id", 900}}).after(3000));
        s.click(dialog, QStringLiteral("createReminderSave"));
        // Waits until the add request has reached the backend, so the save is in flight when the
        // buttons are checked.
        QTRY_VERIFY(!s.app.backend().requestsTo(kAdd).isEmpty());
        auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("createReminderCancel"));
        auto* all = dialog->findChild<QPushButton*>(QStringLiteral("createReminderShowAll"));
        auto* save = dialog->findChild<QPushButton*>(QStringLiteral("createReminderSave"));
        QVERIFY(!cancel->isEnabled() && !all->isEnabled() && !save->isEnabled());
        // While saving, the save button's accessible name reports it.
        QCOMPARE(save->accessibleName(), QStringLiteral("保存中..."));
        if (way == QLatin1String("cancel")) QTest::mouseClick(cancel, Qt::LeftButton);
        if (way == QLatin1String("escape")) QTest::keyClick(dialog, Qt::Key_Escape);
        if (way == QLatin1String("all")) QTest::mouseClick(all, Qt::LeftButton);
        // The title-bar close goes through the spontaneous event helper above.
        if (way == QLatin1String("close")) closeFromTitleBar(dialog);
        // Right after the attempt the dialog is still shown.
        QVERIFY(dialog->isVisible());
        QVERIFY(s.snackShows(QStringLiteral("✅ 提醒已创建！已同时提醒 1 位好友")));
        QCOMPARE(s.app.backend().requestsTo(kFriendCreate).size(), 1);
        // The "all" click made during the save does not open the list afterwards.
        QVERIFY(!s.dialog<AllRemindersDialog>(QStringLiteral("allRemindersDialog")));
    }

    // "创建提醒" fits the narrow window, centred on it; the list opened from it takes its place.
    void createFitsTheWindow_data() {
        QTest::addColumn<QSize>("window");
        QTest::newRow("420x780") << QSize(420, 780);
        QTest::newRow("1000x700") << QSize(1000, 700);
    }
    void createFitsTheWindow() {
        QFETCH(QSize, window);
        Scene s;
        QVERIFY(s.open());
        QWidget& main = s.app.root().window();
        // The main window is resized before the dialog opens, so the dialog fits itself to this
        // size.
        main.resize(window);
        CreateReminderDialog* dialog = s.openCreate(QStringLiteral("读书"));
        QVERIFY(dialog);
        const QRect frame(main.mapToGlobal(QPoint(0, 0)), main.size());
        const QRect shown(dialog->mapToGlobal(QPoint(0, 0)), dialog->size());
        // A margin is kept on each side: in the 420 wide window the dialog is at most 420 − 2 ×
        // kDialogWindowMargin wide.
        QVERIFY2(shown.width() <= window.width() - 2 * kDialogWindowMargin, qPrintable(QString::number(shown.width())));
        QVERIFY(shown.height() <= window.height() - 2 * kDialogWindowMargin);
        // Centred within one pixel, which allows for halving an odd difference in widths.
        QVERIFY(std::abs(shown.center().x() - frame.center().x()) <= 1);
        QVERIFY(frame.contains(shown));
        // Nothing of the form is cut at the narrow width.
        for (QWidget* child : dialog->findChildren<QWidget*>())
            if (child->isVisible() && child->minimumSizeHint().isValid() && qobject_cast<QAbstractButton*>(child))
                QVERIFY2(child->width() >= child->minimumSizeHint().width(), qPrintable(child->objectName()));
        s.savePictures(dialog, QStringLiteral("create_reminder_fitted"));
    }

    // A tick in the friend panel changes that box only: the list keeps its place and its rows.
    void friendTicksKeepTheList() {
        Scene s;
        QVERIFY(s.open());
        QStringList names;
        // 40 names give ids 10 to 49; friend_45 is the 36th row, near the end, and is reached only
        // after scrolling.
        for (int i = 0; i < 40; ++i) names << QStringLiteral("好友%1").arg(i);
        s.app.backend().script("GET", "/ai/api/social/friends/list", ScriptedAnswer::json(friendsAnswer(names)));
        CreateReminderDialog* dialog = s.openCreate(QStringLiteral("开会"));
        QVERIFY(dialog);
        s.click(dialog, QStringLiteral("createReminderFriends"));
        QTRY_VERIFY(dialog->findChild<QCheckBox*>(QStringLiteral("friend_45")));
        auto* list = dialog->findChild<QScrollArea*>(QStringLiteral("friendsList"));
        QVERIFY(list);
        // The list is scrolled to its end; a value above 0 shows the list is taller than its
        // viewport.
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        const int scrolled = list->verticalScrollBar()->value();
        QVERIFY(scrolled > 0);
        // The QPointer becomes null if the checkbox is deleted, so rebuilding the list on a tick
        // would fail the checks below.
        QPointer<QCheckBox> box = dialog->findChild<QCheckBox*>(QStringLiteral("friend_45"));
        s.click(dialog, QStringLiteral("friend_45"));
        QCOMPARE(dialog->selectedFriends(), QList<qint64>{45});
        QVERIFY(box && box->isChecked());
        QCOMPARE(list->verticalScrollBar()->value(), scrolled);
        // The same scroll area object is still there, so the list was not replaced.
        QCOMPARE(dialog->findChild<QScrollArea*>(QStringLiteral("friendsList")), list);
        // "全选" ticks every box in place, "取消全选" clears them.
        s.click(dialog, QStringLiteral("friendsSelectAll"));
        // All 40 friends are selected.
        QCOMPARE(dialog->selectedFriends().size(), 40);
        QVERIFY(box && box->isChecked());
        QCOMPARE(dialog->findChild<QPushButton*>(QStringLiteral("friendsSelectAll"))->text(),
                 QStringLiteral("取消全选"));
        s.click(dialog, QStringLiteral("friendsSelectAll"));
        QVERIFY(dialog->selectedFriends().isEmpty());
        QVERIFY(box && !box->isChecked());
        QCOMPARE(list->verticalScrollBar()->value(), scrolled);
    }

    // While a reminder is being deleted the list takes no other tap and cannot close: the
    // reminder is deleted once, and no second list opens over an edit dialog.
    void oneDeletionAtATime() {
        Scene s;
        QVERIFY(s.open());
        // showAllRemindersDialog returns an async task; fireAndForget starts it without waiting
        // for it.
        fireAndForget(s.dialogs()->showAllRemindersDialog());
        auto* all = s.waitFor<AllRemindersDialog>(QStringLiteral("allRemindersDialog"));
        QVERIFY(all);
        QVERIFY(!all->items().isEmpty());
        // The delete answer is delayed, so the list can be tried while the deletion is pending.
        s.app.backend().scriptOnce("POST", "/ai/api/reminder/delete",
                                   ScriptedAnswer::json({{"success", true}}).after(3000));
        QWidget* card = all->findChild<QWidget*>(QStringLiteral("reminderCard_0"));
        s.click(card, QStringLiteral("reminderCardDelete"));
        auto* ask = s.waitFor<QMessageBox>(QStringLiteral("deleteReminderConfirm"));
        QVERIFY(ask);
        s.click(ask, QStringLiteral("deleteReminderConfirmYes"));
        // Waits until the delete request has reached the backend before the disabled state is
        // checked.
        QTRY_COMPARE(s.app.backend().requestsTo("/ai/api/reminder/delete").size(), 1);
        auto* remove = card->findChild<QAbstractButton*>(QStringLiteral("reminderCardDelete"));
        QVERIFY(!remove->isEnabled());
        QVERIFY(!card->isEnabled());
        QVERIFY(!all->findChild<QPushButton*>(QStringLiteral("allRemindersClose"))->isEnabled());
        // Another tap on the icon, a tap on the card and Escape all have no effect while the
        // deletion runs.
        QTest::mouseClick(remove, Qt::LeftButton);
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(20, 10));
        QTest::keyClick(all, Qt::Key_Escape);
        QVERIFY(all->isVisible());
        QVERIFY(!s.dialog<QMessageBox>(QStringLiteral("deleteReminderConfirm")));
        QVERIFY(!s.dialog<EditReminderDialog>(QStringLiteral("editReminderDialog")));
        // The QPointer shows the first list being destroyed once the deletion completes.
        QPointer<AllRemindersDialog> first = all;
        QVERIFY(s.snackShows(QStringLiteral("提醒已删除")));
        // The first list is gone and a new one is shown in its place.
        QTRY_VERIFY(!first && s.dialog<AllRemindersDialog>(QStringLiteral("allRemindersDialog")));
        QCOMPARE(s.app.backend().requestsTo("/ai/api/reminder/delete").size(), 1);
        QVERIFY(!s.dialog<EditReminderDialog>(QStringLiteral("editReminderDialog")));
    }

    // The edit dialog cannot be left while its change is sent; a failure shows in its window.
    void editWaitsForTheSave_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("取消") << "cancel";
        QTest::newRow("escape") << "escape";
        QTest::newRow("window close button") << "close";
    }
    void editWaitsForTheSave() {
        QFETCH(QString, way);
        Scene s;
        QVERIFY(s.open());
        // The reminder is passed in directly instead of being picked from the list.
        Json item{{"id", 2}, {"content", "给妈妈打电话"}, {"remind_time", "2024-05-01 11:00:00"}};
        s.app.backend().scriptOnce("POST", "/ai/api/reminder/update",
                                   ScriptedAnswer::json({{"success", true}}).after(3000));
        s.dialogs()->showEditReminderDialog(item);
        auto* edit = s.waitFor<EditReminderDialog>(QStringLiteral("editReminderDialog"));
        QVERIFY(edit);
        s.click(edit, QStringLiteral("editReminderSave"));
        QTRY_COMPARE(s.app.backend().requestsTo("/ai/api/reminder/update").size(), 1);
        auto* cancel = edit->findChild<QPushButton*>(QStringLiteral("editReminderCancel"));
        QVERIFY(!cancel->isEnabled());
        if (way == QLatin1String("cancel")) QTest::mouseClick(cancel, Qt::LeftButton);
        if (way == QLatin1String("escape")) QTest::keyClick(edit, Qt::Key_Escape);
        if (way == QLatin1String("close")) closeFromTitleBar(edit);
        QVERIFY(edit->isVisible());
        QVERIFY(s.snackShows(QStringLiteral("提醒已更新")));
        // After the update completes, the list dialog is opened.
        QVERIFY(s.waitFor<AllRemindersDialog>(QStringLiteral("allRemindersDialog")));

        // The id is not a number; emptyListAndFailures shows that such an update fails without
        // sending any request.
        Json broken{{"id", "7x"}, {"content", "写日记"}, {"remind_time", "2024-05-09 21:00"}};
        s.dialogs()->showEditReminderDialog(broken);
        QTRY_VERIFY(s.dialog<EditReminderDialog>(QStringLiteral("editReminderDialog")));
        edit = s.dialog<EditReminderDialog>(QStringLiteral("editReminderDialog"));
        s.click(edit, QStringLiteral("editReminderSave"));
        // The failure is reported in the edit dialog's own window.
        QTRY_VERIFY(!Scene::snacksIn(edit).isEmpty());
        QVERIFY(Scene::snacksIn(edit).first().startsWith(QStringLiteral("更新提醒失败: ")));
    }

    // Every reminder dialog goes with the chat page that opened it.
    void dialogsCloseWithTheirPage_data() {
        QTest::addColumn<QString>("which");
        QTest::newRow("创建提醒") << "createReminderDialog";
        QTest::newRow("全部提醒") << "allRemindersDialog";
        QTest::newRow("编辑提醒") << "editReminderDialog";
    }
    void dialogsCloseWithTheirPage() {
        QFETCH(QString, which);
        Scene s;
        QVERIFY(s.open());
        if (which == QLatin1String("createReminderDialog")) s.dialogs()->showReminderDialog();
        if (which == QLatin1String("allRemindersDialog")) fireAndForget(s.dialogs()->showAllRemindersDialog());
        if (which == QLatin1String("editReminderDialog"))
            s.dialogs()->showEditReminderDialog(Json{{"id", 2}, {"content", "x"}});
        // The QPointer becomes null once the dialog is destroyed.
        QPointer<QDialog> dialog = s.waitFor<QDialog>(which);
        QVERIFY(dialog);
        auto* replacement = new QWidget;
        replacement->setObjectName(QStringLiteral("elsewhere"));
        // Replacing every page on the navigator removes the chat page, and each reminder dialog
        // must go with it.
        s.app.navigator().replaceAll(replacement);
        QTRY_VERIFY(!dialog);
    }

    void emptyListAndFailures() {
        Scene s;
        QVERIFY(s.open());
        // With no reminders at all, the list shows only its empty label.
        s.world->state()["reminders"] = Json::array();
        fireAndForget(s.dialogs()->showAllRemindersDialog());
        auto* all = s.waitFor<AllRemindersDialog>(QStringLiteral("allRemindersDialog"));
        QVERIFY(all);
        QCOMPARE(all->findChild<QLabel*>(QStringLiteral("allRemindersEmpty"))->text(),
                 QStringLiteral("暂无未完成的提醒"));
        s.click(all, QStringLiteral("allRemindersClose"));
        QTRY_VERIFY(!s.dialog<AllRemindersDialog>(QStringLiteral("allRemindersDialog")));

        // A persistent failing answer for the list; clearScripts removes it, so later steps read
        // the world again.
        s.app.backend().script("GET", kList, ScriptedAnswer::json(500, {{"error", "x"}}));
        fireAndForget(s.dialogs()->showAllRemindersDialog());
        QVERIFY(s.snackShows(QStringLiteral("获取提醒列表失败: Exception: 获取提醒失败")));
        s.app.backend().clearScripts();

        // A failed update keeps the edit dialog open.
        Json item{{"id", "7x"}, {"content", "写日记"}, {"remind_time", "2024-05-09 21:00"}};
        s.dialogs()->showEditReminderDialog(item);
        auto* edit = s.waitFor<EditReminderDialog>(QStringLiteral("editReminderDialog"));
        QVERIFY(edit);
        // A stored time without seconds is read as 21:00.
        QCOMPARE(edit->form()->time(), QTime(21, 0));
        s.click(edit, QStringLiteral("editReminderSave"));
        // snacks() is a copy: both ends are taken of one list.
        const auto updateFailureShown = [&s] {
            const QStringList shown = s.snacks();
            return std::any_of(shown.begin(), shown.end(),
                               [](const QString& t) { return t.startsWith(QStringLiteral("更新提醒失败: ")); });
        };
        QTRY_VERIFY(updateFailureShown());
        QVERIFY(edit->isVisible());
        // No update request at all: the bad id makes the update fail before anything is sent.
        QVERIFY(s.app.backend().requestsTo("/ai/api/reminder/update").isEmpty());
        // Blank content is refused in the edit dialog just as in the create dialog.
        edit->form()->field()->setPlainText(QStringLiteral("  "));
        s.click(edit, QStringLiteral("editReminderSave"));
        QVERIFY(s.snackShows(QStringLiteral("请输入提醒内容")));
        QVERIFY(edit->isVisible());
    }
};

// QTEST_MAIN provides main with a QApplication and runs every slot; the moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestReminderDialogs)
#include "tst_reminder_dialogs.moc"
