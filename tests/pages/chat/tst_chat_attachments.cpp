// The assistant chat's pictures and files: the sheet, the description, the uploads and the
// messages that carry them, over the demo world.

#include "support/ui/demo_chat_scene.h"

#include "app/app_shell.h"

#include "pages/chat/assistant_input_bar.h"
#include "pages/chat/chat_attachment_flow.h"
#include "pages/chat/description_dialog.h"
#include "pages/chat/message_bubble.h"
#include "pages/chat/message_list.h"
#include "services/api/api_service.h"
#include "support/run_task.h"
#include "widgets/bottom_sheet.h"
#include "widgets/desktop_pickers.h"
#include "widgets/network_image.h"

#include <QBuffer>
#include <QDirIterator>
#include <QImageReader>
#include <QImageWriter>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <functional>
#include <map>

namespace {

// Drives the assistant chat's attachment flow end to end against the demo world: picking pictures
// from the camera or gallery, or picking files; entering or cancelling a description; uploading;
// and the chat messages that follow. AttachScene installs a fallback backend handler when the chat
// opens, so each test can script chosen uploads by their order of arrival and observe the page at
// the moment a chat request lands. Each test fills the fake pickers, launches a pick, answers the
// description dialog, waits for the task, then checks the recorded requests, the message bubbles,
// the new snack bars and what became of the picked copies.
constexpr const char* kUpload = "/ai/api/file/upload";
constexpr const char* kChat = "/ai/api/ai/chat";
// Text a picture's user bubble carries, and the text the world's answer echoes back.
const QString kPictureText = QStringLiteral("发送了图片");

// Upload answer that succeeds at the HTTP level but reports failure in its body; the tests expect
// it to skip only that item, while a failing HTTP status ends the whole batch.
Json refused() { return {{"success", false}, {"message", "存储空间不足"}}; }

// The demo user's chat, with a hand on the uploads and the chat requests as they arrive.
struct AttachScene : DemoChatScene {
    // Holds every picture and file the tests write; it and its contents go when the scene is
    // destroyed.
    QTemporaryDir dir;
    // Answers of the uploads by their number, from 1; the others are the world's.
    std::map<int, ScriptedAnswer> uploadAnswers;
    // Counts every upload request the fallback handler sees, scripted or not, so the map key
    // matches the upload's position in the run.
    int uploads = 0;
    // Runs when a chat request arrives, before the world answers it.
    std::function<void()> onChat;

    // Must be called before any pick: the handler it installs is what counts uploads and fires
    // onChat, and it captures this, so the scene must outlive the backend's use of it.
    bool openChat() {
        if (!open()) return false;
        app.backend().setFallbackHandler(
            [this, world = world](const RecordedRequest& r) -> std::optional<ScriptedAnswer> {
                if (r.path == QLatin1String(kUpload)) {
                    // Pre-increment makes the first upload number 1, matching the 1-based keys of
                    // uploadAnswers.
                    const auto scripted = uploadAnswers.find(++uploads);
                    if (scripted != uploadAnswers.end()) return scripted->second;
                }
                // onChat runs synchronously inside request handling, so what it reads is the
                // page's state before any answer is applied.
                if (r.path == QLatin1String(kChat) && onChat) onChat();
                return world->handle(r);
            });
        // Snack bars already shown while opening are excluded from newSnacks by this offset.
        shownBefore = int(snacks().size());
        return true;
    }
    // The snack bars shown since the chat opened.
    QStringList newSnacks() { return snacks().mid(shownBefore); }
    int shownBefore = 0;

