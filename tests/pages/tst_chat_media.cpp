// Pictures, files, downloads and the message actions of the one-to-one chat.

#include "async/async.h"
#include "models/file_kind.h"
#include "pages/social/private_messages.h"
#include "pages/social/report_dialog.h"
#include "services/api/api_service.h"
#include "services/download_service.h"
#include "support/run_task.h"
#include "support/ui/chat_scene.h"
#include "support/ui/shown_window.h"
#include "widgets/desktop_pickers.h"
#include "widgets/network_image.h"
#include "widgets/progress_dialog.h"

#include <QClipboard>
#include <QComboBox>
#include <QDirIterator>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// Builds the upload answer the page reads. uploaded(801) gives
// {"success":true,"message":"上传成功","file":{"id":801}}. std::nullopt leaves out the file object, so
// the upload succeeds but yields no id to send.
Json uploaded(std::optional<qint64> id) {
    Json answer{{"success", true}, {"message", "上传成功"}};
    if (id) answer["file"] = {{"id", *id}};
    return answer;
}

// Stores a file in the demo world and a message from 小明 that carries it.
void addFileMessage(ChatScene& scene, qint64 fileId, const QString& name, const QByteArray& body) {
    // A reference into the demo world's state, so the file and the message below land in what the
    // backend serves. Callers add them before opening the page, so the first load already carries
    // them.
    Json& state = scene.world->state();
    state["files"].push_back(
        {{"id", fileId}, {"original_name", name}, {"mime_type", "application/octet-stream"}, {"user_id", 2}});
    // The body is kept as base64 text under the id written as a decimal string, so file 31 is
    // stored under the key "31".
    state["file_bodies"][std::to_string(fileId)] = body.toBase64().toStdString();
    // The message id is offset from the file id, so file 31 gives message 101. Sender 2 to
    // receiver 1 makes it incoming, and is_read 1 marks it as already read.
    scene.messages().push_back({{"id", 70 + fileId},
                                {"sender_id", 2},
                                {"receiver_id", 1},
                                {"content", ("发送了文件: " + name).toStdString()},
                                {"message_type", "file"},
                                {"file_id", fileId},
                                {"is_read", 1},
                                {"created_at", "2024-05-01 07:00:00"}});
}

// The fake gallery answers with three pictures of the given bytes.
bool pickThreePictures(ChatScene& scene, QTemporaryDir& dir, const QByteArray& body) {
    // Each picture is a real file in dir with the same bytes. A failed open or a short write
    // returns false, so the caller's QVERIFY stops the test before anything is picked.
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        QFile f(dir.filePath(QLatin1String(name)));
        if (!f.open(QIODevice::WriteOnly) || f.write(body) != body.size()) return false;
        // Appended in the order a, b, c; the fake gallery hands out this list on the next pick.
        scene.app.imagePicker().pictures << PickedFile{f.fileName(), QLatin1String(name)};
    }
    return true;
}

}  // namespace

// Qt Test runs each private slot as a test function. A slot named X_data fills the table of rows
// that X then reads with QFETCH, and X runs once per row.
class TestChatMedia : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Test mode points QStandardPaths at test locations, so downloads and other saved files stay
    // out of the user's real folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void fileKind_data();
    void fileKind();
    void sheetEntriesByKind_data();
    void sheetEntriesByKind();

    void galleryBatchSkipsPicturesWithoutId();
    void galleryBatchStopsAtFailedSend();
    void aPictureThatCannotBeReadFailsAloneAndTheRestIsSent();
    void cameraFailsWithPickerText();
    void fileIsUploadedAndSent();
    void downloadKeepsHostileNamesInFolder_data();
    void downloadKeepsHostileNamesInFolder();
    void downloadWithoutIdOrToken();
    void pictureAddressIsProtected();

    void reportDefaultsAndRetry();
    void topMenuReportNeedsIncomingMessage();
    void blockClosesPageWithTrue();
    void topMenuSetsReminder();
};

