/*
 * Tests how message bubbles pick and show their content and how they react to presses. Pure
 * helpers are called directly: chooseBubbleContent, shouldShowFullTextLink, fileKindOf with
 * fileTypeLabel, and AssistantAvatarCache over a store that counts reads. Widget tests open a chat
 * through ChatFixture, either inspect the welcome bubble or append messages to the MessageList,
 * and look up children by object name. Long presses and snack bar timeouts are driven by the app's
 * fake clock. The contrast test swaps the application palette and restores it with a scope guard.
 */
#include "support/ui/chat_fixture.h"

#include "app/app_shell.h"
#include "pages/chat/chat_text_dialog.h"
#include "pages/chat/message_bubble.h"
#include "platform/key_value_store.h"
#include "services/api/api_service.h"
#include "services/assistant_avatar_cache.h"
#include "support/memory_stores.h"
#include "widgets/contrast.h"
#include "widgets/network_image.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// Sets only the text and the author; image, file and list fields keep their defaults.
ChatMessage message(const QString& text, bool isUser = false) {
    ChatMessage m;
    m.text = text;
    m.isUser = isUser;
    return m;
}

// Counts the reads of the assistant-avatar key.
class CountingStore : public MemoryKeyValueStore {
public:
    QVariant value(const QString& key) const override {
        ++reads;
        return MemoryKeyValueStore::value(key);
    }
    // Mutable so that the const value() override can count its calls.
    mutable int reads = 0;
};

// Looks among the top-level widgets, where the chat's text dialogs appear. Returns the first
// visible one with the given name, or null if none is showing.
ChatTextDialog* openDialog(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible()) return qobject_cast<ChatTextDialog*>(w);
    return nullptr;
}

}  // namespace

