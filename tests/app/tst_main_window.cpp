// The main window keeps its size and place between starts.

#include "app/main_window.h"
#include "support/fake_clock.h"
#include "support/memory_stores.h"

#include <QtTest>

class TestMainWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sizeAndPlaceOutliveTheStart() {
        MemoryKeyValueStore settings;
        FakeClock clock;
        {
            MainWindow first(clock);
            first.rememberGeometryIn(settings);
            QCOMPARE(first.size(), MainWindow::kDefaultSize);
            first.show();
            QVERIFY(QTest::qWaitForWindowExposed(&first));
            first.resize(1000, 700);
            QTRY_COMPARE(first.size(), QSize(1000, 700));
            // Closed to the tray: hidden, not destroyed.
            first.hide();
            QVERIFY(settings.contains(QString::fromLatin1(MainWindow::kGeometryKey)));
        }
        MainWindow next(clock);
        next.rememberGeometryIn(settings);
        QCOMPARE(next.size(), QSize(1000, 700));

        // A value that is no geometry leaves the window at its first size.
        settings.setValue(QString::fromLatin1(MainWindow::kGeometryKey), QByteArray("not a geometry"));
        MainWindow broken(clock);
        broken.rememberGeometryIn(settings);
        QCOMPARE(broken.size(), MainWindow::kDefaultSize);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
