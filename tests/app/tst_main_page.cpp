/*
 * Drives the signed-in home page end to end over a scripted local backend. It covers the warm-up
 * sequence, unread totals and their badges and notifications, resume throttling, background
 * handling, drawer and link navigation, theme fallback, socket lifetime and the tray. The Home
 * helper owns an AppHarness restored from a saved token: answer() scripts the four social and
 * profile endpoints, open() starts the app and waits for the main page, and resume() fakes a focus
 * loss and regain. Between phases, tests re-script answers, advance the harness clock and use
 * settle() so later request counts are final.
 */
#include "app/app_lifecycle.h"
#include "app/home_drawer.h"
#include "app/main_page.h"
#include "app/window_keeper.h"
#include "pages/chat/main_chat_page.h"
#include "pages/coming_soon_pages.h"
#include "pages/social/chat_page.h"
#include "services/api/api_service.h"
#include "services/notification_service.h"
#include "services/siri_shortcut_service.h"
#include "services/websocket_service.h"
#include "support/fake_link_source.h"
#include "support/native_channel.h"
#include "support/run_task.h"
#include "support/ui/app_harness.h"
#include "widgets/drawer.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

constexpr const char* kGuestbookPath = "/ai/api/social/guestbook/unread-count";
constexpr const char* kMessagesPath = "/ai/api/social/messages/unread-count";
constexpr const char* kConversationsPath = "/ai/api/social/messages/conversations";

// Defaults to the "ocean" theme; anEmptyThemeCountsAsLight passes an empty string to test the
// fallback.
Json profile(const QString& theme = QStringLiteral("ocean")) {
    return {{"user", {{"id", 42}, {"username", "小明"}, {"theme", theme}}}};
}

// success=false lets a test script a refused guestbook check that still carries an unread count.
Json guestbook(qint64 unread, bool success = true) { return {{"success", success}, {"unread_count", unread}}; }
Json messages(qint64 count) { return {{"success", true}, {"count", count}}; }
Json conversations(Json list) { return {{"success", true}, {"conversations", std::move(list)}}; }

// A signed-in home page over the local backend with scripted social answers.
class Home {
public:
    // The saved token makes start() restore a session instead of showing a sign-in, so the main
    // page appears without user input.
    Home() : app(QStringLiteral("saved-token")) {}

    // Clears every earlier script before adding new ones, so a second call fully replaces the
    // answers for the next phase of a test.
    void answer(const Json& guestbookAnswer, qint64 unreadMessages, const Json& conversationList = Json::array(),
                const Json& profileAnswer = profile()) {
        LocalBackend& b = app.backend();
        b.clearScripts();
        b.script("GET", kProfilePath, ScriptedAnswer::json(profileAnswer));
        b.script("GET", kGuestbookPath, ScriptedAnswer::json(guestbookAnswer));
        b.script("GET", kMessagesPath, ScriptedAnswer::json(messages(unreadMessages)));
        b.script("GET", kConversationsPath, ScriptedAnswer::json(conversations(conversationList)));
    }

    // Restores the session and waits for the home page.
    MainPage* open() {
        // A nullptr here makes the callers' QVERIFY(home.open()) fail instead of running against a
        // dead backend or a page that never appeared within 20 s.
        if (!app.backendStarted()) return nullptr;
        app.start();
        if (!QTest::qWaitFor([this] { return app.topPage() == QStringLiteral("mainPage"); }, 20000)) return nullptr;
        // Stored so the drawer helpers below can reach the page; it stays null until open()
        // succeeds.
        page = qobject_cast<MainPage*>(app.navigator().currentPage());
        return page;
    }

    // Keeps the backend's arrival order and repeats, so a test can compare the exact sequence of
    // calls to the chosen paths.
    QStringList pathsOf(const QStringList& wanted) {
        QStringList out;
        for (const RecordedRequest& r : app.backend().requests())
            if (wanted.contains(r.path)) out << r.path;
        return out;
    }
    int requestCount(const char* path) { return int(app.backend().requestsTo(QString::fromLatin1(path)).size()); }