    // The picker prepares its copies with the desktop's own re-encoding, into `folder`.
    void prepareAsTheDesktopDoes(const QString& folder) {
        // Replaces the fake picker's preparation so the picked sources are re-encoded for real
        // into folder, using the options the flow passes in; without it the picker's own
        // preparation is used.
        app.imagePicker().prepare = [folder](QList<PickedFile> picked, ImagePickOptions options) {
            QStringList sources;
            for (const PickedFile& p : picked) sources << p.path;
            return reencodePictures(sources, options, folder);
        };
    }
    // Writes a solid-colour image in the format given by the name's extension, tagging it with
    // turn as its stored orientation; a failed write is only logged and the path is still
    // returned.
    PickedFile writePicture(const QString& name, QSize size = QSize(64, 48),
                            QImageIOHandler::Transformations turn = QImageIOHandler::TransformationNone) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(30, 120, 200));
        QImageWriter writer(dir.filePath(name));
        writer.setTransformation(turn);
        if (!writer.write(image)) qWarning() << writer.errorString();
        return {dir.filePath(name), name};
    }
    // Writes body verbatim under name; if the file cannot be opened nothing is written, yet the
    // path is still returned.
    PickedFile writeFile(const QString& name, const QByteArray& body) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::WriteOnly)) file.write(body);
        return {file.fileName(), name};
    }

    // The dialog itself, which is a window of its own.
    void saveDialog(QWidget* dialog) {
        // Screenshots are taken only when this environment variable names a folder that exists or
        // can be created; otherwise nothing is saved.
        const QString out = qEnvironmentVariable("TOVIMO_TEST_OUTPUT");
        if (!out.isEmpty() && QDir().mkpath(out))
            dialog->grab().save(out + QStringLiteral("/assistant_description_dialog.png"));
    }
    // Waits for the dialog by object name and yields null if it never appears.
    DescriptionDialog* dialog() { return waitFor<DescriptionDialog>(QStringLiteral("descriptionDialog")); }
    // Enters the description and confirms it.
    bool describe(const QString& text) {
        // Returns false without touching anything when no dialog shows, so callers can fail with
        // QVERIFY.
        DescriptionDialog* shown = dialog();
        if (!shown) return false;
        shown->field()->setPlainText(text);
        QTest::mouseClick(shown->findChild<QPushButton*>(QStringLiteral("descriptionConfirm")), Qt::LeftButton);
        return true;
    }
    // Succeeds only if the task finishes within 20 seconds and its outcome reports success; a
    // timeout and a failed outcome both give false.
    bool finish(const std::shared_ptr<TaskOutcome>& done) {
        return QTest::qWaitFor([&] { return done->finished; }, 20000) && done->ok();
    }

    QList<RecordedRequest> uploadRequests() { return requests(kUpload); }
    // Reads each upload body's description field in request order; an upload without one
    // contributes an empty string, so the list always has one entry per upload.
    QStringList uploadDescriptions() {
        QStringList out;
        for (const RecordedRequest& r : uploadRequests()) out << r.json().value("description", QString());
        return out;
    }
    QList<ChatMessage> userBubbles() {
        QList<ChatMessage> out;
        for (const ChatMessage& m : page->messages())
            if (m.isUser) out << m;
        return out;
    }
    // The conversation as texts, the user's marked.
    QStringList texts() {
        QStringList out;
        for (const ChatMessage& m : page->messages())
            if (m.text != MainChatPage::kWelcomeText) out << (m.isUser ? QStringLiteral("我: ") : QString()) + m.text;
        return out;
    }
    // The window as it looks now, on a light and on a dark desktop.
    void saveLooks(const QString& name) {
        // Captures the light look first with the current palette, then switches the whole
        // application with shellPalette(true) for the dark capture and restores it with
        // shellPalette(false), so later captures and tests see the light palette again.
        QWidget& window = app.root().window();
        savePictures(&window, name + QStringLiteral("_light"));
        QApplication::setPalette(shellPalette(true));
        savePictures(&window, name + QStringLiteral("_dark"));
        QApplication::setPalette(shellPalette(false));
    }
    // Reply the tests expect the world to give a chat message with this text: a fixed prefix
    // followed by the text itself.
    static QString answerTo(const QString& text) { return QStringLiteral("好的，已记下：") + text; }
};

}  // namespace

// Each slot builds its own AttachScene, so no backend scripting, picker content or snack offset
// carries over from one test or data row to the next.
class TestChatAttachments : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Redirects QStandardPaths to test locations so the app's stored data does not touch the
    // user's real folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void aPictureShowsBeforeTheAnswer();
    void galleryBatches_data();
    void galleryBatches();
    void fileBatches_data();
    void fileBatches();
    void cancellingTheDescriptionSendsNothing_data();
    void cancellingTheDescriptionSendsNothing();
    void failuresEndTheBatch_data();
    void failuresEndTheBatch();
    void aFailedSendGoesOnWithTheNext();
    void picturesArePreparedUpright();
    void aPictureThatCannotBeReadFailsAloneAndTheRestGoes_data();
    void aPictureThatCannotBeReadFailsAloneAndTheRestGoes();
};

