/*
 * Tests DesktopNotifications against a fake notification server on the session bus. Every show
 * runs as a task to completion through runTask. The tests check what reaches the server in each
 * Notify call, and how the body, the actions and the icon depend on the server's capabilities and
 * on installed icon themes. They also check which bus signals turn into the display's signals,
 * failure with no bus or no service, and how a wait ends when the display is deleted mid-call.
 */
#include "async/owned_wait.h"
#include "platform/desktop_notifications.h"
#include "support/fake_notifications_server.h"
#include "support/run_task.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
struct ShowResult {
    uint id = 0;
    QString error;
};

// Runs show to completion. The id is 0 when the task gives no value. The error is the outcome's
// text, or "did not finish" when the task never finished, so an empty error marks success.
ShowResult show(NotificationDisplay& display, const QString& title, const QString& body, uint replaces = 0) {
    const auto outcome = runTask(display.show(title, body, replaces));
    return {outcome.value.value_or(0), outcome.finished ? outcome.what : QStringLiteral("did not finish")};
}
}  // namespace

class TestDesktopNotifications : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every test talks to the session bus, so the whole case stops when there is none.
    void initTestCase() { QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs a session bus"); }

    void notifyCarriesOurIdentityAndActions() {
        FakeNotificationsServer server;
        QVERIFY(server.start());
        DesktopNotifications display;
        const auto result = show(display, QStringLiteral("💬 小明"), QStringLiteral("晚上 <b>见</b> & 吃饭"));
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QCOMPARE(server.notifications().size(), 1);
        const RecordedNotify& n = server.notifications().constFirst();
        QCOMPARE(result.id, n.id);
        QCOMPARE(n.appName, QStringLiteral("Tovimo"));
        QCOMPARE(n.replacesId, 0u);
        QCOMPARE(n.summary, QStringLiteral("💬 小明"));
        // With the fake server's default capabilities, <, > and & are escaped. A server offering
        // only "body" gets the text raw, as plainServerGetsPlainTextAndNoActions shows.
        QCOMPARE(n.body, QStringLiteral("晚上 &lt;b&gt;见&lt;/b&gt; &amp; 吃饭"));
        // Actions go as key and label pairs; "default" and "open_action" share a label.
        QCOMPARE(n.actions, (QStringList{"default", "打开助理", "dismiss_action", "关闭", "open_action", "打开助理"}));
        QCOMPARE(n.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("tovimo"));
        // An expire timeout of -1 leaves expiry to the server.
        QCOMPARE(n.expireTimeout, -1);

        // Capabilities are asked for once, not before every notification.
        const auto second = show(display, QStringLiteral("t"), QStringLiteral("b"), result.id);
        QCOMPARE(second.id, result.id);
        QCOMPARE(server.notifications().at(1).replacesId, result.id);
        QCOMPARE(server.capabilityRequests(), 1);
    }

    // Run from the build tree no icon theme has "tovimo": the desktop gets the picture's path.
    void theIconIsNamedOnlyWhereAThemeHasIt_data() {
        QTest::addColumn<QString>("themeFile");
        QTest::addColumn<bool>("byName");
        QTest::newRow("installed, scalable") << "icons/hicolor/scalable/apps/tovimo.svg" << true;
        QTest::newRow("installed, one size") << "icons/hicolor/48x48/apps/tovimo.png" << true;
        QTest::newRow("build tree") << QString() << false;
        QTest::newRow("another program's icon") << "icons/hicolor/scalable/apps/other.svg" << false;
    }
    void theIconIsNamedOnlyWhereAThemeHasIt() {
        QFETCH(QString, themeFile);
        QFETCH(bool, byName);
        QTemporaryDir home;
        QTemporaryDir dirs;
        QTemporaryDir cache;
        // The XDG variables point at empty temporary directories, so only the theme file written
        // here can be found.
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
        qputenv("XDG_DATA_DIRS", dirs.path().toLocal8Bit());
        qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
        // An empty file is enough: the test only places a file at the theme path.
        if (!themeFile.isEmpty()) {
            QVERIFY(QDir(dirs.path()).mkpath(QFileInfo(themeFile).path()));
            QFile icon(dirs.filePath(themeFile));
            QVERIFY(icon.open(QIODevice::WriteOnly));
        }
        const QString picture = home.filePath(QStringLiteral("bundled.png"));
        QFile bundled(picture);
        QVERIFY(bundled.open(QIODevice::WriteOnly));
        // The same bytes are compared with the copy below.
        bundled.write("\x89PNG picture");
        bundled.close();

        FakeNotificationsServer server;
        QVERIFY(server.start());
        DesktopNotifications display;
        display.setBundledIcon(picture);
        QVERIFY(show(display, QStringLiteral("t"), QStringLiteral("b")).error.isEmpty());
        const RecordedNotify& n = server.notifications().constFirst();
        const QString sent = n.hints.value(QStringLiteral("image-path")).toString();
        if (byName) {
            QCOMPARE(n.appIcon, QStringLiteral("tovimo"));
            QVERIFY(!n.hints.contains(QStringLiteral("image-path")));
        } else {
            QCOMPARE(n.appIcon, QString());
            // Without a matching theme, appIcon is empty. The picture is copied under the cache
            // directory and passed by absolute path in the image-path hint.
            QVERIFY(QFileInfo(sent).isAbsolute());
            QVERIFY(sent.startsWith(cache.path()));
            QFile copy(sent);
            QVERIFY(copy.open(QIODevice::ReadOnly));
            QCOMPARE(copy.readAll(), QByteArray("\x89PNG picture"));
            // The copy must not be readable by the group or by others.
            QCOMPARE(copy.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                     QFileDevice::Permissions());
        }
        // Clears the variables so later tests see the default locations.
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_DATA_DIRS");
        qunsetenv("XDG_CACHE_HOME");
    }

    void plainServerGetsPlainTextAndNoActions() {
        // This server offers only the "body" capability.
        FakeNotificationsServer server({QStringLiteral("body")});
        QVERIFY(server.start());
        DesktopNotifications display;
        const auto result = show(display, QStringLiteral("t"), QStringLiteral("a < b & c"));
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QCOMPARE(server.notifications().constFirst().body, QStringLiteral("a < b & c"));
        QVERIFY(server.notifications().constFirst().actions.isEmpty());
    }

    void signalsOfTheServerReachUs() {
        FakeNotificationsServer server;
        QVERIFY(server.start());
        DesktopNotifications display;
        QSignalSpy actions(&display, &NotificationDisplay::actionInvoked);
        QSignalSpy closed(&display, &NotificationDisplay::notificationClosed);
        const auto result = show(display, QStringLiteral("t"), QStringLiteral("b"));
        // Anyone on the bus can send this signal; only the notification service is listened to.
        QDBusConnection stranger =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stranger"));
        QDBusMessage spoof = QDBusMessage::createSignal(QString::fromLatin1(DesktopNotifications::kPath),
                                                        QString::fromLatin1(DesktopNotifications::kInterface),
                                                        QStringLiteral("ActionInvoked"));
        spoof << result.id << QStringLiteral("default");
        QVERIFY(stranger.send(spoof));
        // The spoof goes out first. Recording exactly one action, open_action, shows the spoof was
        // ignored.
        server.invokeAction(result.id, QStringLiteral("open_action"));
        QTRY_COMPARE_WITH_TIMEOUT(actions.size(), 1, 20000);
        QDBusConnection::disconnectFromBus(QStringLiteral("stranger"));
        QCOMPARE(actions.at(0).at(0).toUInt(), result.id);
        QCOMPARE(actions.at(0).at(1).toString(), QStringLiteral("open_action"));

        // close reaches the server as one close request. The closed signal follows without adding
        // an action.
        QVERIFY(runTask(display.close(result.id)).ok());
        QCOMPARE(server.closeRequests(), QList<uint>{result.id});
        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 20000);
        QCOMPARE(actions.size(), 1);
    }

    void withoutABusShowingFails() {
        // A connection looked up by a name that was never connected.
        DesktopNotifications display(QDBusConnection(QStringLiteral("not connected")));
        QVERIFY(!show(display, QStringLiteral("t"), QStringLiteral("b")).error.isEmpty());
        QVERIFY(!runTask(display.close(1)).ok());
    }

    void missingServiceFailsAndLaterAppearanceIsAnnounced() {
        DesktopNotifications display;
        QSignalSpy available(&display, &NotificationDisplay::serviceAvailable);
        // With no service, showing fails. Starting the server later emits serviceAvailable once,
        // and the same display can then show.
        QVERIFY(!show(display, QStringLiteral("t"), QStringLiteral("b")).error.isEmpty());

        FakeNotificationsServer server;
        QVERIFY(server.start());
        QTRY_COMPARE_WITH_TIMEOUT(available.size(), 1, 20000);
        const auto shown = show(display, QStringLiteral("t"), QStringLiteral("b"));
        QVERIFY2(shown.error.isEmpty(), qPrintable(shown.error));
        QCOMPARE(server.notifications().size(), 1);
    }

    // The display is destroyed while the bus has not answered yet: the wait ends at once with
    // its owner (not with the answer, or the bus's timeout, long after), and the late answer
    // touches nothing.
    void displayDestroyedWhileWaiting_data() {
        QTest::addColumn<bool>("capabilitiesKnown");
        QTest::newRow("reading capabilities") << false;
        QTest::newRow("notifying") << true;
    }
    void displayDestroyedWhileWaiting() {
        QFETCH(bool, capabilitiesKnown);
        FakeNotificationsServer server;
        QVERIFY(server.start());
        // Built with new so it can be deleted while a call is pending.
        auto* display = new DesktopNotifications;
        // When capabilitiesKnown is set, a first show reads the capabilities, so the launched show
        // waits on Notify; otherwise it waits on the capability read.
        if (capabilitiesKnown) QVERIFY(show(*display, QStringLiteral("t"), QStringLiteral("b")).error.isEmpty());
        const qsizetype before = server.notifications().size();
        // launch starts the task without waiting for it.
        const auto outcome = launch(display->show(QStringLiteral("t"), QStringLiteral("b"), 0));
        QVERIFY(!outcome->finished);
        delete display;
        // Finished at once by the delete, and get() throws OwnerGone.
        QVERIFY(outcome->finished);
        QVERIFY_THROWS_EXCEPTION(OwnerGone, outcome->get());
        // In the notifying case the Notify already sent still reaches the server.
        if (capabilitiesKnown) QTRY_COMPARE(server.notifications().size(), before + 1);
    }
};

QTEST_GUILESS_MAIN(TestDesktopNotifications)
#include "tst_dbus_desktop_notifications.moc"