// The kind follows the last extension whatever its case. "Report.PDF" is a PDF, and
// "archive.tar.gz" counts only ".gz", which is generic like a name with no dot.
void TestChatMedia::fileKind_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    using K = FileKind;
    QTest::newRow("upper-case pdf") << "Report.PDF" << int(K::kPdf);
    QTest::newRow("docx") << "a.docx" << int(K::kDocument);
    QTest::newRow("tar.gz is gz") << "archive.tar.gz" << int(K::kGeneric);
    QTest::newRow("7z") << "x.7z" << int(K::kArchive);
    QTest::newRow("no dot") << "README" << int(K::kGeneric);
    QTest::newRow("mov") << "clip.mov" << int(K::kVideo);
}

// Both sides are compared as int, so a mismatch prints the two enum values as numbers.
void TestChatMedia::fileKind() {
    QFETCH(QString, name);
    QFETCH(int, kind);
    QCOMPARE(int(fileKindByName(name)), kind);
}

// Each row gives a message, whether it is the user's, and the sheet's keys in order. Copy and full
// text appear only for text with content, and a missing message_type counts as text. Report needs
// an id, block appears only for the friend's messages, and cancel ends every list.
void TestChatMedia::sheetEntriesByKind_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("mine");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("own text") << R"({"id":5,"sender_id":1,"content":"hi","message_type":"text"})" << true
                              << QStringList{"copy", "fullText", "report", "cancel"};
    QTest::newRow("friend's picture") << R"({"id":6,"sender_id":2,"content":"发送了图片","message_type":"image"})"
                                      << false << QStringList{"report", "block", "cancel"};
    QTest::newRow("friend's text without id")
        << R"({"sender_id":2,"content":"hi"})" << false << QStringList{"copy", "fullText", "block", "cancel"};
    QTest::newRow("empty text") << R"({"id":7,"sender_id":1,"content":""})" << true << QStringList{"report", "cancel"};
}

// The sheet is shown from a coroutine started with launch, so the test can choose an entry while
// the coroutine waits. done->finished turns true once that coroutine returns.
void TestChatMedia::sheetEntriesByKind() {
    QFETCH(QString, message);
    QFETCH(bool, mine);
    QFETCH(QStringList, keys);
    ChatScene scene;
    ChatPage* page = scene.open();
    QVERIFY(page);
    auto done = launch(page->showMessageActionSheet(json::parse(message), mine));
    BottomSheet* sheet = scene.waitForSheet();
    QVERIFY(sheet);
    QCOMPARE(ChatScene::keys(sheet), keys);
    // Where copy is offered, choosing it must put the content "hi" on the clipboard and confirm
    // with a snack. Otherwise cancel must simply let the coroutine end.
    if (keys.first() == QLatin1String("copy")) {
        scene.choose(sheet, QStringLiteral("copy"));
        QVERIFY(QTest::qWaitFor([&] { return done->finished; }));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("hi"));
        QVERIFY(scene.waitForSnack(QStringLiteral("已复制到剪贴板")));
    } else {
        scene.choose(sheet, QStringLiteral("cancel"));
        QVERIFY(QTest::qWaitFor([&] { return done->finished; }));
    }
}