// "添加" → "选择图片": the picture's bubble shows, the thinking row with it, before the
// assistant's answer comes; the picture is the uploaded one, fetched over its protected address.
void TestChatAttachments::aPictureShowsBeforeTheAnswer() {
    // A single 320 by 240 picture is used so its size can be checked again after the bubble
    // fetches it back.
    AttachScene scene;
    QVERIFY(scene.openChat());
    const PickedFile sky = scene.writePicture(QStringLiteral("sky.jpg"), QSize(320, 240));
    scene.app.imagePicker().pictures = {sky};
    std::optional<ChatMessage> shownAtRequest;
    bool loadingAtRequest = false;
    // Records the newest message and the loading flag when the chat request arrives, proving the
    // picture bubble and the thinking row exist before any answer comes.
    scene.onChat = [&] {
        shownAtRequest = scene.page->messages().last();
        loadingAtRequest = scene.page->isLoading();
    };

    scene.click(scene.page, QStringLiteral("attachButton"));
    auto* sheet = scene.waitFor<BottomSheet>(QStringLiteral("bottomSheet"));
    QVERIFY(sheet);
    QStringList entries;
    for (QPushButton* entry : sheet->findChildren<QPushButton*>())
        if (entry->objectName().startsWith(QLatin1String("sheetEntry_"))) entries << entry->text();
    // The sheet must offer exactly these three entries in this order; any extra button named with
    // the sheetEntry_ prefix makes the comparison fail.
    QCOMPARE(entries, (QStringList{"拍照", "选择图片", "选择文件"}));
    scene.saveLooks(QStringLiteral("assistant_attachment_sheet"));
    scene.click(sheet, QStringLiteral("sheetEntry_gallery"));
    QTRY_VERIFY(!scene.visible<BottomSheet>(QStringLiteral("bottomSheet")));

    DescriptionDialog* dialog = scene.dialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("图片描述"));
    QCOMPARE(dialog->field()->placeholderText(), QStringLiteral("请输入描述（可选）"));
    QCOMPARE(dialog->field()->contextMenuPolicy(), Qt::CustomContextMenu);
    scene.saveLooks(QStringLiteral("assistant_description_barrier"));
    scene.saveDialog(dialog);
    // Surrounding spaces are entered on purpose: the upload below must carry the description
    // trimmed.
    QVERIFY(scene.describe(QStringLiteral("  晚霞  ")));

    QTRY_COMPARE_WITH_TIMEOUT(scene.texts(),
                              (QStringList{QStringLiteral("我: ") + kPictureText, AttachScene::answerTo(kPictureText)}),
                              20000);
    QVERIFY(shownAtRequest && shownAtRequest->isUser && shownAtRequest->imageUrl);
    QVERIFY(loadingAtRequest);
    QVERIFY(!scene.page->isLoading());
    QCOMPARE(scene.uploadDescriptions(), QStringList{QStringLiteral("晚霞")});
    const QList<RecordedRequest> chats = scene.requests(kChat);
    QCOMPARE(chats.size(), 1);
    // The last entry of the world's files is the one this upload created, since it is the only
    // upload of the test.
    const Json uploaded = scene.world->state()["files"].back();
    QCOMPARE(chats.first().json().value("file_id", Json()), uploaded.at("id"));
    // The bubble's address must be the protected download URL for that file id, for example an id
    // of 7 gives the path /api/file/7/download passed through buildProtectedFileUrl.
    const QString address = scene.context().api.buildProtectedFileUrl(
        QStringLiteral("/api/file/%1/download").arg(uploaded.at("id").get<qint64>()));
    QCOMPARE(*shownAtRequest->imageUrl, address);
    // Sending a picture must leave the input bar's history empty, since nothing was typed.
    QVERIFY(scene.page->inputBar()->history().entries().isEmpty());

    auto* picture = scene.page->messageList()->findChild<NetworkImage*>(QStringLiteral("bubblePicture"));
    QVERIFY(picture);
    // The image arrives asynchronously over the network, so the wait allows up to 20 seconds
    // before the size check.
    QTRY_VERIFY_WITH_TIMEOUT(picture->hasImage(), 20000);
    QCOMPARE(picture->imageSize(), QSize(320, 240));
    scene.saveLooks(QStringLiteral("assistant_picture_bubble"));
    // The copy handed to the upload is gone.
    QCOMPARE(scene.app.imagePicker().pictures.size(), 1);
    QVERIFY(!QFile::exists(sky.path));
}