class TestMessageBubble : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void contentKinds_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isUser");
        QTest::addColumn<QVariant>("imageUrl");  // invalid: none
        QTest::addColumn<QVariant>("fileName");
        QTest::addColumn<bool>("emptyListWithAdd");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("category");
        const int picture = int(BubbleContentKind::kPicture), card = int(BubbleContentKind::kFileCard),
                  empty = int(BubbleContentKind::kEmptyListWithAdd), list = int(BubbleContentKind::kCategoryList),
                  text = int(BubbleContentKind::kPreviewText);
        QTest::newRow("picture over everything")
            << "当前工作（共 3 项）" << true << QVariant("/f/1.png") << QVariant("a.png") << true << picture << "";
        QTest::newRow("file card") << "发送了文件" << true << QVariant() << QVariant("a.pdf") << false << card << "";
        // An image address that is set but empty defeats the file card, and the bubble falls back
        // to text.
        QTest::newRow("file with an empty image address is text")
            << "发送了文件" << true << QVariant("") << QVariant("a.pdf") << false << text << "";
        QTest::newRow("empty list with an add button")
            << "暂无记录" << false << QVariant() << QVariant() << true << empty << "";
        // Full-width brackets with "共" and a count mark a category list; the category is the text
        // between the prefix and the bracket.
        QTest::newRow("category list") << "当前工作（共 3 项）：" << false << QVariant() << QVariant() << false << list
                                       << "工作";
        QTest::newRow("unfinished, spaces trimmed")
            << "你的未完成 读书笔记 （共2条）" << false << QVariant() << QVariant() << false << list << "读书笔记";
        QTest::newRow("a user's text matching is a list too")
            << "当前日记（共 1 个）" << true << QVariant() << QVariant() << false << list << "日记";
        QTest::newRow("ideographic spaces around the count")
            << "当前工作（共\u30003\u3000项）" << false << QVariant() << QVariant() << false << list << "工作";
        QTest::newRow("ideographic spaces around the title") << "你的未完成\u3000读书笔记\u3000（共2条）" << false
                                                             << QVariant() << QVariant() << false << list << "读书笔记";
        // Half-width brackets do not match, so the bubble shows plain text.
        QTest::newRow("half-width brackets are text")
            << "当前工作(共 3 项)" << false << QVariant() << QVariant() << false << text << "";
        QTest::newRow("plain text") << "你好" << false << QVariant() << QVariant() << false << text << "";
    }
    void contentKinds() {
        QFETCH(QString, text);
        QFETCH(bool, isUser);
        QFETCH(QVariant, imageUrl);
        QFETCH(QVariant, fileName);
        QFETCH(bool, emptyListWithAdd);
        QFETCH(int, kind);
        QFETCH(QString, category);
        ChatMessage m = message(text, isUser);
        if (imageUrl.isValid()) m.imageUrl = imageUrl.toString();
        if (fileName.isValid()) m.fileName = fileName.toString();
        if (emptyListWithAdd) {
            // An empty list with an add action is flagged through these three fields together.
            m.emptyList = true;
            m.addAction = true;
            m.subcategoryName = QStringLiteral("日记");
        }
        const BubbleContent content = chooseBubbleContent(m);
        QCOMPARE(int(content.kind), kind);
        QCOMPARE(content.category, category);
    }

    void theFullTextLink_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("link");
        const QString fifty = QString(50, QLatin1Char('a'));
        // The three lines total 150 units including both newlines (50 + 1 + 49 + 1 + 49), so no
        // link is shown.
        QTest::newRow("three lines, 150 units") << fifty + "\n" + fifty.left(49) + "\n" + fifty.left(49) << false;
        // A fourth line alone is enough for the link.
        QTest::newRow("a fourth line") << "1\n2\n3\n4" << true;
        QTest::newRow("150 units") << QString(150, QLatin1Char('x')) << false;
        // One unit over 150 on a single line shows the link.
        QTest::newRow("151 units") << QString(151, QLatin1Char('x')) << true;
    }
    void theFullTextLink() {
        QFETCH(QString, text);
        QFETCH(bool, link);
        QCOMPARE(shouldShowFullTextLink(text), link);
    }

    void fileTypes_data() {
        QTest::addColumn<QVariant>("mime");
        QTest::addColumn<QString>("label");
        QTest::newRow("none") << QVariant() << "文件";
        // An empty MIME type labels like a missing one.
        QTest::newRow("empty") << QVariant("") << "文件";
        QTest::newRow("png") << QVariant("image/png") << "图片文件";
        // Matching is case-sensitive, so upper-case PNG is a plain file.
        QTest::newRow("upper-case PNG") << QVariant("IMAGE/PNG") << "文件";
        QTest::newRow("mp4") << QVariant("video/mp4") << "视频文件";
        QTest::newRow("mp3") << QVariant("audio/mpeg") << "音频文件";
        QTest::newRow("pdf") << QVariant("application/pdf") << "PDF文档";
        QTest::newRow("doc") << QVariant("application/msword") << "Word文档";
        QTest::newRow("xlsx says document")
            << QVariant("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet") << "Word文档";
        QTest::newRow("pptx says document")
            << QVariant("application/vnd.openxmlformats-officedocument.presentationml.presentation") << "Word文档";
        QTest::newRow("xls") << QVariant("application/vnd.ms-excel") << "Excel表格";
        QTest::newRow("ppt") << QVariant("application/vnd.ms-powerpoint") << "PPT演示文稿";
        QTest::newRow("zip") << QVariant("application/zip") << "压缩文件";
        QTest::newRow("rar") << QVariant("application/x-rar-compressed") << "压缩文件";
        QTest::newRow("plain text") << QVariant("text/plain") << "文本文件";
        QTest::newRow("other") << QVariant("application/octet-stream") << "文件";
    }
    void fileTypes() {
        QFETCH(QVariant, mime);
        QFETCH(QString, label);
        // A missing MIME type is passed as nullopt.
        const std::optional<QString> type = mime.isValid() ? std::optional(mime.toString()) : std::nullopt;
        QCOMPARE(fileTypeLabel(fileKindOf(type)), label);
    }

    void theAssistantAvatarIsReadOncePerUser() {
        CountingStore store;
        AssistantAvatarCache cache(store);
        store.setString(QStringLiteral("sorvela_avatar_501"), QStringLiteral("https://a/1.png"));
        QCOMPARE(cache.value(501), std::optional(QStringLiteral("https://a/1.png")));
        store.setString(QStringLiteral("sorvela_avatar_501"), QStringLiteral("https://a/2.png"));
        // The cache keeps the first value it read, even after the store changes.
        QCOMPARE(cache.value(501), std::optional(QStringLiteral("https://a/1.png")));
        QCOMPARE(store.reads, 1);
        QCOMPARE(cache.value(502), std::nullopt);
        // A missing value is cached too, so the second lookup for 502 does not read the store
        // again.
        QCOMPARE(cache.value(502), std::nullopt);
        QCOMPARE(store.reads, 2);
        QCOMPARE(cache.value(std::nullopt), std::nullopt);
        // A null user id returns nothing without touching the store.
        QCOMPARE(store.reads, 2);
    }

    void assistantAvatarValues_data() {
        QTest::addColumn<qint64>("userId");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("address");  // empty: the default avatar; "BASE" stands for the base address
        QTest::newRow("absolute") << qint64(601) << "https://cdn/a.png"
                                  << "https://cdn/a.png";
        // A value starting with "/" is a server path, prefixed with the API base URL.
        QTest::newRow("server path") << qint64(602) << "/static/a.png"
                                     << "BASE/static/a.png";
        // Anything that is neither absolute nor a server path falls back to the default avatar.
        QTest::newRow("anything else") << qint64(603) << "avatar.png"
                                       << "";
    }
    void assistantAvatarValues() {
        QFETCH(qint64, userId);
        QFETCH(QString, value);
        QFETCH(QString, address);
        ChatFixture chat(chatProfile(userId, QStringLiteral("ocean"), {{"ai_avatar_url", value}}));
        QVERIFY(chat.open());
        MessageBubble* welcome = chat.page->messageList()->bubbles().first();
        auto* image = welcome->findChild<NetworkImage*>(QStringLiteral("avatarImage"));
        auto* avatar = welcome->findChild<QWidget*>(QStringLiteral("assistantAvatar"));
        QVERIFY(avatar);
        // The default avatar is 40 across; a picture 30.
        QCOMPARE(avatar->size(), address.isEmpty() ? QSize(40, 40) : QSize(30, 30));
        if (address.isEmpty()) {
            // The default avatar has no network image at all.
            QVERIFY(!image);
            return;
        }
        QVERIFY(image);
        address.replace(QStringLiteral("BASE"), chat.app.services().api().apiBaseUrl());
        QCOMPARE(image->url().toString(), address);
    }

    void pressesOpenTheTextDialogs() {
        ChatFixture chat;
        QVERIFY(chat.open());
        MessageBubble* welcome = chat.page->messageList()->bubbles().first();
        auto* frame = welcome->findChild<QWidget*>(QStringLiteral("bubbleFrame"));
        QVERIFY(frame);

        // Held 500 ms: the selection dialog; "复制全部" copies and says so for a second.
        QTest::mousePress(frame, Qt::LeftButton);
        // At 499 ms of holding, no dialog is open yet; the extra 1 ms reaches exactly 500.
        chat.app.clock().advance(499ms);
        QVERIFY(!openDialog("textSelectionDialog"));
        chat.app.clock().advance(1ms);
        ChatTextDialog* selection = openDialog("textSelectionDialog");
        QVERIFY(selection);
        QCOMPARE(selection->windowTitle(), QStringLiteral("选择文字"));
        QTest::mouseRelease(frame, Qt::LeftButton);
        // Releasing after a long press does not also count as a tap.
        QVERIFY(!openDialog("fullTextDialog"));
        QTest::mouseClick(selection->findChild<QPushButton*>(QStringLiteral("copyAllButton")), Qt::LeftButton);
        // "Copy all" copies the whole welcome text and closes the dialog.
        QCOMPARE(QApplication::clipboard()->text(), MainChatPage::kWelcomeText);
        QTRY_VERIFY(!openDialog("textSelectionDialog"));
        QCOMPARE(chat.snackBars().currentMessage(), QStringLiteral("已复制全部内容"));
        chat.app.clock().advance(1s);
        // The confirmation snack bar is gone after 1 s of fake time.
        QVERIFY(!chat.snackBars().isShowing());

        // A right click is a long press too.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, frame->rect().center(),
                               frame->mapToGlobal(frame->rect().center()));
        // Sent synchronously, so the dialog is already open when the next line looks for it.
        QCoreApplication::sendEvent(frame, &menu);
        selection = openDialog("textSelectionDialog");
        QVERIFY(selection);
        QTest::mouseClick(selection->findChild<QPushButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
        QTRY_VERIFY(!openDialog("textSelectionDialog"));

        // A tap on a short text opens the whole text.
        auto* text = welcome->findChild<QWidget*>(QStringLiteral("previewText"));
        const QPoint onText = text->mapTo(frame, text->rect().center());
        // A tap on the preview text opens the full-text dialog at once, without waiting on the
        // clock.
        QTest::mouseClick(frame, Qt::LeftButton, {}, onText);
        ChatTextDialog* full = openDialog("fullTextDialog");
        QVERIFY(full);
        QCOMPARE(full->windowTitle(), QStringLiteral("完整内容"));
        QCOMPARE(full->text(), MainChatPage::kWelcomeText);
        full->close();
    }

    // The whole text's letters and their ground come from one scheme, whatever the user's
    // theme says: never white on white, nor dark on dark.
    void theFullTextReadsOnItsGround_data() {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<bool>("darkScheme");
        // Four themes times both desktop schemes gives eight rows.
        for (const char* theme : {"light", "dark", "auto", "candy"})
            for (const bool dark : {false, true})
                QTest::addRow("%s theme, %s desktop", theme, dark ? "dark" : "light") << theme << dark;
    }
    void theFullTextReadsOnItsGround() {
        QFETCH(QString, theme);
        QFETCH(bool, darkScheme);
        QApplication::setPalette(shellPalette(darkScheme));
        // Restores the light palette even when a failing check ends the test early.
        const auto restore = qScopeGuard([] { QApplication::setPalette(shellPalette(false)); });
        ChatFixture chat(chatProfile(42, theme));
        QVERIFY(chat.open());
        MessageBubble* welcome = chat.page->messageList()->bubbles().first();
        auto* frame = welcome->findChild<QWidget*>(QStringLiteral("bubbleFrame"));
        auto* text = welcome->findChild<QWidget*>(QStringLiteral("previewText"));
        QTest::mouseClick(frame, Qt::LeftButton, {}, text->mapTo(frame, text->rect().center()));
        ChatTextDialog* full = openDialog("fullTextDialog");
        QVERIFY(full);
        auto* view = full->findChild<QPlainTextEdit*>(QStringLiteral("dialogText"));
        const QImage shot = view->viewport()->grab().toImage();
        // The ground is the corner; the ink is what stands out from it the most.
        const QColor ground = shot.pixelColor(1, shot.height() - 2);
        QColor ink = ground;
        // Scans every pixel for the colour with the highest contrast against the ground.
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (contrastRatio(shot.pixelColor(x, y), ground) > contrastRatio(ink, ground))
                    ink = shot.pixelColor(x, y);
        // 4.5:1 is the WCAG AA minimum contrast ratio for normal text.
        QVERIFY2(contrastRatio(ink, ground) >= 4.5,
                 qPrintable(QStringLiteral("%1 on %2").arg(ink.name(), ground.name())));
        // The ground's darkness follows the desktop scheme, not the user's theme.
        QCOMPARE(isDarkGround(ground), darkScheme);
        full->close();
    }

    void pressingABubbleTakesTheFocusFromTheField() {
        ChatFixture chat;
        QVERIFY(chat.open());
        QWidget* window = chat.page->window();
        window->activateWindow();
        // The field can only take focus inside an active window.
        QVERIFY(QTest::qWaitForWindowActive(window));
        chat.field()->setFocus();
        QTRY_VERIFY(chat.field()->hasFocus());
        auto* frame = chat.page->messageList()->bubbles().first()->findChild<QWidget*>(QStringLiteral("bubbleFrame"));
        // The point (3, 3) lies on the frame but away from the preview text, so focus moves
        // without opening the full text.
        QTest::mouseClick(frame, Qt::LeftButton, {}, QPoint(3, 3));
        QTRY_VERIFY(!chat.field()->hasFocus());
        QVERIFY(!openDialog("fullTextDialog"));
    }

    void pictures_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("loads");
        QTest::addColumn<bool>("textShown");
        // The fixed "sent a picture" text is hidden when it stands alone with the picture.
        QTest::newRow("sent picture alone") << "发送了图片" << true << false;
        QTest::newRow("with a caption") << "看这个" << true << true;
        QTest::newRow("no text") << "" << true << false;
        // When the picture fails to load, its caption still shows.
        QTest::newRow("fails to load") << "看这个" << false << true;
    }
    void pictures() {
        QFETCH(QString, text);
        QFETCH(bool, loads);
        QFETCH(bool, textShown);
        ChatFixture chat;
        chat.app.backend().script("GET", "/ai/files/p.png",
                                  loads ? ScriptedAnswer::raw(200, pngOf(QSize(40, 20), Qt::blue), "image/png")
                                        : ScriptedAnswer::json(404, {{"message", "没有"}}));
        QVERIFY(chat.open());
        ChatMessage m = message(text, true);
        // The backend script above answers the request for this protected file URL.
        m.imageUrl = chat.app.services().api().buildProtectedFileUrl(QStringLiteral("/files/p.png"));
        // Appended straight to the list, with no send involved.
        MessageBubble* bubble = chat.page->messageList()->append(m, chat.page->user());
        auto* picture = bubble->findChild<NetworkImage*>(QStringLiteral("bubblePicture"));
        QVERIFY(picture);
        QCOMPARE(picture->width(), 200);
        QCOMPARE(bool(bubble->findChild<QWidget*>(QStringLiteral("previewText"))), textShown);
        QTRY_VERIFY(!picture->isLoading());
        QCOMPARE(picture->hasImage(), loads);
        auto* failed = bubble->findChild<QWidget*>(QStringLiteral("pictureFailed"));
        // The failure overlay is visible inside the picture only when loading failed.
        QCOMPARE(failed->isVisibleTo(picture), !loads);
        // The failure label exists with its text even while it is hidden.
        QCOMPARE(bubble->findChild<QLabel*>(QStringLiteral("pictureFailedText"))->text(),
                 QStringLiteral("图片加载失败"));
        // A 40×20 PNG scaled to 200 wide is 200 × 20 / 40 = 100 high.
        if (loads) QCOMPARE(picture->height(), 100);  // its own proportions at 200 wide
    }

    void aFileCardShowsNameAndType() {
        ChatFixture chat;
        QVERIFY(chat.open());
        ChatMessage m = message(QStringLiteral("发送了文件"), true);
        m.fileName = QStringLiteral("<b>报告</b>.pdf");
        m.mimeType = QStringLiteral("application/pdf");
        MessageBubble* bubble = chat.page->messageList()->append(m, chat.page->user());
        QCOMPARE(bubble->contentKind(), BubbleContentKind::kFileCard);
        QCOMPARE(bubble->findChild<QWidget*>(QStringLiteral("fileName"))->accessibleName(),
                 QStringLiteral("<b>报告</b>.pdf"));
        QCOMPARE(bubble->findChild<QLabel*>(QStringLiteral("fileTypeLabel"))->text(), QStringLiteral("PDF文档"));
    }
};

QTEST_MAIN(TestMessageBubble)
#include "tst_message_bubble.moc"