    // A request that reaches the backend after everything the page sent before it.
    bool settle() { return runTask(app.services().api().getGuestbookUnreadCount()).ok(); }

    // The window loses and regains the focus.
    void resume() {
        // Deactivation, an inactive lifecycle and reactivation together form one resume attempt;
        // the page throttles these on the harness clock, so tests advance it 5 s between handled
        // resumes.
        QEvent off(QEvent::WindowDeactivate);
        QCoreApplication::sendEvent(&app.root().window(), &off);
        app.root().lifecycle().setApplicationActive(false);
        QEvent on(QEvent::WindowActivate);
        QCoreApplication::sendEvent(&app.root().window(), &on);
    }

    bool openDrawer() {
        // The menu button is taken to be the first QToolButton in the current body; if none is
        // found, false is returned without clicking.
        auto* menu = page->currentBody()->findChild<QToolButton*>();
        if (!menu) return false;
        QTest::mouseClick(menu, Qt::LeftButton);
        // Reports whether the click actually opened the drawer, so callers can QVERIFY it.
        return page->drawer()->isOpen();
    }
    void chooseInDrawer(const QString& entry) {
        // Drawer entries are found by object name, such as "drawerSettings" or "drawerChat".
        QTest::mouseClick(page->drawerPanel()->findChild<QPushButton*>(entry), Qt::LeftButton);
    }

    AppHarness app;
    MainPage* page = nullptr;
};

}  // namespace

class TestMainPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Json is used as a data column type, so it must be a registered metatype before QFETCH can
    // read it.
    void initTestCase() { qRegisterMetaType<Json>(); }

    void theWarmUpRunsInOrderAndWaitsOnTheClock() {
        Home home;
        home.answer(guestbook(1), 2);
        QVERIFY(home.open());
        QSignalSpy finished(home.page, &MainPage::warmupFinished);
        // Total is guestbook unread plus message unread: 1 + 2 = 3.
        QTRY_COMPARE(home.page->totalUnreadCount(), 3);
        // Profile of the restore, the chat page's own, then the warm-up's profile, the guestbook
        // check, and the two unread calls of the total.
        const QStringList expected{kProfilePath,   kProfilePath,   kProfilePath,
                                   kGuestbookPath, kGuestbookPath, kMessagesPath};
        // The guestbook path appears twice: once for the warm-up check and once for the total,
        // which then asks for messages.
        QCOMPARE(home.pathsOf({kProfilePath, kGuestbookPath, kMessagesPath}), expected);

        // warmupFinished waits exactly 1200 ms on the harness clock: 1199 ms is not enough, and
        // one more millisecond emits it once.
        home.app.clock().advance(1199ms);
        QCOMPARE(finished.count(), 0);
        home.app.clock().advance(1ms);
        QTRY_COMPARE(finished.count(), 1);
    }

    void aRisingUnreadTotalRaisesOneNotification_data() {
        QTest::addColumn<Json>("firstGuestbook");
        QTest::addColumn<qint64>("firstMessages");
        QTest::addColumn<Json>("laterGuestbook");  // null: no second count
        QTest::addColumn<qint64>("laterMessages");
        QTest::addColumn<Json>("conversationList");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("title");  // empty: no notification for the last count
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("payload");

        // One friend with 3 unread, used for the basic single-sender notification.
        const Json threeFromHong = Json::array(
            {{{"friend_id", 7}, {"friend_username", "小红"}, {"unread_count", 3}, {"last_message", "在吗"}}});
        // Ten characters repeated six times give 60 characters, longer than the 50 the body keeps
        // before "...".
        const QString sixty = QStringLiteral("一二三四五六七八九十").repeated(6);
        const Json longOne = Json::array(
            {{{"friend_id", 8}, {"friend_username", "阿杰"}, {"unread_count", 1}, {"last_message", sixty}}});
        // The first entry has 0 unread and is passed over; 乙 is the first with unread, so its 2
        // name the notification even though the total is 11 and 丙 has 9.
        const Json backendOrder = Json::array({{{"friend_id", 1}, {"friend_username", "甲"}, {"unread_count", 0}},
                                               {{"friend_id", 2}, {"friend_username", "乙"}, {"unread_count", 2}},
                                               {{"friend_id", 3}, {"friend_username", "丙"}, {"unread_count", 9}}});
        // No name and no last message: the title falls back to 好友, the body is empty and the
        // string id stays a string in the payload.
        const Json nameless = Json::array({{{"friend_id", "5"}, {"unread_count", 1}}});

        QTest::newRow("first entry, 3 private messages from one friend")
            << guestbook(0) << qint64(3) << Json() << qint64(0) << threeFromHong << qint64(3) << "💬 小红"
            << "发来了 3 条新消息"
            << R"({"type":"new_message","sender_id":7,"sender_name":"小红"})";
        QTest::newRow("one unread with a 60-character message")
            << guestbook(0) << qint64(1) << Json() << qint64(0) << longOne << qint64(1) << "💬 阿杰"
            << sixty.left(50) + "..."
            << R"({"type":"new_message","sender_id":8,"sender_name":"阿杰"})";
        QTest::newRow("first conversation with unread, in the backend's order")
            << guestbook(0) << qint64(11) << Json() << qint64(0) << backendOrder << qint64(11) << "💬 乙"
            << "发来了 2 条新消息"
            << R"({"type":"new_message","sender_id":2,"sender_name":"乙"})";
        QTest::newRow("no name, no last message")
            << guestbook(0) << qint64(1) << Json() << qint64(0) << nameless << qint64(1) << "💬 好友"
            << ""
            << R"({"type":"new_message","sender_id":"5","sender_name":"好友"})";
        // First total 2 raises its own notification; the later 5 is a rise of 3, which gives the
        // count-only title and "new_messages" payload because there is no conversation to name.
        QTest::newRow("rise from 2 to 5, all guestbook notes")
            << guestbook(2) << qint64(0) << guestbook(5) << qint64(0) << Json::array() << qint64(5) << "💬 新消息"
            << "您有 3 条新消息"
            << R"({"type":"new_messages","count":3})";
        // 4+1=5 falling to 2+0=2 raises nothing new; only the first-entry notification is shown.
        QTest::newRow("falling total") << guestbook(4) << qint64(1) << guestbook(2) << qint64(0) << Json::array()
                                       << qint64(2) << ""
                                       << ""
                                       << "";
        // 1+2 and 2+1 are both 3, so an equal total notifies no more than a falling one.
        QTest::newRow("unchanged total") << guestbook(1) << qint64(2) << guestbook(2) << qint64(1) << Json::array()
                                         << qint64(3) << ""
                                         << ""
                                         << "";
        QTest::newRow("nothing unread") << guestbook(0) << qint64(0) << Json() << qint64(0) << threeFromHong
                                        << qint64(0) << ""
                                        << ""
                                        << "";
    }
    void aRisingUnreadTotalRaisesOneNotification() {
        QFETCH(Json, firstGuestbook);
        QFETCH(qint64, firstMessages);
        QFETCH(Json, laterGuestbook);
        QFETCH(qint64, laterMessages);
        QFETCH(Json, conversationList);
        QFETCH(qint64, total);
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(QString, payload);

        Home home;
        home.answer(firstGuestbook, firstMessages, conversationList);
        QVERIFY(home.open());
        QStringList taps;
        QTRY_VERIFY(home.app.services().notifications().isInitialized());
        // lenientId reads the unread count however it is typed, with 0 if absent; e.g.
        // guestbook(2) with 0 messages gives 2.
        const qint64 firstTotal = json::lenientId(firstGuestbook, "unread_count").value_or(0) + firstMessages;
        // Waiting for the message request first ensures the total compared next is the finished
        // sum, not an intermediate value.
        QTRY_VERIFY(home.requestCount(kMessagesPath) == 1);
        QTRY_COMPARE(home.page->totalUnreadCount(), firstTotal);
        // A non-zero first total always raises exactly one notification on entry.
        if (firstTotal > 0) QTRY_COMPARE(home.app.display().shown().size(), 1);

        if (!laterGuestbook.is_null()) {
            home.answer(laterGuestbook, laterMessages, conversationList);
            // Advancing 5 s clears the resume throttle so the resume below is handled and
            // recomputes the total.
            home.app.clock().advance(5s);
            home.resume();
            QTRY_COMPARE(home.requestCount(kMessagesPath), 2);
            QTRY_COMPARE(home.page->totalUnreadCount(), total);
        }
        // Taken before settle so the check below counts only conversation requests the later total
        // triggered.
        const int conversationsBefore = home.requestCount(kConversationsPath);
        QVERIFY(home.settle());
        // One for a non-zero first total, plus one if a second count ran and a title is expected;
        // e.g. "falling total" gives 1 + 0 = 1.
        const int expectedShown = (firstTotal > 0 ? 1 : 0) + (!laterGuestbook.is_null() && !title.isEmpty() ? 1 : 0);

        if (title.isEmpty()) {
            // Every notification of the total starts with the conversation list: none was asked for.
            QCOMPARE(home.requestCount(kConversationsPath), conversationsBefore);
            QCOMPARE(home.app.display().shown().size(), expectedShown);
            return;
        }
        QTRY_COMPARE(home.app.display().shown().size(), expectedShown);
        const ShownNotification shown = home.app.display().shown().constLast();
        QCOMPARE(shown.title, title);
        QCOMPARE(shown.body, body);

        // The payload travels with the notification to the tap handler, keys in order.
        home.app.services().notifications().onNotificationTap = [&taps](QString p) { taps << p; };
        home.app.display().click(shown.id);
        // The payload must match byte for byte, so key order in the JSON text matters.
        QTRY_COMPARE(taps, QStringList{payload});
    }

    void aRefusedGuestbookCheckLeavesTheTotalAtFirstEntry() {
        Home home;
        // The check answers success=false with 4 unread and 2 messages scripted.
        home.answer(guestbook(4, false), 2);
        QVERIFY(home.open());
        QTRY_COMPARE(home.requestCount(kGuestbookPath), 1);
        QVERIFY(home.settle());
        // A refused check stops the total there: messages are never asked for and the total stays
        // 0, so nothing is shown.
        QCOMPARE(home.requestCount(kMessagesPath), 0);
        QCOMPARE(home.page->totalUnreadCount(), 0);
        QVERIFY(home.app.display().shown().isEmpty());

        // A handled resume recomputes it, whatever the check's success.
        home.resume();
        QTRY_COMPARE(home.page->totalUnreadCount(), 6);
    }

    void theBadgesShowTheTotal_data() {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << qint64(0) << "";
        QTest::newRow("five") << qint64(5) << "5";
        QTest::newRow("ninety-nine") << qint64(99) << "99";
        // Badges cap at 99: 100 or more shows "99+", and 0 shows no text.
        QTest::newRow("a hundred") << qint64(100) << "99+";
    }
    void theBadgesShowTheTotal() {
        QFETCH(qint64, total);
        QFETCH(QString, text);
        Home home;
        home.answer(guestbook(total), 0);
        QVERIFY(home.open());
        QTRY_VERIFY(home.requestCount(kMessagesPath) == 1);
        QVERIFY(home.settle());
        QTRY_COMPARE(home.page->totalUnreadCount(), total);
        // The drawer's friends entry and the chat page must both show the same badge text.
        QCOMPARE(home.page->drawerPanel()->friendsBadgeText(), text);
        auto* chat = qobject_cast<MainChatPage*>(home.page->currentBody());
        QVERIFY(chat);
        QCOMPARE(chat->badgeText(), text);

        // A later profile refresh rebuilds the pages; the badge keeps the total.
        home.app.clock().advance(5s);
        home.resume();
        // The fourth profile fetch comes from the resume, which rebuilds the pages; the new chat
        // page must still show the badge.
        QTRY_COMPARE(home.requestCount(kProfilePath), 4);  // restore, chat page, warm-up, resume
        QVERIFY(home.settle());
        QCOMPARE(qobject_cast<MainChatPage*>(home.page->currentBody())->badgeText(), text);
    }

    void resumesAreThrottledOnTheClock_data() {
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<bool>("handled");
        // Gaps under 5000 ms are skipped and 5000 ms or more are handled, so the limit is
        // inclusive at 5 s.
        QTest::newRow("3 s later") << 3000 << false;
        QTest::newRow("just under 5 s") << 4999 << false;
        QTest::newRow("5 s later") << 5000 << true;
        QTest::newRow("a minute later") << 60000 << true;
    }
    void resumesAreThrottledOnTheClock() {
        QFETCH(int, gapMs);
        QFETCH(bool, handled);
        Home home;
        home.answer(guestbook(0), 0);
        QVERIFY(home.open());
        QSignalSpy started(home.page, &MainPage::resumeHandlingStarted);
        QSignalSpy skipped(home.page, &MainPage::resumeSkipped);
        // The harness's socket service, whose isAppInForeground flag the first resume must set.
        auto& socket = *home.app.webSocket();

        home.resume();
        // The first resume after opening is always handled.
        QCOMPARE(started.count(), 1);
        QVERIFY(socket.isAppInForeground);
        QTRY_COMPARE(home.requestCount(kProfilePath), 4);  // restore, chat page, warm-up, resume

        // An attempt that is skipped does not move the throttle's start.
        const int early = std::min(gapMs / 2, 2000);
        home.app.clock().advance(std::chrono::milliseconds(early));
        home.resume();
        home.app.clock().advance(std::chrono::milliseconds(gapMs - early));
        home.resume();
        QCOMPARE(started.count(), handled ? 2 : 1);
        QCOMPARE(skipped.count(), handled ? 1 : 2);
        if (handled) QTRY_COMPARE(home.requestCount(kProfilePath), 5);
        // After settle, a skipped resume has provably sent no profile request, so the count stays
        // at 4.
        QVERIFY(home.settle());
        QCOMPARE(home.requestCount(kProfilePath), handled ? 5 : 4);
    }

    void goingToTheBackgroundKeepsTheSocketAndRestoresTheSchedule() {
        Home home;
        home.answer(guestbook(0), 0);
        // Each return of the schedule to the background is seen as one request to this path.
        home.app.backend().script("GET", "/ai/api/reminders",
                                  ScriptedAnswer::json({{"success", true}, {"reminders", Json::array()}}));
        QVERIFY(home.open());
        auto& socket = *home.app.webSocket();
        QTRY_VERIFY(socket.isConnected());

        // A window left visible but not active already counts as the background: the schedule is
        // restored then, and the minimise that follows within 5 s does not restore it again.
        QEvent off(QEvent::WindowDeactivate);
        // Deactivation alone, with the window still shown, already counts as going to the
        // background.
        QCoreApplication::sendEvent(&home.app.root().window(), &off);
        home.app.root().lifecycle().setApplicationActive(false);
        QVERIFY(!socket.isAppInForeground);
        QTRY_COMPARE(home.requestCount("/ai/api/reminders"), 1);

        // Hiding within 5 s of that entry must neither restore the schedule again nor close or
        // reopen the socket.
        home.app.root().window().hide();
        QVERIFY(!socket.isAppInForeground);
        QTest::qWait(50);
        QCOMPARE(home.requestCount("/ai/api/reminders"), 1);
        QVERIFY(socket.isConnected());
        QCOMPARE(home.app.backend().openSocketCount(), 1);

        // Later, the next time the window stops being active, it runs again.
        home.app.clock().advance(std::chrono::seconds(5));
        QEvent on(QEvent::WindowActivate);
        home.app.root().window().show();
        QCoreApplication::sendEvent(&home.app.root().window(), &on);
        QCoreApplication::sendEvent(&home.app.root().window(), &off);
        home.app.root().lifecycle().setApplicationActive(false);
        QTRY_COMPARE(home.requestCount("/ai/api/reminders"), 2);
    }

    void leavingTheSettingsPageByTheDrawerFetchesTheProfileFirst() {
        Home home;
        home.answer(guestbook(0), 0);
        QVERIFY(home.open());
        QTRY_COMPARE(home.requestCount(kProfilePath), 3);  // restore, chat page, warm-up
        QVERIFY(home.settle());

        QVERIFY(home.openDrawer());
        home.chooseInDrawer(QStringLiteral("drawerSettings"));
        QCOMPARE(home.page->currentIndex(), int(MainPage::kSettingsPage));
        QCOMPARE(home.page->currentBody()->objectName(), QStringLiteral("settingsPage"));
        QVERIFY(!home.page->drawer()->isOpen());

        // The next profile answers slowly with another theme.
        home.app.backend().scriptOnce("GET", kProfilePath, ScriptedAnswer::json(profile("grass")).after(300));
        int profilesWhenShown = -1;
        QString themeWhenShown;
        // Snapshots the request count and theme at the moment the chat page becomes visible, to
        // prove the fetch finished before the switch.
        connect(home.page, &MainPage::pageShown, this, [&](int index) {
            if (index != MainPage::kChatPage) return;
            profilesWhenShown = home.requestCount(kProfilePath);
            themeWhenShown = home.page->currentUser().theme;
        });
        QVERIFY(home.openDrawer());
        home.chooseInDrawer(QStringLiteral("drawerChat"));
        // Right after the choice the settings page is still current; the switch waits for the
        // profile answer.
        QCOMPARE(home.page->currentIndex(), int(MainPage::kSettingsPage));
        QTRY_COMPARE(home.page->currentIndex(), int(MainPage::kChatPage));
        // The home page's fetch came first; the new chat page's own follows its showing.
        QCOMPARE(profilesWhenShown, 4);
        QCOMPARE(themeWhenShown, QStringLiteral("grass"));
        QCOMPARE(home.page->drawerPanel()->theme(), QStringLiteral("grass"));
        QVERIFY(!home.page->drawer()->isOpen());
        QCOMPARE(home.page->currentBody()->objectName(), QStringLiteral("mainChatPage"));
        // Leaving settings destroys its widget rather than keeping it hidden.
        QCOMPARE(home.page->findChildren<QWidget*>(QStringLiteral("settingsPage")).size(), 0);

        // A deep link leaves it at once, without a fetch.
        QVERIFY(home.openDrawer());
        home.chooseInDrawer(QStringLiteral("drawerSettings"));
        QCOMPARE(home.page->currentIndex(), int(MainPage::kSettingsPage));
        // showPage switches at once without the profile fetch the drawer route makes.
        home.page->showPage(MainPage::kChatPage);
        QCOMPARE(home.page->currentIndex(), int(MainPage::kChatPage));
        QVERIFY(home.settle());
        // 3 initial + 1 home fetch + 1 per new chat page (two pages) = 6.
        QCOMPARE(home.requestCount(kProfilePath), 6);  // only the two new chat pages' own
    }

    void thePlansPlaceholderOpensTheDrawer() {
        Home home;
        home.answer(guestbook(0), 0);
        QVERIFY(home.open());
        home.page->showPage(MainPage::kPlansPage);
        auto* plans = qobject_cast<PlansPage*>(home.page->currentBody());
        QVERIFY(plans);
        QCOMPARE(plans->message(), QStringLiteral("工作计划功能即将上线"));
        QVERIFY(!home.page->drawer()->isOpen());
        QTest::mouseClick(plans->findChild<QToolButton*>(QStringLiteral("drawerButton")), Qt::LeftButton);
        QVERIFY(home.page->drawer()->isOpen());
        QTest::mouseClick(plans->findChild<QPushButton*>(QStringLiteral("addButton")), Qt::LeftButton);
        // The add button on the placeholder must not push a page; the navigator keeps only the
        // home page.
        QCOMPARE(home.app.navigator().depth(), 1);
    }

    // Started by a link: the page it asks for shows once the home page listens; later links and
    // the voice shortcut select pages too, the shortcut also after the chat page has donated it.
    void linksAndTheVoiceShortcutSelectPages() {
        Home home;
        home.answer(guestbook(0), 0);
        // The source is handed to the services, so a reference is kept to drive it afterwards.
        auto links = std::make_unique<FakeLinkSource>();
        FakeLinkSource& source = *links;
        source.initialLink = QStringLiteral("lumeno://reminders");
        home.app.services().setLinkSource(std::move(links));
        auto channel = std::make_shared<NativeChannel>(SiriShortcutService::kChannelName);
        home.app.services().setShortcutChannel(channel);
        QVERIFY(home.open());
        // The initial link is applied only after the home page appears, so the reminders page
        // shows once it listens.
        QTRY_VERIFY(qobject_cast<RemindersPage*>(home.page->currentBody()));

        // A link without the double slash is still understood and selects the plans page.
        source.send(QStringLiteral("lumeno:plans"));
        QTRY_VERIFY(qobject_cast<PlansPage*>(home.page->currentBody()));
        // An unknown target leaves the current page unchanged.
        source.send(QStringLiteral("lumeno://unknown"));
        QCOMPARE(home.page->currentIndex(), int(MainPage::kPlansPage));

        const QString activity = QStringLiteral("com.drovask.lumeno.voiceRecord");
        // The shortcut arrives as a platform method call on the native channel; the call
        // completing is checked before the page.
        QVERIFY(
            runTask(channel->handleCallFromPlatform(MethodCall{QStringLiteral("onShortcut"), activity.toStdString()}))
                .ok());
        QCOMPARE(home.page->currentIndex(), int(MainPage::kChatPage));
        QVERIFY(qobject_cast<MainChatPage*>(home.page->currentBody()));
        // A second link scheme also selects pages, and voice-record goes to the chat page.
        source.send(QStringLiteral("assistant://reminders"));
        QTRY_COMPARE(home.page->currentIndex(), int(MainPage::kRemindersPage));
        source.send(QStringLiteral("lumeno://voice-record"));
        QTRY_COMPARE(home.page->currentIndex(), int(MainPage::kChatPage));
    }

    void anEmptyThemeCountsAsLight() {
        Home home;
        home.answer(guestbook(0), 0, Json::array(), profile(QString()));
        QVERIFY(home.open());
        // An empty theme already reads as "light" on entry and stays so after all three profile
        // fetches.
        QCOMPARE(home.page->currentUser().theme, QStringLiteral("light"));
        QTRY_COMPARE(home.requestCount(kProfilePath), 3);
        QVERIFY(home.settle());
        QCOMPARE(home.page->currentUser().theme, QStringLiteral("light"));
        QCOMPARE(home.page->drawerPanel()->theme(), QStringLiteral("light"));
    }

    void closingTheHomePageClosesTheSocket() {
        Home home;
        home.answer(guestbook(0), 0);
        QVERIFY(home.open());
        // QPointer turns null if the service object is destroyed, which the end of the test
        // checks.
        QPointer<WebSocketService> socket = home.app.webSocket();
        QTRY_VERIFY(socket->isConnected());
        QTRY_COMPARE(home.app.backend().openSocketCount(), 1);
        const qsizetype before = home.app.backend().clientCloseCodes().size();
        // Replacing every page with a plain widget ends the session and the home page is no longer
        // ready for taps.
        home.app.navigator().replaceAll(new QWidget);
        QVERIFY(!home.app.root().isReadyForTaps());
        QTRY_COMPARE(home.app.backend().openSocketCount(), 0);
        // Only closes after the count taken earlier are compared: exactly one, with 1001, the
        // WebSocket going-away code.
        QTRY_COMPARE(home.app.backend().clientCloseCodes().mid(before), QList<int>{1001});
        // The socket went with the session: nothing connected, no reconnect pending.
        QVERIFY(!socket);
        QVERIFY(!home.app.webSocket());
    }

    void aHomePageReplacedByAnotherKeepsTheNewConnection() {
        Home home;
        home.answer(guestbook(0), 0);
        QVERIFY(home.open());
        QTRY_VERIFY(home.app.webSocket() && home.app.webSocket()->isConnected());
        User user = home.page->currentUser();
        // A fresh home page for the same user replaces the current one; the socket is still
        // connected afterwards, with one open on the backend rather than zero or two.
        home.app.navigator().replace(home.app.root().createHomePage(user), home.page);
        QVERIFY(home.app.root().isReadyForTaps());
        QTRY_VERIFY(home.app.webSocket() && home.app.webSocket()->isConnected());
        QTRY_COMPARE(home.app.backend().openSocketCount(), 1);
    }

    void aClickedMessageNotificationBringsTheWindowAndOpensTheChat() {
        Home home;
        home.answer(guestbook(0), 3,
                    Json::array({{{"friend_id", 7}, {"friend_username", "小红"}, {"unread_count", 3}}}));
        // With the tray enabled, closing the window only hides it and the app does not quit on the
        // last window closed.
        WindowKeeper keeper(&home.app.root().window(), home.app.services().notifications(), true);
        QVERIFY(home.open());
        QTRY_COMPARE(home.app.display().shown().size(), 1);
        // close() returns false because the close is refused and the window hidden instead.
        QVERIFY(!home.app.root().window().close());
        QVERIFY(!home.app.root().window().isVisible());
        QVERIFY(!QApplication::quitOnLastWindowClosed());

        // Clicking the message notification shows the window again and opens the chat with the
        // friend named in it.
        home.app.display().click(home.app.display().shown().first().id);
        QTRY_VERIFY(home.app.root().window().isVisible());
        QTRY_COMPARE(home.app.topPage(), QStringLiteral("chatPage"));
        auto* chat = qobject_cast<ChatPage*>(home.app.navigator().currentPage());
        QCOMPARE(chat->friendId(), 7);
        QCOMPARE(chat->friendName(), QStringLiteral("小红"));
    }

    void theTrayKeepsTheApplicationOrClosingQuits() {
        Home home;
        {
            WindowKeeper keeper(&home.app.root().window(), home.app.services().notifications(), true);
            home.app.root().window().show();
            QVERIFY(!home.app.root().window().close());
            QVERIFY(!home.app.root().window().isVisible());
            QCOMPARE(keeper.openAction()->text(), QStringLiteral("打开 Tovimo"));
            QCOMPARE(keeper.quitAction()->text(), QStringLiteral("退出"));
            keeper.openAction()->trigger();
            QVERIFY(home.app.root().window().isVisible());
        }
        // Without a tray there is no tray object, the window still gets an icon, closing is
        // accepted and closing the last window quits.
        WindowKeeper keeper(&home.app.root().window(), home.app.services().notifications(), false);
        QVERIFY(!keeper.tray());
        QVERIFY(!home.app.root().window().windowIcon().pixmap(32).isNull());
        QVERIFY(QApplication::quitOnLastWindowClosed());
        QVERIFY(home.app.root().window().close());
    }

    void pictureOfTheOpenDrawer() {
        const QString out = qEnvironmentVariable("TOVIMO_TEST_OUTPUT");
        // Skipped unless TOVIMO_TEST_OUTPUT names a folder that exists or can be created.
        if (out.isEmpty() || !QDir().mkpath(out)) QSKIP("no output folder");
        Home home;
        home.answer(guestbook(4), 8);
        QVERIFY(home.open());
        // 4 guestbook + 8 messages = 12, so the drawer picture shows the badge.
        QTRY_COMPARE(home.page->totalUnreadCount(), 12);
        QVERIFY(home.openDrawer());
        home.app.root().window().grab().save(out + QStringLiteral("/home_drawer.png"));
        home.page->drawer()->close();
        home.page->showPage(MainPage::kRemindersPage);
        // Processing events first lets the reminders page lay out and paint before the grab.
        QCoreApplication::processEvents();
        home.app.root().window().grab().save(out + QStringLiteral("/home_reminders.png"));
    }
};

// QTEST_MAIN builds a QApplication, so this suite runs without the guarded dispatch used in
// tst_guarded_application.
QTEST_MAIN(TestMainPage)
#include "tst_main_page.moc"
