/*
 * Starts SorvelaApp through AppHarness, which pairs a scripted local backend with an in-memory
 * secure store whose reads are counted. The tests follow startup: the spinner page comes first,
 * the keyring is read after it, then the login or main page follows. They check which profile
 * answers end a saved session and which keep it, and that a valid session opens the socket with an
 * auth frame. They also check how notification taps are held while loading and routed once the
 * home page is ready, and what happens after the stack is replaced. kProfile and
 * startWithValidSession supply the accepted session that several tests share.
 */
#include "app/main_page.h"
#include "pages/social/chat_page.h"
#include "services/websocket_service.h"
#include "support/ui/app_harness.h"
#include "widgets/reminder_action_sheet.h"

#include <QLabel>
#include <QtTest>

namespace {

// Id 42 is what signedInUser() and the socket's auth frame are expected to carry.
const Json kProfile = {{"user", {{"id", 42}, {"username", "小明"}, {"theme", "ocean"}}}};

// Scans every frame the backend received, passes over frames that don't parse to an object, and
// compares user_id and token as strings, so the id is given as "42".
bool hasAuthFrame(const LocalBackend& backend, const QString& userId, const QString& token) {
    for (const QString& frame : backend.receivedFrames()) {
        const Json j = json::tryParse(frame.toUtf8());
        if (j.is_object() && j.value("type", "") == "auth" && j.value("user_id", "") == userId.toStdString() &&
            j.value("token", "") == token.toStdString())
            return true;
    }
    return false;
}

// Starts the application with a saved token that the backend accepts.
bool startWithValidSession(AppHarness& app) {
    // Returns false without starting when the backend failed to start, so callers wrap it in
    // QVERIFY; start() is not waited on, and callers can still see the loading state.
    if (!app.backendStarted()) return false;
    app.backend().script("GET", kProfilePath, ScriptedAnswer::json(kProfile));
    app.start();
    return true;
}

}  // namespace