// Three pictures are picked from the gallery. The first upload gets id 801, the second an answer
// without an id, and the third the backend's usual answer. Only pictures with an id are sent, so
// three uploads lead to two sends and a partial-failure snack.
void TestChatMedia::galleryBatchSkipsPicturesWithoutId() {
    ChatScene scene;
    ChatPage* page = scene.open();
    QVERIFY(page);
    QTemporaryDir dir;
    QVERIFY(pickThreePictures(scene, dir, QByteArray(20000, 'p')));
    LocalBackend& backend = scene.app.backend();
    // scriptOnce serves this answer to the first upload only.
    backend.scriptOnce("POST", QString::fromLatin1(kUploadPath), ScriptedAnswer::json(uploaded(801)));
    QList<double> progress;
    QList<QString> statuses;
    QObject watcher;
    // Guards the id-less script so it is set once; the assignment inside the condition below flips
    // it in the same step.
    bool scripted = false;
    // Reads the dialog as the batch runs: its bar runs once from 0 to 1 over the three pictures.
    QTimer sampler;
    // Runs every millisecond while the batch goes on. A value is appended only when it differs
    // from the last one, so the lists keep the distinct progress values and status texts in the
    // order they showed.
    QObject::connect(&sampler, &QTimer::timeout, &watcher, [&] {
        if (auto* d = ChatScene::shownNow<ProgressDialog>()) {
            if (progress.isEmpty() || progress.last() != d->progress()) progress << d->progress();
            if (statuses.isEmpty() || statuses.last() != d->status()) statuses << d->status();
        }
        // The second upload answers without an id once the first is in.
        if (!scripted && backend.requestsTo(QString::fromLatin1(kUploadPath)).size() == 1 &&
            scene.requests(kSendPath) == 1 && (scripted = true))
            backend.scriptOnce("POST", QString::fromLatin1(kUploadPath), ScriptedAnswer::json(uploaded(std::nullopt)));
    });
    // A 1 ms interval catches short-lived dialog states between the uploads.
    sampler.start(1);
    // The attachment sheet's "选择图片".
    QTest::mouseClick(page->findChild<QToolButton*>(QStringLiteral("chatAttachButton")), Qt::LeftButton);
    BottomSheet* sheet = scene.waitForSheet();
    QVERIFY(sheet);
    // The attachment sheet offers camera, gallery and file in this order.
    QCOMPARE(ChatScene::keys(sheet), (QStringList{"camera", "gallery", "file"}));
    scene.choose(sheet, QStringLiteral("gallery"));
    // Two of three sent counts as partial success, shown in the normal tone rather than the error
    // tone.
    QVERIFY(scene.showsInTone(QStringLiteral("部分图片发送失败 (2/3)"), SnackBarHost::Tone::kNormal));
    sampler.stop();
    // All three pictures were uploaded, and the one whose answer had no id was never sent.
    QCOMPARE(scene.requests(kUploadPath), 3);
    QCOMPARE(scene.requests(kSendPath), 2);
    // Every picture message goes out with type image and the fixed content text.
    for (const RecordedRequest& r : backend.requestsTo(QString::fromLatin1(kSendPath))) {
        QCOMPARE(r.json().at("message_type"), Json("image"));
        QCOMPARE(r.json().at("content"), Json("发送了图片"));
    }
    // The batch asks the picker once, with a width limit of 1920 and quality 85 for the whole
    // pick.
    QCOMPARE(scene.app.imagePicker().calls.size(), 1);
    QCOMPARE(scene.app.imagePicker().calls.first().second.maxWidth, 1920);
    QCOMPARE(scene.app.imagePicker().calls.first().second.quality, 85);
    // The dialog named the second picture of three while it uploaded. Its bar never went back and
    // ended no higher than 1.0.
    QVERIFY(statuses.contains(QStringLiteral("正在上传第 2/3 张图片...")));
    QVERIFY(std::is_sorted(progress.begin(), progress.end()));
    QVERIFY(!progress.isEmpty() && progress.last() <= 1.0);
    // The dialog is closed once the batch ends, and the list shows one row per sent picture.
    QVERIFY(!ChatScene::anyShown<ProgressDialog>());
    QCOMPARE(scene.rowTexts().count(QStringLiteral("发送了图片")), 2);
}

