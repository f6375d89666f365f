// The reminder for a friend: proposed time, content rules, date range, the time wheel and creating.

#include "support/backend_client.h"
#include "support/run_task.h"
#include "widgets/bottom_sheet.h"
#include "widgets/date_picker_dialog.h"
#include "widgets/friend_reminder_dialog.h"
#include "widgets/snack_bar_host.h"
#include "widgets/time_wheel.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

namespace {
// The create endpoint, used both to script the fake backend's answer and to read back the requests
// it recorded, so the two always name the same path.
constexpr const char* kCreatePath = "/ai/api/social/reminders/create";
}

class TestFriendReminderDialog : public QObject, public BackendClient {
    Q_OBJECT
private Q_SLOTS:
    // The backend is started once for the whole class; if that fails, Qt Test runs none of the
    // test functions.
    void initTestCase() { QVERIFY(startBackend()); }
    // Runs before every test and every data row, so each one starts with a fresh client holding a
    // token, a new shown host window and an empty snack bar host.
    void init() {
        freshClient();
        holdToken(QStringLiteral("t"));
        host = std::make_unique<QWidget>();
        host->resize(600, 700);
        host->show();
        // The snack bar host is built on the host widget and the shared test clock, so the host
        // must exist before it.
        snacks = std::make_unique<SnackBarHost>(host.get(), *clock);
    }
    // The snack bar host goes before the host widget it was built on; dropping the host then also
    // deletes any dialog a test left open, since each dialog is made as its child.
    void cleanup() {
        snacks.reset();
        host.reset();
    }

    void proposesAnHourAhead_data();
    void proposesAnHourAhead();
    void contentRules_data();
    void contentRules();
    void contentStopsAt200Characters();
    void aFullFieldKeepsWhatWasTyped_data();
    void aFullFieldKeepsWhatWasTyped();
    void datePickerOffersTodayToAYear();
    void wheelTakesTimeOnlyOnConfirm();
    void refusalKeepsDialogOpen_data();
    void refusalKeepsDialogOpen();

private:
    // Opens a dialog for friend id 2 and starts its run coroutine, so a test can poll
    // outcome->finished and read the result from answer, which is reset to false on every open.
    FriendReminderDialog* openDialog() {
        auto* dialog = new FriendReminderDialog(*api, *snacks, *clock, 2, QStringLiteral("小明"), host.get());
        answer = std::make_shared<bool>(false);
        // The lambda captures nothing and takes the dialog and the result as parameters, so both
        // are copied into the coroutine frame; captured values would live in the local lambda,
        // which is gone once openDialog returns while the coroutine still waits.
        auto run = [](FriendReminderDialog* d, std::shared_ptr<bool> out) -> QCoro::Task<> {
            *out = co_await d->run();
        };
        outcome = launch(run(dialog, answer));
        return dialog;
    }
    // Messages shown in the dialog's own snack bar host; existingFor gives null when none was
    // made, which reads here as no messages at all.
    static QStringList shownIn(QWidget* dialog) {
        SnackBarHost* own = SnackBarHost::existingFor(dialog);
        return own ? own->shownMessages() : QStringList();
    }
    // Both helpers reach the dialog's widgets by their object names, so those names are part of
    // what these tests hold the dialog to.
    void setContent(FriendReminderDialog* d, const QString& text) {
        d->findChild<QPlainTextEdit*>(QStringLiteral("friendReminderContent"))->setPlainText(text);
    }
    void create(FriendReminderDialog* d) {
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("friendReminderCreate")), Qt::LeftButton);
    }
    std::unique_ptr<QWidget> host;
    std::unique_ptr<SnackBarHost> snacks;
    std::shared_ptr<TaskOutcome> outcome;
    std::shared_ptr<bool> answer;
};

