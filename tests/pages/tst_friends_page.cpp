// The friends tab over the demo world: the list with its badges and request banner, requests,
// search and friend requests, deletion, reloads, and the social centre's badges; a long list
// changes only the card of the friend that changed, and reads on a light and a dark ground.

#include "app/app_shell.h"
#include "pages/social/record_row_list.h"
#include "pages/social/social_widgets.h"
#include "services/api/api_service.h"
#include "support/console_capture.h"
#include "support/run_task.h"
#include "support/ui/shown_window.h"
#include "support/ui/social_scene.h"
#include "widgets/app_style.h"
#include "widgets/contrast.h"

#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// Friends 100.. with a conversation each, as many as asked.
struct LongLists {
    // Each friend entry carries only an id and a name. The matching conversation at the same index
    // carries the same id, so a change to an index in either array touches the same card.
    Json friends = Json::array();
    Json conversations = Json::array();
    explicit LongLists(int count) {
        for (int i = 0; i < count; ++i) {
            // Ids start at 100, which keeps them apart from ids 2 and 3.
            // namesAndMenusReadOnTheScheme puts a friend 2 in front of these entries.
            const qint64 id = 100 + i;
            friends.push_back({{"friend_id", id}, {"friend_username", QStringLiteral("好友%1").arg(i)}});
            // The unread count cycles 0, 1, 2 down the list, so friend 100 has 0, friend 101 has
            // 1, friend 102 has 2 and friend 103 has 0 again.
            conversations.push_back({{"friend_id", id},
                                     {"unread_count", i % 3},
                                     {"last_message", QStringLiteral("第%1条消息").arg(i)},
                                     {"last_message_time", "2024-05-01 18:02:00"}});
        }
    }
    // Replaces the standing answers for both GET paths with the current arrays. Calling it again
    // after editing them makes the next load see the edited data, as
    // aChangeToOneFriendChangesOnlyItsCard does.
    void script(SocialScene& s) const {
        s.app.backend().script("GET", kFriendsListPath, ScriptedAnswer::json({{"success", true}, {"friends", friends}}));
        s.app.backend().script("GET", kConversationsPath,
                               ScriptedAnswer::json({{"success", true}, {"conversations", conversations}}));
    }
};

// What a card shows: its name, time, message and badge.
QString shown(QWidget* card) {
    // A missing card gives readable text instead of a crash, so a failing comparison prints what
    // was there.
    if (!card) return QStringLiteral("(none)");
    QStringList parts{card->objectName()};
    // Fields are read in a fixed order, and a label the card lacks appears as "-". For example, a
    // friend with no conversation reads "friendCard_9|新朋友|-|暂无消息|-".
    for (const char* name : {"friendName", "friendTime", "friendLastMessage", "friendBadge"}) {
        auto* label = card->findChild<QLabel*>(QString::fromLatin1(name));
        parts << (label ? label->text() : QStringLiteral("-"));
    }
    return parts.join(QLatin1Char('|'));
}

// Sets the application palette first and then the style for the same scheme. cleanup calls this
// with false, so a dark test never leaks into the next one.
void setScheme(bool dark) {
    QApplication::setPalette(shellPalette(dark));
    applyApplicationStyle(dark);
}

// The strongest contrast of any pixel in the widget's place with the ground beside it.
double strongestContrastIn(QWidget* widget, const QColor& ground) {
    // The grab is taken from the window, not the widget, so whatever the parents paint behind the
    // widget is part of the picture.
    QWidget* window = widget->window();
    // The widget's origin is mapped into window coordinates, so the grabbed rectangle covers
    // exactly the widget's place in the window.
    const QImage picture = window->grab(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size())).toImage();
    // Starts at 1, so a grab with no pixels yields 1 and fails any threshold above it.
    double best = 1;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) best = std::max(best, contrastRatio(picture.pixelColor(x, y), ground));
    return best;
}

}  // namespace

class TestFriendsPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QStandardPaths test mode sends any files the app writes to Qt's test locations instead of
    // the user's own folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Qt runs cleanup after every test function, also after a failed check has returned early.
    // This restores the light scheme even when a dark row of the scheme test stops before its own
    // setScheme(false).
    void cleanup() { setScheme(false); }

    void listsFriendsWithBadgesAndBanner() {
        SocialScene s;
        QVERIFY(s.open());
        // The demo world starts with two friends, ids 2 and 3, each with one unread message, and
        // one pending friend request.
        QCOMPARE(s.friends->friends().size(), size_t(2));
        QCOMPARE(s.cardText(2, "friendName"), QStringLiteral("小明"));
        QCOMPARE(s.cardText(3, "friendName"), QStringLiteral("小红"));
        QCOMPARE(s.cardText(2, "friendLastMessage"), QStringLiteral("好啊，七点见"));
        QCOMPARE(s.cardText(2, "friendBadge"), QStringLiteral("1"));
        QCOMPARE(s.cardText(3, "friendBadge"), QStringLiteral("1"));
        QVERIFY(!s.cardText(2, "friendTime").isEmpty());
        auto* banner = s.friends->findChild<QWidget*>("friendRequestBanner");
        QVERIFY(banner->isVisibleTo(s.friends));
        QCOMPARE(s.friends->findChild<QLabel*>("friendRequestText")->text(), QStringLiteral("你有 1 条好友请求"));
        // Loaded one after the other: the friends, the requests, the conversations.
        QStringList paths;
        // Request paths are collected in the order the backend received them.
        for (const RecordedRequest& r : s.app.backend().requests()) paths << r.path;
        // indexOf finds the first occurrence of each path. The check needs the friends list to
        // come before the conversations, with the request list fetched somewhere between them.
        const qsizetype list = paths.indexOf(kFriendsListPath);
        const qsizetype conversations = paths.indexOf(kConversationsPath);
        QVERIFY(list >= 0 && conversations > list);
        QVERIFY(paths.mid(list, conversations - list).contains(kFriendRequestsPath));
    }

    void friendWithoutConversationAndBigCounts() {
        SocialScene s;
        // This conversations answer has no "success" key and an unread count of 100 for friend 2.
        // Friend 3 gets no conversation at all.
        s.app.backend().script("GET", kConversationsPath, ScriptedAnswer::json(Json::parse(R"({"conversations": [
                                   {"friend_id": 2, "unread_count": 100, "last_message": "a", "last_message_time": "x"}]})")));
        // The second entry uses "id" and "username" instead of the friend_ keys. The third has an
        // id and no name, so the card has to fall back.
        s.app.backend().script("GET", kFriendsListPath, ScriptedAnswer::json(Json::parse(R"({"friends": [
            {"friend_id": 2, "friend_username": "小明"}, {"id": 3, "username": "小红"}, {"friend_id": 6}]})")));
        QVERIFY(s.open());
        // Counts above 99 are capped in the badge, so 100 shows as "99+".
        QCOMPARE(s.cardText(2, "friendBadge"), QStringLiteral("99+"));
        // A time of "x" cannot be read, so the time label is present but empty.
        QCOMPARE(s.cardText(2, "friendTime"), QString());  // unreadable time: nothing
        // Without a conversation the card shows a placeholder message, and the next two checks
        // show it creates no badge or time label at all.
        QCOMPARE(s.cardText(3, "friendLastMessage"), QStringLiteral("暂无消息"));
        QVERIFY(!s.card(3)->findChild<QLabel*>("friendBadge"));
        QVERIFY(!s.card(3)->findChild<QLabel*>("friendTime"));
        // A nameless friend gets a placeholder name, and the avatar initial checked next is taken
        // from that fallback.
        QCOMPARE(s.cardText(6, "friendName"), QStringLiteral("未知用户"));
        QCOMPARE(s.card(6)->findChild<QLabel*>("avatarInitial")->text(), QStringLiteral("U"));
        // The friend list model fills in unread_count 0 for the entry that had no conversation,
        // here the second one (id 3).
        QCOMPARE(s.friends->friends()[1].at("unread_count"), Json(0));
    }

    void acceptingARequestReloads() {
        SocialScene s;
        QVERIFY(s.open());
        // The number of list loads so far, so that a reload after accepting shows up as exactly
        // one more.
        const int loads = s.requests(kFriendsListPath);
        QTest::mouseClick(s.friends->findChild<QPushButton*>("friendRequestView"), Qt::LeftButton);
        BottomSheet* sheet = s.waitForSheet("friendRequestsSheet");
        QVERIFY(sheet);
        QVERIFY(sheet->findChild<QWidget*>("friendRequest_3"));
        // scriptOnce answers only the next accept with a 500. The retry after it gets the standing
        // success answer.
        s.app.backend().scriptOnce("POST", "/ai/api/social/friends/accept",
                                   ScriptedAnswer::json(500, {{"message", "服务器忙"}}));
        QTest::mouseClick(sheet->findChild<QToolButton*>("acceptRequest"), Qt::LeftButton);
        // The failure text joins a fixed prefix, "Exception: " and the server's message.
        QVERIFY(s.waitForSnack(QStringLiteral("操作失败: Exception: 服务器忙")));
        // After a failure the sheet stays open, so the same accept button can be clicked again.
        QVERIFY(!sheet->isFinished());
        QTest::mouseClick(sheet->findChild<QToolButton*>("acceptRequest"), Qt::LeftButton);
        QVERIFY(s.waitForSnack(QStringLiteral("已接受好友请求")));
        // A successful accept reloads the friends list. The new friend 4 then gets a card, and the
        // banner hides because no request is left.
        QVERIFY(s.waitForRequests(kFriendsListPath, loads + 1));
        QTRY_VERIFY(s.card(4));
        QCOMPARE(s.cardText(4, "friendName"), QStringLiteral("小刚"));
        QTRY_VERIFY(!s.friends->findChild<QWidget*>("friendRequestBanner")->isVisibleTo(s.friends));
    }

    void searchSendsTheKeywordAsTypedAndARequest() {
        SocialScene s;
        QVERIFY(s.open());
        const char* searchPath = "/ai/api/social/users/search";
        // A keyword of only spaces sends no search at all.
        runTask(s.friends->searchUsers(QStringLiteral("   ")));
        QCOMPARE(s.requests(searchPath), 0);

        QTest::mouseClick(s.friends->findChild<QToolButton*>("addFriendButton"), Qt::LeftButton);
        auto* dialog = s.waitForTopLevel<QDialog>("addFriendDialog");
        QVERIFY(dialog);
        // Spaces are typed around the keyword to check that it is sent as typed.
        dialog->findChild<QLineEdit*>("friendSearchField")->setText(QStringLiteral(" 小 "));
        QTest::mouseClick(dialog->findChild<QPushButton*>("addFriendSearch"), Qt::LeftButton);
        auto* results = s.waitForTopLevel<QDialog>("searchResultsDialog");
        QVERIFY(results);
        // The search request carries the keyword untrimmed, spaces and all.
        QCOMPARE(s.app.backend().requestsTo(searchPath).last().queryValue("keyword"), QStringLiteral(" 小 "));
        // Returns the name of the first widget in a result row whose name starts with
        // "friendship", which tells the row's friendship state. It returns an empty string when
        // the row has none.
        auto chip = [&](qint64 id) {
            QWidget* row = results->findChild<QWidget*>(QStringLiteral("searchResult_%1").arg(id));
            for (QWidget* w : row->findChildren<QWidget*>())
                if (w->objectName().startsWith("friendship")) return w->objectName();
            return QString();
        };
        // In the demo world, user 2 is already a friend, user 4 has a pending request and user 5
        // has neither, so only 5 offers an add button.
        QCOMPARE(chip(2), QStringLiteral("friendshipFriends"));
        QCOMPARE(chip(4), QStringLiteral("friendshipPending"));
        QCOMPARE(chip(5), QStringLiteral("friendshipAdd"));

        QWidget* row = results->findChild<QWidget*>("searchResult_5");
        QTest::mouseClick(row->findChild<QPushButton*>("friendshipAdd"), Qt::LeftButton);
        auto* remark = s.waitForTopLevel<QDialog>("remarkDialog");
        QVERIFY(remark);
        auto* field = remark->findChild<QLineEdit*>("remarkField");
        // A remark of only spaces is refused before anything is sent.
        field->setText(QStringLiteral("  "));
        QTest::mouseClick(remark->findChild<QPushButton*>("remarkSend"), Qt::LeftButton);
        // Shown in the remark dialog, where the user is looking.
        QVERIFY(s.waitForSnack(QStringLiteral("请填写备注信息"), remark));
        QVERIFY(remark->isVisible());
        // Typing 60 characters leaves 50 in the field, so the remark field caps its length at 50.
        QTest::keyClicks(field, QString(60, QLatin1Char('x')));
        QCOMPARE(field->text().size(), 50);
        field->setText(QStringLiteral(" 我是小王 "));
        // Only the next send fails, with a 400. The results dialog must survive this failure.
        s.app.backend().scriptOnce("POST", "/ai/api/social/friends/request",
                                   ScriptedAnswer::json(400, {{"message", "请求太频繁"}}));
        QTest::mouseClick(remark->findChild<QPushButton*>("remarkSend"), Qt::LeftButton);
        QVERIFY(s.waitForSnack(QStringLiteral("发送失败: Exception: 请求太频繁"), remark));
        QVERIFY(results->isVisible());

        // The failed send closed the remark dialog, so a second try opens a fresh one from the
        // same row.
        QTest::mouseClick(row->findChild<QPushButton*>("friendshipAdd"), Qt::LeftButton);
        remark = s.waitForTopLevel<QDialog>("remarkDialog");
        remark->findChild<QLineEdit*>("remarkField")->setText(QStringLiteral(" 我是小王 "));
        QTest::mouseClick(remark->findChild<QPushButton*>("remarkSend"), Qt::LeftButton);
        QVERIFY(s.waitForSnack(QStringLiteral("好友请求已发送")));
        // A successful request closes the search results dialog.
        QTRY_VERIFY(!SocialScene::shown("searchResultsDialog"));
        // The dialog had its own; the main window had none of them.
        QVERIFY(s.snacks().shownMessages().filter(QRegularExpression("^(请填写备注信息|发送失败)")).isEmpty());
        const Json body = s.app.backend().requestsTo("/ai/api/social/friends/request").last().json();
        // The body holds the friend id and the remark trimmed of its spaces, unlike the search
        // keyword, which was sent as typed.
        QCOMPARE(body, Json::parse(R"({"friend_id": 5, "remark": "我是小王"})"));

        // An empty result says so; the dialog keeps the last keyword.
        runTask(s.friends->searchUsers(QStringLiteral("没有这个人")));
        QVERIFY(s.waitForSnack(QStringLiteral("未找到用户")));
        QTest::mouseClick(s.friends->findChild<QToolButton*>("addFriendButton"), Qt::LeftButton);
        dialog = s.waitForTopLevel<QDialog>("addFriendDialog");
        // The dialog reopens with the last keyword typed in it, " 小 ", spaces kept, not the
        // keyword searched after it.
        QCOMPARE(dialog->findChild<QLineEdit*>("friendSearchField")->text(), QStringLiteral(" 小 "));
        QTest::mouseClick(dialog->findChild<QPushButton*>("addFriendCancel"), Qt::LeftButton);
        QTRY_VERIFY(!SocialScene::shown("addFriendDialog"));
    }

    // While the friend request is sent its dialog cannot be left: its answer shows.
    void theAddFriendDialogStaysWhileTheRequestIsSent() {
        SocialScene s;
        QVERIFY(s.open());
        QTest::mouseClick(s.friends->findChild<QToolButton*>("addFriendButton"), Qt::LeftButton);
        auto* dialog = s.waitForTopLevel<QDialog>("addFriendDialog");
        QVERIFY(dialog);
        dialog->findChild<QLineEdit*>("friendSearchField")->setText(QStringLiteral("小"));
        QTest::mouseClick(dialog->findChild<QPushButton*>("addFriendSearch"), Qt::LeftButton);
        QVERIFY(s.waitForTopLevel<QDialog>("searchResultsDialog"));
        // The results row, and later the remark field, are found under the add-friend dialog, so
        // the later dialogs are its descendants.
        QWidget* row = dialog->findChild<QWidget*>("searchResult_5");
        QTest::mouseClick(row->findChild<QPushButton*>("friendshipAdd"), Qt::LeftButton);
        QVERIFY(s.waitForTopLevel<QDialog>("remarkDialog"));
        dialog->findChild<QLineEdit*>("remarkField")->setText(QStringLiteral("我是小王"));
        // The success answer is delayed 300 ms, which keeps the request in flight while the next
        // checks run.
        s.app.backend().scriptOnce("POST", "/ai/api/social/friends/request",
                                   ScriptedAnswer::json({{"success", true}, {"message", "好友请求已发送"}}).after(300));
        QTest::mouseClick(dialog->findChild<QPushButton*>("remarkSend"), Qt::LeftButton);
        // While the request is out, the close button and the add button are both disabled.
        QVERIFY(!dialog->findChild<QPushButton*>("searchResultsClose")->isEnabled());
        QVERIFY(!row->findChild<QPushButton*>("friendshipAdd")->isEnabled());
        // Escape is ignored as well, so the dialog is still there when the answer's snack arrives.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(dialog->isVisible());
        QVERIFY(s.waitForSnack(QStringLiteral("好友请求已发送")));
        QTRY_VERIFY(!SocialScene::shown("searchResultsDialog"));
    }

    void deleteAsksFirst() {
        SocialScene s;
        QVERIFY(s.open());
        const char* deletePath = "/ai/api/social/friends/delete";
        // Triggers the card's delete action directly, without opening its menu.
        auto remove = [&] { s.card(3)->findChild<QAction*>("friendMenu_delete")->trigger(); };
        remove();
        auto* box = s.waitForTopLevel<QDialog>("deleteFriendDialog");
        QVERIFY(box);
        // qt_msgbox_label is the label QMessageBox uses for its text, so the confirmation is a
        // message box that names the friend.
        QCOMPARE(box->findChild<QLabel*>("qt_msgbox_label")->text(), QStringLiteral("确定要删除好友 小红 吗？"));
        QTest::mouseClick(box->findChild<QPushButton*>("deleteFriendCancel"), Qt::LeftButton);
        QTRY_VERIFY(!SocialScene::shown("deleteFriendDialog"));
        // Cancelling sends no delete request.
        QCOMPARE(s.requests(deletePath), 0);
        remove();
        box = s.waitForTopLevel<QDialog>("deleteFriendDialog");
        QTest::mouseClick(box->findChild<QPushButton*>("deleteFriendConfirm"), Qt::LeftButton);
        QVERIFY(s.waitForSnack(QStringLiteral("已删除好友")));
        // The delete body carries only the friend id.
        QCOMPARE(s.app.backend().requestsTo(deletePath).last().json(), Json::parse(R"({"friend_id": 3})"));
        // Only the deleted friend's card goes away; friend 2's card stays.
        QTRY_VERIFY(!s.card(3));
        QVERIFY(s.card(2));
    }

    void failedLoadKeepsTheLists() {
        SocialScene s;
        QVERIFY(s.open());
        // An empty 500 body makes the page use its own fixed message for a failed friends list.
        s.app.backend().scriptOnce("GET", kFriendsListPath, ScriptedAnswer::json(500, Json::object()));
        runTask(s.friends->loadFriends());
        QVERIFY(s.waitForSnack(QStringLiteral("加载失败: Exception: 获取好友列表失败")));
        // After a failed load the loading flag is cleared and the cards already built stay and are
        // shown again.
        QVERIFY(!s.friends->isLoading());
        QVERIFY(s.card(2) && s.card(3));
        QTRY_VERIFY(s.card(2)->isVisible());
    }

    void theLoadStartedLastSetsTheLists() {
        SocialScene s;
        QVERIFY(s.open());
        // The first reload's friends answer comes late, with an older list.
        s.app.backend().scriptOnce(
            "GET", kFriendsListPath,
            ScriptedAnswer::json(Json::parse(R"({"friends": [{"friend_id": 9, "friend_username": "旧"}]})"))
                .after(800));
        // Starts the first reload and keeps its task without running it to the end. Its friends
        // request goes out, and the answer is held back 800 ms.
        auto first = s.friends->loadFriends();
        QVERIFY(s.waitForRequests(kFriendsListPath, 2));
        // A second reload starts later and finishes first, with the standing two-friend answer.
        runTask(s.friends->loadFriends());
        QVERIFY(!s.friends->isLoading());
        // The first reload's late answer, with friend 9 alone, arrives last and is dropped because
        // a newer load has started since.
        runTask(std::move(first));
        QCOMPARE(s.friends->friends().size(), size_t(2));
        QVERIFY(!s.card(9));
        QVERIFY(s.card(2));
    }

    void closingAChatReloadsAndClearsItsBadge() {
        SocialScene s;
        QVERIFY(s.open());
        QCOMPARE(s.cardText(2, "friendBadge"), QStringLiteral("1"));
        // The count of list loads so far, so the reload on return can be seen as one more.
        const int loads = s.requests(kFriendsListPath);
        QTest::mouseClick(s.card(2), Qt::LeftButton);
        QTRY_COMPARE(s.app.topPage(), QStringLiteral("chatPage"));
        // The chat marks what it shows read once it knows the user, at the latest on its next poll.
        QVERIFY(QTest::qWaitFor([&] {
            if (s.requests("/ai/api/social/messages/mark-read") > 0) return true;
            s.app.clock().advance(5s);
            return false;
        }));
        QTest::qWait(100);
        // Popping the chat reloads the friends list. The chat has marked the messages read, so
        // friend 2's card comes back without a badge.
        s.app.navigator().pop();
        QVERIFY(s.waitForRequests(kFriendsListPath, loads + 1));
        QTRY_VERIFY(!s.friends->isLoading());
        QTRY_VERIFY(s.card(2) && !s.card(2)->findChild<QLabel*>("friendBadge"));
    }

    // ---- the social centre ----

    void centreBadgesAndTabs() {
        SocialScene s;
        QVERIFY(s.open());
        // The centre's request count comes from the demo world's single pending request.
        QTRY_COMPARE(s.centre->requestCount(), qint64(1));
        auto* friendsBadge = s.centre->findChild<QLabel*>("socialTabFriendsBadge");
        QTRY_VERIFY(friendsBadge->isVisibleTo(s.centre));
        QCOMPARE(friendsBadge->text(), QStringLiteral("1"));
        // The home page asks the wall count too: the request list tells the centre's loads.
        const int requests = s.requests(kFriendRequestsPath);
        auto* wallTab = s.centre->findChild<QToolButton*>("socialTabWall");
        // Two clicks on the wall tab select tab 1 and trigger no new request-list load.
        QTest::mouseClick(wallTab, Qt::LeftButton);
        QTest::mouseClick(wallTab, Qt::LeftButton);
        QCOMPARE(s.centre->currentTab(), 1);
        QTest::qWait(100);
        QCOMPARE(s.requests(kFriendRequestsPath), requests);
        // Tab 0, also when it is selected already, fetches both counts anew.
        s.app.backend().script("GET", kFriendRequestsPath,
                               ScriptedAnswer::json(Json::parse(R"({"requests": [{"id": 1}, {"id": 2}, {"id": 3}]})")));
        s.app.backend().script("GET", kWallUnreadPath,
                               ScriptedAnswer::json({{"success", true}, {"unread_count", 120}}));
        // Clicking the friends tab reloads both counts.
        QTest::mouseClick(s.centre->findChild<QToolButton*>("socialTabFriends"), Qt::LeftButton);
        QTRY_COMPARE(s.centre->wallUnreadCount(), qint64(120));
        // The tab badge shows 120 in full, unlike a card badge, which caps at "99+".
        QCOMPARE(s.centre->findChild<QLabel*>("socialTabWallBadge")->text(), QStringLiteral("120"));
        QCOMPARE(friendsBadge->text(), QStringLiteral("3"));
        // A click on the friends tab while it is already selected loads again, so two loads follow
        // the earlier count.
        QTest::mouseClick(s.centre->findChild<QToolButton*>("socialTabFriends"), Qt::LeftButton);
        QVERIFY(s.waitForRequests(kFriendRequestsPath, requests + 2));
        // A failed request list changes neither count.
        s.app.backend().script("GET", kFriendRequestsPath, ScriptedAnswer::json(500, Json::object()));
        runTask(s.centre->loadBadgeCounts());
        // After the failure, both counts keep their old values, the wall count included.
        QCOMPARE(s.centre->requestCount(), qint64(3));
        QCOMPARE(s.centre->wallUnreadCount(), qint64(120));
    }

    void aWallCountAskedBeforeTheWallWasViewedStaysCleared() {
        SocialScene s;
        QVERIFY(s.open());
        QTRY_COMPARE(s.centre->requestCount(), qint64(1));  // the counts of the start are in
        // The home page asks the same count: every answer is the late one.
        s.app.backend().script("GET", kWallUnreadPath,
                               ScriptedAnswer::json({{"success", true}, {"unread_count", 4}}).after(600));
        // The request-list loads so far. The centre's own count request is the first wall count
        // after a list load beyond this number.
        const int before = s.requests(kFriendRequestsPath);
        auto load = s.centre->loadBadgeCounts();
        // The centre's count request: the first one after its request list.
        QVERIFY(QTest::qWaitFor([&] {
            const QList<RecordedRequest>& all = s.app.backend().requests();
            int lists = 0;
            for (const RecordedRequest& r : all) {
                if (r.path == kFriendRequestsPath)
                    ++lists;
                else if (r.path == kWallUnreadPath && lists > before)
                    return true;
            }
            return false;
        }));
        // The wall is marked viewed while that count is still in flight.
        s.centre->handleGuestbookViewed();
        runTask(std::move(load));
        // The late answer of 4 was asked for before the mark, so it is dropped and the wall badge
        // stays hidden.
        QCOMPARE(s.centre->wallUnreadCount(), qint64(0));
        QVERIFY(!s.centre->findChild<QLabel*>("socialTabWallBadge")->isVisibleTo(s.centre));
        // A count asked after the mark is shown.
        s.app.backend().clearScripts();
        s.app.backend().script("GET", kWallUnreadPath, ScriptedAnswer::json({{"success", true}, {"unread_count", 2}}));
        // A load started after the mark is applied normally, so 2 shows.
        runTask(s.centre->loadBadgeCounts());
        QCOMPARE(s.centre->wallUnreadCount(), qint64(2));
    }

    // ---- a long list ----

    void aChangeToOneFriendChangesOnlyItsCard_data() {
        QTest::addColumn<QString>("change");
        // For "gone", no card is made anew; the removed card is deleted instead.
        QTest::addColumn<int>("changed");  // the place of the card made anew; -1: none
        QTest::newRow("back from a chat: a new unread count") << "unread" << 3;
        QTest::newRow("back from a chat: a new last message") << "message" << 5;
        QTest::newRow("the same entries again") << "none" << -1;
        QTest::newRow("a request accepted: a friend more") << "added" << 4;
        QTest::newRow("a friend gone") << "gone" << -1;
    }

    void aChangeToOneFriendChangesOnlyItsCard() {
        QFETCH(QString, change);
        QFETCH(int, changed);
        SocialScene s;
        // 400 friends make a list much longer than the window, so only rows near the top are
        // built.
        LongLists lists(400);
        lists.script(s);
        QVERIFY(s.open());
        RecordRowList* list = s.friends->friendList();
        // Waits until rows 0 to 8 exist and row 8 has been placed, so the first nine cards are on
        // screen before anything is recorded.
        QTRY_VERIFY(list->builtRow(0) && list->builtRow(8) && list->builtRow(8)->x() >= 0);
        QCOMPARE(list->rowCount(), 400);
        QList<QPointer<QWidget>> before;
        QStringList texts;
        // Keeps the first nine row widgets as QPointers, which turn null if a widget is deleted,
        // along with their texts.
        for (int i = 0; i < 9; ++i) {
            before << list->builtRow(i);
            texts << shown(list->builtRow(i));
        }
        // The number of rows the list has built so far. After a reload the checks expect it to
        // grow by 0 or 1.
        const int built = list->rowsBuilt();

        if (change == QLatin1String("unread")) {
            // Conversation 3 belongs to friend 103, the card in row 3.
            lists.conversations[3]["unread_count"] = 7;
        } else if (change == QLatin1String("message")) {
            lists.conversations[5]["last_message"] = "新的一条";
        } else if (change == QLatin1String("added")) {
            // Inserting at index 4 moves every later friend down one row, so old row 4 becomes row
            // 5.
            lists.friends.insert(lists.friends.begin() + 4, Json::object({{"friend_id", 9}, {"friend_username", "新朋友"}}));
        } else if (change == QLatin1String("gone")) {
            // Removing index 4 moves every later friend up one row.
            lists.friends.erase(lists.friends.begin() + 4);
        }
        // Rescripts both answers with the edited arrays before reloading.
        lists.script(s);
        runTask(s.friends->loadFriends());
        QTRY_VERIFY(list->isVisible());

        if (change == QLatin1String("none")) {
            // Identical data builds no row, and every one of the first nine widgets is the very
            // same object.
            QCOMPARE(list->rowsBuilt(), built);
            for (int i = 0; i < 9; ++i) QCOMPARE(list->builtRow(i), before[i].data());
        } else if (change == QLatin1String("added")) {
            // The new friend's card appears in row 4 with the placeholder message and no time or
            // badge.
            QTRY_COMPARE(shown(list->builtRow(4)), QStringLiteral("friendCard_9|新朋友|-|暂无消息|-"));
            QCOMPARE(list->rowsBuilt(), built + 1);
            for (int i = 0; i < 9; ++i) {
                // Rows before 4 keep their place; the rest moved down by one, and each kept both
                // its widget and its text.
                const int now = i < 4 ? i : i + 1;
                QCOMPARE(list->builtRow(now), before[i].data());
                QCOMPARE(shown(list->builtRow(now)), texts[i]);
            }
        } else if (change == QLatin1String("gone")) {
            // The removed friend's card widget is deleted, so its QPointer turns null.
            QTRY_VERIFY(!before[4]);
            // At most the card that came into reach at the end is made.
            QVERIFY(list->rowsBuilt() <= built + 1);
            for (int i = 0; i < 9; ++i) {
                if (i == 4) continue;
                const int now = i < 4 ? i : i - 1;
                QCOMPARE(list->builtRow(now), before[i].data());
                QCOMPARE(shown(list->builtRow(now)), texts[i]);
            }
        } else {
            // For "unread" and "message", only the changed row gets a new widget, which makes
            // exactly one more build.
            QTRY_VERIFY(list->builtRow(changed) != before[changed].data());
            QCOMPARE(list->rowsBuilt(), built + 1);
            for (int i = 0; i < 9; ++i) {
                if (i == changed) {
                    QVERIFY(list->builtRow(i) != before[i].data());
                    QVERIFY(shown(list->builtRow(i)) != texts[i]);
                } else {
                    QCOMPARE(list->builtRow(i), before[i].data());
                    QCOMPARE(shown(list->builtRow(i)), texts[i]);
                }
            }
            // The new card shows the changed field: badge "7" for the count, or the new text for
            // the message.
            auto* label = list->builtRow(changed)->findChild<QLabel*>(change == QLatin1String("unread") ? "friendBadge"
                                                                                                     : "friendLastMessage");
            QCOMPARE(label->text(), change == QLatin1String("unread") ? QStringLiteral("7") : QStringLiteral("新的一条"));
        }
    }

    void aCardScrolledAwayAndBackShowsTheSameContent() {
        SocialScene s;
        LongLists lists(400);
        // The first friend gets 120 unread, so its badge reads "99+" and can be compared after
        // scrolling back.
        lists.conversations[0]["unread_count"] = 120;
        lists.script(s);
        QVERIFY(s.open());
        RecordRowList* list = s.friends->friendList();
        QTRY_VERIFY(list->builtRow(0) && list->builtRow(1));
        const QString first = shown(list->builtRow(0)), second = shown(list->builtRow(1));
        // The time is read from the card itself, which keeps the expected string free of how times
        // are formatted.
        QCOMPARE(first, QStringLiteral("friendCard_100|好友0|") + s.cardText(100, "friendTime") +
                            QStringLiteral("|第0条消息|99+"));
        // Through the whole list, a screen at a time: the first cards are let go on the way.
        QScrollBar* bar = list->verticalScrollBar();
        // Scrolls a page at a time and processes events at each step, so the list builds and
        // releases rows along the way.
        for (int value = 0; value < bar->maximum(); value += bar->pageStep()) {
            bar->setValue(value);
            QCoreApplication::processEvents();
        }
        bar->setValue(bar->maximum());
        QTRY_VERIFY(list->builtRow(399));
        // After the end of the list is reached, the first row has been released.
        QTRY_VERIFY(!list->builtRow(0));
        bar->setValue(0);
        // Scrolling back to the top builds rows 0 and 1 again, with the same text they had before.
        QTRY_VERIFY(list->builtRow(0) && list->builtRow(1));
        QCOMPARE(shown(list->builtRow(0)), first);
        QCOMPARE(shown(list->builtRow(1)), second);
        QCOMPARE(list->builtRow(0)->y(), 4);
    }

    // ---- records of the wrong shape ----

    void aFriendOfWrongTypesCostsOnlyItsFields_data() {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QByteArray>("summary");
        QTest::addColumn<QString>("shows");  // what its card shows
        // A numeric time only drops the time label. Name, message and badge still show.
        QTest::newRow("time as a number")
            << QByteArray(R"({"friend_id": 7, "friend_username": "阿坏"})")
            << QByteArray(R"({"friend_id": 7, "unread_count": 2, "last_message": "嗨", "last_message_time": 1714557600})")
            << "friendCard_7|阿坏|-|嗨|2";
        // The string id "7" is still read as card 7. Every other field has the wrong type and
        // falls back to its placeholder or is left out.
        QTest::newRow("name, avatar and id of other types")
            << QByteArray(R"({"friend_id": "7", "friend_username": 42, "friend_avatar": {"url": 1}, "username": null})")
            << QByteArray(R"({"friend_id": "7", "unread_count": "很多", "last_message": {"text": "嗨"},
                              "last_message_time": ["昨天"]})")
            << "friendCard_7|未知用户|-|暂无消息|-";
        // Entries keyed "id" and "username" are accepted. The count 2.5 shows as "2", and a null
        // message gets the placeholder.
        QTest::newRow("a count that is no integer")
            << QByteArray(R"({"id": 7, "username": "阿坏"})")
            << QByteArray(R"({"friend_id": 7, "unread_count": 2.5, "last_message": null, "last_message_time": true})")
            << "friendCard_7|阿坏|-|暂无消息|2";
    }

    void aFriendOfWrongTypesCostsOnlyItsFields() {
        QFETCH(QByteArray, entry);
        QFETCH(QByteArray, summary);
        QFETCH(QString, shows);
        SocialScene s;
        // The odd entry sits between two well-formed friends, so the checks can show it affects
        // neither neighbour.
        Json friends = Json::parse(R"([{"friend_id": 2, "friend_username": "小明"}])");
        friends.push_back(Json::parse(entry.toStdString()));
        friends.push_back(Json::parse(R"({"friend_id": 3, "friend_username": "小红"})"));
        Json conversations = Json::parse(R"([{"friend_id": 3, "unread_count": 1, "last_message": "好",
                                               "last_message_time": "2024-05-01 18:02:00"}])");
        conversations.push_back(Json::parse(summary.toStdString()));
        s.app.backend().script("GET", kFriendsListPath, ScriptedAnswer::json({{"success", true}, {"friends", friends}}));
        s.app.backend().script("GET", kConversationsPath,
                               ScriptedAnswer::json({{"success", true}, {"conversations", conversations}}));
        QVERIFY(s.open());
        QTRY_VERIFY(s.card(2) && s.card(3));
        QCOMPARE(s.cardText(2, "friendName"), QStringLiteral("小明"));
        QCOMPARE(s.cardText(3, "friendLastMessage"), QStringLiteral("好"));
        QCOMPARE(shown(s.card(7)), shows);
        // All three entries stay in the list; none is dropped.
        QCOMPARE(s.friends->friendList()->rowCount(), 3);
        // A bad field is not reported as a failed load.
        for (const QString& message : s.snacks().shownMessages()) QVERIFY(!message.startsWith(QStringLiteral("加载失败")));
        // No card was left half made outside the list.
        for (QWidget* widget : QApplication::allWidgets())
            QVERIFY(!(widget->objectName().startsWith(QStringLiteral("friendCard_")) && !widget->parentWidget()));
    }

    // ---- how the cards read ----

    void namesAndMenusReadOnTheScheme_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QSize>("size");
        // Each scheme is checked at a narrow size and a wide size.
        for (const QSize size : {QSize(420, 780), QSize(1000, 700)}) {
            const QByteArray at = QByteArray::number(size.width()) + "x" + QByteArray::number(size.height());
            // The dark column sets the desktop palette, and the theme column sets the user's
            // stored theme. The second row pairs a light desktop with the dark theme, and the
            // third the reverse.
            QTest::newRow("light " + at) << false << "light" << size;
            QTest::newRow("the application's dark theme " + at) << false << "dark" << size;
            QTest::newRow("the desktop's dark preference " + at) << true << "light" << size;
        }
    }

    void namesAndMenusReadOnTheScheme() {
        QFETCH(bool, dark);
        QFETCH(QString, theme);
        QFETCH(QSize, size);
        setScheme(dark);
        SocialScene s;
        (*s.world->userNamed(DemoWorld::kUsername))["theme"] = theme.toStdString();
        Json friends = Json::parse(R"([{"friend_id": 2, "friend_username": "小明"}])");
        // Friend 2 comes first, followed by 500 generated friends.
        LongLists lists(500);
        for (const Json& entry : lists.friends) friends.push_back(entry);
        lists.friends = friends;
        lists.script(s);
        // The window is resized before opening, so the first layout already has the row's size.
        s.app.root().window().resize(size);
        QVERIFY(s.open());
        QWidget* card = s.card(2);
        QTRY_VERIFY(card && card->isVisible());
        auto* name = card->findChild<QLabel*>("friendName");
        auto* menu = card->findChild<QToolButton*>("friendMenu");
        // The ground: the card beside its name, where nothing is written.
        QWidget* window = card->window();
        const QImage picture = window->grab().toImage();
        // When this environment variable names a folder, the grab is saved there for inspection.
        // When it is unset, nothing is written.
        const QString folder = qEnvironmentVariable("TOVIMO_PICTURES");
        if (!folder.isEmpty())
            picture.save(QDir(folder).filePath(QStringLiteral("friends-%1-%2-%3x%4.png")
                                                   .arg(dark ? "darkscheme" : "lightscheme", theme)
                                                   .arg(size.width())
                                                   .arg(size.height())));
        // The ground colour is sampled 2 pixels inside the name label's right edge, halfway down,
        // a spot assumed to be left blank by the text.
        const QPoint blank = name->mapTo(window, QPoint(name->width() - 2, name->height() / 2));
        const QColor ground = picture.pixelColor(blank);
        QCOMPARE(social_look::isDark(card->palette()), dark);
        // The name, the menu button and the last message must each contain a pixel with a contrast
        // of at least 4.5 against that ground. On failure the ground colour is printed.
        QVERIFY2(strongestContrastIn(name, ground) >= 4.5, qPrintable(ground.name()));
        QVERIFY(strongestContrastIn(menu, ground) >= 4.5);
        QVERIFY(strongestContrastIn(card->findChild<QLabel*>("friendLastMessage"), ground) >= 4.5);
        // Resets the scheme here as well, so later rows start from light.
        setScheme(false);
    }

    void deletingReadsRedInTheMenu() {
        SocialScene s;
        QVERIFY(s.open());
        QTest::mouseClick(s.card(3)->findChild<QToolButton*>("friendMenu"), Qt::LeftButton);
        QMenu* menu = s.waitForTopLevel<QMenu>("friendMenuList");
        QVERIFY(menu);
        // The menu has three entries, and deleting is the last one.
        QCOMPARE(menu->actions().size(), 3);
        QCOMPARE(menu->actions().last()->text(), QStringLiteral("删除好友"));
        const QImage picture = menu->grab().toImage();
        // Red pixels in the text part of an entry, after its icon.
        auto redIn = [&](QAction* action) {
            // Scans each entry's rectangle from 32 pixels in, which skips the icon column.
            const QRect item = menu->actionGeometry(action);
            int red = 0;
            for (int y = item.top(); y <= item.bottom(); ++y)
                for (int x = item.left() + 32; x <= item.right(); ++x) {
                    const QColor c = picture.pixelColor(x, y);
                    // A pixel counts as red when red exceeds both green and blue by more than 80.
                    // For example, (220, 60, 60) counts, but (200, 150, 150) does not.
                    if (c.red() > c.green() + 80 && c.red() > c.blue() + 80) ++red;
                }
            return red;
        };
        // The delete entry has more than 10 red pixels, and the first entry has none.
        QVERIFY(redIn(menu->actions().last()) > 10);
        QCOMPARE(redIn(menu->actions().first()), 0);
        menu->close();
    }

    void theConsoleNamesEachSummaryFriendAndCard() {
        ConsoleCapture console;
        SocialScene s;
        // Lines reach the console only with a reminder word in them.
        s.app.backend().script("GET", kFriendsListPath, ScriptedAnswer::json(Json::parse(R"({"friends": [
            {"friend_id": 7, "friend_username": "提醒小助手"}]})")));
        s.app.backend().script("GET", kConversationsPath, ScriptedAnswer::json(Json::parse(R"({"conversations": [
            {"friend_id": 7, "unread_count": 2, "last_message": "明早提醒我", "last_message_time": "2024-05-01 08:00:00"}]})")));
        QVERIFY(s.open());
        QTRY_VERIFY(s.card(7));
        // Three lines must appear: one per summary, one per friend and one from building the card,
        // each naming the same id, count and message.
        QVERIFY(console.lines.contains(QStringLiteral("🔍 [FriendsPage] 好友 7 未读数: 2, 最后消息: 明早提醒我")));
        QVERIFY(console.lines.contains(
            QStringLiteral("🔍 [FriendsPage] 好友 提醒小助手 (ID: 7) 未读数: 2, 最后消息: 明早提醒我")));
        QVERIFY(console.lines.contains(QStringLiteral("🔍 [FriendsPage.build] 渲染好友: 提醒小助手, unread_count: 2")));
    }

    // ---- the social centre's bar and keys ----

    void barItemsSayTheirCounts() {
        SocialScene s;
        QVERIFY(s.open());
        auto* friendsTab = s.centre->findChild<QToolButton*>("socialTabFriends");
        auto* wallTab = s.centre->findChild<QToolButton*>("socialTabWall");
        // The accessible name adds the pending request count, while the visible text stays plain.
        QTRY_COMPARE(friendsTab->accessibleName(), QStringLiteral("好友，1 条好友请求"));
        // With no unread wall entries, the wall tab's accessible name has no count.
        QCOMPARE(wallTab->accessibleName(), QStringLiteral("留言墙"));
        s.app.backend().script("GET", kFriendRequestsPath,
                               ScriptedAnswer::json(Json::parse(R"({"requests": [{"id": 1}, {"id": 2}]})")));
        s.app.backend().script("GET", kWallUnreadPath, ScriptedAnswer::json({{"success", true}, {"unread_count", 4}}));
        // Clicking the friends tab reloads both counts, which updates both accessible names.
        QTest::mouseClick(friendsTab, Qt::LeftButton);
        QTRY_COMPARE(friendsTab->accessibleName(), QStringLiteral("好友，2 条好友请求"));
        QCOMPARE(wallTab->accessibleName(), QStringLiteral("留言墙，4 条未读"));
        QCOMPARE(friendsTab->text(), QStringLiteral("好友"));
        // Marking the wall viewed clears its count from the accessible name at once, without a
        // reload.
        s.centre->handleGuestbookViewed();
        QCOMPARE(wallTab->accessibleName(), QStringLiteral("留言墙"));
    }

    void f5ReloadsTheShownTabWhereverTheFocusIs_data() {
        QTest::addColumn<int>("tab");
        QTest::newRow("friends, a card focused") << 0;
        QTest::newRow("the wall, one of its widgets focused") << 1;
    }

    void f5ReloadsTheShownTabWhereverTheFocusIs() {
        QFETCH(int, tab);
        SocialScene s;
        QVERIFY(s.open());
        QWidget& window = s.app.root().window();
        // The window has to be active before key events reach the focused widget.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        s.centre->selectTab(tab);
        QWidget* focused = nullptr;
        if (tab == 0) {
            focused = s.card(2);
        } else {
            // Focuses the first visible wall widget that accepts focus, to show that F5 works from
            // inside the wall.
            for (QWidget* w : s.wall->findChildren<QWidget*>())
                if (w->isVisible() && w->focusPolicy() != Qt::NoFocus) {
                    focused = w;
                    break;
                }
        }
        QVERIFY(focused);
        focused->setFocus();
        QTRY_VERIFY(focused->hasFocus());
        // F5 reloads the shown tab: the friends list for tab 0, the wall's list for tab 1.
        const char* path = tab == 0 ? kFriendsListPath : "/ai/api/social/guestbook/list-v2";
        const int before = s.requests(path);
        QTest::keyClick(focused, Qt::Key_F5);
        QVERIFY(s.waitForRequests(path, before + 1));
    }

    void whatThePageOpensClosesWithIt_data() {
        QTest::addColumn<QString>("opened");
        QTest::newRow("adding a friend") << "addFriendDialog";
        QTest::newRow("the requests sheet") << "friendRequestsSheet";
        QTest::newRow("a deletion's confirmation") << "deleteFriendDialog";
        QTest::newRow("a reminder for a friend") << "friendReminderDialog";
    }

    void whatThePageOpensClosesWithIt() {
        QFETCH(QString, opened);
        SocialScene s;
        QVERIFY(s.open());
        // The requests sheet counts as open only when it is visible and not finished. The other
        // three are looked up as shown top-level windows.
        const auto isOpen = [&] {
            if (opened == QLatin1String("friendRequestsSheet")) {
                for (BottomSheet* sheet : s.app.root().window().findChildren<BottomSheet*>())
                    if (sheet->content() && sheet->content()->objectName() == opened && sheet->isVisible() &&
                        !sheet->isFinished())
                        return true;
                return false;
            }
            return SocialScene::shown(opened);
        };
        if (opened == QLatin1String("addFriendDialog"))
            QTest::mouseClick(s.friends->findChild<QToolButton*>("addFriendButton"), Qt::LeftButton);
        else if (opened == QLatin1String("friendRequestsSheet"))
            QTest::mouseClick(s.friends->findChild<QPushButton*>("friendRequestView"), Qt::LeftButton);
        else if (opened == QLatin1String("deleteFriendDialog"))
            s.card(3)->findChild<QAction*>("friendMenu_delete")->trigger();
        else
            s.card(3)->findChild<QAction*>("friendMenu_reminder")->trigger();
        QTRY_VERIFY(isOpen());
        // A QPointer turns null when the page is deleted, so the test can see that popping
        // destroys it.
        const QPointer<FriendsPage> page(s.friends);
        s.app.navigator().pop();
        QTRY_VERIFY(!page);
        // Once the page is gone, whatever it opened has closed with it.
        QTRY_VERIFY(!isOpen());
        QCOMPARE(s.app.topPage(), QStringLiteral("mainPage"));
    }

    // A message stands above the centre's bottom bar and the wall's floating button: a click
    // there reaches the control while it shows.
    void aSnackBarCoversNoControlOfTheCentre_data() {
        QTest::addColumn<QString>("control");
        QTest::newRow("the bottom bar's wall tab") << "socialTabWall";
        QTest::newRow("the wall's post button") << "postNoteButton";
    }
    void aSnackBarCoversNoControlOfTheCentre() {
        QFETCH(QString, control);
        SocialScene s;
        // The post button exists only on the wall, so that row opens the scene on the wall.
        QVERIFY(control == QLatin1String("postNoteButton") ? s.openWall() : s.open());
        auto* target = s.centre->findChild<QAbstractButton*>(control);
        QVERIFY(target);
        s.snacks().showMessage(QStringLiteral("已接受好友请求"));
        // Waits until the snack bar no longer overlaps the target.
        QTRY_VERIFY(snackBarClearOf(target));
        // The click is sent through the window at the target's place, so a snack bar on top would
        // take it instead.
        clickThroughWindow(target);
        if (control == QLatin1String("socialTabWall"))
            QTRY_COMPARE(s.centre->currentTab(), 1);
        else
            QTRY_COMPARE(s.app.topPage(), QStringLiteral("postStickyNotePage"));
        // The click reached the control without dismissing the message, which is still showing.
        QVERIFY(s.snacks().isShowing());
    }
};

QTEST_MAIN(TestFriendsPage)
#include "tst_friends_page.moc"
