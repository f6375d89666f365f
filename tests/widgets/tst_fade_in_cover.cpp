#include "support/fake_clock.h"
#include "widgets/fade_in_cover.h"

#include <QPainter>
#include <QPointer>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

const QColor kPageColor(40, 90, 200);
const QColor kPartColor(250, 240, 230);

QEasingCurve easeIn() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(1, 1), QPointF(1, 1));
    return curve;
}

// Notes the time and the opacity of every frame the cover paints at a new opacity.
class FrameLog : public QObject {
public:
    FrameLog(FadeInCover* cover, const FakeClock& clock) : clock_(clock) { cover->installEventFilter(this); }
    QList<std::pair<qint64, qreal>> frames;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const qreal opacity = static_cast<FadeInCover*>(watched)->opacity();
        if (event->type() == QEvent::Paint && (frames.isEmpty() || frames.last().second != opacity))
            frames.append({clock_.monotonicMs(), opacity});
        return false;
    }

private:
    const FakeClock& clock_;
};

// A page of one colour with a part of another in its middle, fading in.
struct Fade {
    FakeClock clock;
    QWidget page;
    QWidget* part = nullptr;
    QPointer<FadeInCover> cover;

    Fade(int durationMs, const QEasingCurve& easing) {
        page.resize(200, 300);
        part = new QWidget(&page);
        part->setGeometry(40, 100, 120, 80);
        part->setAutoFillBackground(true);
        QPalette palette = part->palette();
        palette.setColor(QPalette::Window, kPartColor);
        part->setPalette(palette);
        cover = FadeInCover::fadeIn(
            &page, part, durationMs, easing,
            [](QPainter& painter, const QRect& rect) { painter.fillRect(rect, kPageColor); }, clock);
    }
    // What the part's middle shows on the cover.
    QRgb partMiddle() const { return cover->grab().toImage().pixel(part->geometry().center()); }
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

qreal largestChangeIn33Ms(const QEasingCurve& easing, int durationMs) {
    qreal largest = 0;
    for (int ms = 0; ms < durationMs; ++ms)
        largest = std::max(largest, easing.valueForProgress(qMin(ms + 33, durationMs) / qreal(durationMs)) -
                                        easing.valueForProgress(ms / qreal(durationMs)));
    return largest;
}

}  // namespace

class TestFadeInCover : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A frame is painted as soon as the opacity has moved by as much as the curve moves in 33 ms
    // where it is steepest, never sooner, each at the eased opacity of its moment; at the end
    // the part itself shows.
    void framesComeOncePerStepAtTheEasedOpacity_data() {
        QTest::addColumn<int>("durationMs");
        QTest::addColumn<QEasingCurve>("easing");
        QTest::newRow("ease-in over 800 ms") << 800 << easeIn();
        QTest::newRow("linear over 800 ms") << 800 << QEasingCurve(QEasingCurve::Linear);
        QTest::newRow("ease-out over 300 ms") << 300 << QEasingCurve(QEasingCurve::OutCubic);
    }
    void framesComeOncePerStepAtTheEasedOpacity() {
        QFETCH(int, durationMs);
        QFETCH(QEasingCurve, easing);
        Fade fade(durationMs, easing);
        FrameLog log(fade.cover, fade.clock);
        fade.page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fade.page));
        QCOMPARE(fade.cover->smallestStep(), largestChangeIn33Ms(easing, durationMs));
        const qreal step = fade.cover->smallestStep();

        fade.clock.advance(std::chrono::milliseconds(durationMs - 1));
        QVERIFY(fade.cover && fade.cover->isVisible());
        QVERIFY(log.frames.size() >= 2);
        QCOMPARE(log.frames.first().second, 0.0);
        QVERIFY(log.frames.size() <= int(1 / step) + 2);
        qreal shown = 0;
        for (qsizetype i = 1; i < log.frames.size(); ++i) {
            const auto [ms, opacity] = log.frames[i];
            QCOMPARE(opacity, easing.valueForProgress(ms / qreal(durationMs)));
            QVERIFY2(opacity - shown >= step, qPrintable(QStringLiteral("frame at %1 ms").arg(ms)));
            QVERIFY(easing.valueForProgress((ms - 1) / qreal(durationMs)) - shown < step);
            shown = opacity;
        }
        QCOMPARE(fade.partMiddle(), blended(shown));

        fade.clock.advance(1ms);
        QVERIFY(!fade.cover || !fade.cover->isVisible());
        QCOMPARE(fade.page.grab().toImage().pixel(fade.part->geometry().center()), QColor(kPartColor).rgb());
    }

    // The picture is taken again for the new size soon after a resize, at the eased opacity.
    void aResizeTakesThePictureAgain() {
        Fade fade(800, easeIn());
        fade.page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fade.page));
        fade.clock.advance(400ms);
        const QPoint outside(fade.part->geometry().right() + 10, fade.part->geometry().center().y());
        QCOMPARE(fade.cover->grab().toImage().pixel(outside), QColor(kPageColor).rgb());

        fade.part->resize(fade.part->width() + 30, fade.part->height());
        fade.clock.advance(33ms);
        QCOMPARE(fade.cover->opacity(), easeIn().valueForProgress(433 / 800.0));
        QCOMPARE(fade.cover->grab().toImage().pixel(outside), blended(fade.cover->opacity()));
    }
};

QTEST_MAIN(TestFadeInCover)
#include "tst_fade_in_cover.moc"