// Each row expects the proposal one hour after the clock: 23:30 rolls to 00:30 on the next day,
// and 23:59:40 on the last day of the year gives 00:59 on the first day of the next, the seconds
// dropped from the label.
void TestFriendReminderDialog::proposesAnHourAhead_data() {
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::newRow("morning") << QDateTime(QDate(2025, 3, 5), QTime(10, 15)) << "2025-03-05"
                             << "11:15";
    QTest::newRow("23:30 gives tomorrow 00:30") << QDateTime(QDate(2025, 3, 5), QTime(23, 30)) << "2025-03-06"
                                                << "00:30";
    QTest::newRow("new year") << QDateTime(QDate(2025, 12, 31), QTime(23, 59, 40)) << "2026-01-01"
                              << "00:59";
}

void TestFriendReminderDialog::proposesAnHourAhead() {
    QFETCH(QDateTime, now);
    QFETCH(QString, date);
    QFETCH(QString, time);
    // The clock is set before the dialog opens, since the labels are read right after it opens
    // with no wait between.
    clock->setWallClock(now);
    FriendReminderDialog* dialog = openDialog();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("给 小明 设置提醒"));
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("friendReminderDateValue"))->text(), date);
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("friendReminderTimeValue"))->text(), time);
    // One success answer is scripted before Create is pressed, so the request finds it waiting.
    backend.scriptOnce("POST", QString::fromLatin1(kCreatePath), ScriptedAnswer::json({{"success", true}}));
    // Padded with spaces on both sides; the request body must carry the trimmed text.
    setContent(dialog, QStringLiteral("  记得开会  "));
    create(dialog);
    QVERIFY(QTest::qWaitFor([&] { return outcome->finished; }));
    QVERIFY(*answer);
    // A created reminder reports in the outer snack bar host, unlike the refusals below, which
    // show inside the dialog itself.
    QVERIFY(snacks->shownMessages().contains(QStringLiteral("好友提醒已创建")));
    const Json body = backend.requestsTo(QString::fromLatin1(kCreatePath)).first().json();
    QCOMPARE(body.at("content"), Json("记得开会"));
    // The time is sent as date, a space, the time and ':00': the new-year row sends 00:59:00, the
    // clock's 40 seconds not carried over.
    QCOMPARE(body.at("remind_time"), Json((date + QLatin1Char(' ') + time + QStringLiteral(":00")).toStdString()));
    QCOMPARE(body.at("friend_id"), Json(2));
    QCOMPARE(body.at("repeat_type"), Json("once"));
}

// Empty content and content of spaces and a newline both count as no content.
void TestFriendReminderDialog::contentRules_data() {
    QTest::addColumn<QString>("content");
    QTest::newRow("empty") << "";
    QTest::newRow("only spaces") << "   \n  ";
}

// Refused before any request: the warning shows in the dialog, nothing goes to the backend and the
// dialog stays open; rejecting it then ends run with false.
void TestFriendReminderDialog::contentRules() {
    QFETCH(QString, content);
    FriendReminderDialog* dialog = openDialog();
    setContent(dialog, content);
    create(dialog);
    // Shown in the dialog's own window, not under it.
    QVERIFY(shownIn(dialog).contains(QStringLiteral("请输入提醒内容")));
    QVERIFY(snacks->shownMessages().isEmpty());
    QVERIFY(backend.requestsTo(QString::fromLatin1(kCreatePath)).isEmpty());
    QVERIFY(dialog->isVisible());
    dialog->reject();
    QVERIFY(QTest::qWaitFor([&] { return outcome->finished; }));
    QVERIFY(!*answer);
}

// Setting 250 characters from code is cut to 200 as well, not only typing, and the counter shows
// the full limit.
void TestFriendReminderDialog::contentStopsAt200Characters() {
    FriendReminderDialog* dialog = openDialog();
    setContent(dialog, QString(250, QChar(0x4F60)));
    QCOMPARE(dialog->findChild<QPlainTextEdit*>(QStringLiteral("friendReminderContent"))->toPlainText().size(), 200);
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("friendReminderCounter"))->text(), QStringLiteral("200/200"));
    dialog->reject();
}