// Every upload returns id 900. Once two sends are recorded, the trap scripts a 500 for sends, so
// the third picture's send fails and the batch ends with an error snack.
void TestChatMedia::galleryBatchStopsAtFailedSend() {
    ChatScene scene;
    ChatPage* page = scene.open();
    QVERIFY(page);
    QTemporaryDir dir;
    QVERIFY(pickThreePictures(scene, dir, "pic"));
    LocalBackend& backend = scene.app.backend();
    backend.script("POST", QString::fromLatin1(kUploadPath), ScriptedAnswer::json(uploaded(900)));
    QTimer trap;
    // Checked every millisecond; as soon as two sends are recorded, sends from then on meet the
    // 500 answer.
    QObject::connect(&trap, &QTimer::timeout, &trap, [&] {
        if (scene.requests(kSendPath) == 2)
            backend.script("POST", QString::fromLatin1(kSendPath),
                           ScriptedAnswer::json(500, {{"message", "服务器忙"}}));
    });
    trap.start(1);
    QVERIFY(runTask(page->handleTopMenuAction(QStringLiteral("none"))).ok());  // any other value: nothing
    QTest::mouseClick(page->findChild<QToolButton*>(QStringLiteral("chatAttachButton")), Qt::LeftButton);
    scene.choose(scene.waitForSheet(), QStringLiteral("gallery"));
    // The error text joins the prefix, "Exception: " and the server's message field, and is shown
    // in the error tone.
    QVERIFY(scene.showsInTone(QStringLiteral("❌ 图片发送失败: Exception: 服务器忙"), SnackBarHost::Tone::kError));
    // The failed third send is recorded and all three uploads ran. The progress dialog is closed
    // even after the failure.
    QCOMPARE(scene.requests(kSendPath), 3);
    QCOMPARE(scene.requests(kUploadPath), 3);
    QVERIFY(!ChatScene::anyShown<ProgressDialog>());
}

// With the desktop's own re-encoding: an unreadable picture of the pick says so, the other one
// is sent, and its copy goes once uploaded.
void TestChatMedia::aPictureThatCannotBeReadFailsAloneAndTheRestIsSent() {
    ChatScene scene;
    ChatPage* page = scene.open();
    QVERIFY(page);
    QTemporaryDir dir, copies;
    // A real 64×48 image saved as JPEG, so re-encoding it succeeds; bad.jpg holds plain text, so
    // decoding it fails.
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QVERIFY(picture.save(dir.filePath(QStringLiteral("good.jpg"))));
    QFile bad(dir.filePath(QStringLiteral("bad.jpg")));
    QVERIFY(bad.open(QIODevice::WriteOnly) && bad.write("not a picture") > 0);
    bad.close();
    FakeImagePicker& picker = scene.app.imagePicker();
    picker.pictures = {{dir.filePath(QStringLiteral("good.jpg")), QStringLiteral("good.jpg")},
                       {bad.fileName(), QStringLiteral("bad.jpg")}};
    // Replaces the fake preparation with the desktop re-encoding, which writes its copies into the
    // copies folder; the folder path is captured by value.
    picker.prepare = [folder = copies.path()](QList<PickedFile> picked, ImagePickOptions options) {
        QStringList sources;
        for (const PickedFile& p : picked) sources << p.path;
        return reencodePictures(sources, options, folder);
    };
    QTest::mouseClick(page->findChild<QToolButton*>(QStringLiteral("chatAttachButton")), Qt::LeftButton);
    scene.choose(scene.waitForSheet(), QStringLiteral("gallery"));
    // The failure shows first; the outcome waits its turn behind it.
    SnackBarHost& snacks = scene.snacks();
    // While a snack shows and another waits in the queue, the current one is hidden so the queue
    // moves on. The wait ends once the outcome has been shown, and 20 s covers the real image
    // work.
    QVERIFY(QTest::qWaitFor(
        [&] {
            if (snacks.isShowing() && snacks.queuedCount() > 0) snacks.hideCurrent();
            return snacks.shownMessages().contains(QStringLiteral("部分图片发送失败 (1/2)"));
        },
        20000));
    // The failure names the unreadable file and shows exactly once.
    const QStringList failed = snacks.shownMessages().filter(QStringLiteral("选择图片失败: 无法读取图片 bad.jpg"));
    QCOMPARE(failed.size(), 1);
    // Only the good picture was uploaded and sent.
    QCOMPARE(scene.requests(kUploadPath), 1);
    QCOMPARE(scene.requests(kSendPath), 1);
    // Its re-encoded copy is gone from the copies folder after the upload, while the source
    // picture is kept.
    QDirIterator left(copies.path(), QDir::Files, QDirIterator::Subdirectories);
    QVERIFY(!left.hasNext());
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("good.jpg"))));
}