// The gallery's pictures go one after the other, each answered before the next; one
// description for all, the default for an empty one; a refused upload makes no bubble.
void TestChatAttachments::galleryBatches_data() {
    // Number of pictures the gallery returns, each written as p0.jpg, p1.jpg and so on.
    QTest::addColumn<int>("picked");
    // 1-based upload numbers to answer with the refused body.
    QTest::addColumn<QList<int>>("refusedUploads");
    QTest::addColumn<QString>("entered");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("snack");  // empty: none
    // Three picked with the second refused: two pictures go, so four lines are expected, and the
    // snack reports 2 of 3.
    QTest::newRow("the second of three refused") << 3 << QList<int>{2} << "家庭聚会"
                                                 << "家庭聚会"
                                                 << "部分图片上传失败 (2/3)";
    // An empty entry is replaced by the default description on every upload, and three successes
    // give the success snack.
    QTest::newRow("three sent, no description") << 3 << QList<int>{} << ""
                                                << "聊天中发送的图片"
                                                << "已成功上传 3 张图片";
    // A single successful picture gives no snack bar at all.
    QTest::newRow("one sent") << 1 << QList<int>{} << "猫"
                              << "猫"
                              << "";
    // A lone refused picture still produces a failure snack, with 0 of 1 sent.
    QTest::newRow("one refused") << 1 << QList<int>{1} << ""
                                 << "聊天中发送的图片"
                                 << "部分图片上传失败 (0/1)";
}

void TestChatAttachments::galleryBatches() {
    QFETCH(int, picked);
    QFETCH(QList<int>, refusedUploads);
    QFETCH(QString, entered);
    QFETCH(QString, description);
    QFETCH(QString, snack);
    AttachScene scene;
    QVERIFY(scene.openChat());
    for (int i = 0; i < picked; ++i)
        scene.app.imagePicker().pictures << scene.writePicture(QStringLiteral("p%1.jpg").arg(i));
    for (int n : refusedUploads) scene.uploadAnswers.emplace(n, ScriptedAnswer::json(refused()));

    auto done = launch(scene.page->attachments()->pickImage(ImageSource::kGallery));
    QVERIFY(scene.describe(entered));
    QVERIFY(scene.finish(done));

    // For the first row, 3 picked minus 1 refused gives 2 sent, hence 2 chat requests and 2 pairs
    // of lines.
    const int sent = picked - int(refusedUploads.size());
    // Every picture's upload carries the same description, refused ones included, because one
    // description covers the batch.
    QCOMPARE(scene.uploadDescriptions(), QStringList(picked, description));
    QStringList expected;
    for (int i = 0; i < sent; ++i)
        expected << QStringLiteral("我: ") + kPictureText << AttachScene::answerTo(kPictureText);
    QCOMPARE(scene.texts(), expected);
    for (const ChatMessage& bubble : scene.userBubbles()) {
        QVERIFY(bubble.imageUrl && bubble.imageUrl->contains(QLatin1String("/api/file/")));
        QVERIFY(!bubble.fileName);
    }
    QCOMPARE(scene.requests(kChat).size(), sent);
    // The first picker call's options must ask for at most 1920 by 1920 at quality 85.
    const ImagePickOptions limits = scene.app.imagePicker().calls.first().second;
    QCOMPARE(QList<int>({limits.maxWidth, limits.maxHeight, limits.quality}), QList<int>({1920, 1920, 85}));
    if (snack.isEmpty())
        QVERIFY(scene.newSnacks().isEmpty());
    else
        QCOMPARE(scene.newSnacks(), QStringList{snack});
    QCOMPARE(scene.app.imagePicker().pictures.size(), picked);
    // Each prepared copy is removed whether its upload was accepted or refused.
    for (const PickedFile& copy : scene.app.imagePicker().pictures) QVERIFY(!QFile::exists(copy.path));
}

