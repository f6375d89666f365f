// The file manager over the demo world: its load, filters, selection, the transfers with fake
// pickers and a recording share sheet, and the picture viewer.
#include "app/main_page.h"
#include "async/async.h"
#include "pages/files/file_manager_page.h"
#include "pages/files/file_rows.h"
#include "pages/files/file_transfers.h"
#include "pages/files/image_viewer_page.h"
#include "services/download_service.h"
#include "support/ui/page_fixture.h"
#include "widgets/app_bar.h"
#include "widgets/bottom_sheet.h"
#include "widgets/network_image.h"
#include "widgets/progress_dialog.h"
#include "widgets/progress_ring.h"
#include "widgets/zoom_image_view.h"

#include <QCheckBox>
#include <QDialog>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

using namespace std::chrono_literals;

// Endpoint paths the tests use to script the fake backend's answers and to count the requests it
// recorded, for example the number of list reloads or uploads sent.
constexpr const char* kFilesPath = "/ai/api/files";
constexpr const char* kUploadPath = "/ai/api/file/upload";
constexpr const char* kDeletePath = "/ai/api/file/delete";
constexpr const char* kFriendsPath = "/ai/api/social/friends/list";
constexpr const char* kSendPath = "/ai/api/social/messages/send";

// Gathers the regions a widget paints.
class PaintWatch : public QObject {
public:
    // The watch adds itself as an event filter on the widget and writes into the caller's region
    // on every paint. Qt removes the filter when the watch is destroyed, so a watch on the stack
    // stops gathering when its scope ends.
    PaintWatch(QWidget* widget, QRegion* painted) : painted_(painted) { widget->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Each paint event's region is added to the running total. Returning false lets the widget
        // paint as usual, so the watch only observes and never changes what is drawn.
        if (event->type() == QEvent::Paint) *painted_ += static_cast<QPaintEvent*>(event)->region();
        return false;
    }

private:
    // Not owned: it points at a QRegion the caller keeps alive at least as long as the watch.
    QRegion* painted_;
};

// Per-test fixture, signed in with the demo token. The page stays null until open() pushes it, so
// helpers that reach through the page need open() first. Tests that build an ImageViewerPage
// themselves call startSignedIn() and push() instead.
struct Files : PageFixture {
    Files() : PageFixture(demoToken()) {}
    FileManagerPage* page = nullptr;
    // Holds the files that file() writes for uploads. QTemporaryDir removes the folder with the
    // fixture, so no test leaves files behind.
    QTemporaryDir folder;

    // Each step returns false as soon as it fails, so QVERIFY(f.open()) stops the test early. The
    // final wait allows up to 10 s for the first load to end with at least one shown row. A
    // scripted empty list would therefore time out, which is why every scripted list here has at
    // least one entry.
    bool open() {
        if (!startSignedIn()) return false;
        page = new FileManagerPage(app.root().context());
        if (!push(page)) return false;
        return QTest::qWaitFor([&] { return !page->isLoading() && page->shownCount() > 0; }, 10000);
    }
    // Builds the names in shown order, after chips and search apply. An entry without a readable
    // original_name contributes an empty string.
    QStringList shownNames() const {
        QStringList names;
        for (const Json& entry : page->shownFiles()) names << json::lenientString(entry, "original_name", QString());
        return names;
    }
    // Searches the loaded list, not the shown one, so a file hidden by a chip or the search still
    // has an id. The "a hidden id" case depends on this. The result is -1 when no file has that
    // name or its id cannot be read.
    qint64 idOf(const QString& name) const {
        for (const Json& entry : page->loadedFiles())
            if (json::lenientString(entry, "original_name", QString()) == name) return json::lenientId(entry, "id").value_or(-1);
        return -1;
    }
    // The result is -1 when the name is not shown, for example after filtering.
    int indexOf(const QString& name) const { return int(shownNames().indexOf(name)); }
    // What the file's row shows, scrolled into sight.
    FileRowLook row(const QString& name) const { return look(indexOf(name)); }
    // Scrolls the row into sight before reading its look. aRowScrolledOutAndBackLooksTheSame uses
    // this side effect to move the list, for example look(count - 1) to reach the far end.
    FileRowLook look(int index) const {
        page->rows()->ensureRowVisible(index);
        return page->rows()->look(index);
    }
    // Waits for the window's next frame: a card of the page is marked for painting and painted,
    // and whatever else waited for painting in that window is painted with it.
    bool painted() {
        // The total-files card serves as a widget present on every loaded page. A paint reaching
        // it means the window has drawn its next frame. The wait gives up after 5 s.
        auto* card = page->findChild<QWidget*>(QStringLiteral("statTotalFiles"));
        QRegion frame;
        PaintWatch watch(card, &frame);
        // Marks the card for painting so a frame happens even when nothing else changed. Paints
        // already queued in the window are flushed in that same frame, so a region gathered
        // afterwards is complete.
        card->update();
        return QTest::qWaitFor([&] { return !frame.isEmpty(); }, 5000);
    }
    // A click on the row, away from its buttons.
    void tap(const QString& name) {
        // The click lands at the centre of the row rectangle in viewport coordinates, after
        // scrolling the row into sight so that the rectangle is inside the viewport.
        const int index = indexOf(name);
        page->rows()->ensureRowVisible(index);
        QTest::mouseClick(page->rows()->viewport(), Qt::LeftButton, {}, page->rows()->rowRect(index).center());
    }
    // Defaults to QToolButton because most bar controls are tool buttons. Other widget types are
    // named explicitly, as in the page's QPushButton lookups.
    template <typename T = QToolButton>
    T* barButton(const char* name) const {
        return page->findChild<T*>(QString::fromLatin1(name));
    }
    // The lookup gives null when no button has that object name, so a wrong name fails at the
    // click rather than in the lookup.
    void clickBar(const char* name) { QTest::mouseClick(barButton(name), Qt::LeftButton); }
    void clickInRow(const QString& name, const char* button) {
        // The row buttons are reached through rectangles in the list's viewport, not as child
        // widgets. This maps the test-side object names to FileRowList::Button values. An unknown
        // name yields QHash's default-constructed value.
        const QHash<QString, FileRowList::Button> buttons{{"fileShare", FileRowList::Button::kShare},
                                                          {"fileDownload", FileRowList::Button::kDownload},
                                                          {"fileDelete", FileRowList::Button::kDelete}};
        const int index = indexOf(name);
        page->rows()->ensureRowVisible(index);
        // The rectangle is computed only after ensureRowVisible, so its centre lies within the
        // visible viewport.
        const QRect at = page->rows()->buttonRect(index, buttons.value(QString::fromLatin1(button)));
        QTest::mouseClick(page->rows()->viewport(), Qt::LeftButton, {}, at.center());
    }
    void chip(const QString& category) {
        // A chip's object name is "fileChip_" followed by its category label, so the label passed
        // in must match the page's chip text exactly.
        QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("fileChip_") + category), Qt::LeftButton);
    }
    bool reloaded() {
        // The request count is taken before the click. Otherwise a page that was already idle
        // would satisfy !isLoading() at once and end the wait before the reload even started.
        const qsizetype before = requests(kFilesPath).size();
        clickBar("fileRefresh");
        // The wait ends only when a new list request is recorded and loading has finished,
        // allowing up to 10 s.
        return QTest::qWaitFor([&] { return requests(kFilesPath).size() > before && !page->isLoading(); }, 10000);
    }
    // A file on disk to upload.
    PickedFile file(const QString& name, const QByteArray& body = "正文") {
        // Writes the body, by default a short UTF-8 text, into the temporary folder and returns
        // the path with the display name. Tests that need a file missing on disk build a
        // PickedFile by hand without calling this.
        const QString path = folder.filePath(name);
        QFile out(path);
        if (out.open(QIODevice::WriteOnly)) out.write(body);
        return {path, name};
    }
    template <typename T>
    T* waitFor(const QString& name) {
        T* found = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                // Checks each top-level widget, either by its own name or through a descendant.
                // Dialogs and sheets can be top-level windows of their own, so searching the page
                // alone would miss them.
                for (QWidget* w : QApplication::topLevelWidgets())
                    if ((found = (w->objectName() == name ? qobject_cast<T*>(w) : w->findChild<T*>(name))) &&
                        found->isVisible())
                        return true;
                // Reset on each poll so that an invisible match from the last widget scanned is
                // not returned as the result.
                found = nullptr;
                return false;
            },
            5000);
        // The result is null after 5 s without a visible match. The wait's own result is discarded
        // because callers test the pointer instead.
        return found;
    }
    // Chooses the upload source from the sheet and answers the description dialog.
    void startUpload(const char* source, std::optional<QString> description) {
        // A QVERIFY failure in this void helper only returns from the helper. The calling test
        // goes on and fails at its later checks.
        QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("fileUpload")), Qt::LeftButton);
        auto* choice = waitFor<QPushButton>(QString::fromLatin1(source));
        QVERIFY(choice);
        QTest::mouseClick(choice, Qt::LeftButton);
        // Choosing cancel in the sheet opens no description dialog, so nothing more is answered.
        if (QString::fromLatin1(source) == QLatin1String("uploadCancel")) return;
        auto* dialog = waitFor<QDialog>(QStringLiteral("fileDescriptionDialog"));
        // When no description dialog becomes visible within the wait, the helper stops and leaves
        // the outcome to the test's own checks, as in theCameraFailsHere.
        if (!dialog) return;
        // With a value, the text is typed and confirmed. With nullopt the skip button is pressed,
        // which skippingTheDescriptionSendsItEmpty expects to send an empty description.
        if (description) {
            dialog->findChild<QPlainTextEdit*>(QStringLiteral("fileDescription"))->setPlainText(*description);
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("fileDescriptionConfirm")),
                              Qt::LeftButton);
        } else {
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("fileDescriptionSkip")), Qt::LeftButton);
        }
    }
    // Returns the visible ProgressDialog among top-level windows, or null. Tests read null as "the
    // dialog has closed".
    ProgressDialog* progress() const {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<ProgressDialog*>(w); d && d->isVisible()) return d;
        return nullptr;
    }
};

