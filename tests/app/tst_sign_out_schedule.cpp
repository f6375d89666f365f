// Signing out must leave nothing of the user's reminder schedule behind.
#include "support/ui/app_harness.h"

#include "app/app_services.h"
#include "platform/key_value_store.h"
#include "services/api/api_service.h"
#include "services/notification_service.h"
#include "services/reminders/local_reminder_scheduler_service.h"
#include "services/reminders/reminder_schedule.h"
#include "support/run_task.h"
#include "widgets/picture_cache.h"

#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <QStandardPaths>

#include <QtTest>

class TestSignOutSchedule : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Test mode points QStandardPaths at test locations, so the picture cache folder and settings
    // don't touch the real user's files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Covers two ways a session ends: an explicit logout, and a saved token that the backend
    // answers with 401 at the next start.
    void signOutClearsTheSchedule_data() {
        QTest::addColumn<bool>("rejectedAtRestore");
        QTest::newRow("logout") << false;
        QTest::newRow("session rejected at restore") << true;
    }

    void signOutClearsTheSchedule() {
        QFETCH(bool, rejectedAtRestore);
        AppHarness app(QStringLiteral("old-token"));
        QVERIFY(app.backendStarted());
        // A single reminder dated tomorrow on the harness clock, so the sync schedules exactly one
        // pending notification.
        app.backend().script(
            QStringLiteral("GET"), QStringLiteral("/ai/api/reminders"),
            ScriptedAnswer::json(Json{{"success", true}, {"reminders", tomorrowReminder(app.clock())}}));
        QVERIFY(runTask(app.services().api().loadSavedToken()).value.value_or(false));
        // An empty error text means syncFromServer succeeded; the token loaded just before must
        // have returned true.
        QCOMPARE(runTask(app.services().reminderScheduler().syncFromServer()).what, QString());
        QCOMPARE(pendingNotifications(app.services()).size(), 1);
        QVERIFY(app.services().settings().contains(QString::fromLatin1(reminder_schedule::kTrackedKey)));
        // A per-user preference, written so the end of the test can check that signing out removes
        // it.
        app.services().settings().setString(QStringLiteral("chat_background"), QStringLiteral("#E0F7E9"));
        // A picture of the user, held in memory and on disk.
        QImage avatar(8, 8, QImage::Format_RGB32);
        avatar.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // Encodes an 8×8 red PNG in memory, which the backend then serves as the avatar.
        avatar.save(&buffer, "PNG");
        const QString avatarPath = QStringLiteral("/uploads/avatar.png");
        app.backend().script(QStringLiteral("GET"), avatarPath, ScriptedAnswer::raw(200, png, "image/png"));
        PictureCache& pictures = PictureCache::shared();
        const auto fetch = pictures.fetch(app.services().api().http(),
                                          QUrl(QStringLiteral("https://") + app.backend().host() + avatarPath));
        QTRY_VERIFY(fetch->isFinished());
        QVERIFY(!fetch->image().isNull());
        QVERIFY(pictures.memoryBytes() > 0);
        // Counts files under the cache folder, subfolders included; it must read 1 before sign-out
        // and 0 after.
        const auto storedFiles = [&pictures] {
            int count = 0;
            for (QDirIterator it(pictures.folder(), QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next())
                ++count;
            return count;
        };
        QCOMPARE(storedFiles(), 1);

        if (rejectedAtRestore) {
            // The profile request is refused with 401, and starting the app then has to land on
            // the login page.
            app.backend().script(QStringLiteral("GET"), QStringLiteral("/ai/api/user/profile"),
                                 ScriptedAnswer::json(401, Json{{"error", "未登录"}}));
            app.start();
            QTRY_COMPARE_WITH_TIMEOUT(app.topPage(), QStringLiteral("loginPage"), 20000);
        } else {
            QCOMPARE(runTask(app.services().api().logout()).what, QString());
        }

        // The pending notifications are cleared asynchronously, so this is polled for up to 20
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(pendingNotifications(app.services()).isEmpty(), 20000);
        // Both schedule keys must be removed, the tracked reminders and the cached reminder list.
        QVERIFY(!app.services().settings().contains(QString::fromLatin1(reminder_schedule::kTrackedKey)));
        QVERIFY(!app.services().settings().contains(QString::fromLatin1(reminder_schedule::kCachedRemindersKey)));
        // The next user never sees this one's chat background.
        QVERIFY(!app.services().settings().contains(QStringLiteral("chat_background")));
        // Nor their pictures.
        QCOMPARE(pictures.memoryBytes(), 0);
        QCOMPARE(storedFiles(), 0);
    }
};

QTEST_MAIN(TestSignOutSchedule)
#include "tst_sign_out_schedule.moc"
