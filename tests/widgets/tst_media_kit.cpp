// The transfer dialog, the zoomable picture, the date picker and the time wheels.

#include "support/run_task.h"
#include "widgets/date_picker_dialog.h"
#include "widgets/progress_dialog.h"
#include "widgets/time_wheel.h"
#include "widgets/zoom_image_view.h"

#include <QCalendarWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

class TestMediaKit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void percentText_data();
    void percentText();
    void progressDialogClosesOnlyWhenFinished();
    void progressDialogCancelAsks();

    void fitsAndZoomsWithinLimits();
    void panNeverLeavesAGap();
    void wheelZoomKeepsPointUnderCursor();

    void datePickerRangeAndAnswer_data();
    void datePickerRangeAndAnswer();

    void wheelsTurnAndWrap();
};

// 0.426 rounds up to 43%, yet 0.999 shows 99% rather than 100%; fractions outside 0 to 1 are
// clamped to 0% or 100%.
void TestMediaKit::percentText_data() {
    QTest::addColumn<double>("fraction");
    QTest::addColumn<QString>("text");
    QTest::newRow("start") << 0.0 << "0%";
    QTest::newRow("middle") << 0.42 << "42%";
    QTest::newRow("rounds, not cuts") << 0.426 << "43%";
    QTest::newRow("almost done is not done") << 0.999 << "99%";
    QTest::newRow("done") << 1.0 << "100%";
    QTest::newRow("over") << 1.7 << "100%";
    QTest::newRow("under") << -0.3 << "0%";
}

void TestMediaKit::percentText() {
    QFETCH(double, fraction);
    QFETCH(QString, text);
    ProgressDialog dialog(nullptr, QStringLiteral("📤 上传图片"));
    dialog.setProgress(fraction);
    QCOMPARE(dialog.percentText(), text);
    // A NaN after each value must leave the text as that value set it.
    dialog.setProgress(std::nan(""));
    QCOMPARE(dialog.percentText(), text);
}

// Without the cancel flag there is no Cancel button, and neither Escape nor close() ends the
// dialog while it works; finish() closes it, and the QPointer turning null shows it was then
// deleted.
void TestMediaKit::progressDialogClosesOnlyWhenFinished() {
    QWidget owner;
    owner.show();
    QPointer dialog(new ProgressDialog(&owner));
    dialog->setStatus(QStringLiteral("正在下载..."));
    dialog->open();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(!dialog->close());
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->status(), QStringLiteral("正在下载..."));
    QVERIFY(!dialog->findChild<QPushButton*>(QStringLiteral("progressCancel")));
    dialog->finish();
    QVERIFY(QTest::qWaitFor([&] { return dialog.isNull(); }));
}

// Built with the cancel flag set, the dialog shows a Cancel button whose click emits
// cancelRequested once yet leaves the dialog open.
void TestMediaKit::progressDialogCancelAsks() {
    ProgressDialog dialog(nullptr, {}, true);
    dialog.open();
    QSignalSpy cancelled(&dialog, &ProgressDialog::cancelRequested);
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("progressCancel")), Qt::LeftButton);
    QCOMPARE(cancelled.count(), 1);
    QVERIFY(dialog.isVisible());
}

// A 200×100 image in a 400×400 view fits by width at scale 2, giving 400×200 centred at y 100.
// Zoom is clamped: 20 drops to kMaxZoom and 0.1 rises to 1, the fitted size.
void TestMediaKit::fitsAndZoomsWithinLimits() {
    ZoomImageView view;
    view.resize(400, 400);
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::red);
    view.setImage(image);
    QCOMPARE(view.imageRect(), QRectF(0, 100, 400, 200));
    view.setZoom(20);
    QCOMPARE(view.zoom(), ZoomImageView::kMaxZoom);
    view.setZoom(0.1);
    QCOMPARE(view.zoom(), 1.0);
    QCOMPARE(view.imageRect(), QRectF(0, 100, 400, 200));
}