// Files of any kind: a bubble with the stored name and its MIME type, the default description,
// the success snack bar from two files on.
void TestChatAttachments::fileBatches_data() {
    QTest::addColumn<QStringList>("names");
    // Only one upload can be answered this way, since the scripted body reuses a fixed file id.
    QTest::addColumn<int>("answerWithoutType");  // the upload answered without mime_type, 0: none
    QTest::addColumn<QList<int>>("refusedUploads");
    QTest::addColumn<QStringList>("mimeTypes");
    QTest::addColumn<QString>("snack");
    QTest::newRow("two sent") << QStringList{"plan.pdf", "notes.txt"} << 0 << QList<int>{}
                              << QStringList{"application/pdf", "text/plain"} << "已成功上传 2 个文件";
    QTest::newRow("one sent") << QStringList{"plan.pdf"} << 0 << QList<int>{} << QStringList{"application/pdf"} << "";
    QTest::newRow("no MIME type in the answer")
        << QStringList{"data.bin"} << 1 << QList<int>{} << QStringList{""} << "";
    QTest::newRow("the first of two refused") << QStringList{"plan.pdf", "notes.txt"} << 0 << QList<int>{1}
                                              << QStringList{"text/plain"} << "部分文件上传失败 (1/2)";
}

void TestChatAttachments::fileBatches() {
    QFETCH(QStringList, names);
    QFETCH(int, answerWithoutType);
    QFETCH(QList<int>, refusedUploads);
    QFETCH(QStringList, mimeTypes);
    QFETCH(QString, snack);
    AttachScene scene;
    QVERIFY(scene.openChat());
    // Each file's body is its own name, so every file is small and distinct.
    for (const QString& name : names) scene.app.filePicker().files << scene.writeFile(name, name.toUtf8());
    for (int n : refusedUploads) scene.uploadAnswers.emplace(n, ScriptedAnswer::json(refused()));
    // The scripted answer names the original file but leaves out mime_type, so the bubble must
    // come out with an empty MIME type rather than none.
    if (answerWithoutType)
        scene.uploadAnswers.emplace(
            answerWithoutType,
            ScriptedAnswer::json({{"success", true},
                                  {"file",
                                   {{"id", 901},
                                    {"file_path", "/api/file/901/download"},
                                    {"original_name", names.at(answerWithoutType - 1).toStdString()}}}}));

    auto done = launch(scene.page->attachments()->pickFile());
    DescriptionDialog* dialog = scene.dialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("文件描述"));
    // An empty description must become kFileDescription on every upload below.
    QVERIFY(scene.describe(QString()));
    QVERIFY(scene.finish(done));

    QCOMPARE(scene.uploadDescriptions(), QStringList(names.size(), ChatAttachmentFlow::kFileDescription));
    const QList<ChatMessage> bubbles = scene.userBubbles();
    QCOMPARE(bubbles.size(), mimeTypes.size());
    // The offset assumes refused uploads are the leading ones, as in the only such row, so bubble
    // i matches name i plus the number refused; for the first of two refused, bubble 0 is
    // notes.txt.
    const int skipped = int(refusedUploads.size());
    for (int i = 0; i < bubbles.size(); ++i) {
        const QString name = names.at(i + skipped);
        QCOMPARE(bubbles.at(i).text, QStringLiteral("发送了文件: ") + name);
        // value_or turns a missing optional into "(none)", so these checks tell an absent field
        // apart from an empty one.
        QCOMPARE(bubbles.at(i).fileName.value_or(QStringLiteral("(none)")), name);
        QCOMPARE(bubbles.at(i).mimeType.value_or(QStringLiteral("(none)")), mimeTypes.at(i));
        QVERIFY(!bubbles.at(i).imageUrl);
    }
    if (snack.isEmpty())
        QVERIFY(scene.newSnacks().isEmpty());
    else
        QCOMPARE(scene.newSnacks(), QStringList{snack});
    // The user's own files are sent as they are and stay where they were.
    QCOMPARE(scene.app.filePicker().files.size(), names.size());
    for (const PickedFile& file : scene.app.filePicker().files) QVERIFY(QFile::exists(file.path));
}

