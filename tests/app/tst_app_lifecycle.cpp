#include "app/app_lifecycle.h"

#include <QDialog>
#include <QWidget>
#include <QtTest>

class TestAppLifecycle : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void windowEventsGiveTheLifecycle_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("deactivated while visible") << QStringList{"deactivate"} << QStringList{"inactive"};
        QTest::newRow("our dialog takes and gives back the focus") << QStringList{"dialog"} << QStringList{};
        QTest::newRow("our dialog, then another application")
            << QStringList{"dialog", "deactivate", "activate"} << QStringList{"inactive", "resumed"};
        QTest::newRow("restored while another application is active")
            << QStringList{"deactivate", "minimise", "restore"}
            << QStringList{"inactive", "hidden", "paused", "inactive"};
        QTest::newRow("back to front") << QStringList{"deactivate", "activate"} << QStringList{"inactive", "resumed"};
        QTest::newRow("minimised") << QStringList{"deactivate", "minimise"}
                                   << QStringList{"inactive", "hidden", "paused"};
        QTest::newRow("minimised then restored") << QStringList{"minimise", "deactivate", "restore", "activate"}
                                                 << QStringList{"inactive", "hidden", "paused", "inactive", "resumed"};
        QTest::newRow("hidden to the tray") << QStringList{"hide"} << QStringList{"inactive", "hidden", "paused"};
        QTest::newRow("activation repeated") << QStringList{"activate", "activate"} << QStringList{};
        QTest::newRow("quit") << QStringList{"deactivate", "quit", "activate"} << QStringList{"inactive", "detached"};
    }
    void windowEventsGiveTheLifecycle() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expected);
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        AppLifecycle lifecycle;
        lifecycle.watch(&window);
        QStringList seen;
        connect(&lifecycle, &AppLifecycle::stateChanged, this,
                [&](AppLifecycleState s) { seen << QString::fromLatin1(toString(s)); });

        for (const QString& step : steps) {
            if (step == "activate") {
                QEvent e(QEvent::WindowActivate);
                QCoreApplication::sendEvent(&window, &e);
            } else if (step == "deactivate") {
                // Another application takes the focus: no window of ours is active.
                QEvent e(QEvent::WindowDeactivate);
                QCoreApplication::sendEvent(&window, &e);
                lifecycle.setApplicationActive(false);
            } else if (step == "dialog") {
                // The main window is deactivated and activated again by Qt itself.
                QDialog dialog(&window);
                dialog.show();
                QVERIFY(QTest::qWaitForWindowActive(&dialog));
                QTRY_VERIFY(!window.isActiveWindow());
                dialog.close();
                window.activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(&window));
                QTest::qWait(20);
            } else if (step == "minimise") {
                window.setWindowState(Qt::WindowMinimized);
                QWindowStateChangeEvent e(Qt::WindowNoState);
                QCoreApplication::sendEvent(&window, &e);
            } else if (step == "restore") {
                window.setWindowState(Qt::WindowNoState);
                QWindowStateChangeEvent e(Qt::WindowMinimized);
                QCoreApplication::sendEvent(&window, &e);
            } else if (step == "hide") {
                window.hide();
            } else if (step == "quit") {
                lifecycle.markDetached();
            }
        }
        QCOMPARE(seen.join(","), expected.join(","));
    }

    void namedSignalsFollowTheState() {
        QWidget window;
        window.show();
        AppLifecycle lifecycle;
        lifecycle.watch(&window);
        QSignalSpy hidden(&lifecycle, &AppLifecycle::hidden);
        QSignalSpy paused(&lifecycle, &AppLifecycle::paused);
        QSignalSpy resumed(&lifecycle, &AppLifecycle::resumed);
        window.hide();
        QCOMPARE(hidden.count(), 1);
        QCOMPARE(paused.count(), 1);
        window.show();
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(&window, &activate);
        QCOMPARE(resumed.count(), 1);
        QCOMPARE(lifecycle.state(), AppLifecycleState::kResumed);
    }
};

QTEST_MAIN(TestAppLifecycle)
#include "tst_app_lifecycle.moc"