// Characters as a user sees them: an emoji, with or without its skin tone, is one of 200. A full
// field refuses what comes, wherever the cursor stands; an insertion keeps what still fits.
void TestFriendReminderDialog::aFullFieldKeepsWhatWasTyped_data() {
    // Cursor positions count UTF-16 code units, as QTextCursor does: 199 smileys take 398 units,
    // so 398 is their end, and each skin-toned thumb takes four, so 4 stands between the first and
    // second thumb.
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("count");
    const QString full = QString(200, QChar(0x4F60));
    const QString smile = QStringLiteral("😀");
    const QString thumb = QStringLiteral("👍🏽");
    QTest::newRow("typed in the middle of a full field") << full << 100 << "好" << false << full << "200/200";
    QTest::newRow("typed at the end of a full field") << full << 200 << "x" << false << full << "200/200";
    QTest::newRow("pasted at the start of a full field") << full << 0 << "新的内容" << true << full << "200/200";
    // With 198 characters in, only the first two of ABCD fit, and they land where the cursor
    // stands, at the start.
    QTest::newRow("pasted with room for two") << QString(198, QChar(0x4F60)) << 0 << "ABCD" << true
                                              << QStringLiteral("AB") + QString(198, QChar(0x4F60)) << "200/200";
    QTest::newRow("emoji count one each")
        << smile.repeated(199) << 398 << smile + smile << true << smile.repeated(200) << "200/200";
    QTest::newRow("an emoji typed into a full field of emoji")
        << smile.repeated(200) << 200 << "a" << false << smile.repeated(200) << "200/200";
    QTest::newRow("a skin-toned emoji is one character")
        << QString(199, QChar(0x4F60)) << 199 << thumb << true << QString(199, QChar(0x4F60)) + thumb << "200/200";
    // Three thumbs and two typed characters count five, though the text holds fourteen code units.
    QTest::newRow("room left") << thumb.repeated(3) << 4 << "你好" << false
                               << thumb + QStringLiteral("你好") + thumb + thumb << "5/200";
}

void TestFriendReminderDialog::aFullFieldKeepsWhatWasTyped() {
    QFETCH(QString, before);
    QFETCH(int, cursor);
    QFETCH(QString, typed);
    QFETCH(bool, pasted);
    QFETCH(QString, after);
    QFETCH(QString, count);
    FriendReminderDialog* dialog = openDialog();
    auto* field = dialog->findChild<QPlainTextEdit*>(QStringLiteral("friendReminderContent"));
    setContent(dialog, before);
    field->setFocus();
    QTextCursor caret = field->textCursor();
    caret.setPosition(cursor);
    field->setTextCursor(caret);
    // A paste goes through insertPlainText; typing is sent as a key event carrying the text and no
    // key code.
    if (pasted) {
        field->insertPlainText(typed);
    } else {
        // As a keyboard or an input method hands the text over.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, typed);
        QCoreApplication::sendEvent(field, &press);
    }
    QCOMPARE(field->toPlainText(), after);
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("friendReminderCounter"))->text(), count);
    dialog->reject();
}

// Opened on a set day at 10:00, the picker must start at that day and end a year later; confirming
// a date writes it to chosenDate and to the date label.
void TestFriendReminderDialog::datePickerOffersTodayToAYear() {
    clock->setWallClock(QDateTime(QDate(2025, 3, 5), QTime(10, 0)));
    FriendReminderDialog* dialog = openDialog();
    // selectDate runs as its own task and the picker appears later as a child of the dialog, so
    // the test polls for it before touching it.
    auto picked = launch(dialog->selectDate());
    DatePickerDialog* picker = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (picker = dialog->findChild<DatePickerDialog*>()) && picker->isVisible(); }));
    QCOMPARE(picker->calendar()->minimumDate(), QDate(2025, 3, 5));
    QCOMPARE(picker->calendar()->maximumDate(), QDate(2026, 3, 5));
    picker->calendar()->setSelectedDate(QDate(2025, 12, 31));
    QTest::mouseClick(picker->findChild<QPushButton*>(QStringLiteral("datePickerOk")), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return picked->finished; }));
    QCOMPARE(dialog->chosenDate(), QDate(2025, 12, 31));
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("friendReminderDateValue"))->text(),
             QStringLiteral("2025-12-31"));
    dialog->reject();
}

