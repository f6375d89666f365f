// Due reminders in front of the demo user, with the demo world behind the local backend and the
// whole application on a fake clock: banners at the first entry, the sheet of a tapped banner
// and its snooze, the sheet of a reminder falling due while the window is in front, and one
// desktop notification for a reminder falling due while it is not.
#include "app/app_lifecycle.h"
#include "app/user_session.h"
#include "services/notification_service.h"
#include "services/reminders/local_reminder_scheduler_service.h"
#include "services/websocket_service.h"
#include "support/demo_world.h"
#include "support/ui/app_harness.h"
#include "widgets/bottom_sheet.h"
#include "widgets/snack_bar_host.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

constexpr const char* kTimeFormat = "yyyy-MM-dd HH:mm:ss";

// The demo user signed in, the window in front.
struct Demo {
    AppHarness app;
    std::shared_ptr<DemoWorld> world = DemoWorld::install(app.backend(), app.clock());

    bool start() {
        if (!app.backendStarted()) return false;
        app.secureStore().values.insert(QStringLiteral("auth_token"), world->issueToken(1));
        app.start();
        if (!QTest::qWaitFor([&] { return app.topPage() == QLatin1String("mainPage"); }, 20000)) return false;
        activate();
        return QTest::qWaitFor([&] { return world->socketUser(app.backend().openSocketIds().value(0)) == 1; }, 20000);
    }
    void activate() {
        QEvent on(QEvent::WindowActivate);
        QCoreApplication::sendEvent(&app.root().window(), &on);
    }
    void deactivate() {
        // Another application takes the focus.
        QEvent off(QEvent::WindowDeactivate);
        QCoreApplication::sendEvent(&app.root().window(), &off);
        app.root().lifecycle().setApplicationActive(false);
    }
    // Lets time pass on the clock, a tenth of a second at a time, until the condition holds
    // (answers from the backend come in real time meanwhile).
    template <typename Condition>
    bool passTimeUntil(Condition condition) {
        for (int i = 0; i < 200 && !condition(); ++i) {
            app.clock().advance(100ms);
            QTest::qWait(5);
        }
        return condition();
    }
    // Runs the first entry's pause on the clock until the banners are replayed.
    bool warmUp() {
        QSignalSpy done(app.root().session(), &UserSession::warmupFinished);
        return passTimeUntil([&] { return !done.isEmpty(); });
    }
    // The text of a label on screen, or "" when it is not shown.
    QString label(const char* name) {
        auto* l = app.find<QLabel>(QString::fromLatin1(name));
        return l && l->isVisibleTo(&app.root().window()) ? l->text() : QString();
    }
    void click(const char* name) {
        auto* button = app.find<QPushButton>(QString::fromLatin1(name));
        QVERIFY2(button, name);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    qsizetype requests(const char* path) { return app.backend().requestsTo(QString::fromLatin1(path)).size(); }
    // A reminder of the demo user, set by the creator, due that many seconds from the world's now.
    void addReminder(qint64 id, const char* content, int inSeconds, qint64 creator = 1) {
        world->state()["reminders"].push_back({{"id", id},
                                               {"user_id", 1},
                                               {"creator_id", creator},
                                               {"content", content},
                                               {"remind_time", world->now().addSecs(inSeconds).toString(kTimeFormat)},
                                               {"repeat_type", "once"},
                                               {"confirmed", false}});
    }
    Json& reminder(qint64 id) {
        for (Json& r : world->state()["reminders"])
            if (r.at("id") == id) return r;
        static Json none;
        return none;
    }
    bool sheetShown() const { return app.find<BottomSheet>(QStringLiteral("bottomSheet")) != nullptr; }
};

}  // namespace

