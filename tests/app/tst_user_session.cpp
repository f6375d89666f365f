// The signed-in session: made at sign-in, gone at sign-out with its connection and the user's
// reminder schedule.
#include "app/app_lifecycle.h"
#include "app/main_page.h"
#include "app/user_session.h"
#include "pages/chat/main_chat_page.h"
#include "pages/chat/message_bubble.h"
#include "pages/chat/message_list.h"
#include "services/api/api_service.h"
#include "services/notification_service.h"
#include "services/reminders/local_reminder_scheduler_service.h"
#include "services/websocket_service.h"
#include "support/run_task.h"
#include "support/ui/app_harness.h"
#include "widgets/network_image.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Builds the profile answer that the scripted backend sends for a GET on the profile path. It
// holds a user object with the given id and name and a fixed theme. signIn uses it with id 42, and
// anotherUserGetsAFreshSession uses it with id 7.
Json profileOf(qint64 id, const char* name) { return {{"user", {{"id", id}, {"username", name}, {"theme", "ocean"}}}}; }

// Signs in by restoring a saved token or through the login page; true once home is shown.
bool signIn(AppHarness& app, bool restore) {
    // Without a running local backend nothing can be scripted, so the sign-in reports failure at
    // once instead of waiting for the home page.
    if (!app.backendStarted()) return false;
    // Both answers are scripted before start so that either path finds its own. A restore only
    // fetches the profile, while a login posts the credentials first. The login answer's id 42
    // matches the profile's id, and its token is tok-1.
    app.backend().script("GET", kProfilePath, ScriptedAnswer::json(profileOf(42, "小明")));
    app.backend().script(
        "POST", kLoginPath,
        ScriptedAnswer::json({{"success", true}, {"token", "tok-1"}, {"id", 42}, {"username", "小明"}}));
    app.start();
    // With restore, the harness was built with a saved token, and start alone must reach the home
    // page. Otherwise the login form has to appear before its fields can be found and filled.
    if (!restore) {
        if (!app.waitForLoginForm()) return false;
        app.find<QLineEdit>(QStringLiteral("username_field"))->setText(QStringLiteral("小明"));
        app.find<QLineEdit>(QStringLiteral("password_field"))->setText(QStringLiteral("secret"));
        QTest::mouseClick(app.find<QPushButton>(QStringLiteral("loginButton")), Qt::LeftButton);
    }
    // Polls for up to 20 seconds until the navigator's top page is the main page. A timeout
    // returns false, so the caller's QVERIFY fails instead of hanging.
    return QTest::qWaitFor([&] { return app.topPage() == QLatin1String("mainPage"); }, 20000);
}

// The "auth" frames the backend received, as "user id:token", in order.
QStringList authFrames(const LocalBackend& backend) {
    QStringList out;
    for (const QString& frame : backend.receivedFrames()) {
        // A frame that does not parse to a JSON object is skipped, and so is any object whose type
        // is not "auth". json::text renders the numeric id, so a frame with user_id 42 and token
        // saved-token gives "42:saved-token".
        const Json j = json::tryParse(frame.toUtf8());
        if (j.is_object() && j.value("type", "") == "auth")
            out << json::text(j.value("user_id", Json())) + QLatin1Char(':') + json::text(j.value("token", Json()));
    }
    return out;
}

// The picture address of the assistant's avatar in the welcome bubble of the home page's chat.
QString assistantAvatarShown(AppHarness& app) {
    // Each step may come up empty: the current page is not a MainPage, its body is not a chat
    // page, there are no bubbles yet, or there is no avatarImage child. Any of these yields an
    // empty string, which never equals the full URL the callers expect.
    auto* home = qobject_cast<MainPage*>(app.navigator().currentPage());
    auto* chat = home ? qobject_cast<MainChatPage*>(home->currentBody()) : nullptr;
    if (!chat || chat->messageList()->bubbles().isEmpty()) return QString();
    auto* image = chat->messageList()->bubbles().first()->findChild<NetworkImage*>(QStringLiteral("avatarImage"));
    return image ? image->url().toString() : QString();
}

