// The signed-in session: made at sign-in, gone at sign-out with its connection and the user's
// reminder schedule.
#include "app/app_harness.h"
#include "app/main_page.h"
#include "app/user_session.h"
#include "services/api/api_service.h"
#include "services/local_reminder_scheduler_service.h"
#include "services/notification_service.h"
#include "services/websocket_service.h"
#include "support/run_task.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

namespace {

Json profileOf(qint64 id, const char* name) { return {{"user", {{"id", id}, {"username", name}, {"theme", "ocean"}}}}; }

// Signs in by restoring a saved token or through the login page; true once home is shown.
bool signIn(AppHarness& app, bool restore) {
    if (!app.backendStarted()) return false;
    app.backend().script("GET", kProfilePath, ScriptedAnswer::json(profileOf(42, "小明")));
    app.backend().script(
        "POST", kLoginPath,
        ScriptedAnswer::json({{"success", true}, {"token", "tok-1"}, {"id", 42}, {"username", "小明"}}));
    app.start();
    if (!restore) {
        if (!app.waitForLoginForm()) return false;
        app.find<QLineEdit>(QStringLiteral("username_field"))->setText(QStringLiteral("小明"));
        app.find<QLineEdit>(QStringLiteral("password_field"))->setText(QStringLiteral("secret"));
        QTest::mouseClick(app.find<QPushButton>(QStringLiteral("loginButton")), Qt::LeftButton);
    }
    return QTest::qWaitFor([&] { return app.topPage() == QLatin1String("mainPage"); }, 20000);
}

}  // namespace

class TestUserSession : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theSessionLivesFromSignInToSignOut_data() {
        QTest::addColumn<bool>("restore");
        QTest::newRow("restored from the saved token") << true;
        QTest::newRow("signed in on the login page") << false;
    }
    void theSessionLivesFromSignInToSignOut() {
        QFETCH(bool, restore);
        AppHarness app(restore ? std::optional<QString>(QStringLiteral("saved-token")) : std::nullopt);
        QVERIFY(!app.root().session());
        QVERIFY(signIn(app, restore));

        QPointer<UserSession> session = app.root().session();
        QVERIFY(session);
        QCOMPARE(session->user().id, std::optional<qint64>(42));
        auto* home = qobject_cast<MainPage*>(app.navigator().currentPage());
        QCOMPARE(home->session(), session.data());
        QTRY_VERIFY(app.services().webSocket().isConnected());
        QTRY_COMPARE(app.backend().openSocketCount(), 1);

        app.backend().script(
            "GET", "/ai/api/reminders",
            ScriptedAnswer::json(Json{{"success", true}, {"reminders", tomorrowReminder(app.clock())}}));
        QCOMPARE(runTask(app.services().reminderScheduler().syncFromServer()).what, QString());
        QCOMPARE(pendingNotifications(app.services()).size(), 1);

        const qsizetype closesBefore = app.backend().clientCloseCodes().size();
        QVERIFY(runTask(app.root().signOut()).ok());
        QVERIFY(!session);
        QVERIFY(!app.root().session());
        QCOMPARE(app.topPage(), QStringLiteral("loginPage"));
        QVERIFY(!app.root().isReadyForTaps());
        QVERIFY(!app.services().webSocket().isConnected());
        QVERIFY(!app.services().webSocket().isReconnectPending());
        QTRY_COMPARE(app.backend().openSocketCount(), 0);
        QTRY_COMPARE(app.backend().clientCloseCodes().mid(closesBefore), QList<int>{1001});
        QTRY_VERIFY(pendingNotifications(app.services()).isEmpty());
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
        User other = first->user();
        other.id = 7;
        app.navigator().replaceAll(app.root().createHomePage(other));
        QVERIFY(!first);
        QVERIFY(app.root().session());
        QCOMPARE(app.root().session()->user().id, std::optional<qint64>(7));
        QVERIFY(app.root().isReadyForTaps());
        QTRY_COMPARE(app.root().session()->currentUser().username, QStringLiteral("小红"));
    }
};

QTEST_MAIN(TestUserSession)
#include "tst_user_session.moc"
