// The chat kit's input bar and dictation, driven the same way on both chats: the assistant's
// (a home page over the local backend) and the one-to-one chat with 小明 (the demo world).

#include "platform/speech_recognizer.h"
#include "support/fake_clock.h"
#include "support/fake_speech_recognizer.h"
#include "support/ui/chat_fixture.h"
#include "support/ui/chat_scene.h"
#include "widgets/chat_input_bar.h"
#include "widgets/navigator.h"

#include <QPlainTextEdit>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// One chat page, whichever it is: its field, its microphone and the texts it sent.
struct Chat {
    std::unique_ptr<ChatFixture> assistant;
    std::unique_ptr<ChatScene> friendChat;
    QWidget* page = nullptr;
    QPlainTextEdit* field = nullptr;
    QToolButton* microphone = nullptr;

    FakeClock& clock() { return assistant ? assistant->app.clock() : friendChat->app.clock(); }
    QStringList sent() {
        if (assistant) return assistant->sentTexts();
        QStringList out;
        for (const RecordedRequest& r : friendChat->app.backend().requestsTo(QString::fromLatin1(kSendPath)))
            out << r.json().value("content", QString());
        return out;
    }
};

std::unique_ptr<Chat> openChat(const QString& which) {
    auto chat = std::make_unique<Chat>();
    if (which == QLatin1String("assistant")) {
        chat->assistant = std::make_unique<ChatFixture>();
        chat->assistant->answer(Json{{"response", "好的"}});
        chat->page = chat->assistant->open();
        if (!chat->page) return nullptr;
        chat->field = chat->page->findChild<QPlainTextEdit*>(QStringLiteral("messageInput"));
        chat->microphone = chat->page->findChild<QToolButton*>(QStringLiteral("microphoneButton"));
    } else {
        chat->friendChat = std::make_unique<ChatScene>();
        chat->page = chat->friendChat->open();
        if (!chat->page) return nullptr;
        chat->field = chat->page->findChild<QPlainTextEdit*>(QStringLiteral("chatInput"));
        chat->microphone = chat->page->findChild<QToolButton*>(QStringLiteral("chatMicButton"));
    }
    if (!chat->field || !chat->microphone) return nullptr;
    return chat;
}

bool listening(QToolButton* microphone) { return microphone->property("listening").toBool(); }

}  // namespace

class TestChatKit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        recognizer_ = std::make_shared<FakeSpeechRecognizer>();
        SpeechRecognizer::setShared(recognizer_);
    }
    void cleanup() { SpeechRecognizer::setShared(nullptr); }

    void bothChats_data() {
        QTest::addColumn<QString>("which");
        QTest::newRow("assistant") << QStringLiteral("assistant");
        QTest::newRow("one-to-one") << QStringLiteral("friend");
    }

    // One run at a time: partial and final words fill the field; a stopped run's late words and
    // an older run's are ignored; the microphone shows whether it listens.
    void dictationFillsTheFieldFromTheLatestRunOnly_data() { bothChats_data(); }
    void dictationFillsTheFieldFromTheLatestRunOnly() {
        QFETCH(QString, which);
        const std::unique_ptr<Chat> chat = openChat(which);
        QVERIFY(chat);
        QVERIFY(!listening(chat->microphone));
        QTest::mouseClick(chat->microphone, Qt::LeftButton);
        QTRY_COMPARE(recognizer_->runCount(), 1);
        QTRY_VERIFY(listening(chat->microphone));
        recognizer_->deliver(QStringLiteral("明天"), false);
        QCOMPARE(chat->field->toPlainText(), QStringLiteral("明天"));
        recognizer_->deliver(QStringLiteral("明天见"), false);
        QCOMPARE(chat->field->toPlainText(), QStringLiteral("明天见"));

        QTest::mouseClick(chat->microphone, Qt::LeftButton);  // stop: the words stay
        QTRY_VERIFY(!listening(chat->microphone));
        QCOMPARE(chat->field->toPlainText(), QStringLiteral("明天见"));
        QTest::mouseClick(chat->microphone, Qt::LeftButton);  // a new run
        QTRY_COMPARE(recognizer_->runCount(), 2);
        QTRY_VERIFY(listening(chat->microphone));
        recognizer_->deliver(QStringLiteral("晚了"), true, 0);
        QCOMPARE(chat->field->toPlainText(), QStringLiteral("明天见"));
        QVERIFY(listening(chat->microphone));
        recognizer_->deliver(QStringLiteral("后天见"), true);
        QCOMPARE(chat->field->toPlainText(), QStringLiteral("后天见"));
        // The final words end the run.
        chat->clock().advance(std::chrono::milliseconds(300));
        QTRY_VERIFY(!listening(chat->microphone));
        QCOMPARE(chat->field->toPlainText(), QStringLiteral("后天见"));
    }

    // Enter sends what the field shows and empties it, Shift+Enter breaks the line, and the
    // arrow keys bring back what was sent, then the draft.
    void enterSendsShiftEnterBreaksArrowsBrowse_data() { bothChats_data(); }
    void enterSendsShiftEnterBreaksArrowsBrowse() {
        QFETCH(QString, which);
        const std::unique_ptr<Chat> chat = openChat(which);
        QVERIFY(chat);
        chat->field->setFocus();
        typeInto(chat->field, QStringLiteral("你好"));
        QTest::keyClick(chat->field, Qt::Key_Return, Qt::ShiftModifier);
        typeInto(chat->field, QStringLiteral("世界"));
        QCOMPARE(chat->field->toPlainText(), QStringLiteral("你好\n世界"));
        QVERIFY(chat->sent().isEmpty());
        QTest::keyClick(chat->field, Qt::Key_Return);
        QTRY_COMPARE(chat->sent(), QStringList{QStringLiteral("你好\n世界")});
        QTRY_VERIFY(chat->field->toPlainText().isEmpty());

        typeInto(chat->field, QStringLiteral("草稿"));
        QTest::keyClick(chat->field, Qt::Key_Up);
        QCOMPARE(chat->field->toPlainText(), QStringLiteral("你好\n世界"));
        QCOMPARE(chat->field->textCursor().position(), 5);
        QTest::keyClick(chat->field, Qt::Key_Down);
        QCOMPARE(chat->field->toPlainText(), QStringLiteral("草稿"));
    }

    // Closing the one-to-one chat while it listens stops the recogniser.
    void closingTheChatStopsTheDictation() {
        const std::unique_ptr<Chat> chat = openChat(QStringLiteral("friend"));
        QVERIFY(chat);
        QTest::mouseClick(chat->microphone, Qt::LeftButton);
        QTRY_VERIFY(listening(chat->microphone));
        const int cancels = recognizer_->cancelCalls;
        chat->friendChat->app.navigator().pop();
        QTRY_VERIFY(chat->friendChat->app.topPage() != QStringLiteral("chatPage"));
        QTRY_VERIFY(recognizer_->cancelCalls > cancels);
    }

private:
    std::shared_ptr<FakeSpeechRecognizer> recognizer_;
};

QTEST_MAIN(TestChatKit)
#include "tst_chat_kit.moc"
