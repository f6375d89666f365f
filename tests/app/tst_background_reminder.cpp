// A reminder set on the backend fires on the desktop once, at its minute, after the window went
// to the background (which re-applies the schedule from the server).
#include "support/ui/app_harness.h"

#include "app/app_services.h"
#include "services/notification_service.h"
#include "support/recording_notification_display.h"
#include "support/run_task.h"

#include <QtTest>

class TestBackgroundReminder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reminderFiresOnceAtItsMinuteAfterMinimising() {
        AppHarness app(QStringLiteral("saved-token"));
        QVERIFY(app.backendStarted());
        LocalBackend& backend = app.backend();
        backend.script("GET", "/ai/api/user/profile",
                       ScriptedAnswer::json({{"success", true}, {"user", {{"id", 1}, {"username", "demo"}}}}));
        const QDateTime due = app.clock().now().toLocalTime().addSecs(120);
        backend.script(
            "GET", "/ai/api/reminders",
            ScriptedAnswer::json({{"success", true},
                                  {"reminders", Json::array({{{"id", 9},
                                                              {"content", "给妈妈打电话"},
                                                              {"remind_time", due.toString("yyyy-MM-dd HH:mm:ss")},
                                                              {"repeat_type", "once"},
                                                              {"status", "pending"}}})}}));
        app.start();
        QTRY_COMPARE_WITH_TIMEOUT(app.topPage(), QStringLiteral("mainPage"), 20000);

        app.root().window().hide();
        QTRY_COMPARE_WITH_TIMEOUT(backend.requestsTo("/ai/api/reminders").size(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(
            runTask(app.services().notifications().getPendingNotificationIds()).value.value_or(QSet<qint64>{}).size(),
            1, 20000);
        app.display().clear();

        app.clock().advance(std::chrono::seconds(119));
        QVERIFY(app.display().shown().isEmpty());
        app.clock().advance(std::chrono::seconds(1));
        QTRY_COMPARE(app.display().shown().size(), 1);
        QCOMPARE(app.display().shown().first().body, QStringLiteral("给妈妈打电话"));

        app.clock().advance(std::chrono::minutes(10));
        QTest::qWait(50);
        QCOMPARE(app.display().shown().size(), 1);
    }
};

QTEST_MAIN(TestBackgroundReminder)
#include "tst_background_reminder.moc"
