// The chat kit's lazy list: a row whose content changes its height is measured again and moves
// the rows after it, also after rows were added or taken away before it.

#include "widgets/lazy_row_list.h"

#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

namespace {

constexpr int kRowHeight = 40;

// Rows whose height is their content's, as a bubble's is.
class Rows : public LazyRowList {
public:
    explicit Rows(QWidget* parent, bool followsEnd = true, int endRoom = 0)
        : LazyRowList(
              {.verticalMargin = 0, .sideMargin = 0, .maxBuilt = 0, .followsEnd = followsEnd, .endRoom = endRoom},
              parent) {}

    void insert(int at, int count) {
        insertRows(at, count);
        relayout(isAtBottom());
    }
    void remove(int at, int count) {
        removeRows(at, count);
        relayout(isAtBottom());
    }
    // The row's content takes a new height, as a picture that arrived would make it.
    void setContentHeight(int index, int height) { rowAt(index)->findChild<QWidget*>()->setFixedHeight(height); }

protected:
    QWidget* createRow(int, QWidget* parent) override {
        auto* row = new QWidget(parent);
        auto* layout = new QVBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* content = new QWidget(row);
        content->setFixedHeight(kRowHeight);
        layout->addWidget(content);
        return row;
    }
    int estimatedHeight(int) const override { return kRowHeight; }
};

}  // namespace

class TestLazyRowList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aGrownRowMovesTheRowsAfterIt_data();
    void aGrownRowMovesTheRowsAfterIt();
    void whereAListOpens_data();
    void whereAListOpens();
    void roomBelowTheLastRow();
};

// Scrolled to its end, the last row stands the room above the end: a floating button covers none.
void TestLazyRowList::roomBelowTheLastRow() {
    QWidget window;
    window.resize(300, 400);
    auto* layout = new QVBoxLayout(&window);
    auto* rows = new Rows(&window, false, 80);
    layout->addWidget(rows);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    rows->insert(0, 30);
    QScrollBar* bar = rows->verticalScrollBar();
    bar->setValue(bar->maximum());
    QTRY_VERIFY(rows->rowAt(29) && rows->rowAt(29)->x() == 0);
    const int bottom = rows->rowAt(29)->geometry().bottom() + 1 - bar->value();
    QCOMPARE(rows->viewport()->height() - bottom, 80);
}

void TestLazyRowList::whereAListOpens_data() {
    QTest::addColumn<bool>("followsEnd");
    QTest::newRow("a conversation opens at its end") << true;
    QTest::newRow("a wall opens at its top") << false;
}

// Rows given while the list is hidden (another tab shown), then the list shown.
void TestLazyRowList::whereAListOpens() {
    QFETCH(bool, followsEnd);
    QWidget window;
    window.resize(300, 400);
    auto* layout = new QVBoxLayout(&window);
    auto* rows = new Rows(&window, followsEnd);
    layout->addWidget(rows);
    rows->hide();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    rows->insert(0, 50);
    rows->show();
    QTRY_VERIFY(rows->verticalScrollBar()->maximum() > 0);
    QScrollBar* bar = rows->verticalScrollBar();
    QCOMPARE(bar->value(), followsEnd ? bar->maximum() : 0);
    // Rows added at the end keep a wall where it was.
    rows->insert(50, 5);
    QCOMPARE(bar->value(), followsEnd ? bar->maximum() : 0);
}

void TestLazyRowList::aGrownRowMovesTheRowsAfterIt_data() {
    QTest::addColumn<int>("addedAtFront");
    QTest::addColumn<int>("takenFromFront");
    QTest::addColumn<int>("grown");
    QTest::newRow("rows as built") << 0 << 0 << 4;
    QTest::newRow("rows added before it") << 3 << 0 << 7;
    QTest::newRow("rows taken before it") << 0 << 2 << 2;
    QTest::newRow("rows added, then taken") << 4 << 3 << 5;
    QTest::newRow("the first row") << 2 << 1 << 0;
}

void TestLazyRowList::aGrownRowMovesTheRowsAfterIt() {
    QFETCH(int, addedAtFront);
    QFETCH(int, takenFromFront);
    QFETCH(int, grown);
    QWidget window;
    window.resize(300, 600);
    auto* layout = new QVBoxLayout(&window);
    auto* rows = new Rows(&window);
    layout->addWidget(rows);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    rows->insert(0, 8);
    QTRY_VERIFY(rows->rowAt(7) && rows->rowAt(7)->x() == 0);
    rows->insert(0, addedAtFront);
    rows->remove(0, takenFromFront);
    QTRY_VERIFY(rows->rowAt(grown + 1) && rows->rowAt(grown + 1)->x() == 0);

    rows->setContentHeight(grown, 90);
    QTRY_COMPARE(rows->rowAt(grown)->height(), 90);
    QTRY_COMPARE(rows->rowAt(grown + 1)->y(), rows->rowAt(grown)->y() + 90);
}

QTEST_MAIN(TestLazyRowList)
#include "tst_lazy_row_list.moc"