class TestSorvelaApp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void withoutSavedTokenTheLoginPageFollowsTheSpinner() {
        AppHarness app;
        QVERIFY(app.backendStarted());
        app.start();
        QTRY_COMPARE(app.topPage(), QStringLiteral("loginPage"));
        QVERIFY(!app.root().isLoading());
        QVERIFY(!app.root().isLoggedIn());
        QVERIFY(!app.root().isReadyForTaps());
        QCOMPARE(app.navigator().depth(), 1);
        // With no token there is nothing to restore, so the backend must have received no request
        // at all.
        QVERIFY(app.backend().requests().isEmpty());
    }

    // The spinner is the first page whatever is saved: the keyring is read once it has been
    // painted, and only the keyring decides which page follows.
    void theSpinnerComesFirstAndTheKeyringAfterIt_data() {
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("settledPage");
        QTest::newRow("nothing saved") << false << "loginPage";
        QTest::newRow("a token saved") << true << "mainPage";
    }
    void theSpinnerComesFirstAndTheKeyringAfterIt() {
        QFETCH(bool, saved);
        QFETCH(QString, settledPage);
        AppHarness app(saved ? std::optional(QStringLiteral("saved-token")) : std::nullopt);
        QVERIFY(app.backendStarted());
        app.backend().script("GET", kProfilePath, ScriptedAnswer::json(kProfile));
        app.start();
        // Checked right after start() returns: the spinner is on top and the keyring has not been
        // read yet.
        QCOMPARE(app.topPage(), QStringLiteral("spinnerPage"));
        QCOMPARE(app.secureStore().reads, 0);
        QTRY_COMPARE(app.topPage(), settledPage);
        // Settling reads the keyring exactly once, and the stack holds a single page.
        QCOMPARE(app.secureStore().reads, 1);
        QCOMPARE(app.navigator().depth(), 1);
    }

    // Answers the backend actually gave (401, 500, JSON nested too deep, text that is not JSON)
    // send a logout and delete the token, while transport failures (a dropped connection, an
    // unreachable backend, a body cut short) send no logout and keep it.
    void aSavedSessionIsRestoredOrEnded_data() {
        QTest::addColumn<QString>("profileAnswer");
        QTest::addColumn<bool>("logoutSent");
        QTest::addColumn<bool>("tokenKept");
        QTest::newRow("token rejected by the backend") << "rejected" << true << false;
        QTest::newRow("profile refused with a server error") << "error" << true << false;
        QTest::newRow("connection dropped before the answer") << "dropped" << false << true;
        QTest::newRow("backend not reachable") << "down" << false << true;
        // 100,000 opening brackets followed by as many closing ones; the app must still settle on
        // the login page.
        QTest::newRow("profile nested 100,000 levels deep") << "deep" << true << false;
        QTest::newRow("profile that is not JSON") << "garbage" << true << false;
        QTest::newRow("connection cut inside the body") << "cut" << false << true;
    }
    void aSavedSessionIsRestoredOrEnded() {
        QFETCH(QString, profileAnswer);
        QFETCH(bool, logoutSent);
        QFETCH(bool, tokenKept);
        AppHarness app(QStringLiteral("saved-token"));
        QVERIFY(app.backendStarted());
        if (profileAnswer == "rejected")
            app.backend().script("GET", kProfilePath, ScriptedAnswer::json(401, {{"error", "token expired"}}));
        else if (profileAnswer == "error")
            app.backend().script("GET", kProfilePath, ScriptedAnswer::json(500, {{"error", "boom"}}));
        else if (profileAnswer == "dropped")
            app.backend().script("GET", kProfilePath, ScriptedAnswer::drop());
        else if (profileAnswer == "deep")
            app.backend().script(
                "GET", kProfilePath,
                ScriptedAnswer::raw(200, QByteArray(100000, '[') + QByteArray(100000, ']'), "application/json"));
        else if (profileAnswer == "garbage")
            app.backend().script("GET", kProfilePath, ScriptedAnswer::raw(200, "<html>", "text/html"));
        else if (profileAnswer == "cut")
            app.backend().script("GET", kProfilePath, ScriptedAnswer::cut(200, kProfile, 12));
        // Logout is scripted for every row, so rows that send one get a success answer.
        app.backend().script("POST", kLogoutPath, ScriptedAnswer::json({{"success", true}}));
        // The backend is stopped before start, so no profile request can reach it, and the checks
        // at the next branch skip this row.
        if (profileAnswer == "down") app.backend().stop();

        app.start();
        QTRY_COMPARE_WITH_TIMEOUT(app.topPage(), QStringLiteral("loginPage"), 30000);
        if (profileAnswer != "down") {
            QVERIFY(!app.backend().requestsTo(kProfilePath).isEmpty());
            // The profile request carries the saved token as a bearer token.
            QCOMPARE(app.backend().requestsTo(kProfilePath).first().header("authorization"),
                     QByteArray("Bearer saved-token"));
        }
        if (logoutSent)
            QTRY_COMPARE(app.backend().requestsTo(kLogoutPath).size(), 1);
        else
            QVERIFY(app.backend().requestsTo(kLogoutPath).isEmpty());
        // Polled, because the token may be removed only after the login page has appeared.
        QTRY_COMPARE(app.secureStore().values.contains(QStringLiteral("auth_token")), tokenKept);
        if (tokenKept)
            QCOMPARE(app.secureStore().values.value(QStringLiteral("auth_token")), QStringLiteral("saved-token"));
        QVERIFY(!app.root().isLoggedIn());
        // None of these outcomes may open a socket connection.
        QCOMPARE(app.backend().totalSocketConnections(), 0);
    }

    void aValidSessionOpensTheHomePageAndTheSocket() {
        AppHarness app(QStringLiteral("saved-token"));
        QVERIFY(app.backendStarted());
        app.backend().script("GET", kProfilePath, ScriptedAnswer::json(kProfile));
        QSignalSpy ready(&app.root(), &SorvelaApp::readyForTapsChanged);
        app.start();
        QCOMPARE(app.topPage(), QStringLiteral("spinnerPage"));
        QTRY_COMPARE(app.topPage(), QStringLiteral("mainPage"));
        auto* home = qobject_cast<MainPage*>(app.navigator().currentPage());
        QCOMPARE(home->user().username, QStringLiteral("小明"));
        QVERIFY(app.root().isLoggedIn());
        QCOMPARE(app.root().signedInUser()->id, std::optional<qint64>(42));
        QVERIFY(app.root().isReadyForTaps());
        // readyForTapsChanged fires exactly once on the way to the main page.
        QCOMPARE(ready.count(), 1);
        QTRY_VERIFY(hasAuthFrame(app.backend(), QStringLiteral("42"), QStringLiteral("saved-token")));
        QVERIFY(app.backend().requestsTo(kLogoutPath).isEmpty());

        // Quitting closes the socket as going away.
        app.closeRoot();
        // The backend must record exactly one client close code.
        QTRY_COMPARE(app.backend().clientCloseCodes(), QList<int>{1001});
    }

    // A tap that arrives while loading is kept as pending, then routed once the main page shows:
    // the chat page is pushed above it, the name defaults to 好友 and the pending payload is
    // cleared.
    void aTapDuringTheSpinnerIsRoutedOnceHomeIsShown() {
        AppHarness app(QStringLiteral("saved-token"));
        QVERIFY(startWithValidSession(app));
        QVERIFY(app.root().isLoading());
        auto tap = app.root().handleNotificationTapped(QStringLiteral(R"({"type":"new_message","sender_id":7})"));
        QVERIFY(app.root().pendingNotificationPayload().has_value());

        QTRY_COMPARE(app.topPage(), QStringLiteral("chatPage"));
        auto* chat = qobject_cast<ChatPage*>(app.navigator().currentPage());
        QCOMPARE(chat->friendId(), 7);
        QCOMPARE(chat->friendName(), QStringLiteral("好友"));
        QCOMPARE(app.navigator().pages().first()->objectName(), QStringLiteral("mainPage"));
        QVERIFY(!app.root().pendingNotificationPayload().has_value());
    }

    void aTappedReminderWithoutContentShowsTheDefaultText() {
        AppHarness app(QStringLiteral("saved-token"));
        QVERIFY(startWithValidSession(app));
        QTRY_VERIFY(app.root().isReadyForTaps());
        // An older-form reminder with empty content opens a bottom sheet showing the default text,
        // while the main page stays on top.
        auto tap = app.root().handleNotificationTapped(QStringLiteral(R"({"id":"12","content":""})"));
        QTRY_VERIFY(app.find<QLabel>(QStringLiteral("reminderSheetContent")));
        QCOMPARE(app.find<QLabel>(QStringLiteral("reminderSheetContent"))->text(), QStringLiteral("您有一个提醒"));
        QVERIFY(app.find<QWidget>(QStringLiteral("bottomSheet"))->isVisible());
        QCOMPARE(app.topPage(), QStringLiteral("mainPage"));
    }

    void theHomePageLeavingEndsReadiness() {
        AppHarness app(QStringLiteral("saved-token"));
        QVERIFY(startWithValidSession(app));
        QTRY_VERIFY(app.root().isReadyForTaps());
        // As a logout does: the login page replaces the whole stack.
        app.navigator().replaceAll(new QWidget);
        QVERIFY(!app.root().isReadyForTaps());
        auto tap = app.root().handleNotificationTapped(QStringLiteral(R"({"type":"new_messages","count":2})"));
        QCOMPARE(app.root().pendingNotificationPayload().value_or(QString()),
                 QStringLiteral(R"({"type":"new_messages","count":2})"));
        QCOMPARE(app.navigator().depth(), 1);
    }
};

QTEST_MAIN(TestSorvelaApp)
#include "tst_sorvela_app.moc"