// The picker's own error text is shown after the "选择图片失败: " prefix. The picker was asked for the
// camera, and nothing was uploaded.
void TestChatMedia::cameraFailsWithPickerText() {
    ChatScene scene;
    ChatPage* page = scene.open();
    QVERIFY(page);
    scene.app.imagePicker().error = QStringLiteral("此设备没有可用的相机");
    QTest::mouseClick(page->findChild<QToolButton*>(QStringLiteral("chatAttachButton")), Qt::LeftButton);
    scene.choose(scene.waitForSheet(), QStringLiteral("camera"));
    QVERIFY(scene.waitForSnack(QStringLiteral("选择图片失败: 此设备没有可用的相机")));
    QCOMPARE(scene.app.imagePicker().calls.first().first, ImageSource::kCamera);
    QCOMPARE(scene.requests(kUploadPath), 0);
}

void TestChatMedia::fileIsUploadedAndSent() {
    ChatScene scene;
    ChatPage* page = scene.open();
    QVERIFY(page);
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("plan.pdf")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("%PDF plan");
    f.close();
    scene.app.filePicker().file = PickedFile{f.fileName(), QStringLiteral("plan.pdf")};
    QTest::mouseClick(page->findChild<QToolButton*>(QStringLiteral("chatAttachButton")), Qt::LeftButton);
    scene.choose(scene.waitForSheet(), QStringLiteral("file"));
    QVERIFY(scene.waitForSnack(QStringLiteral("✅ 文件发送成功")));
    // The last send carries the picked name in its content and has the file type.
    const Json sent = scene.app.backend().requestsTo(QString::fromLatin1(kSendPath)).last().json();
    QCOMPARE(sent.at("content"), Json("发送了文件: plan.pdf"));
    QCOMPARE(sent.at("message_type"), Json("file"));
    // The demo world gives the message its file: the card shows the name with the PDF icon.
    ChatMessageRow* row = page->rows().last();
    QCOMPARE(row->findChild<QLabel*>(QStringLiteral("chatFileName"))->text(), QStringLiteral("plan.pdf"));
    QCOMPARE(row->findChild<QLabel*>(QStringLiteral("chatFileIcon"))->property("fileKind").toInt(),
             int(FileKind::kPdf));
    // A second file whose send is refused fails in red.
    scene.snacks().hideCurrent();
    scene.app.filePicker().file = PickedFile{f.fileName(), QStringLiteral("plan.pdf")};
    // Only the send is refused; the upload still gets the backend's usual answer.
    scene.app.backend().scriptOnce("POST", QString::fromLatin1(kSendPath),
                                   ScriptedAnswer::json(500, {{"message", "服务器忙"}}));
    QTest::mouseClick(page->findChild<QToolButton*>(QStringLiteral("chatAttachButton")), Qt::LeftButton);
    scene.choose(scene.waitForSheet(), QStringLiteral("file"));
    QVERIFY(scene.showsInTone(QStringLiteral("❌ 文件发送失败: Exception: 服务器忙"), SnackBarHost::Tone::kError));
}

void TestChatMedia::downloadKeepsHostileNamesInFolder_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("savedAs");
    QTest::newRow("folder parts") << "reports/plan.pdf"
                                  << "plan.pdf";
    QTest::newRow("climbing out") << "../../.bashrc"
                                  << ".bashrc";
    QTest::newRow("control characters") << QStringLiteral("a\u0007b\n.txt") << "ab.txt";
}

void TestChatMedia::downloadKeepsHostileNamesInFolder() {
    QFETCH(QString, name);
    QFETCH(QString, savedAs);
    ChatScene scene;
    // File 31 is stored before the page opens, so its message is the last row of the first load.
    addFileMessage(scene, 31, name, "contents");
    ChatPage* page = scene.open();
    QVERIFY(page);
    ChatMessageRow* row = page->rows().last();
    QTest::mouseClick(row->findChild<QToolButton*>(QStringLiteral("chatFileDownload")), Qt::LeftButton);
    // The download ends by handing the saved file to the share sheet; the wait ends at its first
    // share.
    QVERIFY(QTest::qWaitFor([&] { return !scene.app.share().shared.isEmpty(); }));
    const RecordingShareSheet::Shared shared = scene.app.share().shared.first();
    const QString folder = scene.app.services().downloads().folder();
    // The saved path is the downloads folder joined with the cleaned name, so each of these names
    // stays inside the folder.
    QCOMPARE(shared.path, folder + QLatin1Char('/') + savedAs);
    QCOMPARE(shared.content, QByteArray("contents"));
    // The share text keeps the name as stored, unlike the path.
    QCOMPARE(shared.text, QStringLiteral("保存文件: ") + name);
    // The download request names file 31 and carries the session token as its token query value.
    const RecordedRequest request = scene.app.backend().requestsTo(QStringLiteral("/ai/api/file/31/download")).first();
    QCOMPARE(request.queryValue(QStringLiteral("token")), *scene.app.services().api().token());
    QVERIFY(!ChatScene::anyShown<ProgressDialog>());
}