// At zoom 2 the 400-pixel image is 800 across; a drag of 800 right and down would pull it past the
// view's top-left corner, and the clamp holds its corner at (0, 0).
void TestMediaKit::panNeverLeavesAGap() {
    ZoomImageView view;
    view.resize(400, 400);
    QImage image(400, 400, QImage::Format_RGB32);
    image.fill(Qt::blue);
    view.setImage(image);
    view.show();
    view.setZoom(2);
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(200, 200));
    // The move is built by hand so it carries the held left button in its buttons.
    QMouseEvent move(QEvent::MouseMove, QPointF(1000, 1000), view.mapToGlobal(QPointF(1000, 1000)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(1000, 1000));
    QCOMPARE(view.imageRect().topLeft(), QPointF(0, 0));
}

// The cursor's place within the image, as a fraction of its width and height, must map back onto
// the cursor after the zoom; QCOMPARE on doubles is fuzzy, so small floating-point drift still
// passes.
void TestMediaKit::wheelZoomKeepsPointUnderCursor() {
    ZoomImageView view;
    view.resize(400, 400);
    QImage image(400, 400, QImage::Format_RGB32);
    view.setImage(image);
    const QPointF cursor(300, 100);
    const QRectF before = view.imageRect();
    const QPointF relative((cursor.x() - before.left()) / before.width(),
                           (cursor.y() - before.top()) / before.height());
    // An angle delta of 240 is two notches of the usual 120.
    QWheelEvent wheel(cursor, view.mapToGlobal(cursor), {}, QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
    QVERIFY(view.zoom() > 1.5);
    const QRectF after = view.imageRect();
    QCOMPARE(after.left() + relative.x() * after.width(), cursor.x());
    QCOMPARE(after.top() + relative.y() * after.height(), cursor.y());
}

void TestMediaKit::datePickerRangeAndAnswer_data() {
    QTest::addColumn<bool>("accept");
    QTest::newRow("picked") << true;
    QTest::newRow("cancelled") << false;
}

// pick resolves to the picked date, or to no value when cancelled; with no parent the dialog is a
// top-level window, found by scanning the top-level widgets.
void TestMediaKit::datePickerRangeAndAnswer() {
    QFETCH(bool, accept);
    const QDate today(2025, 3, 5);
    auto answer = std::make_shared<std::optional<QDate>>();
    auto pick = [&]() -> QCoro::Task<> {
        *answer = co_await DatePickerDialog::pick(nullptr, today, today, today.addDays(365));
    };
    auto done = launch(pick());
    DatePickerDialog* dialog = nullptr;
    QVERIFY(QTest::qWaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<DatePickerDialog*>(w); d && d->isVisible()) dialog = d;
        return dialog != nullptr;
    }));
    QCalendarWidget* calendar = dialog->calendar();
    QCOMPARE(calendar->minimumDate(), today);
    QCOMPARE(calendar->maximumDate(), QDate(2026, 3, 5));
    QCOMPARE(calendar->locale().language(), QLocale::Chinese);
    calendar->setSelectedDate(QDate(2025, 12, 31));
    QTest::mouseClick(
        dialog->findChild<QPushButton*>(accept ? QStringLiteral("datePickerOk") : QStringLiteral("datePickerCancel")),
        Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return done->finished; }));
    QVERIFY(done->ok());
    QCOMPARE(*answer, accept ? std::optional<QDate>(QDate(2025, 12, 31)) : std::nullopt);
}

// Hours and minutes wrap apart: Down turns 23 to 0 on the hours, then 58 to 59 to 0 on the minutes
// without carrying into the hour, and Up turns 0 back to 59, giving 0:59.
void TestMediaKit::wheelsTurnAndWrap() {
    TimeWheel wheel(QTime(23, 58));
    QCOMPARE(wheel.time(), QTime(23, 58));
    QTest::keyClick(wheel.hours(), Qt::Key_Down);
    QTest::keyClick(wheel.minutes(), Qt::Key_Down);
    QTest::keyClick(wheel.minutes(), Qt::Key_Down);
    QCOMPARE(wheel.time(), QTime(0, 0));
    QTest::keyClick(wheel.minutes(), Qt::Key_Up);
    QCOMPARE(wheel.time(), QTime(0, 59));
}

QTEST_MAIN(TestMediaKit)
#include "tst_media_kit.moc"