// Opened at 07:05, the wheel proposes 08:05. The loop cancels first, then confirms: Down on the
// minutes turns 08:05 to 08:06, yet chosenTime keeps 08:05 until OK, and after the cancel the
// second pass opens at 08:05 again.
void TestFriendReminderDialog::wheelTakesTimeOnlyOnConfirm() {
    clock->setWallClock(QDateTime(QDate(2025, 3, 5), QTime(7, 5)));
    FriendReminderDialog* dialog = openDialog();
    for (const bool confirm : {false, true}) {
        auto picked = launch(dialog->selectTime());
        BottomSheet* sheet = nullptr;
        QVERIFY(QTest::qWaitFor([&] {
            sheet = dialog->findChild<BottomSheet*>();
            // A sheet counted as finished is skipped, so a sheet closed on the first pass is not
            // taken for the new one.
            return sheet && sheet->isVisible() && !sheet->isFinished();
        }));
        QCOMPARE(sheet->findChild<QLabel*>(QStringLiteral("timeWheelTitle"))->text(), QStringLiteral("选择时间"));
        auto* wheel = sheet->findChild<TimeWheel*>();
        QCOMPARE(wheel->time(), QTime(8, 5));
        QTest::keyClick(wheel->minutes(), Qt::Key_Down);
        QCOMPARE(dialog->chosenTime(), QTime(8, 5));  // turning changes nothing yet
        QTest::mouseClick(
            sheet->findChild<QPushButton*>(confirm ? QStringLiteral("timeWheelOk") : QStringLiteral("timeWheelCancel")),
            Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return picked->finished; }));
        QCOMPARE(dialog->chosenTime(), confirm ? QTime(8, 6) : QTime(8, 5));
    }
    // The confirmed time joins the proposed date, with zero seconds.
    QCOMPARE(dialog->remindTimeText(), QStringLiteral("2025-03-05 08:06:00"));
    dialog->reject();
}

// The backend's own message is shown when it gives one; otherwise the fallback text, both for a
// 400 without a message and for a success that is the string "true" instead of a boolean.
void TestFriendReminderDialog::refusalKeepsDialogOpen_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("shown");
    QTest::newRow("backend's message") << 200 << R"({"success":false,"message":"对方已拉黑你"})"
                                       << "对方已拉黑你";
    QTest::newRow("no message") << 400 << R"({"success":false})"
                                << "创建失败";
    QTest::newRow("success as text is no success") << 200 << R"({"success":"true"})"
                                                   << "创建失败";
}

// The answer is delayed by 100 ms so the test sees the loading state: Cancel is disabled and
// Escape leaves the dialog open. Once the refusal arrives, its message shows inside the dialog,
// Create works again and the typed content is kept.
void TestFriendReminderDialog::refusalKeepsDialogOpen() {
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, shown);
    FriendReminderDialog* dialog = openDialog();
    backend.scriptOnce("POST", QString::fromLatin1(kCreatePath),
                       ScriptedAnswer::json(status, json::parse(body)).after(100));
    setContent(dialog, QStringLiteral("提醒"));
    create(dialog);
    QVERIFY(dialog->isLoading());
    QVERIFY(!dialog->findChild<QPushButton*>(QStringLiteral("friendReminderCancel"))->isEnabled());
    // Escape waits for the answer too.
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(dialog->isVisible());
    QVERIFY(QTest::qWaitFor([&] { return !dialog->isLoading(); }));
    QVERIFY(QTest::qWaitFor([&] { return shownIn(dialog).size() > 0; }));
    // On failure, prints every message the dialog showed, joined by a bar.
    QVERIFY2(shownIn(dialog).contains(shown), qPrintable(shownIn(dialog).join(QLatin1Char('|'))));
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->findChild<QPushButton*>(QStringLiteral("friendReminderCreate"))->isEnabled());
    QCOMPARE(dialog->findChild<QPlainTextEdit*>(QStringLiteral("friendReminderContent"))->toPlainText(),
             QStringLiteral("提醒"));
    dialog->reject();
}

QTEST_MAIN(TestFriendReminderDialog)
#include "tst_friend_reminder_dialog.moc"