// The message has no file_id, only a filename in image_info. The download therefore stops at
// "文件ID无效" and nothing reaches the share sheet.
void TestChatMedia::downloadWithoutIdOrToken() {
    ChatScene scene;
    scene.messages().push_back({{"id", 80},
                                {"sender_id", 2},
                                {"receiver_id", 1},
                                {"content", "发送了文件: x"},
                                {"message_type", "file"},
                                {"image_info", {{"filename", "x.txt"}}},
                                {"is_read", 1}});
    ChatPage* page = scene.open();
    QVERIFY(page);
    QTest::mouseClick(page->rows().last()->findChild<QToolButton*>(QStringLiteral("chatFileDownload")), Qt::LeftButton);
    QVERIFY(scene.waitForSnack(QStringLiteral("文件ID无效")));
    QVERIFY(scene.app.share().shared.isEmpty());
}

// Three picture messages follow the demo world's own. One has a relative path and an image_id, one
// a full https address, and one no image_info at all.
void TestChatMedia::pictureAddressIsProtected() {
    ChatScene scene;
    scene.messages().push_back({{"id", 81},
                                {"sender_id", 2},
                                {"receiver_id", 1},
                                {"content", "发送了图片"},
                                {"message_type", "image"},
                                {"image_id", 12},
                                {"image_info", {{"path", "/uploads/a.jpg"}}},
                                {"is_read", 1}});
    scene.messages().push_back({{"id", 82},
                                {"sender_id", 2},
                                {"receiver_id", 1},
                                {"content", "发送了图片"},
                                {"message_type", "image"},
                                {"image_info", {{"path", "https://cdn.example/b.png"}}},
                                {"is_read", 1}});
    scene.messages().push_back({{"id", 83},
                                {"sender_id", 2},
                                {"receiver_id", 1},
                                {"content", "没有信息的图片"},
                                {"message_type", "image"},
                                {"is_read", 1}});
    ChatPage* page = scene.open();
    QVERIFY(page);
    const QList<ChatMessageRow*> rows = page->rows();
    ApiService& api = scene.app.services().api();
    // The three added messages are the last three rows, counted from the end.
    auto* protectedPicture = rows.at(rows.size() - 3)->findChild<NetworkImage*>(QStringLiteral("chatPicture"));
    // A relative path becomes the API's protected address, which carries token= in its query. A
    // full https address is shown unchanged.
    QCOMPARE(protectedPicture->url().toString(), api.buildProtectedFileUrl(QStringLiteral("/uploads/a.jpg")));
    QVERIFY(protectedPicture->url().query().contains(QStringLiteral("token=")));
    auto* outside = rows.at(rows.size() - 2)->findChild<NetworkImage*>(QStringLiteral("chatPicture"));
    QCOMPARE(outside->url().toString(), QStringLiteral("https://cdn.example/b.png"));
    // Without image_info the content shows as plain text.
    QVERIFY(!rows.last()->findChild<NetworkImage*>(QStringLiteral("chatPicture")));
    QCOMPARE(rows.last()->findChild<QLabel*>(QStringLiteral("chatMessageText"))->text(),
             QStringLiteral("没有信息的图片"));
    // A failed picture names no token: the backend answers 404 for /uploads/a.jpg.
    QSignalSpy failed(protectedPicture, &NetworkImage::failed);
    protectedPicture->setUrl(protectedPicture->url());
    QVERIFY(failed.wait());
    QVERIFY(!failed.first().first().toString().contains(*api.token()));
}