void TestChatAttachments::cancellingTheDescriptionSendsNothing_data() {
    QTest::addColumn<QString>("how");
    // Each row closes the dialog a different way after text was typed; none of them may send
    // anything.
    QTest::newRow("取消") << "cancel";
    QTest::newRow("a click outside") << "outside";
    QTest::newRow("Escape") << "escape";
}

void TestChatAttachments::cancellingTheDescriptionSendsNothing() {
    QFETCH(QString, how);
    AttachScene scene;
    QVERIFY(scene.openChat());
    scene.app.imagePicker().pictures = {scene.writePicture(QStringLiteral("a.jpg")),
                                        scene.writePicture(QStringLiteral("b.jpg"))};
    const QStringList before = scene.texts();
    auto done = launch(scene.page->attachments()->pickImage(ImageSource::kGallery));
    DescriptionDialog* dialog = scene.dialog();
    QVERIFY(dialog);
    dialog->field()->setPlainText(QStringLiteral("不发了"));
    if (how == QLatin1String("cancel")) {
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("descriptionCancel")), Qt::LeftButton);
    } else if (how == QLatin1String("outside")) {
        // The barrier must cover the whole window so a click anywhere outside the dialog reaches
        // it; the click at 5,5 lands on it.
        QWidget* barrier = dialog->barrier();
        QVERIFY(barrier && barrier->isVisible());
        QCOMPARE(barrier->geometry(), scene.app.root().window().rect());
        QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
    } else {
        QTest::keyClick(dialog->field(), Qt::Key_Escape);
    }
    // Cancelling still ends the pick task with a successful outcome.
    QVERIFY(scene.finish(done));
    QTRY_VERIFY(!scene.visible<DescriptionDialog>(QStringLiteral("descriptionDialog")));
    // The barrier must be removed, not merely hidden, once the dialog closes.
    QTRY_VERIFY(!scene.app.root().window().findChild<QWidget*>(QStringLiteral("descriptionBarrier")));
    QVERIFY(scene.uploadRequests().isEmpty());
    QVERIFY(scene.requests(kChat).isEmpty());
    QCOMPARE(scene.texts(), before);
    QVERIFY(scene.newSnacks().isEmpty());
    QCOMPARE(scene.app.imagePicker().pictures.size(), 2);
    // The copies are deleted even though nothing was sent.
    for (const PickedFile& copy : scene.app.imagePicker().pictures) QVERIFY(!QFile::exists(copy.path));
}

// A failed pick or upload request ends the whole batch: what was sent stays, the rest is not
// uploaded, and its snack bar says why.
void TestChatAttachments::failuresEndTheBatch_data() {
    // Chooses which pick is launched below.
    QTest::addColumn<QString>("pick");         // camera, gallery or file
    QTest::addColumn<QString>("pickerError");  // empty: the pick works
    // 1-based number of the upload answered with HTTP 413.
    QTest::addColumn<int>("failingUpload");    // 0: none
    // Expected upload requests: the failing one is sent, those after it never are.
    QTest::addColumn<int>("uploads");
    // Expected user bubbles: only the uploads before the failing one.
    QTest::addColumn<int>("bubbles");
    QTest::addColumn<QString>("snack");
    QTest::newRow("no camera") << "camera"
                               << "此设备没有可用的相机" << 0 << 0 << 0 << "选择图片失败: 此设备没有可用的相机";
    QTest::newRow("gallery error") << "gallery"
                                   << "相册不可用" << 0 << 0 << 0 << "选择图片失败: 相册不可用";
    QTest::newRow("file picker error") << "file"
                                       << "无法打开文件选择" << 0 << 0 << 0 << "选择文件失败: 无法打开文件选择";
    // The second upload fails, so two requests were made, only the first made a bubble, and the
    // third picture was never uploaded.
    QTest::newRow("second picture's request fails") << "gallery"
                                                    << "" << 2 << 2 << 1 << "选择图片失败: Exception: 文件太大";
    QTest::newRow("first file's request fails") << "file"
                                                << "" << 1 << 1 << 0 << "选择文件失败: Exception: 文件太大";
}

