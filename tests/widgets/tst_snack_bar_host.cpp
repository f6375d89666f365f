/*
 * Tests SnackBarHost against a FakeClock: messages queue and show one at a time, each for its own
 * duration, with 4 seconds when none is given. The text is shown as plain text in a bar kept just
 * above the bottom edge of its window, and the bar follows the window when it is resized.
 */
#include "support/fake_clock.h"
#include "widgets/snack_bar_host.h"

#include <QLabel>
#include <QWidget>
#include <QtTest>

using namespace std::chrono_literals;

class TestSnackBarHost : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsOneAtATimeForItsDuration() {
        FakeClock clock;
        QWidget window;
        window.resize(400, 700);
        SnackBarHost host(&window, clock);
        window.show();

        host.showMessage(QStringLiteral("第一条"));
        host.showMessage(QStringLiteral("第二条"), 1s);
        QCOMPARE(host.currentMessage(), QStringLiteral("第一条"));
        QCOMPARE(host.queuedCount(), 1);

        // At 3999 ms the first message is still showing; one more millisecond ends its 4-second
        // default, and the queued one takes over.
        clock.advance(3999ms);
        QCOMPARE(host.currentMessage(), QStringLiteral("第一条"));
        clock.advance(1ms);
        QCOMPARE(host.currentMessage(), QStringLiteral("第二条"));
        // The second message's 1 s runs out here with nothing left queued.
        clock.advance(1s);
        QVERIFY(!host.isShowing());
        QCOMPARE(host.shownMessages(), (QStringList{"第一条", "第二条"}));
    }

    void messageIsPlainTextAtTheBottom() {
        FakeClock clock;
        QWidget window;
        window.resize(400, 700);
        SnackBarHost host(&window, clock);
        window.show();
        host.showMessage(QStringLiteral("<b>登录失败</b>"));
        auto* bar = window.findChild<QWidget*>(QStringLiteral("snackBar"));
        auto* label = window.findChild<QLabel*>(QStringLiteral("snackBarText"));
        QVERIFY(bar && label);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->text(), QStringLiteral("<b>登录失败</b>"));
        QVERIFY(bar->isVisible());
        // The bar's bottom lies inside the window but within 40 pixels of its bottom edge.
        QVERIFY(bar->geometry().bottom() < window.height());
        QVERIFY(bar->geometry().bottom() > window.height() - 40);

        window.resize(500, 900);
        // After the resize the bar is repositioned against the new 900-pixel height.
        QVERIFY(bar->geometry().bottom() > 900 - 40);
    }
};

QTEST_MAIN(TestSnackBarHost)
#include "tst_snack_bar_host.moc"
