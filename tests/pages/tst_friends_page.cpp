// The friends tab over the demo world: the list with its badges and request banner, requests,
// search and friend requests, deletion, reloads, and the social centre's badges.

#include "services/api/api_service.h"
#include "support/run_task.h"
#include "support/ui/social_scene.h"

#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QtTest>

using namespace std::chrono_literals;

class TestFriendsPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void listsFriendsWithBadgesAndBanner() {
        SocialScene s;
        QVERIFY(s.open());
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
        for (const RecordedRequest& r : s.app.backend().requests()) paths << r.path;
        const qsizetype list = paths.indexOf(kFriendsListPath);
        const qsizetype conversations = paths.indexOf(kConversationsPath);
        QVERIFY(list >= 0 && conversations > list);
        QVERIFY(paths.mid(list, conversations - list).contains(kFriendRequestsPath));
    }

    void friendWithoutConversationAndBigCounts() {
        SocialScene s;
        s.app.backend().script("GET", kConversationsPath, ScriptedAnswer::json(Json::parse(R"({"conversations": [
                                   {"friend_id": 2, "unread_count": 100, "last_message": "a", "last_message_time": "x"}]})")));
        s.app.backend().script("GET", kFriendsListPath, ScriptedAnswer::json(Json::parse(R"({"friends": [
            {"friend_id": 2, "friend_username": "小明"}, {"id": 3, "username": "小红"}, {"friend_id": 6}]})")));
        QVERIFY(s.open());
        QCOMPARE(s.cardText(2, "friendBadge"), QStringLiteral("99+"));
        QCOMPARE(s.cardText(2, "friendTime"), QString());  // unreadable time: nothing
        QCOMPARE(s.cardText(3, "friendLastMessage"), QStringLiteral("暂无消息"));
        QVERIFY(!s.card(3)->findChild<QLabel*>("friendBadge"));
        QVERIFY(!s.card(3)->findChild<QLabel*>("friendTime"));
        QCOMPARE(s.cardText(6, "friendName"), QStringLiteral("未知用户"));
        QCOMPARE(s.card(6)->findChild<QLabel*>("avatarInitial")->text(), QStringLiteral("U"));
        QCOMPARE(s.friends->friends()[1].at("unread_count"), Json(0));
    }

    void acceptingARequestReloads() {
        SocialScene s;
        QVERIFY(s.open());
        const int loads = s.requests(kFriendsListPath);
        QTest::mouseClick(s.friends->findChild<QPushButton*>("friendRequestView"), Qt::LeftButton);
        BottomSheet* sheet = s.waitForSheet("friendRequestsSheet");
        QVERIFY(sheet);
        QVERIFY(sheet->findChild<QWidget*>("friendRequest_3"));
        s.app.backend().scriptOnce("POST", "/ai/api/social/friends/accept",
                                   ScriptedAnswer::json(500, {{"message", "服务器忙"}}));
        QTest::mouseClick(sheet->findChild<QToolButton*>("acceptRequest"), Qt::LeftButton);
        QVERIFY(s.waitForSnack(QStringLiteral("操作失败: Exception: 服务器忙")));
        QVERIFY(!sheet->isFinished());
        QTest::mouseClick(sheet->findChild<QToolButton*>("acceptRequest"), Qt::LeftButton);
        QVERIFY(s.waitForSnack(QStringLiteral("已接受好友请求")));
        QVERIFY(s.waitForRequests(kFriendsListPath, loads + 1));
        QTRY_VERIFY(s.card(4));
        QCOMPARE(s.cardText(4, "friendName"), QStringLiteral("小刚"));
        QTRY_VERIFY(!s.friends->findChild<QWidget*>("friendRequestBanner")->isVisibleTo(s.friends));
    }

    void searchSendsTheKeywordAsTypedAndARequest() {
        SocialScene s;
        QVERIFY(s.open());
        const char* searchPath = "/ai/api/social/users/search";
        runTask(s.friends->searchUsers(QStringLiteral("   ")));
        QCOMPARE(s.requests(searchPath), 0);

        QTest::mouseClick(s.friends->findChild<QToolButton*>("addFriendButton"), Qt::LeftButton);
        auto* dialog = s.waitForTopLevel<QDialog>("addFriendDialog");
        QVERIFY(dialog);
        dialog->findChild<QLineEdit*>("friendSearchField")->setText(QStringLiteral(" 小 "));
        QTest::mouseClick(dialog->findChild<QPushButton*>("addFriendSearch"), Qt::LeftButton);
        auto* results = s.waitForTopLevel<QDialog>("searchResultsDialog");
        QVERIFY(results);
        QCOMPARE(s.app.backend().requestsTo(searchPath).last().queryValue("keyword"), QStringLiteral(" 小 "));
        auto chip = [&](qint64 id) {
            QWidget* row = results->findChild<QWidget*>(QStringLiteral("searchResult_%1").arg(id));
            for (QWidget* w : row->findChildren<QWidget*>())
                if (w->objectName().startsWith("friendship")) return w->objectName();
            return QString();
        };
        QCOMPARE(chip(2), QStringLiteral("friendshipFriends"));
        QCOMPARE(chip(4), QStringLiteral("friendshipPending"));
        QCOMPARE(chip(5), QStringLiteral("friendshipAdd"));

        QWidget* row = results->findChild<QWidget*>("searchResult_5");
        QTest::mouseClick(row->findChild<QPushButton*>("friendshipAdd"), Qt::LeftButton);
        auto* remark = s.waitForTopLevel<QDialog>("remarkDialog");
        QVERIFY(remark);
        auto* field = remark->findChild<QLineEdit*>("remarkField");
        field->setText(QStringLiteral("  "));
        QTest::mouseClick(remark->findChild<QPushButton*>("remarkSend"), Qt::LeftButton);
        QVERIFY(s.waitForSnack(QStringLiteral("请填写备注信息")));
        QVERIFY(remark->isVisible());
        QTest::keyClicks(field, QString(60, QLatin1Char('x')));
        QCOMPARE(field->text().size(), 50);
        field->setText(QStringLiteral(" 我是小王 "));
        s.app.backend().scriptOnce("POST", "/ai/api/social/friends/request",
                                   ScriptedAnswer::json(400, {{"message", "请求太频繁"}}));
        QTest::mouseClick(remark->findChild<QPushButton*>("remarkSend"), Qt::LeftButton);
        QVERIFY(s.waitForSnack(QStringLiteral("发送失败: Exception: 请求太频繁")));
        QVERIFY(results->isVisible());

        QTest::mouseClick(row->findChild<QPushButton*>("friendshipAdd"), Qt::LeftButton);
        remark = s.waitForTopLevel<QDialog>("remarkDialog");
        remark->findChild<QLineEdit*>("remarkField")->setText(QStringLiteral(" 我是小王 "));
        QTest::mouseClick(remark->findChild<QPushButton*>("remarkSend"), Qt::LeftButton);
        QVERIFY(s.waitForSnack(QStringLiteral("好友请求已发送")));
        QTRY_VERIFY(!SocialScene::shown("searchResultsDialog"));
        const Json body = s.app.backend().requestsTo("/ai/api/social/friends/request").last().json();
        QCOMPARE(body, Json::parse(R"({"friend_id": 5, "remark": "我是小王"})"));

        // An empty result says so; the dialog keeps the last keyword.
        runTask(s.friends->searchUsers(QStringLiteral("没有这个人")));
        QVERIFY(s.waitForSnack(QStringLiteral("未找到用户")));
        QTest::mouseClick(s.friends->findChild<QToolButton*>("addFriendButton"), Qt::LeftButton);
        dialog = s.waitForTopLevel<QDialog>("addFriendDialog");
        QCOMPARE(dialog->findChild<QLineEdit*>("friendSearchField")->text(), QStringLiteral(" 小 "));
        QTest::mouseClick(dialog->findChild<QPushButton*>("addFriendCancel"), Qt::LeftButton);
        QTRY_VERIFY(!SocialScene::shown("addFriendDialog"));
    }

    void deleteAsksFirst() {
        SocialScene s;
        QVERIFY(s.open());
        const char* deletePath = "/ai/api/social/friends/delete";
        auto remove = [&] { s.card(3)->findChild<QAction*>("friendMenu_delete")->trigger(); };
        remove();
        auto* box = s.waitForTopLevel<QDialog>("deleteFriendDialog");
        QVERIFY(box);
        QCOMPARE(box->findChild<QLabel*>("qt_msgbox_label")->text(), QStringLiteral("确定要删除好友 小红 吗？"));
        QTest::mouseClick(box->findChild<QPushButton*>("deleteFriendCancel"), Qt::LeftButton);
        QTRY_VERIFY(!SocialScene::shown("deleteFriendDialog"));
        QCOMPARE(s.requests(deletePath), 0);
        remove();
        box = s.waitForTopLevel<QDialog>("deleteFriendDialog");
        QTest::mouseClick(box->findChild<QPushButton*>("deleteFriendConfirm"), Qt::LeftButton);
        QVERIFY(s.waitForSnack(QStringLiteral("已删除好友")));
        QCOMPARE(s.app.backend().requestsTo(deletePath).last().json(), Json::parse(R"({"friend_id": 3})"));
        QTRY_VERIFY(!s.card(3));
        QVERIFY(s.card(2));
    }

    void failedLoadKeepsTheLists() {
        SocialScene s;
        QVERIFY(s.open());
        s.app.backend().scriptOnce("GET", kFriendsListPath, ScriptedAnswer::json(500, Json::object()));
        runTask(s.friends->loadFriends());
        QVERIFY(s.waitForSnack(QStringLiteral("加载失败: Exception: 获取好友列表失败")));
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
        auto first = s.friends->loadFriends();
        QVERIFY(s.waitForRequests(kFriendsListPath, 2));
        runTask(s.friends->loadFriends());
        QVERIFY(!s.friends->isLoading());
        runTask(std::move(first));
        QCOMPARE(s.friends->friends().size(), size_t(2));
        QVERIFY(!s.card(9));
        QVERIFY(s.card(2));
    }

    void closingAChatReloadsAndClearsItsBadge() {
        SocialScene s;
        QVERIFY(s.open());
        QCOMPARE(s.cardText(2, "friendBadge"), QStringLiteral("1"));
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
        s.app.navigator().pop();
        QVERIFY(s.waitForRequests(kFriendsListPath, loads + 1));
        QTRY_VERIFY(!s.friends->isLoading());
        QTRY_VERIFY(s.card(2) && !s.card(2)->findChild<QLabel*>("friendBadge"));
    }

    // ---- the social centre ----

    void centreBadgesAndTabs() {
        SocialScene s;
        QVERIFY(s.open());
        QTRY_COMPARE(s.centre->requestCount(), qint64(1));
        auto* friendsBadge = s.centre->findChild<QLabel*>("socialTabFriendsBadge");
        QTRY_VERIFY(friendsBadge->isVisibleTo(s.centre));
        QCOMPARE(friendsBadge->text(), QStringLiteral("1"));
        // The home page asks the wall count too: the request list tells the centre's loads.
        const int requests = s.requests(kFriendRequestsPath);
        auto* wallTab = s.centre->findChild<QToolButton*>("socialTabWall");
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
        QTest::mouseClick(s.centre->findChild<QToolButton*>("socialTabFriends"), Qt::LeftButton);
        QTRY_COMPARE(s.centre->wallUnreadCount(), qint64(120));
        QCOMPARE(s.centre->findChild<QLabel*>("socialTabWallBadge")->text(), QStringLiteral("120"));
        QCOMPARE(friendsBadge->text(), QStringLiteral("3"));
        QTest::mouseClick(s.centre->findChild<QToolButton*>("socialTabFriends"), Qt::LeftButton);
        QVERIFY(s.waitForRequests(kFriendRequestsPath, requests + 2));
        // A failed request list changes neither count.
        s.app.backend().script("GET", kFriendRequestsPath, ScriptedAnswer::json(500, Json::object()));
        runTask(s.centre->loadBadgeCounts());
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
        s.centre->handleGuestbookViewed();
        runTask(std::move(load));
        QCOMPARE(s.centre->wallUnreadCount(), qint64(0));
        QVERIFY(!s.centre->findChild<QLabel*>("socialTabWallBadge")->isVisibleTo(s.centre));
        // A count asked after the mark is shown.
        s.app.backend().clearScripts();
        s.app.backend().script("GET", kWallUnreadPath, ScriptedAnswer::json({{"success", true}, {"unread_count", 2}}));
        runTask(s.centre->loadBadgeCounts());
        QCOMPARE(s.centre->wallUnreadCount(), qint64(2));
    }
};

QTEST_MAIN(TestFriendsPage)
#include "tst_friends_page.moc"