void TestChatAttachments::failuresEndTheBatch() {
    QFETCH(QString, pick);
    QFETCH(QString, pickerError);
    QFETCH(int, failingUpload);
    QFETCH(int, uploads);
    QFETCH(int, bubbles);
    QFETCH(QString, snack);
    AttachScene scene;
    QVERIFY(scene.openChat());
    // Both pickers get three entries so whichever pick the row launches has a batch to cut short.
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        scene.app.imagePicker().pictures << scene.writePicture(QLatin1String(name));
        scene.app.filePicker().files << scene.writeFile(QLatin1String(name) + QStringLiteral(".txt"), "x");
    }
    // The error goes to both pickers; only the picker the row uses can raise it.
    if (!pickerError.isEmpty()) {
        scene.app.imagePicker().error = pickerError;
        scene.app.filePicker().error = pickerError;
    }
    // A 413 status with a message, unlike the refused body, ends the batch and its message reaches
    // the snack.
    if (failingUpload) scene.uploadAnswers.emplace(failingUpload, ScriptedAnswer::json(413, {{"message", "文件太大"}}));

    ChatAttachmentFlow* flow = scene.page->attachments();
    auto done = launch(pick == QLatin1String("file")     ? flow->pickFile()
                       : pick == QLatin1String("camera") ? flow->pickImage(ImageSource::kCamera)
                                                         : flow->pickImage(ImageSource::kGallery));
    // A failed pick shows no description dialog, so describing is only attempted when the pick
    // works.
    if (pickerError.isEmpty()) QVERIFY(scene.describe(QString()));
    QVERIFY(scene.finish(done));
    QCOMPARE(scene.uploadRequests().size(), uploads);
    QCOMPARE(scene.userBubbles().size(), bubbles);
    QCOMPARE(scene.newSnacks(), QStringList{snack});
    QVERIFY(!scene.page->isLoading());
    // The camera row also checks that the picker was asked for the camera source.
    if (pick == QLatin1String("camera")) QCOMPARE(scene.app.imagePicker().calls.first().first, ImageSource::kCamera);
}

// A send that fails is shown and the next picture still goes; the picture counts as sent.
void TestChatAttachments::aFailedSendGoesOnWithTheNext() {
    AttachScene scene;
    QVERIFY(scene.openChat());
    scene.app.imagePicker().pictures = {scene.writePicture(QStringLiteral("a.jpg")),
                                        scene.writePicture(QStringLiteral("b.jpg"))};
    // Only the first chat request gets the 500 answer; the second goes to the world as usual.
    scene.app.backend().scriptOnce("POST", QString::fromLatin1(kChat), ScriptedAnswer::json(500, {{"error", "忙"}}));
    auto done = launch(scene.page->attachments()->pickImage(ImageSource::kGallery));
    QVERIFY(scene.describe(QString()));
    QVERIFY(scene.finish(done));
    QCOMPARE(scene.uploadRequests().size(), 2);
    // Both picture bubbles stay, but only the second chat request is answered.
    QCOMPARE(scene.texts(), (QStringList{QStringLiteral("我: ") + kPictureText, QStringLiteral("我: ") + kPictureText,
                                         AttachScene::answerTo(kPictureText)}));
    QVERIFY(!scene.page->isLoading());
    // The send error comes first, yet the batch still reports both pictures as uploaded.
    QCOMPARE(scene.newSnacks(), (QStringList{"发送失败: Exception: 忙", "已成功上传 2 张图片"}));
}

