// The file manager over the demo world: its load, filters, selection, the transfers with fake
// pickers and a recording share sheet, and the picture viewer.
#include "app/main_page.h"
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
#include "widgets/zoom_image_view.h"

#include <QCheckBox>
#include <QDialog>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

using namespace std::chrono_literals;

constexpr const char* kFilesPath = "/ai/api/files";
constexpr const char* kUploadPath = "/ai/api/file/upload";
constexpr const char* kDeletePath = "/ai/api/file/delete";
constexpr const char* kFriendsPath = "/ai/api/social/friends/list";
constexpr const char* kSendPath = "/ai/api/social/messages/send";

struct Files : PageFixture {
    Files() : PageFixture(demoToken()) {}
    FileManagerPage* page = nullptr;
    QTemporaryDir folder;

    bool open() {
        if (!startSignedIn()) return false;
        page = new FileManagerPage(app.root().context());
        if (!push(page)) return false;
        return QTest::qWaitFor([&] { return !page->isLoading() && page->shownCount() > 0; }, 10000);
    }
    QStringList shownNames() const {
        QStringList names;
        for (const Json& entry : page->shownFiles()) names << QString::fromStdString(entry.value("original_name", ""));
        return names;
    }
    qint64 idOf(const QString& name) const {
        for (const Json& entry : page->loadedFiles())
            if (QString::fromStdString(entry.value("original_name", "")) == name) return entry.at("id").get<qint64>();
        return -1;
    }
    int indexOf(const QString& name) const { return int(shownNames().indexOf(name)); }
    FileRow* row(const QString& name) const { return page->rows()->rowAt(indexOf(name)); }
    template <typename T = QToolButton>
    T* barButton(const char* name) const {
        return page->findChild<T*>(QString::fromLatin1(name));
    }
    void clickBar(const char* name) { QTest::mouseClick(barButton(name), Qt::LeftButton); }
    void clickInRow(const QString& name, const char* button) {
        QTest::mouseClick(row(name)->findChild<QToolButton*>(QString::fromLatin1(button)), Qt::LeftButton);
    }
    void chip(const QString& category) {
        QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("fileChip_") + category), Qt::LeftButton);
    }
    bool reloaded() {
        const qsizetype before = requests(kFilesPath).size();
        clickBar("fileRefresh");
        return QTest::qWaitFor([&] { return requests(kFilesPath).size() > before && !page->isLoading(); }, 10000);
    }
    // A file on disk to upload.
    PickedFile file(const QString& name, const QByteArray& body = "正文") {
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
                for (QWidget* w : QApplication::topLevelWidgets())
                    if ((found = (w->objectName() == name ? qobject_cast<T*>(w) : w->findChild<T*>(name))) &&
                        found->isVisible())
                        return true;
                found = nullptr;
                return false;
            },
            5000);
        return found;
    }
    // Chooses the upload source from the sheet and answers the description dialog.
    void startUpload(const char* source, std::optional<QString> description) {
        QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("fileUpload")), Qt::LeftButton);
        auto* choice = waitFor<QPushButton>(QString::fromLatin1(source));
        QVERIFY(choice);
        QTest::mouseClick(choice, Qt::LeftButton);
        if (QString::fromLatin1(source) == QLatin1String("uploadCancel")) return;
        auto* dialog = waitFor<QDialog>(QStringLiteral("fileDescriptionDialog"));
        if (!dialog) return;
        if (description) {
            dialog->findChild<QPlainTextEdit*>(QStringLiteral("fileDescription"))->setPlainText(*description);
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("fileDescriptionConfirm")),
                              Qt::LeftButton);
        } else {
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("fileDescriptionSkip")), Qt::LeftButton);
        }
    }
    ProgressDialog* progress() const {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<ProgressDialog*>(w); d && d->isVisible()) return d;
        return nullptr;
    }
};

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
        QCOMPARE(statValue(f.page, "statTotalFiles"), QStringLiteral("10"));
        QCOMPARE(statValue(f.page, "statTodayUploads"), QStringLiteral("2"));
        QVERIFY(statValue(f.page, "statStorage").endsWith(QLatin1String(" KB")));
        QCOMPARE(f.page->shownCount(), 10);
        FileRow* text = f.row(QStringLiteral("会议纪要.txt"));
        QVERIFY(text);
        QCOMPARE(text->findChild<QLabel*>(QStringLiteral("fileName"))->text(), QStringLiteral("会议纪要.txt"));
        QCOMPARE(text->findChild<QLabel*>(QStringLiteral("fileName"))->textFormat(), Qt::PlainText);
        QVERIFY(text->findChild<QLabel*>(QStringLiteral("fileSize"))->text().startsWith(QStringLiteral("大小: ")));
        QCOMPARE(text->findChild<QLabel*>(QStringLiteral("fileTime"))->text(),
                 QStringLiteral("上传时间: 2024-05-01 12:05:00"));
        // Pictures and the video's preview load through the protected address; the rest show an icon.
        FileRow* picture = f.row(QStringLiteral("风景.png"));
        QTRY_VERIFY(picture->thumbnail()->hasImage());
        QCOMPARE(picture->thumbnail()->url().path(), QStringLiteral("/ai/api/file/1/download"));
        FileRow* video = f.row(QStringLiteral("旅行视频.mp4"));
        QTRY_VERIFY(video->thumbnail()->hasImage());
        QVERIFY(video->findChild<QWidget*>(QStringLiteral("fileVideoVeil"))->isVisible());
        QVERIFY(f.row(QStringLiteral("预算表.xlsx"))->findChild<QLabel*>(QStringLiteral("fileKindIcon"))->isVisible());
        QVERIFY(!f.row(QStringLiteral("预算表.xlsx"))->thumbnail()->isVisible());
    }

    void chipsAndSearchFilterAndSurviveARefresh() {
        Files f;
        QVERIFY(f.open());
        f.chip(QStringLiteral("图片"));
        QCOMPARE(f.shownNames(), (QStringList{"风景.png", "海边日落.jpg"}));
        QVERIFY(f.reloaded());
        QCOMPARE(f.shownNames(), (QStringList{"风景.png", "海边日落.jpg"}));
        f.chip(QStringLiteral("全部"));
        f.field(QStringLiteral("fileSearch"))->setText(QStringLiteral("REPORT"));
        QCOMPARE(f.shownNames(), QStringList{"年度报告.pdf"});
        f.field(QStringLiteral("fileSearch"))->setText(QStringLiteral("没有这个"));
        QCOMPARE(f.page->shownCount(), 0);
        QVERIFY(f.page->findChild<QWidget*>(QStringLiteral("fileEmpty"))->isVisible());
    }

    void selectAllComparesTheIds_data() {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QStringList>("afterPress");
        const QStringList pictures{"风景.png", "海边日落.jpg"};
        QTest::newRow("one of two") << QStringList{"风景.png"} << pictures;
        QTest::newRow("both") << pictures << QStringList{};
        // As many ids as shown files, one of them hidden by the chip: it still selects all.
        QTest::newRow("a hidden id") << QStringList{"风景.png", "会议纪要.txt"} << pictures;
    }
    void selectAllComparesTheIds() {
        QFETCH(QStringList, selected);
        QFETCH(QStringList, afterPress);
        Files f;
        QVERIFY(f.open());
        f.clickBar("fileSelectMode");
        QVERIFY(f.page->isSelectionMode());
        for (const QString& name : selected) QTest::mouseClick(f.row(name), Qt::LeftButton);
        QCOMPARE(f.page->selectedIds().size(), selected.size());
        QCOMPARE(f.page->findChild<AppBar*>()->title(), QStringLiteral("已选择 %1 个文件").arg(selected.size()));
        f.chip(QStringLiteral("图片"));
        auto ids = [&](const QStringList& names) {
            QSet<qint64> out;
            for (const QString& name : names) out << f.idOf(name);
            return out;
        };
        f.clickBar("fileSelectAll");
        QCOMPARE(f.page->selectedIds(), ids(afterPress));
        f.clickBar("fileSelectAll");
        QCOMPARE(f.page->selectedIds(), afterPress.isEmpty() ? ids({"风景.png", "海边日落.jpg"}) : QSet<qint64>());
        // The checkboxes follow; leaving selection mode empties the selection.
        QCOMPARE(f.row(QStringLiteral("风景.png"))->checkBox()->isChecked(),
                 f.page->selectedIds().contains(f.idOf(QStringLiteral("风景.png"))));
        f.clickBar("fileSelectionClose");
        QVERIFY(!f.page->isSelectionMode());
        QVERIFY(f.page->selectedIds().isEmpty());
    }

    void aSignInThatExpiredLeadsHome() {
        Files f;
        QVERIFY(f.open());
        f.app.backend().script("GET", kFilesPath, ScriptedAnswer::json(401, {{"message", "no"}}));
        f.clickBar("fileRefresh");
        QTRY_COMPARE(f.snackBars(), QStringList{"登录已过期，请重新登录"});
        QTRY_COMPARE(f.app.topPage(), QStringLiteral("mainPage"));
        QVERIFY(f.app.root().context().api.token());
    }

    void aListThatIsNotAListKeepsTheRows() {
        Files f;
        QVERIFY(f.open());
        f.app.backend().script("GET", kFilesPath, ScriptedAnswer::json(200, {{"files", Json::array()}}));
        f.clickBar("fileRefresh");
        QTRY_COMPARE(f.snackBars().size(), 1);
        QVERIFY(f.snackBars().first().startsWith(QStringLiteral("加载失败: ")));
        QTRY_VERIFY(!f.page->isLoading());
        QCOMPARE(f.page->shownCount(), 10);
    }

    void theReloadStartedLastSetsTheLists() {
        Files f;
        QVERIFY(f.open());
        const Json old = Json::parse(R"([{"id": 1, "original_name": "旧的.txt", "mime_type": "text/plain"}])");
        f.app.backend().scriptOnce("GET", kFilesPath, ScriptedAnswer::json(200, old).after(600));
        f.clickBar("fileRefresh");
        QTRY_COMPARE(f.requests(kFilesPath).size(), 2);
        f.clickBar("fileRefresh");
        QTRY_COMPARE(f.requests(kFilesPath).size(), 3);
        QTRY_VERIFY(!f.page->isLoading());
        QCOMPARE(f.page->shownCount(), 10);
        QVERIFY(!f.shownNames().contains(QStringLiteral("旧的.txt")));
    }

    // ---- uploads ----

    void cancellingDuringTheSecondOfThreeUploads() {
        Files f;
        QVERIFY(f.open());
        f.app.filePicker().files = {f.file("a.txt"), f.file("b.txt"), f.file("c.txt")};
        const Json stored = {{"success", true}, {"file", {{"id", 99}}}};
        f.app.backend().script("POST", kUploadPath, ScriptedAnswer::json(200, stored).after(300));
        const qsizetype loads = f.requests(kFilesPath).size();
        f.startUpload("uploadFromFiles", QStringLiteral("  季度资料 "));
        QTRY_VERIFY(f.progress());
        QTRY_COMPARE(f.progress()->status(), QStringLiteral("正在上传 2/3: b.txt"));
        QTest::mouseClick(f.progress()->findChild<QPushButton*>(QStringLiteral("progressCancel")), Qt::LeftButton);
        QTRY_VERIFY(!f.progress());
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
        for (const RecordedRequest& upload : uploads) QCOMPARE(upload.json().value("description", "?"), std::string());
        // No size or quality limit on the gallery's pictures.
        QCOMPARE(f.app.imagePicker().calls.value(0).second.maxWidth, 0);
        QTRY_VERIFY(f.shownNames().contains(QStringLiteral("p2.png")));
    }

    void aFailedUploadReportsAndKeepsWhatWasSent() {
        Files f;
        QVERIFY(f.open());
        PickedFile missing{f.folder.filePath(QStringLiteral("gone.txt")), QStringLiteral("gone.txt")};
        f.app.filePicker().files = {f.file("first.txt"), missing, f.file("third.txt")};
        f.startUpload("uploadFromFiles", QStringLiteral("x"));
        QTRY_COMPARE(f.snackBars().size(), 1);
        QVERIFY2(f.snackBars().first().startsWith(QStringLiteral("上传失败: ")), qPrintable(f.snackBars().first()));
        QVERIFY(!f.progress());
        QCOMPARE(f.requests(kUploadPath).size(), 1);
        QVERIFY(!f.shownNames().contains(QStringLiteral("first.txt")));
        QVERIFY(f.reloaded());
        QVERIFY(f.shownNames().contains(QStringLiteral("first.txt")));
        QVERIFY(!f.shownNames().contains(QStringLiteral("third.txt")));
    }

    void aFailureAfterCancelStillReports() {
        Files f;
        QVERIFY(f.open());
        f.app.filePicker().files = {f.file("a.txt"), f.file("b.txt")};
        f.app.backend().script("POST", kUploadPath, ScriptedAnswer::drop().after(300));
        f.startUpload("uploadFromFiles", std::nullopt);
        QTRY_VERIFY(f.progress());
        QTest::mouseClick(f.progress()->findChild<QPushButton*>(QStringLiteral("progressCancel")), Qt::LeftButton);
        QVERIFY(!f.progress());
        QTRY_COMPARE(f.snackBars().size(), 1);
        QVERIFY(f.snackBars().first().startsWith(QStringLiteral("上传失败: ")));
        QCOMPARE(f.top(), f.page);
        QCOMPARE(f.requests(kUploadPath).size(), 1);
    }

    void theCameraFailsHere() {
        Files f;
        QVERIFY(f.open());
        f.app.imagePicker().error = QStringLiteral("此设备没有可用的相机");
        f.startUpload("uploadFromCamera", std::nullopt);
        QTRY_COMPARE(f.snackBars(), QStringList{"文件选择失败: 此设备没有可用的相机"});
        QVERIFY(f.requests(kUploadPath).isEmpty());
    }

    // ---- downloads ----

    void oneFileDownloadsAndIsSaved() {
        Files f;
        QVERIFY(f.open());
        f.clickInRow(QStringLiteral("会议纪要.txt"), "fileDownload");
        QTRY_COMPARE(f.snackBars(), QStringList{"文件已保存"});
        const RecordingShareSheet::Shared shared = f.app.share().shared.value(0);
        QCOMPARE(shared.text, QStringLiteral("保存文件: 会议纪要.txt"));
        QCOMPARE(QFileInfo(shared.path).fileName(), QStringLiteral("会议纪要.txt"));
        QVERIFY(shared.content.startsWith("会议纪要"));
        QVERIFY(!f.progress());
    }

    void aHostileNameStaysInTheDownloadsFolder() {
        Files f;
        f.world->state()["files"].push_back({{"id", 50},
                                             {"user_id", 1},
                                             {"original_name", "../../逃逸.txt"},
                                             {"mime_type", "text/plain"},
                                             {"created_at", "2024-01-01 00:00:00"}});
        f.world->state()["file_bodies"]["50"] = QByteArray("inside").toBase64().toStdString();
        QVERIFY(f.open());
        FileRow* row = f.row(QStringLiteral("../../逃逸.txt"));
        QVERIFY(row);
        QCOMPARE(row->findChild<QLabel*>(QStringLiteral("fileName"))->text(), QStringLiteral("../../逃逸.txt"));
        QTest::mouseClick(row->findChild<QToolButton*>(QStringLiteral("fileDownload")), Qt::LeftButton);
        QTRY_COMPARE(f.app.share().shared.size(), 1);
        const QFileInfo saved(f.app.share().shared.first().path);
        QCOMPARE(saved.fileName(), QStringLiteral("逃逸.txt"));
        QCOMPARE(saved.absolutePath(), QFileInfo(f.app.root().context().downloads.folder()).absoluteFilePath());
        QCOMPARE(f.app.share().shared.first().content, QByteArray("inside"));
    }

    void selectedFilesDownloadInShownOrderAndShareOnce() {
        Files f;
        QVERIFY(f.open());
        f.clickBar("fileSelectMode");
        QVERIFY(!f.barButton("fileDownloadSelected")->isVisible());
        QTest::mouseClick(f.row(QStringLiteral("年度报告.pdf")), Qt::LeftButton);
        QTest::mouseClick(f.row(QStringLiteral("风景.png")), Qt::LeftButton);
        QVERIFY(f.barButton("fileDownloadSelected")->isVisible());
        f.clickBar("fileDownloadSelected");
        QTRY_COMPARE(f.snackBars(), QStringList{"成功下载 2 个文件"});
        QCOMPARE(f.app.share().batches.size(), 1);
        QStringList names;
        for (const QString& path : f.app.share().batches.first()) names << QFileInfo(path).fileName();
        QCOMPARE(names, (QStringList{"风景.png", "年度报告.pdf"}));
        QCOMPARE(f.app.share().shared.value(0).text, QStringLiteral("保存 2 个文件"));
        QVERIFY(f.app.share().shared.value(0).content.startsWith("\x89PNG"));
        QVERIFY(!f.page->isSelectionMode());
        QVERIFY(f.page->selectedIds().isEmpty());
    }

    void aRefusedBatchKeepsTheSelection() {
        Files f;
        QVERIFY(f.open());
        f.app.share().accept = false;
        f.clickBar("fileSelectMode");
        QTest::mouseClick(f.row(QStringLiteral("风景.png")), Qt::LeftButton);
        f.clickBar("fileDownloadSelected");
        QTRY_COMPARE(f.app.share().batches.size(), 1);
        QVERIFY(f.settle());
        QVERIFY(f.snackBars().isEmpty());
        QVERIFY(f.page->isSelectionMode());
        QCOMPARE(f.page->selectedIds().size(), 1);
    }

    // ---- share with a friend, delete ----

    void sharingToAFriendSendsTheFileAsItsType_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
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
        QCOMPARE(list->item(0)->text(), QStringLiteral("小明"));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        QTRY_COMPARE(f.snackBars(), QStringList{"已分享给 小明"});
        const Json sent = f.requests(kSendPath).value(0).json();
        QCOMPARE(sent.value("message_type", ""), type.toStdString());
        QCOMPARE(sent.value("receiver_id", 0), 2);
        QCOMPARE(sent.value("file_id", qint64(0)), f.idOf(name));
        QCOMPARE(sent.value("content", ""), (QStringLiteral("分享了文件: ") + name).toStdString());
    }

    void withoutFriendsNothingIsShared() {
        Files f;
        QVERIFY(f.open());
        f.app.backend().script("GET", kFriendsPath,
                               ScriptedAnswer::json(200, {{"success", true}, {"friends", Json::array()}}));
        f.clickInRow(QStringLiteral("风景.png"), "fileShare");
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
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("fileDeleteText"))->text(),
                 QStringLiteral("确定要删除文件 \"会议纪要.txt\" 吗？"));
        QTest::mouseClick(dialog->findChild<QPushButton*>(confirm ? QStringLiteral("fileDeleteConfirm")
                                                                  : QStringLiteral("fileDeleteCancel")),
                          Qt::LeftButton);
        if (confirm) {
            QTRY_COMPARE(f.snackBars(), QStringList{"删除成功"});
            QTRY_VERIFY(!f.shownNames().contains(QStringLiteral("会议纪要.txt")));
            QCOMPARE(f.requests(kDeletePath).value(0).json().value("id", 0), 2);
        } else {
            QVERIFY(f.settle());
            QVERIFY(f.requests(kDeletePath).isEmpty());
            QVERIFY(f.snackBars().isEmpty());
        }
    }

    // ---- the picture viewer ----

    void tappingAPictureOpensTheViewerAtIt() {
        Files f;
        QVERIFY(f.open());
        // A document between the two pictures does not count.
        QTest::mouseClick(f.row(QStringLiteral("海边日落.jpg")), Qt::LeftButton);
        auto* viewer = qobject_cast<ImageViewerPage*>(f.top());
        QVERIFY(viewer);
        QCOMPARE(viewer->currentIndex(), 1);
        QCOMPARE(viewer->counterText(), QStringLiteral("2 / 2"));
        QTRY_VERIFY(viewer->currentSlide()->loader()->hasImage());
        // A document's row does nothing on a tap.
        QTest::mouseClick(viewer->findChild<QToolButton*>(QStringLiteral("viewerClose")), Qt::LeftButton);
        QCOMPARE(f.top(), f.page);
        QTest::mouseClick(f.row(QStringLiteral("年度报告.pdf")), Qt::LeftButton);
        QCOMPARE(f.top(), f.page);
    }

    void theViewerSwipesCountsAndToggles() {
        Files f;
        QVERIFY(f.startSignedIn());
        Json images = Json::array();
        for (int id : {1, 3, 1})
            images.push_back({{"id", id},
                              {"file_path", QStringLiteral("/api/file/%1/download").arg(id)},
                              {"mime_type", "image/png"}});
        auto* viewer = new ImageViewerPage(f.app.root().context(), images, 2);
        QVERIFY(f.push(viewer));
        QCOMPARE(viewer->counterText(), QStringLiteral("3 / 3"));
        QCOMPARE(viewer->findChild<QLabel*>(QStringLiteral("viewerCounter"))->text(), QStringLiteral("3 / 3"));
        QTest::keyClick(viewer, Qt::Key_Left);
        QCOMPARE(viewer->counterText(), QStringLiteral("2 / 3"));
        QTRY_VERIFY(viewer->currentSlide()->loader()->hasImage());
        ZoomImageView* view = viewer->currentSlide()->view();
        // A drag to the right past the share moves back one; at the first picture it bounces.
        // Screen positions stay where the drag began, as a real pointer's do while the picture moves.
        auto drag = [&](int dx) {
            QTRY_COMPARE(view->parentWidget()->x(), 0);
            const QPoint middle = view->rect().center();
            const QPoint origin = view->mapToGlobal(QPoint(0, 0));
            auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
                QMouseEvent event(type, QPointF(at), QPointF(origin + at), button, buttons, Qt::NoModifier);
                QApplication::sendEvent(view, &event);
            };
            send(QEvent::MouseButtonPress, middle, Qt::LeftButton, Qt::LeftButton);
            for (int step = 1; step <= 4; ++step)
                send(QEvent::MouseMove, middle + QPoint(dx * step / 4, 0), Qt::NoButton, Qt::LeftButton);
            send(QEvent::MouseButtonRelease, middle + QPoint(dx, 0), Qt::LeftButton, Qt::NoButton);
        };
        drag(view->width() / 2);
        QCOMPARE(viewer->counterText(), QStringLiteral("1 / 3"));
        view = viewer->currentSlide()->view();
        drag(view->width() / 2);
        QCOMPARE(viewer->counterText(), QStringLiteral("1 / 3"));
        QVERIFY(viewer->controlsShown());
        QTRY_VERIFY(viewer->currentSlide()->loader()->hasImage());
        view = viewer->currentSlide()->view();
        QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
        QVERIFY(!viewer->controlsShown());
        QVERIFY(!viewer->findChild<QWidget*>(QStringLiteral("viewerTopBar"))->isVisible());
        QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
        QVERIFY(viewer->controlsShown());
        QVERIFY(viewer->findChild<QWidget*>(QStringLiteral("viewerBottomBar"))->isVisible());
        // Zoom runs from the fit to twice the cover.
        QVERIFY(view->maxZoom() >= 2.0);
        QVERIFY(viewer->imageUrl({{"file_path", "https://example.org/a.png"}}) ==
                QStringLiteral("https://example.org/a.png"));
    }

    void theInformationSheetListsItsRows_data() {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("with description")
            << QByteArray(
                   R"({"id":1,"original_name":"a.png","file_size":1048575,"created_at":"2024-01-02","description":"海"})")
            << QStringList{"a.png", "1024.0 KB", "2024-01-02", "海"};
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
        QCOMPARE(labels, expected.mid(0, values.size()));
        QCOMPARE(shown, values);
    }

    void sharingAPictureKeepsItsName() {
        Files f;
        QVERIFY(f.open());
        QTest::mouseClick(f.row(QStringLiteral("风景.png")), Qt::LeftButton);
        auto* viewer = qobject_cast<ImageViewerPage*>(f.top());
        QVERIFY(viewer);
        QTest::mouseClick(viewer->findChild<QToolButton*>(QStringLiteral("viewerShare")), Qt::LeftButton);
        QTRY_COMPARE(f.app.share().shared.size(), 1);
        const RecordingShareSheet::Shared shared = f.app.share().shared.first();
        QCOMPARE(QFileInfo(shared.path).fileName(), QStringLiteral("风景.png"));
        QCOMPARE(shared.text, QStringLiteral("示例图片"));
        QVERIFY(shared.content.startsWith("\x89PNG"));
        QVERIFY(!shared.path.contains(f.app.root().context().api.token().value_or("-")));
        QVERIFY(f.snackBars().isEmpty());
    }
};

QTEST_MAIN(TestFileManagerPage)
#include "tst_file_manager_page.moc"
