/*
 * Tests BottomSheet over a fresh 400×700 window that init() shows before each test. Each test
 * opens a sheet, checks its geometry, ends it in one way (the content's answer, a barrier tap,
 * Escape, the drag handle or the host being deleted) and checks what finished or result() gives.
 * Each sheet is created with the window as its parent and is never deleted by the test, so
 * cleanup() resetting the window removes any sheet still left. Results are watched either through
 * launch() or through awaitAsAPage, which stores the value once its own co_await resumes.
 */
#include "support/run_task.h"
#include "widgets/bottom_sheet.h"

#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>
#include <optional>

namespace {

// Awaits the sheet as a page does, inside its own coroutine.
QCoro::Task<> awaitAsAPage(QPointer<BottomSheet> sheet, std::shared_ptr<std::optional<QVariant>> into) {
    // The answer is stored only after the co_await resumes, so into->has_value() tells the test
    // that the coroutine has reached its end; the shared_ptr keeps that slot alive whether the
    // test or the coroutine frame goes first.
    const QVariant answer = co_await sheet->result();
    *into = answer;
}

// One pass over the posted events, then the deferred deletions, as QTest::qWait and the fake
// clock's advance() turn the loop.
void turnTheLoopOnce() {
    // Outside a running event loop, processEvents alone leaves deleteLater() requests queued, so
    // they are sent explicitly; a sheet that deletes itself this way is then gone after one call.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The button's minimum height of 120 gives the panel a known lower bound, which
// contentAnswersAndTheSheetGoes checks; the object name is how tests find the button again.
QWidget* contentWithButton() {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* button = new QPushButton(QStringLiteral("确定"), content);
    button->setObjectName(QStringLiteral("sheetOk"));
    button->setMinimumHeight(120);
    layout->addWidget(button);
    return content;
}

}  // namespace

class TestBottomSheet : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The window must be exposed before any test, or the sheet's geometry and the simulated mouse
    // clicks would not match a real window.
    void init() {
        window_ = std::make_unique<QWidget>();
        window_->resize(400, 700);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }
    void cleanup() { window_.reset(); }

    // The clicked connection uses the sheet as its context object, so it is dropped when the sheet
    // is deleted; the guard later proves that finishing deletes the sheet.
    void contentAnswersAndTheSheetGoes() {
        QWidget* content = contentWithButton();
        auto* sheet = new BottomSheet(window_.get(), content);
        QObject::connect(content->findChild<QPushButton*>(QStringLiteral("sheetOk")), &QPushButton::clicked, sheet,
                         [sheet] { sheet->finish(QStringLiteral("ok")); });
        QPointer<BottomSheet> guard(sheet);
        // launch() is called before open() so that the wait on result() is already in place when
        // the sheet appears.
        const auto result = launch(sheet->result());
        sheet->open();

        QWidget* panel = sheet->panel();
        // The sheet covers the whole window as a barrier, and its panel sits on the window's
        // bottom edge and is shorter than the window.
        QCOMPARE(sheet->geometry(), window_->rect());
        QCOMPARE(panel->geometry().bottom(), window_->rect().bottom());
        QVERIFY(panel->height() >= 120 && panel->height() < window_->height());
        // Without a heightFraction no drag handle is created, unlike heightFractionWithDragHandle.
        QVERIFY(!sheet->findChild<QWidget*>(QStringLiteral("bottomSheetHandle")));

        QTest::mouseClick(content->findChild<QPushButton*>(QStringLiteral("sheetOk")), Qt::LeftButton);
        QTRY_VERIFY(result->value.has_value());
        QCOMPARE(*result->value, QVariant(QStringLiteral("ok")));
        QTRY_VERIFY(!guard);
    }

