#include "widgets/fade_in_cover.h"

#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QtTest>

namespace {

const QColor kPageColor(40, 90, 200);
const QColor kPartColor(250, 240, 230);

QEasingCurve easeIn() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(1, 1), QPointF(1, 1));
    return curve;
}

// A page of one colour with a part of another in its middle, holding a field, fading in.
struct Fade {
    QWidget page;
    QWidget* part = nullptr;
    QLineEdit* field = nullptr;
    QPointer<FadeInCover> cover;

    explicit Fade(int durationMs = 800, const QEasingCurve& easing = easeIn()) {
        page.resize(200, 300);
        part = new QWidget(&page);
        part->setGeometry(40, 100, 120, 80);
        part->setAutoFillBackground(true);
        QPalette palette = part->palette();
        palette.setColor(QPalette::Window, kPartColor);
        part->setPalette(palette);
        field = new QLineEdit(part);
        field->setGeometry(10, 50, 100, 24);
        cover = FadeInCover::fadeIn(&page, part, durationMs, easing,
                                    [](QPainter& painter, const QRect& rect) { painter.fillRect(rect, kPageColor); });
    }
    bool show() {
        page.show();
        return QTest::qWaitForWindowExposed(&page);
    }
    bool running() const { return cover && cover->isVisible(); }
    // The part's top left corner (away from the field) on the cover and on the page.
    QPoint inPart() const { return part->geometry().topLeft() + QPoint(5, 5); }
};

// The part's colour at the given opacity over the page, blended as a picture is.
QRgb blended(qreal opacity) {
    QImage frame(1, 1, QImage::Format_RGB32);
    frame.fill(kPageColor);
    QImage part(1, 1, QImage::Format_ARGB32_Premultiplied);
    part.fill(kPartColor);
    QPainter painter(&frame);
    painter.setOpacity(opacity);
    painter.drawImage(0, 0, part);
    painter.end();
    return frame.pixel(0, 0);
}

}  // namespace

class TestFadeInCover : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Nothing shows before the page does; then the part's picture rises over the background
    // along the curve, and at the end the part itself shows, uncovered.
    void risesAndEndsWithThePartItself() {
        Fade fade;
        QVERIFY(!fade.running());
        QVERIFY(fade.show());
        QVERIFY(fade.running());
        QTRY_VERIFY(fade.cover && fade.cover->opacity() > 0.05);
        if (fade.running()) {
            const QImage picture = fade.cover->grab().toImage();
            QCOMPARE(picture.pixel(fade.inPart()), blended(fade.cover->opacity()));
            QCOMPARE(picture.pixel(5, 5), QColor(kPageColor).rgb());
        }
        QTRY_VERIFY_WITH_TIMEOUT(!fade.cover, 5000);
        QCOMPARE(fade.page.grab().toImage().pixel(fade.inPart()), QColor(kPartColor).rgb());
    }

    // The page's first frame already draws the part, at the curve's value at the start, not
    // only the time line's first step: also when a stack brings the page up, holding its
    // widgets' updates back while it shows it.
    void theFirstFrameDrawsThePart_data() {
        QTest::addColumn<bool>("inStack");
        QTest::newRow("a page shown on its own") << false;
        QTest::newRow("a page brought up in a stack") << true;
    }
    void theFirstFrameDrawsThePart() {
        QFETCH(bool, inStack);
        QStackedWidget stack;
        QEasingCurve halfAtOnce;
        halfAtOnce.setCustomType([](qreal progress) { return 0.5 + progress / 2; });
        Fade fade(800, halfAtOnce);
        if (inStack) {
            stack.resize(fade.page.size());
            stack.addWidget(new QWidget);
            stack.show();
            QVERIFY(QTest::qWaitForWindowExposed(&stack));
            stack.addWidget(&fade.page);
            stack.setCurrentWidget(&fade.page);
        } else {
            fade.page.show();
        }
        QVERIFY(fade.running());
        // Drawn before the event loop turns, as the first frame is.
        QCOMPARE(fade.cover->grab().toImage().pixel(fade.inPart()), blended(0.5));
    }

    // Any input in the page shows it as it is at once: the picture would hide what the user does.
    void anyInputEndsIt_data() {
        QTest::addColumn<QString>("input");
        QTest::newRow("typing in a field") << "key";
        QTest::newRow("a click on the page") << "click";
        QTest::newRow("the wheel over the part") << "wheel";
    }
    void anyInputEndsIt() {
        QFETCH(QString, input);
        Fade fade(60000);
        QVERIFY(fade.show());
        QVERIFY(fade.running());
        if (input == u"key") {
            fade.field->setFocus();
            QTest::keyClicks(fade.field, QStringLiteral("xm"));
            QCOMPARE(fade.field->text(), QStringLiteral("xm"));
        } else if (input == u"click") {
            QTest::mouseClick(&fade.page, Qt::LeftButton, {}, QPoint(5, 5));
        } else {
            QWheelEvent wheel(QPointF(5, 5), fade.part->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(fade.part, &wheel);
        }
        QVERIFY(!fade.running());
    }

    // After a resize the picture is taken again, at the new size.
    void aResizeTakesThePictureAgain() {
        Fade fade(4000);
        QVERIFY(fade.show());
        // Far enough along that the picture shows clearly over the background.
        QTRY_VERIFY(fade.cover->opacity() > 0.2);
        const QPoint beyond(fade.part->geometry().right() + 10, fade.part->geometry().top() + 5);
        QCOMPARE(fade.cover->grab().toImage().pixel(beyond), QColor(kPageColor).rgb());
        fade.part->resize(fade.part->width() + 30, fade.part->height());
        QTRY_COMPARE(fade.cover->grab().toImage().pixel(beyond), blended(fade.cover->opacity()));
    }
};

QTEST_MAIN(TestFadeInCover)
#include "tst_fade_in_cover.moc"