class TestDueReminders : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qRegisterMetaType<Json>(); }

    void bannersEarliestFirstThenTheSheetOfATappedOneAndItsSnooze() {
        Demo demo;
        QVERIFY(demo.start());
        QVERIFY(demo.warmUp());
        // The friend's umbrella (10 minutes late) before the water (5 minutes late).
        QTRY_COMPARE(demo.label("reminderBannerText"), QStringLiteral("记得带伞"));
        QVERIFY(demo.label("reminderBannerMeta").startsWith(QStringLiteral("来自 小明  ")));
        QCOMPARE(demo.label("reminderBannerPreviewText"), QStringLiteral("喝水"));

        demo.click("reminderBannerClose");
        QTRY_COMPARE(demo.label("reminderBannerText"), QStringLiteral("喝水"));
        QCOMPARE(demo.label("reminderBannerPreviewText"), QString());
        QCOMPARE(demo.requests("/ai/api/social/reminders/confirm"), 0);

        QTest::mouseClick(demo.app.find<QWidget>(QStringLiteral("reminderBanner")), Qt::LeftButton, {}, QPoint(60, 90));
        QTRY_COMPARE(demo.label("reminderSheetContent"), QStringLiteral("喝水"));
        QVERIFY(!demo.app.find<QWidget>(QStringLiteral("reminderBannerOverlay"))->isVisible());

        const qsizetype syncsBefore = demo.requests("/ai/api/reminders");
        const QDateTime snoozedAt = demo.world->now();
        demo.click("reminderSheet_snooze_1h");
        QTRY_COMPARE(demo.requests("/ai/api/reminder/snooze"), 1);
        QCOMPARE(demo.requests("/ai/api/reminder/ack"), 1);
        // The backend's own answer is the snack bar.
        QTRY_VERIFY(demo.app.root().window().snackBars().shownMessages().join("|").contains("已延迟到 "));
        QVERIFY(demo.requests("/ai/api/reminders") > syncsBefore);

        // An hour on, on the backend and in the local schedule.
        const QString moved = snoozedAt.addSecs(3600).toString(kTimeFormat);
        QCOMPARE(json::text(demo.reminder(1)["remind_time"]), moved);
        QTRY_VERIFY(demo.app.services().reminderScheduler().tracksReminder(1));
        const QHash<qint64, QString> pending = runTask(demo.app.services().notifications().getPendingNotifications())
                                                   .value.value_or(QHash<qint64, QString>{});
        QStringList times;
        for (const QString& payload : pending) {
            const Json p = json::tryParse(payload.toUtf8());
            if (p.is_object() && p.value("id", Json()) == 1) times << json::text(p.value("remind_time", Json()));
        }
        QVERIFY2(times.contains(moved), qPrintable(times.join(", ")));
    }

    // Our own dialog taking the focus and giving it back is no resume: the banners closed with
    // their close button do not come back over the top bar.
    void closedBannersStayClosedWhenOurDialogCloses() {
        Demo demo;
        QVERIFY(demo.start());
        QVERIFY(demo.warmUp());
        QTRY_COMPARE(demo.label("reminderBannerText"), QStringLiteral("记得带伞"));
        demo.click("reminderBannerClose");
        QTRY_COMPARE(demo.label("reminderBannerText"), QStringLiteral("喝水"));
        demo.click("reminderBannerClose");
        QTRY_COMPARE(demo.label("reminderBannerText"), QString());

        QSignalSpy resumes(demo.app.root().session(), &UserSession::resumeHandlingStarted);
        QWidget& window = demo.app.root().window();

        window.activateWindow();
        QTRY_VERIFY(QGuiApplication::focusWindow() == window.windowHandle());
        for (int round = 0; round < 2; ++round) {
            // Past the resume throttle, so a counted resume would replay the banners.
            demo.app.clock().advance(6s);
            auto* dialog = new QDialog(&window);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->open();
            QTRY_VERIFY(dialog->windowHandle() && QGuiApplication::focusWindow() == dialog->windowHandle());
            dialog->close();
            // As the window manager does, the focus goes back to the window the dialog belonged to.
            window.activateWindow();
            QTRY_VERIFY(QGuiApplication::focusWindow() == window.windowHandle());
        }
        // A resume starts at once; the lifecycle settles a turn of the event loop later.
        QTest::qWait(50);
        QCOMPARE(resumes.count(), 0);
        QCOMPARE(demo.label("reminderBannerText"), QString());
        QCOMPARE(demo.app.root().lifecycle().state(), AppLifecycleState::kResumed);
    }

    void theNextBannerComesUpUnderTheOpenSheet() {
        Demo demo;
        QVERIFY(demo.start());
        QVERIFY(demo.warmUp());
        QTRY_COMPARE(demo.label("reminderBannerText"), QStringLiteral("记得带伞"));
        QTest::mouseClick(demo.app.find<QWidget>(QStringLiteral("reminderBanner")), Qt::LeftButton, {}, QPoint(60, 90));
        QTRY_COMPARE(demo.label("reminderSheetContent"), QStringLiteral("记得带伞"));
        QTRY_COMPARE(demo.label("reminderBannerText"), QStringLiteral("喝水"));
        // The banner is there, but a click on it reaches the sheet's barrier.
        auto* banner = demo.app.find<QWidget>(QStringLiteral("reminderBanner"));
        QWidget& window = demo.app.root().window();
        QWidget* hit = window.childAt(banner->mapTo(&window, banner->rect().center()));
        auto* sheet = demo.app.find<BottomSheet>(QStringLiteral("bottomSheet"));
        QVERIFY(hit && sheet && (hit == sheet || sheet->isAncestorOf(hit)));
    }

    void aReminderDueWhileTheWindowIsInFrontOpensItsSheetAtItsTime() {
        Demo demo;
        QVERIFY(demo.start());
        QVERIFY(demo.warmUp());
        demo.addReminder(50, "开会", 60);
        demo.app.clock().advance(59s);
        QTest::qWait(20);
        QVERIFY(!demo.sheetShown());
        demo.app.clock().advance(1s);
        QTRY_COMPARE(demo.label("reminderSheetContent"), QStringLiteral("开会"));
        QVERIFY(!demo.label("reminderSheetTime").isEmpty());

        demo.click("reminderSheet_complete");
        QTRY_COMPARE(demo.requests("/ai/api/reminders/confirm"), 1);
        QCOMPARE(demo.app.backend().requestsTo("/ai/api/reminders/confirm").first().json(),
                 Json({{"reminder_id", 50}}));
        QTRY_VERIFY(!demo.sheetShown());
        QVERIFY(demo.reminder(50)["confirmed"].get<bool>());
        // Nothing of it went to the desktop.
        for (const ShownNotification& n : demo.app.display().shown()) QVERIFY(n.body != QStringLiteral("开会"));
    }

    // A window left open but not active is away for the user: the reminder comes as one
    // desktop notification, never as a sheet nobody sees, nor dropped; a tap on it brings the
    // sheet once the window is back.
    void aReminderDueWhileTheWindowIsNotActiveIsNotifiedOnce_data() {
        QTest::addColumn<bool>("setBeforeLeaving");
        QTest::addColumn<qint64>("creator");
        QTest::addColumn<QString>("title");
        QTest::newRow("set while away: the frame raises it") << false << qint64(1) << "📢 任务提醒";
        QTest::newRow("a friend's, set while away") << false << qint64(2) << "📢 来自 小明 的提醒";
        QTest::newRow("set before leaving: the local schedule raises it") << true << qint64(1) << QString();
    }
    void aReminderDueWhileTheWindowIsNotActiveIsNotifiedOnce() {
        QFETCH(bool, setBeforeLeaving);
        QFETCH(qint64, creator);
        QFETCH(QString, title);
        Demo demo;
        QVERIFY(demo.start());
        QVERIFY(demo.warmUp());
        LocalReminderSchedulerService& scheduler = demo.app.services().reminderScheduler();
        if (setBeforeLeaving) demo.addReminder(51, "交房租", 30, creator);
        demo.deactivate();
        QVERIFY(!demo.app.webSocket()->isAppInForeground);
        if (setBeforeLeaving)
            QTRY_VERIFY(scheduler.tracksReminder(51));
        else
            demo.addReminder(51, "交房租", 30, creator);
        demo.app.display().clear();

        demo.app.clock().advance(30s);
        QVERIFY(demo.passTimeUntil([&] { return !demo.app.display().shown().isEmpty(); }));
        const ShownNotification shown = demo.app.display().shown().first();
        QCOMPARE(shown.body, QStringLiteral("交房租"));
        if (!title.isEmpty()) QCOMPARE(shown.title, title);
        QVERIFY(!demo.sheetShown());

        // The same reminder again within five minutes, by the frame or the schedule, adds nothing.
        demo.world->pushToUser(1, {{"type", "reminder"}, {"data", {{"id", 51}, {"content", "交房租"}}}});
        demo.passTimeUntil([] { return false; });
        QCOMPARE(demo.app.display().shown().size(), 1);

        // Back at the window, a tap on it opens its sheet.
        demo.app.clock().advance(5s);
        demo.activate();
        demo.app.display().click(shown.id);
        QTRY_COMPARE(demo.label("reminderSheetContent"), QStringLiteral("交房租"));
    }

    // A tapped notification's reminder is confirmed where the lookup found it, whatever the tap
    // said: the backend refuses a friend's reminder at the personal endpoint.
    void aTappedReminderIsConfirmedWhereTheLookupFoundIt_data() {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<qint64>("id");
        const QString personal = QStringLiteral("/ai/api/reminders/confirm");
        const QString social = QStringLiteral("/ai/api/social/reminders/confirm");
        QTest::newRow("said personal, found in the friend list")
            << R"({"type":"reminder","content":"记得带伞","is_friend_reminder":0})"
            << "记得带伞" << social << qint64(3);
        QTest::newRow("id only, said personal, found in the friend list")
            << R"({"type":"reminder","id":3,"is_friend_reminder":0})"
            << "记得带伞" << social << qint64(3);
        QTest::newRow("said personal, found in the personal list") << R"({"type":"reminder","content":"喝水"})"
                                                                   << "喝水" << personal << qint64(1);
        QTest::newRow("said friend, found in the friend list")
            << R"({"type":"reminder","content":"记得带伞","is_friend_reminder":"1"})"
            << "记得带伞" << social << qint64(3);
        QTest::newRow("found nowhere: nothing to confirm") << R"({"type":"reminder","content":"不存在的提醒"})"
                                                           << "不存在的提醒" << QString() << qint64(0);
    }
    void aTappedReminderIsConfirmedWhereTheLookupFoundIt() {
        QFETCH(QString, payload);
        QFETCH(QString, content);
        QFETCH(QString, endpoint);
        QFETCH(qint64, id);
        Demo demo;
        QVERIFY(demo.start());
        QVERIFY(demo.warmUp());
        NotificationService& notifications = demo.app.services().notifications();
        QVERIFY(runTask(notifications.showNotification(QStringLiteral("📢 任务提醒"), content, payload)).ok());
        demo.app.display().click(demo.app.display().shown().last().id);
        QTRY_COMPARE(demo.label("reminderSheetContent"), content);
        demo.click("reminderSheet_complete");
        QTRY_VERIFY(!demo.sheetShown());
        if (endpoint.isEmpty()) {
            QTest::qWait(100);
        } else {
            QTRY_COMPARE(demo.app.backend().requestsTo(endpoint).size(), 1);
            QCOMPARE(demo.app.backend().requestsTo(endpoint).first().json(), Json({{"reminder_id", id}}));
            QVERIFY(demo.reminder(id)["confirmed"].get<bool>());
        }
        // Never both, and never elsewhere.
        QCOMPARE(demo.requests("/ai/api/reminders/confirm") + demo.requests("/ai/api/social/reminders/confirm"),
                 endpoint.isEmpty() ? 0 : 1);
    }

    // A sheet opened by a tapped notification snoozes silently and re-syncs every time.
    void aTappedReminderSnoozesSilentlyAndResyncsEachTime() {
        Demo demo;
        QVERIFY(demo.start());
        QVERIFY(demo.warmUp());
        NotificationService& notifications = demo.app.services().notifications();
        LocalBackend& backend = demo.app.backend();
        const qsizetype syncsBefore = demo.requests("/ai/api/reminders");
        const qsizetype requestsBefore = backend.requests().size();
        for (const auto& [id, content] : {std::pair{1, "喝水"}, std::pair{3, "记得带伞"}}) {
            const QString payload = json::dump(Json{{"type", "reminder"}, {"id", id}, {"content", content}});
            QVERIFY(runTask(notifications.showNotification(QStringLiteral("📢 任务提醒"), content, payload)).ok());
            demo.app.display().click(demo.app.display().shown().last().id);
            QTRY_COMPARE(demo.label("reminderSheetContent"), QString::fromUtf8(content));
            demo.click("reminderSheet_snooze_tomorrow");
            QTRY_VERIFY(!demo.sheetShown());
        }
        QTRY_COMPARE(demo.requests("/ai/api/reminders") - syncsBefore, 2);
        // Acknowledgement, snooze, then the schedule, for each; nothing shown to the user.
        QStringList order;
        const QList<RecordedRequest> all = backend.requests();
        const QStringList watched{"/ai/api/reminder/ack", "/ai/api/reminder/snooze", "/ai/api/reminders"};
        for (qsizetype i = requestsBefore; i < all.size(); ++i) {
            if (!watched.contains(all[i].path)) continue;
            const Json body = all[i].json();
            const Json id = body.is_object() ? body.value("id", body.value("reminder_id", Json())) : Json();
            order << all[i].path.mid(7) + QLatin1Char('=') + json::text(id);
        }
        // Each reminder's own steps stand in order; the two sequences may interleave.
        for (const char* id : {"1", "3"}) {
            const QStringList mine = order.filter(QRegularExpression(QStringLiteral("=%1$").arg(id)));
            QCOMPARE(mine, QStringList({QStringLiteral("/reminder/ack=%1").arg(id),
                                        QStringLiteral("/reminder/snooze=%1").arg(id)}));
            QVERIFY(order.indexOf(QStringLiteral("/reminder/snooze=%1").arg(id)) < order.lastIndexOf("/reminders="));
        }
        QCOMPARE(backend.requestsTo("/ai/api/reminder/snooze").first().json().value("snooze_type", Json()),
                 Json("tomorrow_same_time"));
        QVERIFY(demo.app.root().window().snackBars().shownMessages().isEmpty());
    }

    // The schedule holds the reminder for a later time (the backend moved it since the last
    // synchronisation): the frame due now is not left to that later notification.
    void aFrameOfAReminderScheduledForAnotherTimeIsNotified() {
        Demo demo;
        QVERIFY(demo.start());
        QVERIFY(demo.warmUp());
        LocalReminderSchedulerService& scheduler = demo.app.services().reminderScheduler();
        demo.addReminder(52, "交水费", 3600);
        demo.deactivate();
        QTRY_VERIFY(scheduler.tracksReminder(52));
        QVERIFY(!scheduler.hasNotificationDueNow(52));
        demo.app.display().clear();
        demo.world->pushToUser(1, {{"type", "reminder"}, {"data", {{"id", 52}, {"content", "交水费"}}}});
        QTRY_COMPARE(demo.app.display().shown().size(), 1);
        QCOMPARE(demo.app.display().shown().first().body, QStringLiteral("交水费"));
    }

    void aFrameWithoutIdIsNotifiedOnceByItsContent() {
        Demo demo;
        QVERIFY(demo.start());
        QVERIFY(demo.warmUp());
        demo.deactivate();
        demo.app.display().clear();
        const Json frame = {{"type", "reminder"}, {"data", {{"content", " 取快递 "}}}};
        demo.world->pushToUser(1, frame);
        QTRY_COMPARE(demo.app.display().shown().size(), 1);
        QCOMPARE(demo.app.display().shown().first().body, QStringLiteral("取快递"));
        demo.world->pushToUser(1, frame);
        QTest::qWait(50);
        QCOMPARE(demo.app.display().shown().size(), 1);
        // Five minutes on it is a new event.
        demo.app.clock().advance(300s);
        demo.world->pushToUser(1, frame);
        QTRY_COMPARE(demo.app.display().shown().size(), 2);
    }

    void picturesOfTheBannersAndTheSheet() {
        const QString out = qEnvironmentVariable("TOVIMO_TEST_OUTPUT");
        if (out.isEmpty() || !QDir().mkpath(out)) QSKIP("no output folder");
        Demo demo;
        QVERIFY(demo.start());
        QVERIFY(demo.warmUp());
        QTRY_COMPARE(demo.label("reminderBannerPreviewText"), QStringLiteral("喝水"));
        QWidget& window = demo.app.root().window();
        window.grab().save(out + QStringLiteral("/reminder_banners.png"));
        QTest::mouseClick(demo.app.find<QWidget>(QStringLiteral("reminderBanner")), Qt::LeftButton, {}, QPoint(60, 90));
        QTRY_COMPARE(demo.label("reminderSheetContent"), QStringLiteral("记得带伞"));
        QTest::qWait(300);
        window.grab().save(out + QStringLiteral("/reminder_sheet.png"));
    }
};

QTEST_MAIN(TestDueReminders)
#include "tst_due_reminders.moc"