void TestChatMedia::reportDefaultsAndRetry() {
    ChatScene scene;
    ChatPage* page = scene.open();
    QVERIFY(page);
    // The first row is the friend's message, passed as not the user's, so its sheet offers report.
    auto done = launch(page->showMessageActionSheet(page->rows().first()->message(), false));
    scene.choose(scene.waitForSheet(), QStringLiteral("report"));
    auto* dialog = scene.waitForTopLevel<ReportDialog>();
    QVERIFY(dialog);
    // The dialog opens with harassment chosen and eight reasons, the first being "垃圾广告".
    QCOMPARE(dialog->selectedReason(), QStringLiteral("harassment"));
    auto* reasons = dialog->findChild<QComboBox*>(QStringLiteral("reportReason"));
    QCOMPARE(reasons->count(), 8);
    QCOMPARE(reasons->itemText(0), QStringLiteral("垃圾广告"));
    // The one report request fails with 500 after 100 ms, which gives the test time to see the
    // dialog busy.
    scene.app.backend().scriptOnce("POST", QStringLiteral("/ai/api/social/report"),
                                   ScriptedAnswer::json(500, {{"message", "稍后再试"}}).after(100));
    auto* submit = dialog->findChild<QPushButton*>(QStringLiteral("reportSubmit"));
    QTest::mouseClick(submit, Qt::LeftButton);
    // While submitting, the button says so, and both submit and cancel are disabled.
    QCOMPARE(submit->text(), QStringLiteral("提交中..."));
    QVERIFY(!submit->isEnabled());
    QVERIFY(!dialog->findChild<QPushButton*>(QStringLiteral("reportCancel"))->isEnabled());
    // After the failure the button is enabled again and the dialog stays open for a retry.
    QVERIFY(QTest::qWaitFor([&] { return submit->isEnabled(); }));
    QVERIFY(dialog->isVisible());
    // Shown in the dialog, where the user is looking.
    const QStringList inDialog = snacksShownIn(dialog);
    QVERIFY(std::any_of(inDialog.begin(), inDialog.end(),
                        [](const QString& m) { return m.startsWith(QStringLiteral("举报失败: ")); }));
    // With the failure hidden, the second submit meets the backend's usual answer and succeeds.
    scene.snacks().hideCurrent();
    QTest::mouseClick(submit, Qt::LeftButton);
    QVERIFY(scene.waitForSnack(QStringLiteral("举报已提交，我们会尽快处理")));
    QVERIFY(QTest::qWaitFor([&] { return done->finished; }));
    // The stored report names the first message, id 1, as a private message with the default
    // reason.
    const Json report = scene.world->state()["reports"].back();
    QCOMPARE(report.value("reason", Json()), Json("harassment"));
    QCOMPARE(report.value("target_id", Json()), Json(1));
    QCOMPARE(report.value("target_type", Json()), Json("private_message"));
}

void TestChatMedia::topMenuReportNeedsIncomingMessage() {
    ChatScene scene;
    // Opened with friend 3, 小红, of the demo world.
    ChatPage* page = scene.open(3, QStringLiteral("小红"));
    QVERIFY(page);
    // 小红 has sent one message; from the newest end, it is the one reported.
    QCOMPARE(page->findLatestIncomingMessageId(), std::optional<qint64>(3));
    scene.messages().clear();
    // With the conversation emptied and reloaded there is no incoming message. The top menu's
    // report then only shows a hint and opens no dialog.
    QVERIFY(runTask(page->loadMessages()).ok());
    QVERIFY(runTask(page->handleTopMenuAction(QStringLiteral("report"))).ok());
    QVERIFY(scene.waitForSnack(QStringLiteral("请先长按一条对方发来的消息进行举报")));
    QVERIFY(!ChatScene::anyShown<ReportDialog>());
}