// The window loses and regains the focus.
void resume(AppHarness& app) {
    // Deactivation is sent to the window, then the lifecycle is marked inactive, then activation
    // is sent. Together these present the whole leave-and-return that
    // aRestoredSessionOpensOneSocket expects to count as one handled resume.
    QEvent off(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(&app.root().window(), &off);
    app.root().lifecycle().setApplicationActive(false);
    QEvent on(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&app.root().window(), &on);
}

}  // namespace

class TestUserSession : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Both rows run the same lifecycle check. One hands the harness a saved token, and the other
    // has none, so the login page is used.
    void theSessionLivesFromSignInToSignOut_data() {
        QTest::addColumn<bool>("restore");
        QTest::newRow("restored from the saved token") << true;
        QTest::newRow("signed in on the login page") << false;
    }
    void theSessionLivesFromSignInToSignOut() {
        QFETCH(bool, restore);
        // std::nullopt gives the harness no saved token, so start leads to the login form.
        AppHarness app(restore ? std::optional<QString>(QStringLiteral("saved-token")) : std::nullopt);
        QVERIFY(!app.root().session());
        QVERIFY(signIn(app, restore));

        // A QPointer becomes null when its object is destroyed. This is how the sign-out checks
        // below see that the session object itself is gone, and not only detached from the root.
        QPointer<UserSession> session = app.root().session();
        QVERIFY(session);
        QCOMPARE(session->user().id, std::optional<qint64>(42));
        auto* home = qobject_cast<MainPage*>(app.navigator().currentPage());
        // The home page must hold the very object the root owns.
        QCOMPARE(home->session(), session.data());
        QPointer<WebSocketService> socket = app.webSocket();
        QVERIFY(socket);
        // Connecting is asynchronous, hence the QTRY forms. The backend's count confirms that
        // exactly one socket is open on its side.
        QTRY_VERIFY(socket->isConnected());
        QTRY_COMPARE(app.backend().openSocketCount(), 1);

        // One reminder for tomorrow is scripted, so the sync must end without an error and leave
        // exactly one pending local notification. Sign-out must then remove it.
        app.backend().script(
            "GET", "/ai/api/reminders",
            ScriptedAnswer::json(Json{{"success", true}, {"reminders", tomorrowReminder(app.clock())}}));
        QCOMPARE(runTask(app.services().reminderScheduler().syncFromServer()).what, QString());
        QCOMPARE(pendingNotifications(app.services()).size(), 1);

        // Only closes after this point are compared below, so an earlier close cannot disturb the
        // check.
        const qsizetype closesBefore = app.backend().clientCloseCodes().size();
        QVERIFY(runTask(app.root().signOut()).ok());
        QVERIFY(!session);
        QVERIFY(!app.root().session());
        QCOMPARE(app.topPage(), QStringLiteral("loginPage"));
        QVERIFY(!app.root().isReadyForTaps());
        // The socket went with the session: nothing connected, no reconnect pending.
        QVERIFY(!socket);
        QVERIFY(!app.webSocket());
        QTRY_COMPARE(app.backend().openSocketCount(), 0);
        // Sign-out must cause exactly one new client close, with code 1001.
        QTRY_COMPARE(app.backend().clientCloseCodes().mid(closesBefore), QList<int>{1001});
        // Cancelling the scheduled notification may finish after signOut returns, hence the wait.
        QTRY_VERIFY(pendingNotifications(app.services()).isEmpty());
    }

    // With a saved token, the restore must send exactly one auth frame on the socket, carrying
    // that token.
    void aRestoredSessionOpensOneSocket() {
        AppHarness app(QStringLiteral("saved-token"));
        QVERIFY(signIn(app, true));
        QTRY_VERIFY(app.webSocket()->isConnected());
        QTRY_COMPARE(authFrames(app.backend()), QStringList{QStringLiteral("42:saved-token")});
        // Restore, chat page, warm-up: the session's start has run by now.
        QTRY_COMPARE(app.backend().requestsTo(kProfilePath).size(), 3);

        // A handled resume starts the session's services again and finds the socket held.
        QSignalSpy resumed(app.root().session(), &UserSession::resumeHandlingStarted);
        resume(app);
        QCOMPARE(resumed.count(), 1);
        // The handled resume makes exactly one more profile request, so the count goes from 3 to
        // 4.
        QTRY_COMPARE(app.backend().requestsTo(kProfilePath).size(), 4);
        QVERIFY(runTask(app.services().api().getUserProfile()).ok());

        // Across the resume there is still only one connection ever made, nothing has closed, and
        // no second auth frame was sent. The resume reused the socket it found.
        QCOMPARE(app.backend().totalSocketConnections(), 1);
        QCOMPARE(app.backend().openSocketCount(), 1);
        QVERIFY(app.backend().clientCloseCodes().isEmpty());
        QCOMPARE(authFrames(app.backend()), QStringList{QStringLiteral("42:saved-token")});
    }

    void aNewSignInKeepsNothingOfTheLastSession() {
        // The same account twice: what the first session kept must not show in the second.
        AppHarness app(QStringLiteral("saved-token"));
        // The first profile names avatar 1.png. The welcome bubble must show the API base URL
        // joined to that path.
        Json first = profileOf(42, "小明");
        first["user"]["ai_avatar_url"] = "/static/ai/1.png";
        app.backend().script("GET", kProfilePath, ScriptedAnswer::json(first));
        app.start();
        QTRY_COMPARE_WITH_TIMEOUT(app.topPage(), QStringLiteral("mainPage"), 20000);
        QCOMPARE(assistantAvatarShown(app), app.services().api().apiBaseUrl() + QStringLiteral("/static/ai/1.png"));
        QPointer<WebSocketService> firstSocket = app.webSocket();
        QTRY_VERIFY(firstSocket->isConnected());
        QTRY_COMPARE(app.backend().openSocketCount(), 1);

        // The sign-out closes the first socket. With no earlier closes, the full list of close
        // codes is exactly {1001}.
        QVERIFY(runTask(app.root().signOut()).ok());
        QVERIFY(app.waitForLoginForm());
        QVERIFY(!firstSocket);
        QTRY_COMPARE(app.backend().openSocketCount(), 0);
        QCOMPARE(app.backend().clientCloseCodes(), QList<int>{1001});
        // Clearing the recorded frames lets the later authFrames check see only what the second
        // session sent.
        app.backend().clearFrames();

        // Signed in again on the login page, with a new token and a new assistant avatar.
        Json second = profileOf(42, "小明");
        second["user"]["ai_avatar_url"] = "/static/ai/2.png";
        // Both the new profile and the login answer name 2.png. Any avatar kept from the first
        // session would still show 1.png and fail the comparison.
        app.backend().script("GET", kProfilePath, ScriptedAnswer::json(second));
        app.backend().script("POST", kLoginPath,
                             ScriptedAnswer::json({{"success", true},
                                                   {"token", "tok-2"},
                                                   {"id", 42},
                                                   {"username", "小明"},
                                                   {"ai_avatar_url", "/static/ai/2.png"}}));
        app.find<QLineEdit>(QStringLiteral("username_field"))->setText(QStringLiteral("小明"));
        app.find<QLineEdit>(QStringLiteral("password_field"))->setText(QStringLiteral("secret"));
        QTest::mouseClick(app.find<QPushButton>(QStringLiteral("loginButton")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(app.topPage(), QStringLiteral("mainPage"), 20000);
        QCOMPARE(assistantAvatarShown(app), app.services().api().apiBaseUrl() + QStringLiteral("/static/ai/2.png"));

        // One new socket, signed in with the new token only.
        QVERIFY(app.webSocket());
        QTRY_VERIFY(app.webSocket()->isConnected());
        // Only the new token tok-2 may appear in an auth frame. The total of two connections means
        // one per session, with no extra reconnect.
        QTRY_COMPARE(authFrames(app.backend()), QStringList{QStringLiteral("42:tok-2")});
        QCOMPARE(app.backend().openSocketCount(), 1);
        QCOMPARE(app.backend().totalSocketConnections(), 2);
    }

    // Signed out, nothing speaks as the user any more: neither a request nor a picture address.
    void requestsAfterSignOutCarryNoAuthorization() {
        AppHarness app(QStringLiteral("saved-token"));
        QVERIFY(signIn(app, true));
        // Scripting the logout answer lets signOut's logout request succeed.
        app.backend().script("POST", kLogoutPath, ScriptedAnswer::json(Json{{"success", true}}));
        // Waiting for the three profile requests of the session's start keeps them from arriving
        // after the requests are cleared below.
        QTRY_COMPARE(app.backend().requestsTo(kProfilePath).size(), 3);
        ApiService& api = app.services().api();
        // While signed in, a protected file address carries the token as a query parameter.
        QCOMPARE(api.buildProtectedFileUrl(QStringLiteral("/a.png")),
                 api.apiBaseUrl() + QStringLiteral("/a.png?token=saved-token"));

        QVERIFY(runTask(app.root().signOut()).ok());
        QVERIFY(app.waitForLoginForm());
        const QList<RecordedRequest> logout = app.backend().requestsTo(kLogoutPath);
        QCOMPARE(logout.size(), 1);
        // The logout request itself still carries the ending session's bearer token.
        QCOMPARE(logout.first().header("Authorization"), QByteArray("Bearer saved-token"));

        app.backend().clearRequests();
        QVERIFY(runTask(api.getUserProfile()).ok());
        // The outcomes of these two calls are ignored. Only the headers they were sent with are
        // checked.
        runTask(api.getWorkTasks());
        runTask(api.changePassword(QStringLiteral("n"), QStringLiteral("o")));
        // Only the requests made here: one the session sent before signing out may still reach the
        // backend after the clearing, with the header it was sent with.
        const QStringList madeHere{QString::fromLatin1(kProfilePath), QStringLiteral("/ai/api/work-tasks"),
                                   QStringLiteral("/ai/api/user/change-password")};
        QList<RecordedRequest> afterSignOut;
        for (const RecordedRequest& r : app.backend().requests())
            if (madeHere.contains(r.path)) afterSignOut.append(r);
        QCOMPARE(afterSignOut.size(), 3);
        for (const RecordedRequest& r : std::as_const(afterSignOut)) {
            // Each request made after sign-out must lack an authorization header, yet still carry
            // the API's session id.
            QVERIFY2(!r.headers.contains("authorization"), qPrintable(r.path));
            QCOMPARE(r.header("X-Session-ID"), api.sessionId().toUtf8());
        }
        // After sign-out, no token is appended to a protected file address.
        QCOMPARE(api.buildProtectedFileUrl(QStringLiteral("/a.png")), api.apiBaseUrl() + QStringLiteral("/a.png"));
    }

    void anotherUserGetsAFreshSession() {
        AppHarness app(QStringLiteral("saved-token"));
        QVERIFY(signIn(app, true));
        QPointer<UserSession> first = app.root().session();
        QTRY_COMPARE(first->currentUser().username, QStringLiteral("小明"));

        // The same user keeps the session; another one ends it before theirs begins.
        auto* again = app.root().createHomePage(first->user());
        QCOMPARE(app.root().session(), first.data());
        delete again;
        app.backend().script("GET", kProfilePath, ScriptedAnswer::json(profileOf(7, "小红")));
        // A copy of the first user with id 7 stands for another user. Its profile answer is
        // scripted first, so the new session's fetch receives the new name.
        User other = first->user();
        other.id = 7;
        // Showing a home page for another id destroys the first session and creates one for id 7,
        // leaving the app ready for taps.
        app.navigator().replaceAll(app.root().createHomePage(other));
        QVERIFY(!first);
        QVERIFY(app.root().session());
        QCOMPARE(app.root().session()->user().id, std::optional<qint64>(7));
        QVERIFY(app.root().isReadyForTaps());
        QTRY_COMPARE(app.root().session()->currentUser().username, QStringLiteral("小红"));
    }
};

// QTEST_MAIN is used, not the GUI-less variant, because these tests create and click widgets.
QTEST_MAIN(TestUserSession)
#include "tst_user_session.moc"
