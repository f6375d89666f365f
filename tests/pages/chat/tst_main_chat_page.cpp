/*
 * Exercises the main chat page end to end and through its pure helpers. Most tests open the page
 * with a ChatFixture, script the backend's answer with answer(), and send either through the send
 * button or through sendMessage run to completion by runTask. They then compare the bubble texts,
 * the texts the backend received, the snack bars and the input history. Timers such as long
 * presses, speech endings and snack bar turns are driven by advancing the app's fake clock rather
 * than by waiting. SpeechRecognizer::setShared installs a recognizer for the whole process, which
 * cleanup() resets after every test. Background resolution, the scroll rule and SentHistory are
 * also checked directly, without a page.
 */
#include "support/ui/chat_fixture.h"

#include "pages/chat/chat_background.h"
#include "pages/chat/chat_text_dialog.h"
#include "pages/chat/message_bubble.h"
#include "pages/chat/message_list.h"
#include "platform/key_value_store.h"
#include "platform/speech_recognizer.h"
#include "services/api/api_service.h"
#include "services/notification_service.h"
#include "services/speech_service.h"
#include "support/demo_world.h"
#include "support/fake_clock.h"
#include "support/fake_speech_recognizer.h"
#include "support/run_task.h"
#include "support/ui/shown_window.h"

#include "widgets/network_image.h"

#include <QBuffer>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

namespace {

// The only bubble a freshly opened chat shows, so many tests compare the message texts against a
// list that starts with it.
const QString kWelcome = MainChatPage::kWelcomeText;
const QString kTomorrowEight = QStringLiteral("2024-05-02 08:00:00");  // the fake clock starts 2024-05-01 08:00

// Builds the smallest answer body the page accepts: only a "response" field, so no plans,
// reminders or verification follow from it.
Json reply(const QString& text) { return {{"response", text}}; }

// What the empty end of the message list shows, as painted.
QColor listGround(MainChatPage* page) {
    QWidget* viewport = page->messageList()->viewport();
    // Lets pending layout and style changes land before the grab, so the sample reflects the
    // background most recently set.
    QCoreApplication::processEvents();
    // grab() renders the whole page, so the viewport point is mapped into page coordinates. The
    // point is 4 px in from the viewport's bottom-left corner, and with only a few bubbles it lies
    // below the last one, on bare ground.
    return page->grab().toImage().pixelColor(viewport->mapTo(page, QPoint(4, viewport->height() - 4)));
}

}  // namespace

class TestMainChatPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs after each test function. Without the reset, a FakeSpeechRecognizer installed by one
    // test would stay installed for the next, and the demo test's microphone error would not
    // appear.
    void cleanup() { SpeechRecognizer::setShared(nullptr); }

    // A message stands above the input bar: a click on its button reaches it while it shows.
    void aSnackBarStandsAboveTheInputBar() {
        ChatFixture f;
        QVERIFY(f.open());
        QToolButton* attach = f.button("attachButton");
        QVERIFY(attach);
        f.snackBars().showMessage(QStringLiteral("已成功上传 1 张图片"));
        // The click below is only meaningful once the snack bar no longer covers the attach
        // button.
        QTRY_VERIFY(snackBarClearOf(attach));
        clickThroughWindow(attach);
        // A sheet opening proves the click reached the attach button while the snack bar was still
        // up.
        QTRY_VERIFY(shownSheet(f.page->window()));
        QVERIFY(f.snackBars().isShowing());
        // Closes the sheet so it does not outlive the fixture.
        shownSheet(f.page->window())->finish();
    }

    // What the chat opens over the window (the attachment chooser, a bubble's whole text) goes
    // when the chat page goes, as a link to another home page replaces it.
    void whatTheChatOpensGoesWithIt_data() {
        QTest::addColumn<QString>("what");
        // The "what" column picks which overlay to open; each row's value matches a branch below.
        QTest::newRow("attachment chooser") << "sheet";
        QTest::newRow("a bubble's whole text") << "fullTextDialog";
    }
    void whatTheChatOpensGoesWithIt() {
        QFETCH(QString, what);
        ChatFixture f;
        QVERIFY(f.open());
        QPointer<QWidget> opened;
        if (what == QLatin1String("sheet")) {
            f.click("attachButton");
            // The double parentheses make the assignment the condition, so the retry loop ends
            // with the sheet stored in opened.
            QTRY_VERIFY((opened = shownSheet(f.page->window())));
        } else {
            MessageBubble* welcome = f.page->messageList()->bubbles().first();
            auto* frame = welcome->findChild<QWidget*>(QStringLiteral("bubbleFrame"));
            auto* text = welcome->findChild<QWidget*>(QStringLiteral("previewText"));
            // Clicks the frame at the centre of the preview text, mapped into frame coordinates,
            // which is a tap on the text itself.
            QTest::mouseClick(frame, Qt::LeftButton, {}, text->mapTo(frame, text->rect().center()));
            QTRY_VERIFY((opened = shownWindow<ChatTextDialog>()));
        }
        // A QPointer turns null when the page is deleted, so the switch below can be observed as a
        // deletion.
        QPointer<MainChatPage> page = f.page;
        // Switching the main page to the plans page replaces the chat body.
        qobject_cast<MainPage*>(f.app.navigator().currentPage())->showPage(MainPage::kPlansPage);
        QTRY_VERIFY(!page);
        // The overlay may be either deleted with the page or merely hidden; both count as gone.
        QTRY_VERIFY(!opened || !opened->isVisible());
    }

    void theDemoUserChatsAndGetsAReminder() {
        AppHarness app;
        auto world = DemoWorld::install(app.backend());
        Json* demo = world->userNamed(DemoWorld::kUsername);
        QVERIFY(demo);
        // Signs in by placing a token issued for the demo user in the secure store before start(),
        // so startup lands on the main page.
        app.secureStore().values.insert(QStringLiteral("auth_token"), world->issueToken((*demo)["id"].get<qint64>()));
        app.start();
        // Startup talks to the demo backend, so it gets up to 20 s.
        QVERIFY(QTest::qWaitFor([&] { return app.topPage() == QStringLiteral("mainPage"); }, 20000));
        auto* page = qobject_cast<MainChatPage*>(qobject_cast<MainPage*>(app.navigator().currentPage())->currentBody());
        QVERIFY(page);
        // Before anything is sent, the welcome is the one and only message.
        QCOMPARE(page->messages().size(), 1);
        QCOMPARE(page->messages().first().text, kWelcome);

        ChatInputField* field = page->inputBar()->field();
        field->setFocus();
        typeInto(field, QStringLiteral("明天8点开会"));
        // Return without modifiers sends; the user's text is appended at once, before the answer
        // arrives.
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(page->messages().last().text, QStringLiteral("明天8点开会"));
        QVERIFY(page->messages().last().isUser);
        auto* thinking = page->findChild<QWidget*>(QStringLiteral("thinkingRow"));
        // The thinking row shows while the answer is awaited and hides once loading ends.
        QVERIFY(thinking->isVisible());
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("thinkingText"))->text(), QStringLiteral("AI 正在思考..."));
        QVERIFY(QTest::qWaitFor([&] { return !page->isLoading(); }, 20000));
        QVERIFY(!thinking->isVisible());
        // Three messages: the welcome, the user's text and the assistant's answer.
        QCOMPARE(page->messages().size(), 3);
        QVERIFY(!page->messages().last().isUser);

        SnackBarHost& snacks = app.root().window().snackBars();
        QTRY_VERIFY(snacks.shownMessages().contains(QStringLiteral("✅ 已创建 1 个提醒（本App提醒）")));
        const std::optional<QSet<qint64>> pending =
            runTask(app.services().notifications().getPendingNotificationIds()).value;
        // The reminder must also be scheduled as a local notification, not only announced in a
        // snack bar.
        QVERIFY(pending && !pending->isEmpty());

        QTest::keyClick(field, Qt::Key_Up);
        // Up in the field recalls the text just sent.
        QCOMPARE(field->text(), QStringLiteral("明天8点开会"));

        // cleanup() left no shared recognizer installed, so starting speech fails with the
        // service-not-initialised error.
        QTest::mouseClick(page->findChild<QToolButton*>(QStringLiteral("microphoneButton")), Qt::LeftButton);
        // It waits for the reminder's snack bar to have had its turn.
        QVERIFY(QTest::qWaitFor([&] {
            if (snacks.shownMessages().contains(QStringLiteral("语音识别错误: 语音识别服务未初始化"))) return true;
            // Each polling round moves the fake clock on 1 s so that snack bars queued ahead can
            // time out and the speech error gets its turn.
            app.clock().advance(1s);
            return false;
        }));
        // The failed start must not leave the page in listening mode.
        QVERIFY(!page->isListening());
    }

    void whatIsSent_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("typed");
        // The dictated text is delivered as a final result, then the field is cleared, so only the
        // page's memory of the dictation remains.
        QTest::addColumn<QString>("dictated");  // dictated, then the field emptied
        QTest::addColumn<QString>("sent");      // empty: nothing is sent
        QTest::newRow("the argument first")
            << QStringLiteral(" 工作 ") << QStringLiteral("草稿") << QString() << QStringLiteral("工作");
        QTest::newRow("a blank argument gives the field")
            << QStringLiteral("  ") << QStringLiteral(" 你好 ") << QString() << QStringLiteral("你好");
        QTest::newRow("the dictated text when the field is blank")
            << QString() << QString() << QStringLiteral("买牛奶") << QStringLiteral("买牛奶");
        // A null argument with a field of only spaces sends nothing.
        QTest::newRow("nothing at all") << QString() << QStringLiteral("   ") << QString() << QString();
    }
    void whatIsSent() {
        QFETCH(QString, argument);
        QFETCH(QString, typed);
        QFETCH(QString, dictated);
        QFETCH(QString, sent);
        auto recognizer = std::make_shared<FakeSpeechRecognizer>();
        // The recognizer must be installed before the fixture opens the page.
        SpeechRecognizer::setShared(recognizer);
        ChatFixture chat;
        chat.answer(reply(QStringLiteral("好的")));
        QVERIFY(chat.open());
        if (!dictated.isEmpty()) {
            chat.click("microphoneButton");
            QTRY_COMPARE(recognizer->runCount(), 1);
            // The second argument true marks the result as final.
            recognizer->deliver(dictated, true);
            QCOMPARE(chat.field()->text(), dictated);
            chat.field()->clear();
        }
        chat.type(typed);
        // A null QString from the table becomes nullopt, so sendMessage gets no argument; a blank
        // but non-null string is still passed.
        const std::optional<QString> given = argument.isNull() ? std::nullopt : std::optional(argument);
        QVERIFY(runTask(chat.page->sendMessage(given)).ok());
        if (sent.isEmpty()) {
            // When nothing is sent, no request goes out, no bubble is added and no history entry
            // is recorded.
            QVERIFY(chat.sentTexts().isEmpty());
            QCOMPARE(chat.texts(), QStringList{kWelcome});
            QVERIFY(chat.page->inputBar()->history().entries().isEmpty());
            return;
        }
        QCOMPARE(chat.sentTexts(), QStringList{sent});
        // texts() lists the user's messages with the prefix shown here, followed by the
        // assistant's reply.
        QCOMPARE(chat.texts(), (QStringList{kWelcome, QStringLiteral("我: ") + sent, QStringLiteral("好的")}));
        QCOMPARE(chat.page->inputBar()->history().entries(), QStringList{sent});
        // After a send the dictated text is gone: a second send with a blank field sends nothing.
        QVERIFY(runTask(chat.page->sendMessage()).ok());
        QCOMPARE(chat.sentTexts().size(), 1);
    }

    void arrowKeysBrowseTheSentTexts() {
        ChatFixture chat;
        chat.answer(reply(QStringLiteral("好的")));
        QVERIFY(chat.open());
        for (const QString& text : {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("二")})
            QVERIFY(runTask(chat.page->sendMessage(text)).ok());
        // The repeated "二" is recorded in the history only once, because it repeats the newest
        // entry.
        QCOMPARE(chat.page->inputBar()->history().entries(), (QStringList{QStringLiteral("一"), QStringLiteral("二")}));

        chat.type(QStringLiteral("草稿"));
        QTest::keyClick(chat.field(), Qt::Key_Up);
        QCOMPARE(chat.field()->text(), QStringLiteral("二"));
        // The first Up shows the newest entry and puts the cursor at its end; position 1 is the
        // length of the one-character text.
        QCOMPARE(chat.field()->textCursor().position(), 1);
        QTest::keyClick(chat.field(), Qt::Key_Up);
        // The second Up reaches the oldest entry, and the third stays there.
        QTest::keyClick(chat.field(), Qt::Key_Up);
        QCOMPARE(chat.field()->text(), QStringLiteral("一"));
        QTest::keyClick(chat.field(), Qt::Key_Down);
        QCOMPARE(chat.field()->text(), QStringLiteral("二"));
        QTest::keyClick(chat.field(), Qt::Key_Down);
        // Going Down past the newest entry restores the draft that was typed before browsing
        // began.
        QCOMPARE(chat.field()->text(), QStringLiteral("草稿"));
        QTest::keyClick(chat.field(), Qt::Key_Down);
        // A further Down leaves the draft in place.
        QCOMPARE(chat.field()->text(), QStringLiteral("草稿"));

        // Shift+Enter breaks the line instead of sending.
        QTest::keyClick(chat.field(), Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(chat.field()->text(), QStringLiteral("草稿\n"));
        // Shift+Enter inserted a newline without sending, so the count is still the three earlier
        // sends.
        QCOMPARE(chat.sentTexts().size(), 3);
    }

    void theHistoryKeepsTheNewestHundred() {
        SentHistory history;
        for (int i = 1; i <= 101; ++i) history.record(QString::number(i));
        // After 101 records, the cap of 100 drops the oldest one, "1", so the list starts at "2".
        QCOMPARE(history.entries().size(), 100);
        QCOMPARE(history.entries().first(), QStringLiteral("2"));
        // Browsing older from an empty draft returns the newest entry first.
        QCOMPARE(history.older(QString()), std::optional(QStringLiteral("101")));
        history.record(QStringLiteral("101"));
        // Recording ends any browsing, which index() reports as -1, and the size stays at the cap
        // of 100.
        QCOMPARE(history.index(), -1);
        QCOMPARE(history.entries().size(), 100);
    }

    void anAnswerIsHandledInOrder() {
        ChatFixture chat;
        // Scripts an answer whose text contains markup, together with two plans and one reminder,
        // so every step of answer handling runs.
        chat.answer(Json{
            {"response", "<b>收到</b>"},
            {"detected_plans", Json::array({{{"title", "周报"}}, {{"title", "复盘"}}})},
            {"detected_reminders", Json::array({{{"content", "开会"}, {"remind_time", kTomorrowEight}, {"id", 9}}})},
            {"needs_verification", false}});
        QVERIFY(chat.open());
        QVERIFY(runTask(chat.page->sendMessage(QStringLiteral("明早开会，写周报"))).ok());
        // Backend text is never markup.
        QCOMPARE(chat.page->messages().last().text, QStringLiteral("<b>收到</b>"));
        // The text widget's accessible name carries the same literal markup, which shows it is not
        // rendered as rich text.
        QCOMPARE(chat.page->messageList()
                     ->bubbles()
                     .last()
                     ->findChild<QWidget*>(QStringLiteral("messageText"))
                     ->accessibleName(),
                 QStringLiteral("<b>收到</b>"));
        QVERIFY(!chat.page->isLoading());
        // The plan count of 2 comes from the length of detected_plans. The plan snack bar must
        // come before the reminder snack bar.
        QTRY_COMPARE(chat.snacks(), (QStringList{QStringLiteral("已自动添加 2 个工作计划"),
                                                 QStringLiteral("✅ 已创建 1 个提醒（本App提醒）")}));
    }

    void anEmptyAnswerShowsNoBubble_data() {
        QTest::addColumn<Json>("answer");
        QTest::newRow("empty, asking for the code")
            << Json{{"response", ""}, {"needs_verification", true}, {"security_action", "verify_code"}};
        // An empty response with an empty plan list, which must add no plan snack bar.
        QTest::newRow("empty plan list") << Json{{"response", ""}, {"detected_plans", Json::array()}};
    }
    void anEmptyAnswerShowsNoBubble() {
        QFETCH(Json, answer);
        ChatFixture chat;
        chat.answer(answer);
        QVERIFY(chat.open());
        // Started with launch instead of runTask, because in the verification row the send does
        // not finish until the dialog closes.
        const auto sent = launch(chat.page->sendMessage(QStringLiteral("查看日记")));
        // value() with a default treats an answer without the field as not asking for
        // verification.
        if (answer.value("needs_verification", false)) {
            // The answer asks for the code: the dialog opens, and the send ends when it closes.
            QDialog* dialog = nullptr;
            QTRY_VERIFY(
                (dialog = chat.page->window()->findChild<QDialog*>(QStringLiteral("verifySecurityCodeDialog"))) &&
                dialog->isVisible());
            // Cancelling closes the dialog, which lets the pending send finish.
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("securityCancel")), Qt::LeftButton);
        }
        QTRY_VERIFY(sent->finished);
        QVERIFY(sent->ok());
        // Neither row adds an assistant bubble, since the response text is empty.
        QCOMPARE(chat.texts(), (QStringList{kWelcome, QStringLiteral("我: 查看日记")}));
        QVERIFY(!chat.page->isLoading());
        QVERIFY(chat.snacks().isEmpty());
    }

    void theFieldIsFreeWhileTheAnswerIsAwaited() {
        ChatFixture chat;
        // The answer is delayed by 600, which keeps the page loading while the field is used.
        chat.answer(ScriptedAnswer::json(reply(QStringLiteral("好的"))).after(600));
        QVERIFY(chat.open());
        chat.type(QStringLiteral("第一句"));
        chat.click("sendButton");
        QVERIFY(chat.page->isLoading());
        // Sending empties the field right away, before the answer arrives.
        QCOMPARE(chat.field()->text(), QString());
        chat.type(QStringLiteral("第二句"));
        QVERIFY(chat.waitForAnswer());
        // The text typed during loading survives the arrival of the answer.
        QCOMPARE(chat.field()->text(), QStringLiteral("第二句"));
        QCOMPARE(chat.texts().last(), QStringLiteral("好的"));
    }

    void aFailedSendKeepsTheText_data() {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("snack");  // its start
        // A 500 status with a JSON message body.
        QTest::newRow("refused") << ScriptedAnswer::json(500, {{"message", "服务器忙"}})
                                 << QStringLiteral("发送失败: Exception: 发送失败");
        // A 200 status whose body is HTML rather than JSON.
        QTest::newRow("unreadable") << ScriptedAnswer::raw(200, "<html>oops</html>", "text/html")
                                    << QStringLiteral("发送失败: Exception: 网络错误: ");
        // Valid JSON in which "response" is a number instead of a string.
        QTest::newRow("wrong shape") << ScriptedAnswer::json({{"response", 5}})
                                     << QStringLiteral("发送失败: Exception: 网络错误: ");
    }
    void aFailedSendKeepsTheText() {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QString, snack);
        ChatFixture chat;
        chat.answer(answer);
        QVERIFY(chat.open());
        chat.type(QStringLiteral("你好"));
        chat.click("sendButton");
        QVERIFY(chat.waitForAnswer());
        // The user's bubble stays after the failure, and no assistant bubble is added.
        QCOMPARE(chat.texts(), (QStringList{kWelcome, QStringLiteral("我: 你好")}));
        // The failed text is put back into the field so it can be sent again.
        QCOMPARE(chat.field()->text(), QStringLiteral("你好"));
        QCOMPARE(chat.snacks().size(), 1);
        QVERIFY2(chat.snacks().first().startsWith(snack), qPrintable(chat.snacks().first()));
    }

    void aFailedSendLeavesNewTextAlone() {
        ChatFixture chat;
        chat.answer(ScriptedAnswer::json(500, {{"message", "服务器忙"}}).after(600));
        QVERIFY(chat.open());
        chat.type(QStringLiteral("第一句"));
        chat.click("sendButton");
        // This text is typed while the delayed failure is still pending.
        chat.type(QStringLiteral("新的"));
        QVERIFY(chat.waitForAnswer());
        // The failure restores the sent text only when the field has no new text, so "新的" is kept.
        QCOMPARE(chat.field()->text(), QStringLiteral("新的"));
    }

    void aNewConversationStartsOverWithTheWelcome() {
        ChatFixture chat;
        chat.answer(reply(QStringLiteral("好的")));
        QVERIFY(chat.open());
        QVERIFY(runTask(chat.page->sendMessage(QStringLiteral("你好"))).ok());
        QCOMPARE(chat.texts().size(), 3);
        chat.click("newChatButton");
        // The new conversation shows the welcome alone again.
        QCOMPARE(chat.texts(), QStringList{kWelcome});
        QVERIFY(chat.page->quickButtonState() == QuickButtonState::kVisible);
        // Starting over keeps the sent-text history.
        QCOMPARE(chat.page->inputBar()->history().entries(), QStringList{QStringLiteral("你好")});
    }

    void olderSpeechRunsAreIgnored() {
        auto recognizer = std::make_shared<FakeSpeechRecognizer>();
        SpeechRecognizer::setShared(recognizer);
        ChatFixture chat;
        QVERIFY(chat.open());
        chat.click("microphoneButton");
        QTRY_COMPARE(recognizer->runCount(), 1);
        QVERIFY(chat.page->isListening());
        // While listening, the button's "listening" property is true.
        QVERIFY(chat.button("microphoneButton")->property("listening").toBool());
        chat.click("microphoneButton");  // stop
        QTRY_VERIFY(!chat.page->isListening());
        chat.click("microphoneButton");  // a new run
        QTRY_COMPARE(recognizer->runCount(), 2);

        // The third argument is a run number. Run 0 belongs to the stopped run, so its text is
        // dropped.
        recognizer->deliver(QStringLiteral("旧的"), false, 0);
        QCOMPARE(chat.field()->text(), QString());
        // Run 1 is the current run, so its partial text fills the field.
        recognizer->deliver(QStringLiteral("新的"), false, 1);
        QCOMPARE(chat.field()->text(), QStringLiteral("新的"));
        recognizer->deliver(QStringLiteral("新的一句"), true, 1);
        // A final result does not end listening at once.
        QVERIFY(chat.page->isListening());
        // Listening ends after 300 ms of fake time, and the final text stays in the field.
        chat.app.clock().advance(300ms);
        QVERIFY(!chat.page->isListening());
        QCOMPARE(chat.field()->text(), QStringLiteral("新的一句"));
        QVERIFY(chat.snacks().isEmpty());
    }

    void backgrounds_data() {
        // The custom column is the locally stored chat_background value; an invalid QVariant means
        // no stored value, which becomes nullopt below.
        QTest::addColumn<QVariant>("custom");  // invalid: none stored
        QTest::addColumn<QString>("own");      // the user's chat_background; empty: none
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QColor>("color");
        // The ocean theme's ground as an ARGB literal, which several rows expect when nothing else
        // applies.
        const QColor ocean = QColor::fromRgba(0xFF99DDFF);
        QTest::newRow("nothing: the theme's colour") << QVariant() << QString() << "ocean" << QString() << ocean;
        QTest::newRow("own colour") << QVariant() << "#112233"
                                    << "ocean" << QString() << QColor(0x11, 0x22, 0x33);
        // The user's own picture path becomes the image, and the theme colour still fills the
        // ground under it.
        QTest::newRow("own picture") << QVariant() << "/uploads/bg.png"
                                     << "ocean"
                                     << "/uploads/bg.png" << ocean;
        // An own value that is a web address is neither a colour nor a picture path, so the theme
        // colour applies.
        QTest::newRow("own web address ignored") << QVariant() << "https://x/bg.png"
                                                 << "ocean" << QString() << ocean;
        // A stored custom colour takes precedence over the user's own colour.
        QTest::newRow("custom wins") << QVariant("#AABBCC") << "#112233"
                                     << "ocean" << QString() << QColor(0xAA, 0xBB, 0xCC);
        // Even an empty stored value takes precedence over the own colour, and it falls through to
        // the theme colour, here candy's.
        QTest::newRow("empty custom still wins") << QVariant("") << "#112233"
                                                 << "candy" << QString() << QColor::fromRgba(0xFFFFB3D9);
        // Eight hex digits are read as alpha followed by RGB.
        QTest::newRow("eight digits carry alpha")
            << QVariant("#80112233") << QString() << "ocean" << QString() << QColor::fromRgba(0x80112233);
        // A colour string that does not parse falls back to the theme colour.
        QTest::newRow("malformed colour")
            << QVariant("#12G") << QString() << "sunset" << QString() << QColor::fromRgba(0xFFFFCC99);
        QTest::newRow("grass") << QVariant() << QString() << "grass" << QString() << QColor::fromRgba(0xFFD4EE9F);
        QTest::newRow("dark") << QVariant() << QString() << "dark" << QString() << QColor::fromRgba(0xFF242424);
        QTest::newRow("light") << QVariant() << QString() << "light" << QString() << QColor::fromRgba(0xFFDCE3F0);
        QTest::newRow("auto") << QVariant() << QString() << "auto" << QString() << QColor::fromRgba(0xFF99CCFF);
    }
    void backgrounds() {
        QFETCH(QVariant, custom);
        QFETCH(QString, own);
        QFETCH(QString, theme);
        QFETCH(QString, image);
        QFETCH(QColor, color);
        User user;
        user.id = 1;
        user.theme = theme;
        // An empty own column leaves chatBackground unset rather than empty.
        if (!own.isEmpty()) user.chatBackground = own;
        const std::optional<QString> stored = custom.isValid() ? std::optional(custom.toString()) : std::nullopt;
        const ChatBackground got = resolveChatBackground(stored, user);
        QCOMPARE(got.imagePath, image);
        QCOMPARE(got.color, color);
    }

    // The message list shows the ground the page resolved, whatever changed it.
    void aNewThemeDropsTheLocalBackground() {
        // The profile carries its own colour, and the setting stored before open() holds a custom
        // one, so the custom colour wins at first.
        ChatFixture chat(chatProfile(42, QStringLiteral("ocean"), {{"chat_background", "#112233"}}));
        chat.app.services().settings().setString(QStringLiteral("chat_background"), QStringLiteral("#AABBCC"));
        QVERIFY(chat.open());
        QCOMPARE(chat.page->background().color, QColor(0xAA, 0xBB, 0xCC));
        QCOMPARE(listGround(chat.page), QColor(0xAA, 0xBB, 0xCC));

        User same = chat.page->user();
        // Setting an unchanged user keeps the local custom colour.
        chat.page->setUser(same);
        QCOMPARE(chat.page->background().color, QColor(0xAA, 0xBB, 0xCC));
        User candy = same;
        candy.theme = QStringLiteral("candy");
        // A changed theme drops the local custom colour, so the profile's own colour applies.
        chat.page->setUser(candy);
        QCOMPARE(chat.page->background().color, QColor(0x11, 0x22, 0x33));
        QCOMPARE(listGround(chat.page), QColor(0x11, 0x22, 0x33));
        candy.chatBackground.reset();
        candy.theme = QStringLiteral("dark");
        // With no own colour either, the dark theme's colour is used.
        chat.page->setUser(candy);
        QCOMPARE(chat.page->background().color, QColor::fromRgba(0xFF242424));
        QCOMPARE(listGround(chat.page), QColor(0x24, 0x24, 0x24));
    }

    void aBackgroundPictureLiesUnderAVeil() {
        ChatFixture chat(chatProfile(42, QStringLiteral("ocean"), {{"chat_background", "/uploads/bg.png"}}));
        // Serves a 4×4 red PNG for the profile's picture path.
        chat.app.backend().script("GET", "/ai/uploads/bg.png",
                                  ScriptedAnswer::raw(200, pngOf(QSize(4, 4), Qt::red), "image/png"));
        QVERIFY(chat.open());
        QVERIFY(chat.page->background().isImage());
        auto* veil = chat.page->findChild<QWidget*>(QStringLiteral("chatBackgroundVeil"));
        QTRY_VERIFY(veil->isVisible());
        // The picture shows through the list.
        const QColor shown = listGround(chat.page);
        // A veil lies between the picture and the list, so the sampled pixel is not pure red. Red
        // being more than twice both green and blue still shows that the picture dominates.
        QVERIFY2(shown.red() > 2 * shown.green() && shown.red() > 2 * shown.blue(), qPrintable(shown.name()));
    }

    void theScrollRule_data() {
        QTest::addColumn<int>("distance");
        QTest::addColumn<int>("step");
        // A 1 px distance is not scrolled at all.
        QTest::newRow("1 px") << 1 << int(MessageList::ScrollStep::kNone);
        // Distances from 2 up to 23 px jump straight to the target.
        QTest::newRow("2 px") << 2 << int(MessageList::ScrollStep::kJump);
        QTest::newRow("23 px") << 23 << int(MessageList::ScrollStep::kJump);
        // From 24 px on, the scroll is animated.
        QTest::newRow("24 px") << 24 << int(MessageList::ScrollStep::kAnimate);
    }
    void theScrollRule() {
        QFETCH(int, distance);
        QFETCH(int, step);
        QCOMPARE(int(MessageList::scrollStepFor(distance)), step);
    }

    void theNewestMessageComesIntoView() {
        ChatFixture chat;
        // Each answer spans three lines, so twelve exchanges overflow the viewport.
        chat.answer(reply(QStringLiteral("好的\n好的\n好的")));
        QVERIFY(chat.open());
        for (int i = 0; i < 12; ++i) QVERIFY(runTask(chat.page->sendMessage(QString::number(i))).ok());
        QScrollBar* bar = chat.page->messageList()->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        // The list ends scrolled to its maximum, which brings the newest message into view.
        QTRY_COMPARE(bar->value(), bar->maximum());
    }

    void theAssistantAvatarOfAFreshInstallShowsAtOnce() {
        ChatFixture chat(chatProfile(77, QStringLiteral("ocean"), {{"ai_avatar_url", "/static/ai/77.png"}}));
        // A fresh install has no cached avatar for user 77.
        QVERIFY(!chat.app.services().settings().contains(QStringLiteral("sorvela_avatar_77")));
        QVERIFY(chat.open());
        // Opening the chat stores the profile's ai_avatar_url under the per-user key.
        QCOMPARE(chat.app.services().settings().getString(QStringLiteral("sorvela_avatar_77")),
                 std::optional(QStringLiteral("/static/ai/77.png")));
        MessageBubble* welcome = chat.page->messageList()->bubbles().first();
        auto* image = welcome->findChild<NetworkImage*>(QStringLiteral("avatarImage"));
        QVERIFY(image);
        // The welcome bubble shows the avatar right away: the server path is prefixed with the API
        // base URL.
        QCOMPARE(image->url().toString(), chat.app.services().api().apiBaseUrl() + QStringLiteral("/static/ai/77.png"));
    }
};

QTEST_MAIN(TestMainChatPage)
#include "tst_main_chat_page.moc"