// Reads a stat card's accessible description, which holds the bare figure, for example "10".
// figuresAreInTheAccessibleNames reads the accessible name, which has the label before the figure.
QString statValue(FileManagerPage* page, const char* name) {
    return page->findChild<QWidget*>(QString::fromLatin1(name))->accessibleDescription();
}

}  // namespace

class TestFileManagerPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsTheStatsAndEveryFile() {
        Files f;
        QVERIFY(f.open());
        // The demo world holds ten files, two of them uploaded today. The storage figure is only
        // checked for its unit because its exact value depends on the demo bodies.
        QCOMPARE(statValue(f.page, "statTotalFiles"), QStringLiteral("10"));
        QCOMPARE(statValue(f.page, "statTodayUploads"), QStringLiteral("2"));
        QVERIFY(statValue(f.page, "statStorage").endsWith(QLatin1String(" KB")));
        QCOMPARE(f.page->shownCount(), 10);
        const FileRowLook text = f.row(QStringLiteral("会议纪要.txt"));
        QVERIFY(f.indexOf(QStringLiteral("会议纪要.txt")) >= 0);
        QCOMPARE(text.name, QStringLiteral("会议纪要.txt"));
        // The row text format is plain text, so a name that looks like markup, or one with path
        // separators, is shown exactly as written.
        QCOMPARE(FileRowLook::kTextFormat, Qt::PlainText);
        QVERIFY(text.size.startsWith(QStringLiteral("大小: ")));
        QCOMPARE(text.time, QStringLiteral("上传时间: 2024-05-01 12:05:00"));
        // Pictures and the video's preview load through the protected address; the rest show an icon.
        QTRY_VERIFY(f.row(QStringLiteral("风景.png")).hasImage());
        // The thumbnail comes from the file's download path for id 1 rather than from a separate
        // preview address.
        QCOMPARE(f.row(QStringLiteral("风景.png")).thumbnailUrl.path(), QStringLiteral("/ai/api/file/1/download"));
        QTRY_VERIFY(f.row(QStringLiteral("旅行视频.mp4")).hasImage());
        QVERIFY(f.row(QStringLiteral("旅行视频.mp4")).veil);
        // A spreadsheet has no preview, so its row leads with the kind icon rather than a
        // thumbnail.
        QVERIFY(f.row(QStringLiteral("预算表.xlsx")).lead == FileRowLook::Lead::kKindIcon);
        QVERIFY(f.row(QStringLiteral("预算表.xlsx")).lead != FileRowLook::Lead::kThumbnail);
    }

    void chipsAndSearchFilterAndSurviveARefresh() {
        Files f;
        QVERIFY(f.open());
        // The pictures chip leaves the png and the jpg, in shown order. The second comparison
        // proves the chip stays applied after a reload.
        f.chip(QStringLiteral("图片"));
        QCOMPARE(f.shownNames(), (QStringList{"风景.png", "海边日落.jpg"}));
        QVERIFY(f.reloaded());
        QCOMPARE(f.shownNames(), (QStringList{"风景.png", "海边日落.jpg"}));
        f.chip(QStringLiteral("全部"));
        // The match is the annual report, whose shown name has no Latin letters. So the search
        // looks at more than the shown name and ignores letter case.
        f.field(QStringLiteral("fileSearch"))->setText(QStringLiteral("REPORT"));
        QCOMPARE(f.shownNames(), QStringList{"年度报告.pdf"});
        f.field(QStringLiteral("fileSearch"))->setText(QStringLiteral("没有这个"));
        // With nothing matching, the row count is zero and the empty-state widget becomes visible.
        QCOMPARE(f.page->shownCount(), 0);
        QVERIFY(f.page->findChild<QWidget*>(QStringLiteral("fileEmpty"))->isVisible());
    }

    void selectAllComparesTheIds_data() {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QStringList>("afterPress");
        // Each row gives the files tapped before the pictures chip is applied, and the expected
        // selection after one press of select all.
        const QStringList pictures{"风景.png", "海边日落.jpg"};
        QTest::newRow("one of two") << QStringList{"风景.png"} << pictures;
        // When every shown file is already selected, the press clears the selection.
        QTest::newRow("both") << pictures << QStringList{};
        // As many ids as shown files, one of them hidden by the chip: it still selects all.
        QTest::newRow("a hidden id") << QStringList{"风景.png", "会议纪要.txt"} << pictures;
    }
    void selectAllComparesTheIds() {
        QFETCH(QStringList, selected);
        QFETCH(QStringList, afterPress);
        Files f;
        QVERIFY(f.open());
        // Selection mode must be on before taps select rows instead of opening them.
        f.clickBar("fileSelectMode");
        QVERIFY(f.page->isSelectionMode());
        for (const QString& name : selected) f.tap(name);
        // Each tap adds one id, and the app bar title shows that count.
        QCOMPARE(f.page->selectedIds().size(), selected.size());
        QCOMPARE(f.page->findChild<AppBar*>()->title(), QStringLiteral("已选择 %1 个文件").arg(selected.size()));
        // The chip is applied after selecting, so in the third case one selected id now belongs to
        // a hidden file.
        f.chip(QStringLiteral("图片"));
        auto ids = [&](const QStringList& names) {
            QSet<qint64> out;
            for (const QString& name : names) out << f.idOf(name);
            return out;
        };
        f.clickBar("fileSelectAll");
        // In the hidden-id case the press replaces the selection with the two shown pictures and
        // drops the hidden text file's id. The page compares ids, not counts: two selected against
        // two shown still counts as "not all".
        QCOMPARE(f.page->selectedIds(), ids(afterPress));
        f.clickBar("fileSelectAll");
        // The second press toggles back. If the first press cleared, it now selects both pictures;
        // if the first press selected all, it now clears.
        QCOMPARE(f.page->selectedIds(), afterPress.isEmpty() ? ids({"风景.png", "海边日落.jpg"}) : QSet<qint64>());
        // The checkboxes follow; leaving selection mode empties the selection.
        QCOMPARE(f.row(QStringLiteral("风景.png")).checked,
                 f.page->selectedIds().contains(f.idOf(QStringLiteral("风景.png"))));
        // Closing selection mode also empties the selection, so a later entry into the mode starts
        // from nothing.
        f.clickBar("fileSelectionClose");
        QVERIFY(!f.page->isSelectionMode());
        QVERIFY(f.page->selectedIds().isEmpty());
    }

    // A reload tells the rows only what changed: one renamed, deleted or added file is that row
    // alone, and the same files again repaint nothing.
    void aChangeToOneFileRepaintsItsRowOnly_data() {
        QTest::addColumn<QString>("change");
        // row is an index in shown order. For the added file it is 10, one past the ten demo rows,
        // where the appended file lands.
        QTest::addColumn<int>("row");  // the row that changes, -1 for none
        QTest::newRow("the same files") << "none" << -1;
        QTest::newRow("a rename") << "rename" << 2;
        QTest::newRow("a delete") << "delete" << 2;
        QTest::newRow("a finished upload") << "add" << 10;
    }
    void aChangeToOneFileRepaintsItsRowOnly() {
        QFETCH(QString, change);
        QFETCH(int, row);
        Files f;
        // A tall window keeps every row in sight, so a repaint of any row, not only the watched
        // one, would be caught.
        f.app.root().window().resize(1000, 2200);  // every row in sight
        QVERIFY(f.open());
        FileRowList* rows = f.page->rows();
        // Waits for every thumbnail first. Otherwise a picture arriving late would repaint its row
        // and look like a repaint caused by the reload.
        for (const char* picture : {"风景.png", "海边日落.jpg", "旅行视频.mp4"})
            QTRY_VERIFY(f.row(QString::fromUtf8(picture)).hasImage());
        QVERIFY(f.settle());
        QList<FileRowLook> before;
        // Snapshot of every row's look before the backend changes, to compare the untouched rows
        // afterwards.
        for (int i = 0; i < rows->count(); ++i) before << rows->look(i);
        // Edits the demo backend's state directly. The page sees the change only on its next
        // reload.
        Json& files = f.world->state()["files"];
        // std::max(row, 0) % 10 maps -1 to 0 and 10 to 0. In the "none" and "add" cases the name
        // is computed but never used.
        const QString changed = json::lenientString(f.page->shownFile(std::max(row, 0) % 10), "original_name", {});
        if (change == QLatin1String("rename")) {
            for (Json& file : files)
                if (json::lenientString(file, "original_name", {}) == changed) file["original_name"] = "改名.txt";
        } else if (change == QLatin1String("delete")) {
            // The name was read from the shown list, so find_if finds it and the erase removes
            // exactly that one file.
            files.erase(std::find_if(files.begin(), files.end(), [&](const Json& file) {
                return json::lenientString(file, "original_name", {}) == changed;
            }));
        } else if (change == QLatin1String("add")) {
            // The added file has id 70, no created_at and no size. It goes at the end of the
            // backend list, which is where row 10 expects it.
            files.push_back({{"id", 70}, {"user_id", 1}, {"original_name", "新的.txt"}, {"mime_type", "text/plain"}});
        }
        // The spies record the list model's signals during the reload. The model must not reset,
        // and each case allows at most one signal of its own kind.
        QSignalSpy reset(rows->files(), &QAbstractItemModel::modelReset);
        QSignalSpy dataChanged(rows->files(), &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(rows->files(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(rows->files(), &QAbstractItemModel::rowsRemoved);
        // Row 2 is watched when nothing changes. In the add case the new row 10 does not exist
        // yet, so std::min clamps the watched row to 9, the last of the ten rows.
        const int watched = std::min(row < 0 ? 2 : row, rows->count() - 1);
        rows->ensureRowVisible(watched);
        QVERIFY(f.settle());
        const auto [first, last] = rows->rowsInSight();
        // rowsInSight is half-open, first included and last excluded, so watched < last means the
        // row is actually on screen.
        QVERIFY(first <= watched && watched < last);
        QRegion painted;
        // The watch starts only after the list settled, so only paints caused by the reload are
        // gathered.
        PaintWatch watch(rows->viewport(), &painted);
        QVERIFY(f.reloaded());
        QVERIFY(f.settle());
        // painted() flushes the window's pending paints, so the gathered region is complete before
        // it is inspected.
        QVERIFY(f.painted());
        // A reset would repaint the whole list. Each case must instead emit only the one granular
        // signal that matches its change.
        QCOMPARE(reset.size(), 0);
        QCOMPARE(dataChanged.size(), change == QLatin1String("rename") ? 1 : 0);
        QCOMPARE(inserted.size(), change == QLatin1String("add") ? 1 : 0);
        QCOMPARE(removed.size(), change == QLatin1String("delete") ? 1 : 0);
        if (row < 0) {
            QVERIFY2(painted.isEmpty(), "the same files repainted the list");
            return;
        }
        // A renamed file repaints its row alone; an added or removed one moves the rows after it.
        if (change == QLatin1String("rename")) {
            QVERIFY(!painted.isEmpty());
            // The renamed row's rectangle is extended downward by the spacing, and every painted
            // pixel must fall inside it.
            QVERIFY(rows->rowRect(row).adjusted(0, 0, 0, FileRowList::kSpacing).contains(painted.boundingRect()));
            QCOMPARE(rows->look(row).name, QStringLiteral("改名.txt"));
        }
        // Every other row shows what it showed.
        const int shift = change == QLatin1String("delete") ? -1 : 0;
        for (int i = 0; i < rows->count(); ++i) {
            if (i == row) continue;
            const int was = i > row ? i - shift : i;
            // Skips a current row with no earlier counterpart. Rows added at the end are already
            // skipped by the row check above.
            if (was >= before.size()) continue;
            QCOMPARE(rows->look(i).name, before[was].name);
            QCOMPARE(rows->look(i).hasImage(), before[was].hasImage());
        }
    }

    // A row scrolled away and back shows what it showed, its picture included.
    void aRowScrolledOutAndBackLooksTheSame() {
        Files f;
        // Sixty extra text files make the list long enough that scrolling to its end takes the
        // picture row out of sight.
        for (int i = 0; i < 60; ++i)
            f.world->state()["files"].push_back({{"id", 100 + i},
                                                 {"user_id", 1},
                                                 {"original_name", QStringLiteral("资料%1.txt").arg(i)},
                                                 {"mime_type", "text/plain"},
                                                 {"created_at", "2024-05-02 08:00:00"}});
        QVERIFY(f.open());
        FileRowList* rows = f.page->rows();
        const int picture = f.indexOf(QStringLiteral("风景.png"));
        QTRY_VERIFY(f.look(picture).hasImage());
        QVERIFY(f.settle());
        // Takes a pixel snapshot of the picture's row before it scrolls away, to compare after it
        // comes back.
        const QImage first = rows->viewport()->grab(rows->rowRect(picture)).toImage();
        const FileRowLook look = rows->look(picture);
        f.look(rows->count() - 1);  // far away: the picture's row leaves the sight
        QVERIFY(f.settle());
        // Confirms that the row really left the visible range, so the later comparison tests a row
        // that was scrolled out.
        QVERIFY(rows->rowsInSight().first > picture);
        f.look(picture);
        QVERIFY(f.settle());
        // The row must look identical pixel for pixel once back in sight. A row redrawn with a
        // placeholder or a changed thumbnail would fail here.
        QCOMPARE(rows->viewport()->grab(rows->rowRect(picture)).toImage(), first);
        QCOMPARE(rows->look(picture).name, look.name);
        QVERIFY(rows->look(picture).hasImage());
    }

    void aSignInThatExpiredLeadsHome() {
        Files f;
        QVERIFY(f.open());
        // From now on every list request is answered with 401.
        f.app.backend().script("GET", kFilesPath, ScriptedAnswer::json(401, {{"message", "no"}}));
        f.clickBar("fileRefresh");
        QTRY_COMPARE(f.snackBars(), QStringList{"登录已过期，请重新登录"});
        QTRY_COMPARE(f.app.topPage(), QStringLiteral("mainPage"));
        // After the page sends the user home, the test still finds a token in the API client.
        QVERIFY(f.app.root().context().api.token());
    }

    void aListThatIsNotAListKeepsTheRows() {
        Files f;
        QVERIFY(f.open());
        // A 200 answer whose body is an object with a files array, instead of the array itself,
        // counts as a failed load.
        f.app.backend().script("GET", kFilesPath, ScriptedAnswer::json(200, {{"files", Json::array()}}));
        f.clickBar("fileRefresh");
        QTRY_COMPARE(f.snackBars().size(), 1);
        QVERIFY(f.snackBars().first().startsWith(QStringLiteral("加载失败: ")));
        QTRY_VERIFY(!f.page->isLoading());
        // A failed load keeps the ten rows from the previous load instead of clearing them.
        QCOMPARE(f.page->shownCount(), 10);
    }

    void theReloadStartedLastSetsTheLists() {
        Files f;
        QVERIFY(f.open());
        const Json old = Json::parse(R"([{"id": 1, "original_name": "旧的.txt", "mime_type": "text/plain"}])");
        // Only the next list request gets the stale one-file answer, delayed by 600 ms. The later
        // request is served at once from the demo world.
        f.app.backend().scriptOnce("GET", kFilesPath, ScriptedAnswer::json(200, old).after(600));
        f.clickBar("fileRefresh");
        // The count reaches 2 because open() already made one list request. The second refresh
        // then makes it 3.
        QTRY_COMPARE(f.requests(kFilesPath).size(), 2);
        f.clickBar("fileRefresh");
        QTRY_COMPARE(f.requests(kFilesPath).size(), 3);
        QTRY_VERIFY(!f.page->isLoading());
        // The newer reload's ten files stay shown. The stale answer, arriving after them, must not
        // replace them.
        QCOMPARE(f.page->shownCount(), 10);
        QVERIFY(!f.shownNames().contains(QStringLiteral("旧的.txt")));
    }

    void figuresAreInTheAccessibleNames() {
        Files f;
        // Scripted stats: 5347737 bytes divided by 1048576 is about 5.10, which the storage card
        // shows as 5.1 MB.
        f.app.backend().script("GET", "/ai/api/file/stats",
                               ScriptedAnswer::json(200, {{"success", true},
                                                          {"stats",
                                                           {{"total_files", 3},
                                                            {"total_size", 5347737},
                                                            {"today_uploads", 1}}}}));
        QVERIFY(f.open());
        auto name = [&](const char* card) {
            return f.page->findChild<QWidget*>(QString::fromLatin1(card))->accessibleName();
        };
        QCOMPARE(name("statTotalFiles"), QStringLiteral("文件总数 3"));
        QCOMPARE(name("statStorage"), QStringLiteral("存储空间 5.1 MB"));
        QCOMPARE(name("statTodayUploads"), QStringLiteral("今日上传 1"));
    }

    // One record of wrong types among good ones costs its fields, not the list.
    void aRecordOfWrongTypesShowsWhatItCan() {
        Files f;
        const Json files = Json::parse(R"([
            {"id": 1, "original_name": "年度报告.pdf", "mime_type": "application/pdf", "file_size": 2048},
            {"id": 60, "original_name": 42, "file_size": [1], "mime_type": {"type": "image/png"},
             "created_at": true, "file_path": 7, "description": []},
            {"id": 3, "original_name": "b.txt", "mime_type": "text/plain", "created_at": "2024-05-01"}])");
        f.app.backend().script("GET", kFilesPath, ScriptedAnswer::json(200, files));
        QVERIFY(f.open());
        QCOMPARE(f.page->shownCount(), 3);
        // Wrong field types produce no error message, and all three records are kept.
        QVERIFY(f.snackBars().isEmpty());
        const FileRowLook bad = f.look(1);
        // The unreadable name falls back to a default label, the size to 0 B, and the time to
        // empty. Without a readable mime type the row leads with the kind icon.
        QCOMPARE(bad.name, QStringLiteral("未知文件"));
        QCOMPARE(bad.size, QStringLiteral("大小: 0 B"));
        QCOMPARE(bad.time, QStringLiteral("上传时间: "));
        QVERIFY(bad.lead == FileRowLook::Lead::kKindIcon);
        // A date without a time of day is shown as given.
        QCOMPARE(f.look(2).time, QStringLiteral("上传时间: 2024-05-01"));
        f.chip(QStringLiteral("文档"));
        // The documents chip takes the pdf and the text file. The bad record's mime type cannot be
        // read, so the chip leaves it out.
        QCOMPARE(f.shownNames(), (QStringList{"年度报告.pdf", "b.txt"}));
        f.chip(QStringLiteral("全部"));
        f.field(QStringLiteral("fileSearch"))->setText(QStringLiteral("B.TXT"));
        // The search ignores case, so "B.TXT" finds "b.txt".
        QCOMPARE(f.shownNames(), QStringList{"b.txt"});
    }

    // A 401 reload pops the page while one of its dialogs is open: the dialog goes with the page
    // and nothing it would resume runs.
    void itsDialogsCloseWithThePage_data() {
        QTest::addColumn<QString>("opened");
        // Each row names the object name of the dialog or sheet opened before the page is popped.
        QTest::newRow("delete confirmation") << "fileDeleteDialog";
        QTest::newRow("friend chooser") << "friendChooser";
        QTest::newRow("upload sheet") << "fileUploadSheet";
    }
    void itsDialogsCloseWithThePage() {
        QFETCH(QString, opened);
        Files f;
        QVERIFY(f.open());
        // The delete confirmation and the friend chooser are opened from row buttons, the upload
        // sheet from the upload button.
        if (opened == QLatin1String("fileDeleteDialog"))
            f.clickInRow(QStringLiteral("会议纪要.txt"), "fileDelete");
        else if (opened == QLatin1String("friendChooser"))
            f.clickInRow(QStringLiteral("风景.png"), "fileShare");
        else
            QTest::mouseClick(f.page->findChild<QPushButton*>(QStringLiteral("fileUpload")), Qt::LeftButton);
        // QPointer becomes null if the dialog is deleted, so the checks below stay valid whether
        // the dialog is destroyed or only hidden.
        QPointer<QWidget> dialog = f.waitFor<QWidget>(opened);
        QVERIFY(dialog);
        f.app.backend().script("GET", kFilesPath, ScriptedAnswer::json(401, {{"message", "401:未授权，请重新登录"}}));
        // Starts the reload directly while the dialog is still open. The 401 answer then pops the
        // page beneath the dialog.
        fireAndForget(f.page->loadData());
        QTRY_COMPARE(f.app.topPage(), QStringLiteral("mainPage"));
        QTRY_VERIFY(!dialog || !dialog->isVisible());
        QVERIFY(f.settle());
        // Only the expired sign-in message appears. The closed dialog produces no message of its
        // own.
        QCOMPARE(f.snackBars(), QStringList{"登录已过期，请重新登录"});
        // No delete and no send request was made, so the delete or share that the dialog would
        // have led to never ran.
        QVERIFY(f.requests(kDeletePath).isEmpty());
        QVERIFY(f.requests(kSendPath).isEmpty());
    }

    // ---- uploads ----

    // The picker's copies are handed back once their upload ended, also when one failed.
    void picturesAreReleasedWhenTheirUploadEnds_data() {
        QTest::addColumn<bool>("fails");
        QTest::newRow("uploaded") << false;
        QTest::newRow("the second fails") << true;
    }
    void picturesAreReleasedWhenTheirUploadEnds() {
        QFETCH(bool, fails);
        Files f;
        QVERIFY(f.open());
        // In the failing case the second path lies in the temporary folder but is never written,
        // so its upload cannot read the file.
        const PickedFile second =
            fails ? PickedFile{f.folder.filePath(QStringLiteral("gone.png")), QStringLiteral("gone.png")}
                  : f.file("p2.png", "png2");
        // The fake gallery returns these three pictures in this order. released records each path
        // the page hands back.
        f.app.imagePicker().pictures = {f.file("p1.png", "png1"), second, f.file("p3.png", "png3")};
        f.startUpload("uploadFromGallery", std::nullopt);
        QTRY_COMPARE(f.snackBars().size(), 1);
        // Exactly one message. It starts with the upload-failed prefix only in the failing case.
        QCOMPARE(f.snackBars().first().startsWith(QStringLiteral("上传失败: ")), fails);
        QStringList picked;
        for (const PickedFile& file : f.app.imagePicker().pictures) picked << file.path;
        // Every picked copy is released, including the third picture that was never uploaded after
        // the second failed.
        QTRY_COMPARE(QSet<QString>(f.app.imagePicker().released.cbegin(), f.app.imagePicker().released.cend()),
                     QSet<QString>(picked.cbegin(), picked.cend()));
        // With the failure, only the first picture reaches the server. Neither the unreadable
        // second nor the third after it sends a request.
        QCOMPARE(f.requests(kUploadPath).size(), fails ? 1 : 3);
    }

    void cancellingDuringTheSecondOfThreeUploads() {
        Files f;
        QVERIFY(f.open());
        f.app.filePicker().files = {f.file("a.txt"), f.file("b.txt"), f.file("c.txt")};
        const Json stored = {{"success", true}, {"file", {{"id", 99}}}};
        // Each upload answer is delayed by 300 ms, which leaves time to cancel while the second of
        // the three is in flight.
        f.app.backend().script("POST", kUploadPath, ScriptedAnswer::json(200, stored).after(300));
        const qsizetype loads = f.requests(kFilesPath).size();
        // The description has surrounding spaces. Every upload below carries it trimmed.
        f.startUpload("uploadFromFiles", QStringLiteral("  季度资料 "));
        QTRY_VERIFY(f.progress());
        // The status counts from 1 and names the file being sent, so "2/3" means the second upload
        // is under way.
        QTRY_COMPARE(f.progress()->status(), QStringLiteral("正在上传 2/3: b.txt"));
        QTest::mouseClick(f.progress()->findChild<QPushButton*>(QStringLiteral("progressCancel")), Qt::LeftButton);
        QTRY_VERIFY(!f.progress());
        // The upload in flight when cancel was pressed still finishes and is counted, giving two.
        // The third is never sent, and the list reloads afterwards.
        QTRY_COMPARE(f.snackBars(), QStringList{"上传已取消，已上传 2 个文件"});
        QTRY_VERIFY(f.requests(kFilesPath).size() > loads);
        const QList<RecordedRequest> uploads = f.requests(kUploadPath);
        QCOMPARE(uploads.size(), 2);
        for (const RecordedRequest& upload : uploads)
            QCOMPARE(upload.json().value("description", ""), std::string("季度资料"));
    }

    void skippingTheDescriptionSendsItEmpty() {
        Files f;
        QVERIFY(f.open());
        f.app.imagePicker().pictures = {f.file("p1.png", "png1"), f.file("p2.png", "png2")};
        f.startUpload("uploadFromGallery", std::nullopt);
        QTRY_COMPARE(f.snackBars(), QStringList{"成功上传 2 个文件"});
        const QList<RecordedRequest> uploads = f.requests(kUploadPath);
        QCOMPARE(uploads.size(), 2);
        // With the description skipped, the field is still sent, as an empty string. The "?"
        // default would show if it were missing.
        for (const RecordedRequest& upload : uploads) QCOMPARE(upload.json().value("description", "?"), std::string());
        // No size or quality limit on the gallery's pictures.
        QCOMPARE(f.app.imagePicker().calls.value(0).second.maxWidth, 0);
        QTRY_VERIFY(f.shownNames().contains(QStringLiteral("p2.png")));
    }

    void aFailedUploadReportsAndKeepsWhatWasSent() {
        Files f;
        QVERIFY(f.open());
        // The missing file sits between two real ones, so the first upload succeeds before the
        // failure and the third is never reached.
        PickedFile missing{f.folder.filePath(QStringLiteral("gone.txt")), QStringLiteral("gone.txt")};
        f.app.filePicker().files = {f.file("first.txt"), missing, f.file("third.txt")};
        f.startUpload("uploadFromFiles", QStringLiteral("x"));
        QTRY_COMPARE(f.snackBars().size(), 1);
        QVERIFY2(f.snackBars().first().startsWith(QStringLiteral("上传失败: ")), qPrintable(f.snackBars().first()));
        QVERIFY(!f.progress());
        // Only the first file was sent. The failure stops the sequence before the third.
        QCOMPARE(f.requests(kUploadPath).size(), 1);
        // The page does not reload after the failure. The uploaded first file appears only after a
        // manual refresh, and the third never exists on the server.
        QVERIFY(!f.shownNames().contains(QStringLiteral("first.txt")));
        QVERIFY(f.reloaded());
        QVERIFY(f.shownNames().contains(QStringLiteral("first.txt")));
        QVERIFY(!f.shownNames().contains(QStringLiteral("third.txt")));
    }

    void aFailureAfterCancelStillReports() {
        Files f;
        QVERIFY(f.open());
        f.app.filePicker().files = {f.file("a.txt"), f.file("b.txt")};
        // Each upload is dropped without an answer after 300 ms, so the first request fails after
        // cancel has already been pressed.
        f.app.backend().script("POST", kUploadPath, ScriptedAnswer::drop().after(300));
        f.startUpload("uploadFromFiles", std::nullopt);
        QTRY_VERIFY(f.progress());
        QTest::mouseClick(f.progress()->findChild<QPushButton*>(QStringLiteral("progressCancel")), Qt::LeftButton);
        // Cancel closes the progress dialog at once, without waiting for the upload in flight.
        QVERIFY(!f.progress());
        QTRY_COMPARE(f.snackBars().size(), 1);
        // The failure that arrives after the cancel is still reported. The page stays on top and
        // no second upload is sent.
        QVERIFY(f.snackBars().first().startsWith(QStringLiteral("上传失败: ")));
        QCOMPARE(f.top(), f.page);
        QCOMPARE(f.requests(kUploadPath).size(), 1);
    }

    void theCameraFailsHere() {
        Files f;
        QVERIFY(f.open());
        // The fake image picker fails with this text, which the message repeats after its prefix.
        f.app.imagePicker().error = QStringLiteral("此设备没有可用的相机");
        f.startUpload("uploadFromCamera", std::nullopt);
        QTRY_COMPARE(f.snackBars(), QStringList{"文件选择失败: 此设备没有可用的相机"});
        QVERIFY(f.requests(kUploadPath).isEmpty());
    }

    // ---- downloads ----

    void oneFileDownloadsAndIsSaved() {
        Files f;
        QVERIFY(f.open());
        // A single download is handed to the recording share sheet, whose first record keeps the
        // share text, the saved path and the bytes.
        f.clickInRow(QStringLiteral("会议纪要.txt"), "fileDownload");
        QTRY_COMPARE(f.snackBars(), QStringList{"文件已保存"});
        const RecordingShareSheet::Shared shared = f.app.share().shared.value(0);
        QCOMPARE(shared.text, QStringLiteral("保存文件: 会议纪要.txt"));
        QCOMPARE(QFileInfo(shared.path).fileName(), QStringLiteral("会议纪要.txt"));
        // The saved bytes start with the demo body of the meeting-notes file.
        QVERIFY(shared.content.startsWith("会议纪要"));
        QVERIFY(!f.progress());
    }

    void aHostileNameStaysInTheDownloadsFolder() {
        Files f;
        // A demo file whose name carries parent-directory parts, with id 50.
        f.world->state()["files"].push_back({{"id", 50},
                                             {"user_id", 1},
                                             {"original_name", "../../逃逸.txt"},
                                             {"mime_type", "text/plain"},
                                             {"created_at", "2024-01-01 00:00:00"}});
        // The demo world keeps file bodies as base64 under the id as a string key. This body is
        // what the download must save.
        f.world->state()["file_bodies"]["50"] = QByteArray("inside").toBase64().toStdString();
        QVERIFY(f.open());
        QVERIFY(f.indexOf(QStringLiteral("../../逃逸.txt")) >= 0);
        QCOMPARE(f.row(QStringLiteral("../../逃逸.txt")).name, QStringLiteral("../../逃逸.txt"));
        f.clickInRow(QStringLiteral("../../逃逸.txt"), "fileDownload");
        QTRY_COMPARE(f.app.share().shared.size(), 1);
        const QFileInfo saved(f.app.share().shared.first().path);
        // Only the last part of the name is kept, and the file lands directly inside the downloads
        // folder, not above it.
        QCOMPARE(saved.fileName(), QStringLiteral("逃逸.txt"));
        QCOMPARE(saved.absolutePath(), QFileInfo(f.app.root().context().downloads.folder()).absoluteFilePath());
        QCOMPARE(f.app.share().shared.first().content, QByteArray("inside"));
    }

    void selectedFilesDownloadInShownOrderAndShareOnce() {
        Files f;
        QVERIFY(f.open());
        f.clickBar("fileSelectMode");
        // Download-selected is hidden until at least one file is selected.
        QVERIFY(!f.barButton("fileDownloadSelected")->isVisible());
        f.tap(QStringLiteral("年度报告.pdf"));
        f.tap(QStringLiteral("风景.png"));
        QVERIFY(f.barButton("fileDownloadSelected")->isVisible());
        f.clickBar("fileDownloadSelected");
        QTRY_COMPARE(f.snackBars(), QStringList{"成功下载 2 个文件"});
        QCOMPARE(f.app.share().batches.size(), 1);
        QStringList names;
        for (const QString& path : f.app.share().batches.first()) names << QFileInfo(path).fileName();
        // The pdf was tapped first, but the batch follows shown order, so the png comes first. All
        // files go to the share sheet in one batch.
        QCOMPARE(names, (QStringList{"风景.png", "年度报告.pdf"}));
        QCOMPARE(f.app.share().shared.value(0).text, QStringLiteral("保存 2 个文件"));
        // The first shared record carries the batch text and the png's bytes, which start with the
        // PNG signature.
        QVERIFY(f.app.share().shared.value(0).content.startsWith("\x89PNG"));
        // A successful batch leaves selection mode and clears the selection.
        QVERIFY(!f.page->isSelectionMode());
        QVERIFY(f.page->selectedIds().isEmpty());
    }

    void aRefusedBatchKeepsTheSelection() {
        Files f;
        QVERIFY(f.open());
        // The recording share sheet now refuses, as if the user dismissed it.
        f.app.share().accept = false;
        f.clickBar("fileSelectMode");
        f.tap(QStringLiteral("风景.png"));
        f.clickBar("fileDownloadSelected");
        QTRY_COMPARE(f.app.share().batches.size(), 1);
        QVERIFY(f.settle());
        // A refused batch shows no message and keeps both selection mode and the selected file, so
        // the user can try again.
        QVERIFY(f.snackBars().isEmpty());
        QVERIFY(f.page->isSelectionMode());
        QCOMPARE(f.page->selectedIds().size(), 1);
    }

    // ---- share with a friend, delete ----

    void sharingToAFriendSendsTheFileAsItsType_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        // The message type follows the file: a picture is sent as "image", the pdf as "file".
        QTest::newRow("png") << "风景.png"
                             << "image";
        QTest::newRow("pdf") << "年度报告.pdf"
                             << "file";
    }
    void sharingToAFriendSendsTheFileAsItsType() {
        QFETCH(QString, name);
        QFETCH(QString, type);
        Files f;
        QVERIFY(f.open());
        f.clickInRow(name, "fileShare");
        auto* list = f.waitFor<QListWidget>(QStringLiteral("friendChooserList"));
        QVERIFY(list);
        // The demo world's first friend is listed first, and a click on it shares at once.
        QCOMPARE(list->item(0)->text(), QStringLiteral("小明"));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        QTRY_COMPARE(f.snackBars(), QStringList{"已分享给 小明"});
        const Json sent = f.requests(kSendPath).value(0).json();
        QCOMPARE(sent.value("message_type", ""), type.toStdString());
        // The receiver is that friend's id, 2. file_id is the shared file's own id, and content is
        // a fixed prefix followed by the file name.
        QCOMPARE(sent.value("receiver_id", 0), 2);
        QCOMPARE(sent.value("file_id", qint64(0)), f.idOf(name));
        QCOMPARE(sent.value("content", ""), (QStringLiteral("分享了文件: ") + name).toStdString());
    }

    // A friend whose id cannot be read is listed but cannot be chosen, and the dialog says so;
    // an unreadable friend_id falls back to the id.
    void friendsWithoutAReadableIdAreNamed() {
        Files f;
        // The first friend's friend_id is a string that is not a number. The second has a null
        // friend_id plus an id and a plain username field.
        const Json friends = Json::parse(R"([{"friend_id": "abc", "friend_username": "无名"},
                                              {"friend_id": null, "id": 3, "username": "小红"}])");
        f.app.backend().script("GET", kFriendsPath,
                               ScriptedAnswer::json(200, {{"success", true}, {"friends", friends}}));
        QVERIFY(f.open());
        f.clickInRow(QStringLiteral("风景.png"), "fileShare");
        auto* list = f.waitFor<QListWidget>(QStringLiteral("friendChooserList"));
        QVERIFY(list);
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(0)->text(), QStringLiteral("无名"));
        // The unreadable friend is listed by name but disabled, and the note counts one such
        // friend.
        QVERIFY(!(list->item(0)->flags() & Qt::ItemIsEnabled));
        auto* note = list->window()->findChild<QLabel*>(QStringLiteral("friendChooserUnreadable"));
        QVERIFY(note);
        QCOMPARE(note->text(), QStringLiteral("有 1 位好友的ID无法读取，不能分享给他们"));
        // A click on the second friend uses the id field, 3, as the receiver.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
        QTRY_COMPARE(f.snackBars(), QStringList{"已分享给 小红"});
        QCOMPARE(f.requests(kSendPath).value(0).json().value("receiver_id", 0), 3);
    }

    void withoutFriendsNothingIsShared() {
        Files f;
        QVERIFY(f.open());
        f.app.backend().script("GET", kFriendsPath,
                               ScriptedAnswer::json(200, {{"success", true}, {"friends", Json::array()}}));
        f.clickInRow(QStringLiteral("风景.png"), "fileShare");
        // An empty friend list ends the share with a message. No chooser choice is needed and no
        // message is sent.
        QTRY_COMPARE(f.snackBars(), QStringList{"您还没有好友，无法分享文件"});
        QVERIFY(f.requests(kSendPath).isEmpty());
    }

    void deletingAsksThenReloads_data() {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }
    void deletingAsksThenReloads() {
        QFETCH(bool, confirm);
        Files f;
        QVERIFY(f.open());
        f.clickInRow(QStringLiteral("会议纪要.txt"), "fileDelete");
        auto* dialog = f.waitFor<QDialog>(QStringLiteral("fileDeleteDialog"));
        QVERIFY(dialog);
        // The confirmation quotes the file name.
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("fileDeleteText"))->text(),
                 QStringLiteral("确定要删除文件 \"会议纪要.txt\" 吗？"));
        QTest::mouseClick(dialog->findChild<QPushButton*>(confirm ? QStringLiteral("fileDeleteConfirm")
                                                                  : QStringLiteral("fileDeleteCancel")),
                          Qt::LeftButton);
        if (confirm) {
            QTRY_COMPARE(f.snackBars(), QStringList{"删除成功"});
            QTRY_VERIFY(!f.shownNames().contains(QStringLiteral("会议纪要.txt")));
            // The confirmed delete sends the file's id, 2, and the reload removes the row.
            QCOMPARE(f.requests(kDeletePath).value(0).json().value("id", 0), 2);
        } else {
            QVERIFY(f.settle());
            // Cancelling sends nothing and shows no message.
            QVERIFY(f.requests(kDeletePath).isEmpty());
            QVERIFY(f.snackBars().isEmpty());
        }
    }

    // ---- the picture viewer ----

    void tappingAPictureOpensTheViewerAtIt() {
        Files f;
        QVERIFY(f.open());
        // A document between the two pictures does not count.
        f.tap(QStringLiteral("海边日落.jpg"));
        // The tap pushes the viewer. Its index counts only pictures, so the jpg is 1 and the
        // counter reads 2 of 2; the video is not counted.
        auto* viewer = qobject_cast<ImageViewerPage*>(f.top());
        QVERIFY(viewer);
        QCOMPARE(viewer->currentIndex(), 1);
        QCOMPARE(viewer->counterText(), QStringLiteral("2 / 2"));
        // The viewer opens at the tapped picture and starts loading it.
        QTRY_VERIFY(viewer->currentSlide()->loader()->hasImage());
        // A document's row does nothing on a tap.
        QTest::mouseClick(viewer->findChild<QToolButton*>(QStringLiteral("viewerClose")), Qt::LeftButton);
        QCOMPARE(f.top(), f.page);
        // Tapping the pdf leaves the page on top.
        f.tap(QStringLiteral("年度报告.pdf"));
        QCOMPARE(f.top(), f.page);
    }

    void theViewerSwipesCountsAndToggles() {
        Files f;
        QVERIFY(f.startSignedIn());
        Json images = Json::array();
        // The viewer is built directly from three entries, with id 1 appearing twice. It starts at
        // index 2, the last one.
        for (int id : {1, 3, 1})
            images.push_back({{"id", id},
                              {"file_path", QStringLiteral("/api/file/%1/download").arg(id)},
                              {"mime_type", "image/png"}});
        auto* viewer = new ImageViewerPage(f.app.root().context(), images, 2);
        QVERIFY(f.push(viewer));
        QCOMPARE(viewer->counterText(), QStringLiteral("3 / 3"));
        QCOMPARE(viewer->findChild<QLabel*>(QStringLiteral("viewerCounter"))->text(), QStringLiteral("3 / 3"));
        // The left arrow key moves back one picture.
        QTest::keyClick(viewer, Qt::Key_Left);
        QCOMPARE(viewer->counterText(), QStringLiteral("2 / 3"));
        QTRY_VERIFY(viewer->currentSlide()->loader()->hasImage());
        ZoomImageView* view = viewer->currentSlide()->view();
        // A drag to the right past the share moves back one; at the first picture it bounces.
        // Screen positions stay where the drag began, as a real pointer's do while the picture moves.
        auto drag = [&](int dx) {
            // Waits until the slide sits at x 0, so an earlier slide animation has ended before
            // the next drag begins.
            QTRY_COMPARE(view->parentWidget()->x(), 0);
            const QPoint middle = view->rect().center();
            const QPoint origin = view->mapToGlobal(QPoint(0, 0));
            auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
                QMouseEvent event(type, QPointF(at), QPointF(origin + at), button, buttons, Qt::NoModifier);
                QApplication::sendEvent(view, &event);
            };
            send(QEvent::MouseButtonPress, middle, Qt::LeftButton, Qt::LeftButton);
            // Four moves in quarter steps, then a release at the full distance, as a real drag
            // would send them.
            for (int step = 1; step <= 4; ++step)
                send(QEvent::MouseMove, middle + QPoint(dx * step / 4, 0), Qt::NoButton, Qt::LeftButton);
            send(QEvent::MouseButtonRelease, middle + QPoint(dx, 0), Qt::LeftButton, Qt::NoButton);
        };
        // A drag of half the view's width to the right moves back from the second picture to the
        // first.
        drag(view->width() / 2);
        QCOMPARE(viewer->counterText(), QStringLiteral("1 / 3"));
        view = viewer->currentSlide()->view();
        // At the first picture the same drag bounces: the counter stays at 1 and the controls stay
        // shown.
        drag(view->width() / 2);
        QCOMPARE(viewer->counterText(), QStringLiteral("1 / 3"));
        QVERIFY(viewer->controlsShown());
        QTRY_VERIFY(viewer->currentSlide()->loader()->hasImage());
        view = viewer->currentSlide()->view();
        // A single click hides the controls and the top bar. The next click shows them again.
        QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
        QVERIFY(!viewer->controlsShown());
        QVERIFY(!viewer->findChild<QWidget*>(QStringLiteral("viewerTopBar"))->isVisible());
        QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
        QVERIFY(viewer->controlsShown());
        QVERIFY(viewer->findChild<QWidget*>(QStringLiteral("viewerBottomBar"))->isVisible());
        // Zoom runs from the fit to twice the cover.
        QVERIFY(view->maxZoom() >= 2.0);
        // A file_path that is already a full address is returned unchanged.
        QVERIFY(viewer->imageUrl({{"file_path", "https://example.org/a.png"}}) ==
                QStringLiteral("https://example.org/a.png"));
    }

    void theInformationSheetListsItsRows_data() {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QStringList>("values");
        // 1048575 bytes is one byte short of 1 MiB, so it stays in KB: 1048575 / 1024 gives about
        // 1023.999, shown as 1024.0 KB.
        QTest::newRow("with description")
            << QByteArray(
                   R"({"id":1,"original_name":"a.png","file_size":1048575,"created_at":"2024-01-02","description":"海"})")
            << QStringList{"a.png", "1024.0 KB", "2024-01-02", "海"};
        // 1048576 bytes is exactly 1 MiB, shown as 1.0 MB. Without a description, only three rows
        // are listed.
        QTest::newRow("without description") << QByteArray(R"({"id":1,"original_name":"b.png","file_size":1048576})")
                                             << QStringList{"b.png", "1.0 MB", ""};
        QTest::newRow("empty description")
            << QByteArray(R"({"id":1,"file_size":"12","description":""})") << QStringList{"", "12 B", ""};
    }
    void theInformationSheetListsItsRows() {
        QFETCH(QByteArray, entry);
        QFETCH(QStringList, values);
        Files f;
        QVERIFY(f.startSignedIn());
        Json image = json::parse(entry);
        image["mime_type"] = "image/png";
        auto* viewer = new ImageViewerPage(f.app.root().context(), Json::array({image}), 0);
        QVERIFY(f.push(viewer));
        QTest::mouseClick(viewer->findChild<QToolButton*>(QStringLiteral("viewerInfo")), Qt::LeftButton);
        auto* sheet = f.waitFor<QWidget>(QStringLiteral("imageInfoSheet"));
        QVERIFY(sheet);
        QCOMPARE(sheet->findChild<QLabel*>(QStringLiteral("imageInfoHeading"))->text(), QStringLiteral("图片信息"));
        QStringList labels, shown;
        for (QLabel* label : sheet->findChildren<QLabel*>(QStringLiteral("imageInfoLabel"))) labels << label->text();
        for (QLabel* value : sheet->findChildren<QLabel*>(QStringLiteral("imageInfoValue"))) shown << value->text();
        QStringList expected{"文件名:", "大小:", "上传时间:", "描述:"};
        // Labels are compared with the first N of the expected list, so the description label
        // appears only when a fourth value is expected.
        QCOMPARE(labels, expected.mid(0, values.size()));
        QCOMPARE(shown, values);
    }

    // Shared from the picture's own address: an entry without an id shares too; the ring shows
    // the bytes loaded.
    void aPictureWithoutAnIdShares() {
        Files f;
        QVERIFY(f.startSignedIn());
        // The entry has a file path but no id. Sharing works from the picture's path alone.
        const Json image = {{"file_path", "/api/file/1/download"}, {"mime_type", "image/png"}, {"original_name", "无号.png"}};
        auto* viewer = new ImageViewerPage(f.app.root().context(), Json::array({image}), 0);
        QVERIFY(f.push(viewer));
        QTRY_VERIFY(viewer->currentSlide()->loader()->hasImage());
        // After loading, the progress ring reports 1.0, meaning every byte has been loaded.
        QCOMPARE(viewer->currentSlide()->findChild<ProgressRing*>(QStringLiteral("viewerProgress"))->progress(),
                 std::optional<double>(1.0));
        QTest::mouseClick(viewer->findChild<QToolButton*>(QStringLiteral("viewerShare")), Qt::LeftButton);
        QTRY_COMPARE(f.app.share().shared.size(), 1);
        // The shared file takes the entry's original name, and its bytes start with the PNG
        // signature.
        QCOMPARE(QFileInfo(f.app.share().shared.first().path).fileName(), QStringLiteral("无号.png"));
        QVERIFY(f.app.share().shared.first().content.startsWith("\x89PNG"));
        QVERIFY(f.snackBars().isEmpty());
    }

    void sharingAPictureKeepsItsName() {
        Files f;
        QVERIFY(f.open());
        f.tap(QStringLiteral("风景.png"));
        auto* viewer = qobject_cast<ImageViewerPage*>(f.top());
        QVERIFY(viewer);
        QTest::mouseClick(viewer->findChild<QToolButton*>(QStringLiteral("viewerShare")), Qt::LeftButton);
        QTRY_COMPARE(f.app.share().shared.size(), 1);
        const RecordingShareSheet::Shared shared = f.app.share().shared.first();
        QCOMPARE(QFileInfo(shared.path).fileName(), QStringLiteral("风景.png"));
        // The share text comes from the demo picture's entry, and the file keeps the picture's
        // name.
        QCOMPARE(shared.text, QStringLiteral("示例图片"));
        QVERIFY(shared.content.startsWith("\x89PNG"));
        // The saved path does not contain the session token.
        QVERIFY(!shared.path.contains(f.app.root().context().api.token().value_or("-")));
        QVERIFY(f.snackBars().isEmpty());
    }
};

// Creates the application, then runs each private slot as a test function. Each _data slot
// supplies the rows for the slot of the same name.
QTEST_MAIN(TestFileManagerPage)
#include "tst_file_manager_page.moc"