// With the desktop's own re-encoding: a turned photo arrives upright and within 1920 by 1920.
void TestChatAttachments::picturesArePreparedUpright() {
    AttachScene scene;
    QVERIFY(scene.openChat());
    QTemporaryDir copies;
    scene.prepareAsTheDesktopDoes(copies.path());
    // The first is written with a 90 degree rotation tag; the second is twice the allowed width.
    scene.app.imagePicker().pictures = {
        scene.writePicture(QStringLiteral("turned.jpg"), QSize(400, 200), QImageIOHandler::TransformationRotate90),
        scene.writePicture(QStringLiteral("wide.jpg"), QSize(3840, 1000))};
    auto done = launch(scene.page->attachments()->pickImage(ImageSource::kGallery));
    QVERIFY(scene.describe(QString()));
    QVERIFY(scene.finish(done));
    QList<QSize> sizes;
    // Each upload body carries the picture as base64 in file_data; decoding it honours any stored
    // orientation so the check sees the pixels as a viewer would.
    for (const RecordedRequest& r : scene.uploadRequests()) {
        QImageReader reader;
        QBuffer body;
        body.setData(QByteArray::fromBase64(r.json().value("file_data", std::string()).c_str()));
        reader.setDevice(&body);
        reader.setAutoTransform(true);
        sizes << reader.read().size();
    }
    // The turned 400 by 200 must arrive as 200 by 400; 3840 by 1000 is halved to fit 1920, giving
    // 1920 by 500.
    QCOMPARE(sizes, (QList<QSize>{QSize(200, 400), QSize(1920, 500)}));
    QCOMPARE(scene.userBubbles().size(), 2);
    // The copies went once uploaded.
    QDirIterator left(copies.path(), {QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories);
    QVERIFY(!left.hasNext());
}

// With the desktop's own re-encoding: a picture that cannot be read, or is too large to decode
// at its kept size, fails with its own message; the other picture of the pick is sent.
void TestChatAttachments::aPictureThatCannotBeReadFailsAloneAndTheRestGoes_data() {
    // Chooses between an oversized PNG and a file that is not an image at all.
    QTest::addColumn<bool>("tooLarge");
    QTest::addColumn<QString>("failure");
    QTest::newRow("unreadable") << false << "选择图片失败: 无法读取图片 bad.jpg";
    QTest::newRow("too large to decode") << true << "选择图片失败: 图片太大，无法读取 huge.png (3000×2000)";
}

void TestChatAttachments::aPictureThatCannotBeReadFailsAloneAndTheRestGoes() {
    QFETCH(bool, tooLarge);
    QFETCH(QString, failure);
    AttachScene scene;
    QVERIFY(scene.openChat());
    QTemporaryDir copies;
    scene.prepareAsTheDesktopDoes(copies.path());
    const int limit = QImageReader::allocationLimit();
    // The scope guard puts the process-wide limit back when the test returns, including an early
    // return from a failed check.
    const auto restore = qScopeGuard([limit] { QImageReader::setAllocationLimit(limit); });
    // MiB: a PNG decodes whole, and 3000 by 2000 does not fit.
    if (tooLarge) QImageReader::setAllocationLimit(4);
    scene.app.imagePicker().pictures = {scene.writePicture(QStringLiteral("good.jpg")),
                                        tooLarge ? scene.writePicture(QStringLiteral("huge.png"), QSize(3000, 2000))
                                                 : scene.writeFile(QStringLiteral("bad.jpg"), "not a picture")};
    auto done = launch(scene.page->attachments()->pickImage(ImageSource::kGallery));
    QVERIFY(scene.describe(QString()));
    QVERIFY(scene.finish(done));
    // Only good.jpg is uploaded and makes a bubble; the bad picture fails during preparation,
    // before any upload.
    QCOMPARE(scene.uploadRequests().size(), 1);
    QCOMPARE(scene.userBubbles().size(), 1);
    const QStringList shown = scene.newSnacks();
    QCOMPARE(shown.size(), 2);
    // Only the start of the message is checked, and the actual text is printed on failure.
    QVERIFY2(shown.first().startsWith(failure), qPrintable(shown.first()));
    QCOMPARE(shown.last(), QStringLiteral("部分图片上传失败 (1/2)"));
    // The copy of the picture sent went once uploaded.
    QDirIterator left(copies.path(), {QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories);
    QVERIFY(!left.hasNext());
}

// Creates the application object the widgets need and runs every slot of TestChatAttachments.
QTEST_MAIN(TestChatAttachments)
#include "tst_chat_attachments.moc"