// Runs the whole app, and the chat is opened from the root page, whose openChat ends with the
// page's result. Blocking must close the chat page and end that result with true. A page pushed
// over the chat must stay in place.
void TestChatMedia::blockClosesPageWithTrue() {
    ChatScene scene;
    // Without the local backend the app cannot start, so the test fails at once.
    if (!scene.app.backendStarted()) QFAIL("no backend");
    scene.app.start();
    QVERIFY(QTest::qWaitFor([&] { return scene.app.topPage() == QStringLiteral("mainPage"); }));
    // Shared and empty until openChat returns, so the test can tell a result of true from no
    // result.
    auto result = std::make_shared<std::optional<QVariant>>();
    // The coroutine captures scene and result by reference; the test waits for done before either
    // goes away.
    auto open = [&]() -> QCoro::Task<> { *result = co_await scene.app.root().openChat(2, QStringLiteral("小明")); };
    auto done = launch(open());
    QVERIFY(QTest::qWaitFor([&] { return scene.app.topPage() == QStringLiteral("chatPage"); }));
    auto* page = qobject_cast<ChatPage*>(scene.app.navigator().currentPage());
    (void)runTask(page->loadMessages(), 0);
    // Not awaited, because the block waits on the confirmation box that the test answers below.
    fireAndForget(page->handleTopMenuAction(QStringLiteral("block")));
    // The box is found by object name and asks about 小明 by name.
    auto* box = scene.waitForTopLevel<QMessageBox>(QStringLiteral("blockConfirmDialog"));
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("确认将 小明 拉黑吗？拉黑后将无法继续正常互动。"));
    // A page that came over the chat meanwhile stays; the chat page is the one that closes.
    auto* above = new QWidget;
    above->setObjectName(QStringLiteral("pageAbove"));
    auto aboveDone = launch(scene.app.navigator().push(above));
    // Confirming resolves openChat with true and removes the chat page from under the page above.
    // That page stays current and its task still pending.
    QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("blockConfirm")), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return done->finished; }));
    QCOMPARE(result->value_or(QVariant()), QVariant(true));
    QCOMPARE(scene.app.navigator().currentPage(), above);
    QVERIFY(!aboveDone->finished);
    for (QWidget* p : scene.app.navigator().pages()) QVERIFY(!qobject_cast<ChatPage*>(p));
    // Popping the page above ends its task. The block's snack and the world's blocked list [2] are
    // checked last.
    scene.app.navigator().pop();
    QTRY_VERIFY(aboveDone->finished);
    QVERIFY(scene.snacks().shownMessages().contains(QStringLiteral("已拉黑 小明")));
    QCOMPARE(scene.world->state()["blocked"], Json::array({2}));
}

void TestChatMedia::topMenuSetsReminder() {
    ChatScene scene;
    ChatPage* page = scene.open();
    QVERIFY(page);
    // The chat's menu button holds three actions in this order.
    auto* menu = page->findChild<QToolButton*>(QStringLiteral("chatMenuButton"))->menu();
    QStringList texts;
    for (QAction* a : menu->actions()) texts << a->text();
    QCOMPARE(texts, (QStringList{"设置提醒", "举报最近消息", "拉黑对方"}));
    // The reminder action is found by object name and triggered as a click would.
    menu->findChild<QAction*>(QStringLiteral("chatMenu_reminder"))->trigger();
    auto* dialog = scene.waitForTopLevel<QDialog>(QStringLiteral("friendReminderDialog"));
    QVERIFY(dialog);
    dialog->findChild<QPlainTextEdit*>(QStringLiteral("friendReminderContent"))->setPlainText(QStringLiteral("开会"));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("friendReminderCreate")), Qt::LeftButton);
    QVERIFY(scene.waitForSnack(QStringLiteral("好友提醒已创建")));
    // The created reminder is sent for friend 2.
    const RecordedRequest request =
        scene.app.backend().requestsTo(QStringLiteral("/ai/api/social/reminders/create")).last();
    QCOMPARE(request.json().value("friend_id", Json()), Json(2));
    // The fake clock starts at 08:00: an hour ahead.
    QCOMPARE(request.json().value("remind_time", Json()), Json("2024-05-01 09:00:00"));
}

// QTEST_MAIN creates the application and runs the slots. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestChatMedia)
#include "tst_chat_media.moc"