    // Four rows, one for each mix of barrier tap or Escape with a dismissible or non-dismissible
    // sheet.
    void closesByBarrierOrEscapeWhenDismissible_data() {
        QTest::addColumn<bool>("dismissible");
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("barrier") << true << false;
        QTest::newRow("escape") << true << true;
        QTest::newRow("barrier, not dismissible") << false << false;
        QTest::newRow("escape, not dismissible") << false << true;
    }
    void closesByBarrierOrEscapeWhenDismissible() {
        QFETCH(bool, dismissible);
        QFETCH(bool, byEscape);
        auto* sheet = new BottomSheet(window_.get(), contentWithButton(), {.dismissible = dismissible});
        QSignalSpy finished(sheet, &BottomSheet::finished);
        sheet->open();
        // Escape goes to a button inside the content, so the key must reach the sheet from a
        // focused child. The tap at (200, 20) lands near the top of the window, above the panel,
        // whose height is kept below the window's.
        if (byEscape)
            QTest::keyClick(sheet->content()->findChild<QPushButton*>(), Qt::Key_Escape);
        else
            QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(200, 20));
        if (dismissible) {
            QCOMPARE(finished.size(), 1);
            // A dismissal emits finished once, carrying an invalid QVariant rather than an answer.
            QVERIFY(!finished.at(0).at(0).value<QVariant>().isValid());
        } else {
            QCOMPARE(finished.size(), 0);
            QVERIFY(sheet->isVisible());
        }
    }

    // The panel height follows the fraction as the host resizes: half of 700 is 350, and half of
    // 800 is 400. Its bottom row is 799 because QRect::bottom() is top + height - 1.
    void heightFractionWithDragHandle() {
        auto* sheet = new BottomSheet(window_.get(), new QWidget, {.heightFraction = 0.5});
        QSignalSpy finished(sheet, &BottomSheet::finished);
        sheet->open();
        QCOMPARE(sheet->panel()->height(), 350);
        window_->resize(400, 800);
        QCOMPARE(sheet->panel()->height(), 400);
        QCOMPARE(sheet->panel()->geometry().bottom(), 799);

        auto* handle = sheet->findChild<QWidget*>(QStringLiteral("bottomSheetHandle"));
        QVERIFY(handle);
        QVERIFY(!handle->accessibleName().isEmpty());
        // A short drag keeps it; a long one closes it.
        QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(200, 5));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(200, 30));
        QCOMPARE(finished.size(), 0);
        QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(200, 5));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(200, 120));
        QCOMPARE(finished.size(), 1);
    }

    // Deleting the window deletes the sheet with it; the wait must still end, with an invalid
    // value.
    void hostGoingEndsTheWait() {
        auto* sheet = new BottomSheet(window_.get(), new QWidget);
        const auto result = launch(sheet->result());
        sheet->open();
        window_.reset();
        QTRY_VERIFY(result->value.has_value());
        QVERIFY(!result->value->isValid());
    }

    void aPageAwaitingTheResultResumesHoweverTheLoopTurns_data() {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("answered") << "answer" << QVariant(QStringLiteral("ok"));
        QTest::newRow("escape") << "escape" << QVariant();
        QTest::newRow("host goes") << "host" << QVariant();
    }
    void aPageAwaitingTheResultResumesHoweverTheLoopTurns() {
        QFETCH(QString, ending);
        QFETCH(QVariant, expected);
        auto* sheet = new BottomSheet(window_.get(), contentWithButton());
        sheet->open();
        auto value = std::make_shared<std::optional<QVariant>>();
        // The returned task is not kept: the test depends on the coroutine starting at once and
        // reporting only through the shared slot.
        awaitAsAPage(sheet, value);
        if (ending == "answer")
            sheet->finish(QStringLiteral("ok"));
        else if (ending == "escape")
            QTest::keyClick(sheet, Qt::Key_Escape);
        else
            window_.reset();
        // At most five single loop turns are allowed, so the page has to resume within a few turns
        // rather than after a long wait.
        for (int i = 0; i < 5 && !value->has_value(); ++i) turnTheLoopOnce();
        QVERIFY(value->has_value());
        QCOMPARE(**value, expected);
    }

    void stackedSheetsLastOnTop() {
        auto* first = new BottomSheet(window_.get(), new QWidget);
        auto* second = new BottomSheet(window_.get(), new QWidget);
        first->open();
        second->open();
        // The sheet opened last receives hits above the panels; once it closes on Escape, hits go
        // back to the first sheet.
        QCOMPARE(window_->childAt(200, 20), second);
        QTest::keyClick(second, Qt::Key_Escape);
        QTRY_COMPARE(window_->childAt(200, 20), first);
    }

private:
    std::unique_ptr<QWidget> window_;
};

QTEST_MAIN(TestBottomSheet)
#include "tst_bottom_sheet.moc"
