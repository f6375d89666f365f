// The dialog that asks for a new entry of a category: the text it closes with, its two marks,
// dictation over the chat page's speech service, and "添加" with a mark through the demo world.

#include "support/ui/demo_chat_scene.h"

#include "async/async.h"
#include "pages/chat/add_record_dialog.h"
#include "pages/chat/category_task_list.h"
#include "pages/chat/clamped_text.h"
#include "pages/chat/message_bubble.h"
#include "pages/chat/message_list.h"
#include "services/speech_service.h"
#include "support/fake_clock.h"
#include "support/fake_speech_recognizer.h"
#include "support/run_task.h"
#include "widgets/app_style.h"
#include "widgets/snack_bar_host.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

// A dialog opened over nothing, on a speech service of the test's recogniser.
struct Opened {
    // Members are initialised in declaration order, so clock and recognizer exist before speech is
    // built on them. The dialog has no parent and is opened at once.
    Opened() : speech(clock, recognizer), dialog(new AddRecordDialog(QStringLiteral("工作"), speech, clock, nullptr)) {
        dialog->open();
    }
    // The destructor body runs before the members are destroyed, so the dialog goes before the
    // speech service it uses. QPointer reads null if the dialog is already gone, and deleting null
    // does nothing.
    ~Opened() { delete dialog.data(); }

    template <typename T>
    T* find(const char* name) {
        // Searches all descendants by object name and returns nullptr when none matches.
        return dialog->findChild<T*>(QLatin1String(name));
    }
    QCheckBox* urgent() { return find<QCheckBox>("addRecordUrgent"); }
    QCheckBox* important() { return find<QCheckBox>("addRecordImportant"); }
    QPlainTextEdit* field() { return find<QPlainTextEdit>("addRecordField"); }
    QToolButton* microphone() { return find<QToolButton>("addRecordMicrophone"); }
    // Whether a run is active is read from the microphone's "listening" dynamic property.
    bool listening() { return microphone()->property("listening").toBool(); }
    // A tap on the far end of a half, away from its box and label.
    static void tapHalf(QCheckBox* half) {
        // Taps 4 px inside the right edge at mid-height.
        QTest::mouseClick(half, Qt::LeftButton, {}, QPoint(half->width() - 4, half->height() / 2));
    }

    FakeClock clock;
    FakeSpeechRecognizer recognizer;
    SpeechService speech;
    QPointer<AddRecordDialog> dialog;
};

// Collects the task lists inside the chat bubbles in bubble order, so the last one belongs to the
// newest bubble.
QList<CategoryTaskList*> lists(MainChatPage* page) {
    QList<CategoryTaskList*> out;
    for (MessageBubble* bubble : page->messageList()->bubbles())
        if (auto* list = bubble->findChild<CategoryTaskList*>()) out << list;
    return out;
}

// Scans the top-level windows for the first visible AddRecordDialog, and returns nullptr when none
// is shown.
AddRecordDialog* shownDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<AddRecordDialog*>(w); dialog && dialog->isVisible()) return dialog;
    return nullptr;
}

}  // namespace

class TestAddRecordDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void submittedText_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("urgent");
        QTest::addColumn<bool>("important");
        QTest::addColumn<QString>("result");
        // Empty or blank text gives an empty result even when a mark is ticked.
        QTest::newRow("empty") << "" << true << false << "";
        QTest::newRow("blank, a mark ticked") << " \n\t " << false << true << "";
        // With no mark the text is only trimmed, and a typed prefix word is kept.
        QTest::newRow("no mark: trimmed") << "  写周报 \n" << false << false << "写周报";
        QTest::newRow("no mark: a typed prefix stays") << " 重要  写周报 " << false << false << "重要  写周报";
        // A ticked mark adds its word and one space.
        QTest::newRow("urgent added") << "写周报" << true << false << "紧急 写周报";
        // A leading 紧急 or 重要, with the blanks after it, is replaced by the ticked mark.
        QTest::newRow("important replaces a typed urgent") << "紧急 修复登录" << false << true << "重要 修复登录";
        QTest::newRow("urgent replaces a typed important, blanks dropped")
            << "重要\t  修复登录" << true << false << "紧急 修复登录";
        // The prefix is removed even when no blank follows it.
        QTest::newRow("prefix without a blank") << "紧急修复" << true << false << "紧急 修复";
        // Only one leading prefix is stripped, so a second one stays in the text.
        QTest::newRow("only one prefix removed") << "紧急 重要 修复" << false << true << "重要 重要 修复";
        QTest::newRow("a mark in the middle stays") << "明天紧急会议" << true << false << "紧急 明天紧急会议";
        // With nothing after the removed prefix, the result is the mark alone with no trailing
        // space.
        QTest::newRow("only the prefix") << "紧急" << false << true << "重要";
        QTest::newRow("line breaks kept inside") << "买菜\n做饭" << true << false << "紧急 买菜\n做饭";
    }
    void submittedText() {
        QFETCH(QString, typed);
        QFETCH(bool, urgent);
        QFETCH(bool, important);
        QFETCH(QString, result);
        QCOMPARE(add_record::buildSubmittedText(typed, urgent, important), result);
    }

    // One mark at most, by its box or anywhere on its half; a ticked one unticks on a tap.
    void marksAreExclusiveAndUntick() {
        Opened opened;
        // The title and placeholder are built from the category passed to the constructor.
        QCOMPARE(opened.dialog->windowTitle(), QStringLiteral("添加工作"));
        QCOMPARE(opened.field()->placeholderText(), QStringLiteral("请输入工作内容（最多5000字）"));
        // Taps 8 px from the left edge, on the box itself.
        QTest::mouseClick(opened.urgent(), Qt::LeftButton, {}, QPoint(8, opened.urgent()->height() / 2));
        QVERIFY(opened.dialog->isUrgent());
        Opened::tapHalf(opened.important());
        QVERIFY(opened.dialog->isImportant());
        QVERIFY(!opened.dialog->isUrgent());
        opened.field()->setPlainText(QStringLiteral("紧急 修复登录"));
        // With 重要 ticked, the typed 紧急 prefix is replaced in the submitted text.
        QCOMPARE(opened.dialog->submittedText(), QStringLiteral("重要 修复登录"));
        Opened::tapHalf(opened.important());
        QVERIFY(!opened.dialog->isImportant());
        QVERIFY(!opened.dialog->isUrgent());
        // With no mark ticked, the typed prefix goes through as typed.
        QCOMPARE(opened.dialog->submittedText(), QStringLiteral("紧急 修复登录"));
    }

    // Every control can be found and named.
    void controlsAreNamed() {
        Opened opened;
        for (const char* name : {"addRecordUrgent", "addRecordImportant", "addRecordField", "addRecordMicrophone",
                                 "addRecordCancel", "addRecordConfirm"}) {
            auto* control = opened.find<QWidget>(name);
            QVERIFY2(control, name);
            // An empty accessible name fails the row and names the control.
            QVERIFY2(!control->accessibleName().isEmpty(), name);
        }
        // The title is plain text, so a category name shows literally and is not read as markup.
        QCOMPARE(opened.find<QLabel>("addRecordTitle")->textFormat(), Qt::PlainText);
    }

    // A full field refuses more, keeping its text; the count is in characters as seen.
    void theFieldHoldsFiveThousandCharacters() {
        Opened opened;
        opened.field()->setFocus();
        // Starting one character short of the limit, typing two more keeps only the first.
        opened.field()->setPlainText(QString(4999, QLatin1Char('a')));
        opened.field()->moveCursor(QTextCursor::End);
        QTest::keyClicks(opened.field(), QStringLiteral("bc"));
        QCOMPARE(opened.field()->toPlainText(), QString(4999, QLatin1Char('a')) + QLatin1Char('b'));
        QCOMPARE(opened.find<QLabel>("addRecordCounter")->text(), QStringLiteral("5000/5000"));
    }

    // Partial and final words replace the field; the microphone shows the run; an older run's
    // words are ignored after a stop and a new start.
    void dictationFillsTheFieldFromItsLatestRun() {
        Opened opened;
        opened.field()->setPlainText(QStringLiteral("旧的"));
        QCOMPARE(opened.microphone()->toolTip(), QStringLiteral("开始录音"));
        QTest::mouseClick(opened.microphone(), Qt::LeftButton);
        // Starting a run is asynchronous, so QTRY waits for the recogniser to be started and the
        // microphone to show it.
        QTRY_COMPARE(opened.recognizer.runCount(), 1);
        QTRY_VERIFY(opened.listening());
        QCOMPARE(opened.microphone()->toolTip(), QStringLiteral("停止录音"));
        // The second argument marks partial words; they replace "旧的" instead of being appended.
        opened.recognizer.deliver(QStringLiteral("明天"), false);
        QCOMPARE(opened.field()->toPlainText(), QStringLiteral("明天"));

        QTest::mouseClick(opened.microphone(), Qt::LeftButton);  // stop
        QTRY_VERIFY(!opened.listening());
        QTest::mouseClick(opened.microphone(), Qt::LeftButton);  // a new run
        QTRY_COMPARE(opened.recognizer.runCount(), 2);
        QTRY_VERIFY(opened.listening());
        // This delivery must leave the field as it was.
        opened.recognizer.deliver(QStringLiteral("晚了"), true, 0);
        QCOMPARE(opened.field()->toPlainText(), QStringLiteral("明天"));
        // The final words of the current run replace the partial ones.
        opened.recognizer.deliver(QStringLiteral("明天开会"), true);
        QCOMPARE(opened.field()->toPlainText(), QStringLiteral("明天开会"));
        // After the fake clock moves 300 ms past the final words, the run ends by itself and the
        // field keeps its text.
        opened.clock.advance(std::chrono::milliseconds(300));
        QTRY_VERIFY(!opened.listening());
        QCOMPARE(opened.field()->toPlainText(), QStringLiteral("明天开会"));
        QCOMPARE(opened.microphone()->toolTip(), QStringLiteral("开始录音"));
    }

    // A failure shows red for 3 s over the dialog and ends the run.
    void aSpeechErrorShowsRedForThreeSeconds() {
        Opened opened;
        // Makes the recogniser fail on start; the message wraps the service's "开始语音识别失败:" text
        // inside the dialog's "语音识别错误:" prefix.
        opened.recognizer.listenError = QStringLiteral("麦克风被占用");
        QTest::mouseClick(opened.microphone(), Qt::LeftButton);
        SnackBarHost& bars = opened.dialog->snackBars();
        QTRY_COMPARE(bars.currentMessage(), QStringLiteral("语音识别错误: 开始语音识别失败: 麦克风被占用"));
        QCOMPARE(bars.currentTone(), SnackBarHost::Tone::kError);
        QVERIFY(!opened.listening());
        // The bar is still showing at 2999 ms and gone after one more millisecond, so it lasts
        // exactly 3000 ms on the fake clock.
        opened.clock.advance(std::chrono::milliseconds(2999));
        QVERIFY(bars.isShowing());
        opened.clock.advance(std::chrono::milliseconds(1));
        QTRY_VERIFY(!bars.isShowing());
    }

    void closingStopsItsOwnRun_data() {
        // Both ways of closing the dialog must stop its run.
        QTest::addColumn<bool>("accept");
        QTest::newRow("cancelled") << false;
        QTest::newRow("confirmed") << true;
    }
    // Closing while the dialog listens stops the shared service, however it closes; the words
    // of that run arrive too late to change anything.
    void closingStopsItsOwnRun() {
        QFETCH(bool, accept);
        Opened opened;
        QTest::mouseClick(opened.microphone(), Qt::LeftButton);
        QTRY_VERIFY(opened.speech.isListening());
        QTest::mouseClick(opened.find<QPushButton>(accept ? "addRecordConfirm" : "addRecordCancel"), Qt::LeftButton);
        QVERIFY(!opened.dialog->isVisible());
        // stopCalls counts the stops the recogniser receives, and exactly one must be sent.
        QTRY_COMPARE(opened.recognizer.stopCalls, 1);
        QTRY_VERIFY(!opened.speech.isListening());
        // Words that arrive after the dialog has closed never reach its field.
        opened.recognizer.deliver(QStringLiteral("太晚"), true);
        QVERIFY(opened.field()->toPlainText().isEmpty());
    }

    // A run of the chat page is not the dialog's: closing leaves it alone.
    void closingLeavesTheChatPagesRun() {
        Opened opened;
        QString pageWords;
        // Starts a run directly on the shared service, as the page would, and does not wait for
        // the task; only the words callback is kept.
        fireAndForget(opened.speech.startListening([&](const QString& words) { pageWords = words; }, [] {},
                                                   [](const QString&) {}));
        QTRY_VERIFY(opened.speech.isListening());
        opened.dialog->reject();
        // Lets any queued close handling run before the test checks that no stop was sent.
        QCoreApplication::processEvents();
        QCOMPARE(opened.recognizer.stopCalls, 0);
        QVERIFY(opened.speech.isListening());
        opened.recognizer.deliver(QStringLiteral("页面的话"), false);
        // The page's callback still receives words, so the run survived the dialog closing.
        QCOMPARE(pageWords, QStringLiteral("页面的话"));
    }

    // "添加" with 紧急 ticked adds the entry, which shows as a red row of the list.
    void addingWithUrgentShowsARedItem() {
        DemoChatScene scene;
        QVERIFY(scene.open());
        // Sending the category name through the page brings up its task list; the wait allows up
        // to 10 s for the newest list to finish loading.
        QVERIFY(runTask(scene.page->sendMessage(QStringLiteral("工作"))).ok());
        QTRY_VERIFY_WITH_TIMEOUT(
            !lists(scene.page).isEmpty() && lists(scene.page).last()->source() == CategoryTaskList::Source::kLoaded,
            10000);
        CategoryTaskList* list = lists(scene.page).last();
        // Counts the rows beforehand, so the check below can require exactly one more.
        const qsizetype before = list->findChildren<QWidget*>(QStringLiteral("taskRow")).size();
        QTest::mouseClick(list->findChild<QToolButton*>(QStringLiteral("taskAddButton")), Qt::LeftButton);
        AddRecordDialog* dialog = nullptr;
        // The dialog opens as a top-level window, so it is found by scanning those windows.
        QTRY_VERIFY((dialog = shownDialog()) != nullptr);
        savePictures(scene, dialog);
        auto* urgent = dialog->findChild<QCheckBox*>(QStringLiteral("addRecordUrgent"));
        // Ticks 紧急 by tapping the centre of its box.
        QTest::mouseClick(urgent, Qt::LeftButton, {}, urgent->rect().center());
        dialog->findChild<QPlainTextEdit*>(QStringLiteral("addRecordField"))->setPlainText(QStringLiteral("修复登录"));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("addRecordConfirm")), Qt::LeftButton);
        QVERIFY(scene.snackShows(QStringLiteral("✅ 添加成功")));
        QTRY_VERIFY(!lists(scene.page).isEmpty());
        QTRY_COMPARE(lists(scene.page).last()->findChildren<QWidget*>(QStringLiteral("taskRow")).size(), before + 1);
        bool red = false;
        for (QWidget* row : lists(scene.page).last()->findChildren<QWidget*>(QStringLiteral("taskRow"))) {
            // Only the row with the added text decides the result; its label is taken to be a
            // ClampedText.
            auto* label = static_cast<ClampedText*>(row->findChild<QWidget*>(QStringLiteral("taskTextLabel")));
            if (label->text() == QStringLiteral("修复登录")) red = label->color() == QColor(0xD3, 0x2F, 0x2F);
        }
        QVERIFY(red);
    }

private:
    // With TOVIMO_TEST_OUTPUT set: the dialog over the window at both sizes, light and dark.
    static void savePictures(DemoChatScene& scene, QDialog* dialog) {
        // Returns without writing anything when the variable is unset or the folder cannot be
        // created.
        const QString out = qEnvironmentVariable("TOVIMO_TEST_OUTPUT");
        if (out.isEmpty() || !QDir().mkpath(out)) return;
        QWidget& window = scene.app.root().window();
        const QSize before = window.size();
        // Two themes at two window sizes make four pictures, named
        // add_record_<light|dark>_<width>x<height>.png.
        for (const bool dark : {false, true}) {
            applyApplicationStyle(dark);
            for (const QSize size : {QSize(420, 780), QSize(1000, 700)}) {
                window.resize(size);
                // The dialog is kept 20 px narrower than the window and at most 480 px wide, at
                // its preferred height.
                dialog->resize(qMin(size.width() - 20, 480), dialog->sizeHint().height());
                // Pending layout requests are delivered and events processed, so the grab shows
                // the settled layout.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                QCoreApplication::processEvents();
                dialog->grab().save(QStringLiteral("%1/add_record_%2_%3x%4.png")
                                        .arg(out, dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                        .arg(size.width())
                                        .arg(size.height()));
            }
        }
        // Restores the light style and the original window size for the tests that follow.
        applyApplicationStyle(false);
        window.resize(before);
    }
};

QTEST_MAIN(TestAddRecordDialog)
#include "tst_add_record_dialog.moc"
