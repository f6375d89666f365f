/*
 * Tests for the widget kit's rules on dialogs, sheets and fields: length limits with a counter,
 * snack bars per window and clear of bottom widgets, windows that close with their Navigator page,
 * SavingGuard blocking the ways out of a dialog or sheet, accessible names kept in step with text,
 * desktop dialog conventions, and focus returning after a sheet. Each `_data` slot declares
 * columns and rows, and QtTest runs the matching slot once per row, reading the row with QFETCH.
 * FakeClock drives SnackBarHost timing, so a message's duration passes at once. The helpers below
 * build pages and imitate a title-bar close.
 */
#include "async/async.h"
#include "support/fake_clock.h"
#include "widgets/accessible_text.h"
#include "widgets/app_style.h"
#include "widgets/bottom_sheet.h"
#include "widgets/busy_button.h"
#include "widgets/chat_input_bar.h"
#include "widgets/dialog_fit.h"
#include "widgets/navigator.h"
#include "widgets/page_owned.h"
#include "widgets/saving_guard.h"
#include "widgets/snack_bar_host.h"
#include "widgets/text_limit.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QCloseEvent>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>
#include <QtTest>

namespace {

// The window manager's close button: a spontaneous close event, as the window system sends it.
void closeFromTitleBar(QWidget* window) {
    QCloseEvent close;
    // Marked spontaneous, the event looks to the dialog like a user closing it, not the program;
    // the guard tests use this to tell a refused user close apart from a program close such as
    // reject().
    QSpontaneKeyEvent::setSpontaneous(&close);
    // Through notify(), as QtTest sends its events: sendEvent() would take the mark off.
    qApp->notify(window, &close);
}

// Returns an unparented widget; the caller owns it until it gets a parent or is handed to a
// Navigator. The object name lets rows tell pages apart.
QWidget* page(const QString& name) {
    auto* w = new QWidget;
    w->setObjectName(name);
    return w;
}

}  // namespace

// The kit's rules for dialogs, sheets and fields, one case table each.
class TestDialogKit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A single-line field counts what a user sees; a full field refuses input and keeps its
    // text; a paste keeps the start that fits.
    void singleLineLimit_data() {
        // Per row: the starting text, the cursor position in UTF-16 units, what is typed or
        // pasted, whether it is pasted, the expected text, and the expected counter label as
        // count/limit.
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("paste");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("count");
        // A thumbs-up with a skin-tone modifier: two code points, four UTF-16 units, but one
        // character on screen, so it counts as one toward the limit.
        const QString thumbs = QStringLiteral("👍🏽");
        // "abc" with cursor 3 plus "d" gives "abcd", four of five, so the counter reads "4/5".
        QTest::newRow("room left") << "abc" << 3 << "d" << false << "abcd"
                                   << "4/5";
        // Five of five already, so the "x" at cursor 2 is dropped and text and counter stay
        // unchanged.
        QTest::newRow("full refuses a letter") << "abcde" << 2 << "x" << false << "abcde"
                                               << "5/5";
        // Four emoji are 16 UTF-16 units; cursor 8 stands after the second, and the fifth fits,
        // giving "5/5".
        QTest::newRow("emoji count as one")
            << thumbs.repeated(4) << 8 << thumbs << false << thumbs.repeated(5) << "5/5";
        QTest::newRow("full refuses an emoji")
            << thumbs.repeated(5) << 0 << "😂" << false << thumbs.repeated(5) << "5/5";
        // "ab" leaves room for 3 of 5, so the paste at cursor 1 keeps "123" and gives "a123b".
        QTest::newRow("paste keeps its start") << "ab" << 1 << "12345" << true << "a123b"
                                               << "5/5";
        // Room is left for two characters; each 😂 is two UTF-16 units, so the cut falls after four
        // units and keeps two whole emoji.
        QTest::newRow("paste of emoji never halves one") << "abc" << 3 << "😂😂😂" << true << "abc😂😂"
                                                         << "5/5";
    }
    void singleLineLimit() {
        QFETCH(QString, before);
        QFETCH(int, cursor);
        QFETCH(QString, typed);
        QFETCH(bool, paste);
        QFETCH(QString, after);
        QFETCH(QString, count);
        QWidget window;
        auto* field = new QLineEdit(before, &window);
        auto* counter = new QLabel(&window);
        // Limit of 5 with the label as counter; the counter text is expected as "n/5".
        limitTextLength(field, 5, counter);
        window.show();
        field->setFocus();
        // Cursor positions are in UTF-16 units, as the QLineEdit API counts them.
        field->setCursorPosition(cursor);
        if (paste) {
            // The paste goes through the system clipboard, whose text this overwrites.
            QApplication::clipboard()->setText(typed);
            field->paste();
        } else {
            // Typed as a keyboard or an input method delivers it: the whole character at once.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, typed);
            QApplication::sendEvent(field, &press);
        }
        QCOMPARE(field->text(), after);
        QCOMPARE(counter->text(), count);
        // What was typed is one step of the field's history, a refused one none: undo gives back
        // the text from before.
        if (!paste) {
            // Only typed rows check undo; for a refused row, undo must also leave the unchanged
            // text.
            field->undo();
            QCOMPARE(field->text(), before);
        }
    }

    // The limit applies to text present before limitTextLength and to later setText calls, not
    // just to user input.
    void singleLineLimitCutsTextSetBeforehandAndByTheProgram() {
        QLineEdit field(QStringLiteral("abcdefg"));
        // No counter label here; the limit works without one.
        limitTextLength(&field, 5);
        // Seven characters trimmed to the first five.
        QCOMPARE(field.text(), QStringLiteral("abcde"));
        field.setText(QStringLiteral("123456789"));
        QCOMPARE(field.text(), QStringLiteral("12345"));
    }

    // A dialog's messages show in the dialog's window; a page's in the main window.
    void snackBarsShowInTheWindowThatRaisedThem() {
        FakeClock clock;
        QWidget mainWindow;
        mainWindow.resize(420, 780);
        // Host for the main window; passed as the fallback to SnackBarHost::of below.
        SnackBarHost main(&mainWindow, clock);
        auto* pageWidget = page(QStringLiteral("page"));
        pageWidget->setParent(&mainWindow);
        mainWindow.show();
        // Parented to a page, the dialog is a top-level window of its own, yet its parent chain
        // leads back to the main window.
        auto* dialog = new QDialog(pageWidget);
        dialog->resize(300, 300);
        dialog->show();

        // A widget inside the main window resolves to the main host, and a null widget falls back
        // to it.
        QCOMPARE(&SnackBarHost::of(pageWidget, main), &main);
        QCOMPARE(&SnackBarHost::of(nullptr, main), &main);
        auto* field = new QLineEdit(dialog);
        // A widget in a shown dialog gets a host of that dialog's window, created on first
        // request.
        SnackBarHost& own = SnackBarHost::of(field, main);
        QVERIFY(&own != &main);
        // Asking again, from the dialog or any widget in it, returns the same host instead of
        // making a second.
        QCOMPARE(&SnackBarHost::of(dialog, main), &own);  // made once
        own.showMessage(QStringLiteral("请输入提醒内容"));
        // The message went to the dialog's host only; the main host recorded nothing.
        QVERIFY(main.shownMessages().isEmpty());
        // The host shows its message in a child named "snackBar" inside the dialog's window.
        auto* bar = dialog->findChild<QWidget*>(QStringLiteral("snackBar"));
        QVERIFY(bar && bar->isVisible());
        QCOMPARE(bar->window(), dialog);
        // A page outside any window yet reports to the main window's host.
        std::unique_ptr<QWidget> loose(page(QStringLiteral("loose")));
        QCOMPARE(&SnackBarHost::of(loose.get(), main), &main);
        // Advancing the fake clock by the default duration ends the message without real waiting.
        clock.advance(SnackBarHost::kDefaultDuration);
        QVERIFY(!own.isShowing());
        // Once the dialog has closed, what it still reports shows in the main window.
        dialog->hide();
        QCOMPARE(&SnackBarHost::of(field, main), &main);
        delete dialog;
    }

    // A message stands above what it keeps clear of and never takes a click meant for a control.
    void snackBarKeepsClearOfBottomBarsAndSheets_data() {
        // Which widget sits at the window's bottom: the bottom bar, a sheet's panel, a bar shown
        // only after the message, or the chat input bar.
        QTest::addColumn<QString>("under");
        QTest::newRow("bottom bar") << "bar";
        QTest::newRow("sheet panel") << "sheet";
        QTest::newRow("bar shown after the message") << "late bar";
        QTest::newRow("the chats' input bar") << "input bar";
    }
    void snackBarKeepsClearOfBottomBarsAndSheets() {
        QFETCH(QString, under);
        FakeClock clock;
        QWidget window;
        window.resize(420, 780);
        SnackBarHost host(&window, clock);
        // The stretch pushes whatever is added after it to the bottom of the window.
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addStretch();
        auto* bottomBar = new QWidget(&window);
        bottomBar->setFixedHeight(60);
        auto* row = new QHBoxLayout(bottomBar);
        auto* wall = new QPushButton(QStringLiteral("留言墙"), bottomBar);
        row->addWidget(wall);
        // Registers the bar so the host keeps messages above it; it stays registered even while
        // hidden, as the "late bar" row needs.
        SnackBarHost::keepClearOf(bottomBar);
        layout->addWidget(bottomBar);
        QPointer<BottomSheet> sheet;
        QPushButton* sheetButton = nullptr;
        if (under == QLatin1String("sheet")) {
            // In the sheet row the bar is hidden, so the sheet's panel is the only widget at the
            // bottom.
            bottomBar->hide();
            auto* content = new QWidget;
            auto* column = new QVBoxLayout(content);
            sheetButton = new QPushButton(QStringLiteral("确认删除"), content);
            column->addWidget(new QLineEdit(content));
            column->addWidget(sheetButton);
            sheet = new BottomSheet(&window, content);
        }
        // Hidden now and shown only after the message is up, so the host has to move the message
        // once the bar appears.
        if (under == QLatin1String("late bar")) bottomBar->hide();
        ChatInputBar* inputBar = nullptr;
        if (under == QLatin1String("input bar")) {
            bottomBar->hide();
            ChatInputLook look;
            // The attach button's object name is what the test later finds it by.
            look.fieldName = QStringLiteral("inputField");
            look.fieldLabel = QStringLiteral("输入消息");
            look.attachName = QStringLiteral("attachButton");
            look.attachLabel = QStringLiteral("添加附件");
            look.microphoneName = QStringLiteral("microphoneButton");
            inputBar = new ChatInputBar(look, &window);
            layout->addWidget(inputBar);
        }
        window.show();
        // Geometry is only final once the window is exposed; the position checks depend on it.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (sheet) sheet->open();

        host.showMessage(QStringLiteral("已接受好友请求"));
        if (under == QLatin1String("late bar")) bottomBar->show();
        auto* bar = window.findChild<QWidget*>(QStringLiteral("snackBar"));
        // The widget the message must stay above: the sheet's panel, else the input bar, else the
        // bottom bar.
        QWidget* kept = sheet ? sheet->panel() : inputBar ? static_cast<QWidget*>(inputBar) : bottomBar;
        // The button lying under where the message would otherwise stand, clicked below to check
        // it still responds.
        QAbstractButton* control = sheetButton ? static_cast<QAbstractButton*>(sheetButton)
                                   : inputBar  ? inputBar->findChild<QAbstractButton*>(QStringLiteral("attachButton"))
                                               : wall;
        QVERIFY(control);
        // Where the kept widget stands once laid out.
        const auto keptTop = [&] { return kept->mapTo(&window, QPoint(0, 0)).y(); };
        // Retried while layout settles: the kept widget must be visible in the lower half of the
        // window, with the message's bottom edge above its top.
        QTRY_VERIFY(kept->isVisible() && keptTop() > window.height() / 2 && bar->geometry().bottom() < keptTop());
        QVERIFY(bar->isVisible());
        // The control must take exactly one click while the message is showing.
        QSignalSpy clicked(control, &QAbstractButton::clicked);
        QTest::mouseClick(control, Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
        // Even over a control, a click on the message reaches what lies under it.
        QVERIFY(bar->testAttribute(Qt::WA_TransparentForMouseEvents));
    }

    // A dialog, a sheet or a menu goes with its page: when the page is destroyed, popped, or
    // leaves with the page that holds it.
    void ownedWindowsCloseWithTheirPage_data() {
        // Every kind is crossed with every way the page can go: nine rows.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("how");
        for (const char* kind : {"dialog", "sheet", "menu"})
            for (const char* how : {"destroyed", "popped", "outer page replaced"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(kind, how))) << kind << how;
    }
    void ownedWindowsCloseWithTheirPage() {
        QFETCH(QString, kind);
        QFETCH(QString, how);
        QWidget window;
        window.resize(420, 780);
        // Sized to fill the window, so pages pushed onto it get real geometry.
        auto* navigator = new Navigator(&window);
        navigator->resize(window.size());
        window.show();
        // Home stays under the outer page, so popping the outer page has somewhere to go back to.
        navigator->replaceAll(page(QStringLiteral("home")));
        QWidget* outer = page(QStringLiteral("outer"));
        QWidget* inner = outer;
        // Here the window is tied to a child of the outer page, so it must close when the page
        // holding it leaves.
        if (how == QLatin1String("outer page replaced")) {
            inner = page(QStringLiteral("inner"));
            inner->setParent(outer);
        }
        // push returns an asynchronous result; fireAndForget lets it run without waiting for it.
        fireAndForget(navigator->push(outer));

        QPointer<QWidget> owned;
        QSignalSpy* finished = nullptr;
        if (kind == QLatin1String("dialog")) {
            // Parented to the window and not to the page, so only closeWithPage can end it when
            // the page goes.
            auto* dialog = new QDialog(&window);  // the window's, as dialogs were
            finished = new QSignalSpy(dialog, &QDialog::finished);
            dialog->open();
            owned = dialog;
        } else if (kind == QLatin1String("sheet")) {
            auto* sheet = new BottomSheet(&window, new QLabel(QStringLiteral("选择")));
            finished = new QSignalSpy(sheet, &BottomSheet::finished);
            sheet->open();
            owned = sheet;
        } else {
            auto* menu = new QMenu(&window);
            menu->addAction(QStringLiteral("复制"));
            menu->popup(QPoint(10, 10));
            owned = menu;
        }
        // Owns the spy; it stays null for the menu, which has no finished signal to count.
        std::unique_ptr<QSignalSpy> spy(finished);
        closeWithPage(owned, inner);
        // Another page coming on top leaves it open.
        fireAndForget(navigator->push(page(QStringLiteral("other"))));
        QVERIFY(owned && owned->isVisible());
        navigator->pop();
        QVERIFY(owned && owned->isVisible());

        if (how == QLatin1String("destroyed"))
            delete outer;
        else if (how == QLatin1String("popped"))
            navigator->pop();
        else
            navigator->replace(page(QStringLiteral("next")), outer);
        // The QPointer turns null only once the window has been deleted, not merely hidden.
        QTRY_VERIFY(!owned);
        if (spy) QCOMPARE(spy->size(), 1);
        // A dialog closed with its page counts as rejected.
        if (spy && kind == QLatin1String("dialog")) QCOMPARE(spy->at(0).at(0).toInt(), int(QDialog::Rejected));
    }

    // While a save runs the ways out are closed and the busy button says so; all comes back.
    void savingGuardClosesTheWaysOut_data() {
        // One way of leaving the dialog per row; "other" is a button that would open a second
        // dialog.
        QTest::addColumn<QString>("way");
        QTest::newRow("cancel button") << "cancel";
        QTest::newRow("escape") << "escape";
        QTest::newRow("window close button") << "close";
        QTest::newRow("button opening another dialog") << "other";
    }
    void savingGuardClosesTheWaysOut() {
        QFETCH(QString, way);
        QWidget window;
        window.show();
        auto* dialog = new QDialog(&window);
        auto* layout = new QHBoxLayout(dialog);
        auto* all = new QPushButton(QStringLiteral("全部提醒"), dialog);
        auto* cancel = new QPushButton(QStringLiteral("取消"), dialog);
        auto* save = new QPushButton(QStringLiteral("保存"), dialog);
        auto* busy = new BusyButton(QStringLiteral("发送"), QStringLiteral("sendButton"), dialog);
        for (QWidget* w : {static_cast<QWidget*>(all), static_cast<QWidget*>(cancel), static_cast<QWidget*>(save),
                           static_cast<QWidget*>(busy)})
            layout->addWidget(w);
        // Counts clicks on the "all" button, which must not act while a save runs.
        int opened = 0;
        connect(all, &QPushButton::clicked, dialog, [&opened] { ++opened; });
        connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // Made after open(), so it counts only the dialog's closing.
        QSignalSpy finished(dialog, &QDialog::finished);

        // Runs the row's one way out; used once under the guards and once after them.
        auto tryWayOut = [&] {
            if (way == QLatin1String("cancel")) QTest::mouseClick(cancel, Qt::LeftButton);
            if (way == QLatin1String("escape")) QTest::keyClick(dialog, Qt::Key_Escape);
            if (way == QLatin1String("close")) closeFromTitleBar(dialog);
            if (way == QLatin1String("other")) QTest::mouseClick(all, Qt::LeftButton);
        };
        {
            // For its lifetime the guard disables the cancel and "all" buttons and the save
            // button, and shows the busy text on save; leaving the block destroys it and restores
            // them.
            SavingGuard guard(dialog, save, {cancel, all}, QStringLiteral("创建中..."));
            // A second guard on the BusyButton alone puts it in its busy state, with the default
            // busy text as accessible name.
            SavingGuard spinning(dialog, busy);
            QVERIFY(!cancel->isEnabled() && !all->isEnabled() && !save->isEnabled());
            QCOMPARE(save->text(), QStringLiteral("创建中..."));
            QCOMPARE(save->accessibleName(), QStringLiteral("创建中..."));
            QVERIFY(busy->isBusy());
            QCOMPARE(busy->accessibleName(), SavingGuard::defaultBusyText());
            tryWayOut();
            // No way out worked: the dialog is still shown, never finished, and the other button
            // did nothing.
            QVERIFY(dialog->isVisible());
            QCOMPARE(finished.size(), 0);
            QCOMPARE(opened, 0);
        }
        // Everything the guards changed is back as it was before them.
        QVERIFY(cancel->isEnabled() && all->isEnabled() && save->isEnabled());
        QCOMPARE(save->text(), QStringLiteral("保存"));
        // The save button had no accessible name before the guard, so none is left.
        QCOMPARE(save->accessibleName(), QString());
        QVERIFY(!busy->isBusy());
        QCOMPARE(busy->accessibleName(), QStringLiteral("发送"));
        tryWayOut();
        // The "all" button just counts; only the other ways close the dialog.
        if (way == QLatin1String("other")) {
            QCOMPARE(opened, 1);
        } else {
            // Retried because the close may finish through the event loop.
            QTRY_COMPARE(finished.size(), 1);
            QVERIFY(!dialog->isVisible());
        }
        delete dialog;
    }

    // A sheet under a guard stays: its barrier, its drag handle and Escape do nothing.
    void savingGuardKeepsASheetOpen() {
        QWidget window;
        window.resize(420, 780);
        window.show();
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        auto* proceed = new QPushButton(QStringLiteral("确认删除"), content);
        column->addWidget(proceed);
        // The sheet may delete itself once finished, so it is watched through a QPointer.
        QPointer<BottomSheet> sheet(new BottomSheet(&window, content));
        sheet->open();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A sheet can be dismissed by default; the guard takes that away only while it lives.
        QVERIFY(sheet->isDismissible());
        {
            // The guard works on a sheet as on a dialog; here no other buttons are disabled.
            SavingGuard guard(sheet, proceed, {}, QStringLiteral("处理中..."));
            QVERIFY(!sheet->isDismissible());
            QTest::keyClick(sheet, Qt::Key_Escape);
            QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(10, 10));  // the barrier
            // Neither Escape nor the click finished the sheet.
            QVERIFY(!sheet->isFinished());
            QCOMPARE(proceed->text(), QStringLiteral("处理中..."));
        }
        QVERIFY(sheet->isDismissible());
        QTest::keyClick(sheet, Qt::Key_Escape);
        // Without the guard Escape finishes the sheet; it may already be deleted, so a null
        // pointer also passes.
        QTRY_VERIFY(!sheet || sheet->isFinished());
    }

    // A guard on a disabled button gives it back disabled; a dialog closed by the program (its
    // page went) still closes under a guard.
    void savingGuardLeavesWhatItDidNotChange() {
        QWidget window;
        window.show();
        auto* dialog = new QDialog(&window);
        auto* save = new QPushButton(QStringLiteral("保存"), dialog);
        auto* off = new QPushButton(QStringLiteral("关闭"), dialog);
        off->setEnabled(false);
        save->setEnabled(false);
        dialog->open();
        {
            // Both buttons start disabled, so when the guard ends they must stay disabled rather
            // than be switched on.
            SavingGuard guard(dialog, save, {off});
            // A program close, not spontaneous, so the guard lets it through.
            dialog->reject();
            QVERIFY(!dialog->isVisible());
        }
        QVERIFY(!save->isEnabled());
        QVERIFY(!off->isEnabled());
        delete dialog;
    }

    // An accessible name follows the text it was made from.
    void accessibleNameFollowsTheText_data() {
        // Whether a rule turns the text into the name; without one the name follows the text.
        QTest::addColumn<bool>("withRule");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<QString>("secondName");
        QTest::newRow("the text itself") << false << "全部 (5)"
                                         << "全部 (4)"
                                         << "全部 (5)"
                                         << "全部 (4)";
        QTest::newRow("a busy text") << false << "提交举报"
                                     << "提交中..."
                                     << "提交举报"
                                     << "提交中...";
        // The rule appends its phrase to whatever text it gets, including the trailing space in
        // the second text.
        QTest::newRow("with a figure") << true << "好友"
                                       << "好友 "
                                       << "好友，2 条好友请求"
                                       << "好友 ，2 条好友请求";
        // On a button "&&" stands for one literal "&", and that is what the name reads.
        QTest::newRow("a mnemonic is not read") << false << "A&&B"
                                                << "A&&C"
                                                << "A&B"
                                                << "A&C";
    }
    void accessibleNameFollowsTheText() {
        QFETCH(bool, withRule);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, firstName);
        QFETCH(QString, secondName);
        QWidget window;
        auto* button = new QPushButton(first, &window);
        auto* label = new QLabel(first, &window);
        label->setTextFormat(Qt::PlainText);
        label->move(0, 40);
        // Left empty unless the row asks for a rule.
        AccessibleNameRule rule;
        if (withRule) rule = [](const QString& text) { return text + QStringLiteral("，2 条好友请求"); };
        nameFollowsText(button, rule);
        nameFollowsText(label, rule);
        // The name is set as soon as nameFollowsText is called, before the window is shown.
        QCOMPARE(button->accessibleName(), firstName);
        window.show();
        button->setText(second);
        label->setText(second);
        // A label reads its text as it stands, "&" included.
        const QString labelName = withRule ? second + QStringLiteral("，2 条好友请求") : second;
        // Retried: once shown, the name may be updated after the text change rather than at once.
        QTRY_COMPARE(button->accessibleName(), secondName);
        QTRY_COMPARE(label->accessibleName(), labelName);
        // Changed while hidden: asked for at once.
        button->hide();
        button->setText(first);
        refreshAccessibleName(button);
        QCOMPARE(button->accessibleName(), firstName);
    }

    // Every dialog fits its main window and is centred on it, shows its whole title, and never
    // makes "取消" its default; button boxes end with the confirming action; menus stay on screen.
    void dialogsFollowTheDesktop_data() {
        // A narrow window and a wide one, so that both the size cap and the centring are
        // exercised.
        QTest::addColumn<QSize>("window");
        QTest::newRow("420x780") << QSize(420, 780);
        QTest::newRow("1000x700") << QSize(1000, 700);
    }
    void dialogsFollowTheDesktop() {
        QFETCH(QSize, window);
        applyApplicationStyle(false);
        // Installs the kit's dialog rules for the whole application; every later dialog here is
        // expected to follow them.
        installDialogConventions();
        QWidget main;
        main.resize(window);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // The main window's rectangle in global coordinates, to compare with the dialogs'
        // positions.
        const QRect frame(main.mapToGlobal(QPoint(0, 0)), main.size());

        auto* wide = new QDialog(&main);
        wide->setWindowTitle(QStringLiteral("创建提醒"));
        // Asks for 460x900, more than the narrow 420x780 window, so the dialog must shrink to the
        // window less a margin on each side.
        wide->resize(460, 900);
        wide->show();
        const QRect shown(wide->mapToGlobal(QPoint(0, 0)), wide->size());
        QVERIFY2(shown.width() <= window.width() - 2 * kDialogWindowMargin, qPrintable(QString::number(shown.width())));
        QVERIFY(shown.height() <= window.height() - 2 * kDialogWindowMargin);
        QVERIFY(frame.contains(shown));
        // Centred horizontally within one pixel of rounding.
        QVERIFY(std::abs(shown.center().x() - frame.center().x()) <= 1);
        delete wide;

        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("确认完成"), QStringLiteral("确定吗？"), QMessageBox::NoButton,
                        &main);
        QPushButton* cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
        QPushButton* done = box.addButton(QStringLiteral("完成"), QMessageBox::AcceptRole);
        // Making "取消" the default is meant to be undone by the conventions.
        box.setDefaultButton(cancel);
        box.open();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QVERIFY(!cancel->isDefault());
        // The rejecting button comes first, leaving the confirming one at the end.
        QVERIFY(cancel->mapTo(&box, QPoint(0, 0)).x() < done->mapTo(&box, QPoint(0, 0)).x());
        QFont bold = QApplication::font();
        bold.setBold(true);
        // The title as shown in the window's title bar, "title — application display name",
        // measured in bold.
        const int title = QFontMetrics(bold).horizontalAdvance(QStringLiteral("确认完成 — ") +
                                                               QGuiApplication::applicationDisplayName());
        // Wide enough to show the whole title, but never wider than the window less its two
        // margins.
        QVERIFY2(box.width() >= std::min(title, window.width() - 2 * kDialogWindowMargin),
                 qPrintable(QString::number(box.width())));
        box.reject();

        QDialog form(&main);
        auto* buttons = new QDialogButtonBox(&form);
        QPushButton* no = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
        QPushButton* yes = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
        (new QVBoxLayout(&form))->addWidget(buttons);
        form.show();
        // The same order and default rule hold for a plain QDialogButtonBox.
        QVERIFY(no->mapTo(&form, QPoint(0, 0)).x() < yes->mapTo(&form, QPoint(0, 0)).x());
        QVERIFY(!no->isDefault());
        form.hide();

        QMenu menu(&main);
        for (int i = 0; i < 5; ++i) menu.addAction(QStringLiteral("一个很长的菜单项 %1").arg(i));
        QScreen* screen = main.screen();
        const QRect area = screen->availableGeometry();
        // Opened two pixels from the screen's bottom-right corner, so the menu has to be moved
        // back onto the available area.
        menu.popup(area.bottomRight() - QPoint(2, 2));
        QTRY_VERIFY(menu.isVisible());
        QVERIFY2(area.contains(menu.geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                .arg(menu.x())
                                                                .arg(menu.y())
                                                                .arg(menu.width())
                                                                .arg(menu.height())));
        menu.close();
    }

    // After a sheet closes, the focus is back where it was.
    void focusReturnsAfterASheet_data() {
        // Whether the sheet closes by Escape or by an answer from the program.
        QTest::addColumn<bool>("escape");
        QTest::newRow("escape") << true;
        QTest::newRow("answered") << false;
    }
    void focusReturnsAfterASheet() {
        QFETCH(bool, escape);
        QWidget window;
        window.resize(420, 780);
        auto* field = new QLineEdit(&window);
        window.show();
        // Made active so the field really has focus before the sheet opens.
        QApplication::setActiveWindow(&window);
        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QPointer sheet(new BottomSheet(&window, new QPushButton(QStringLiteral("知道了"))));
        sheet->open();
        // The open sheet takes the focus away from the field.
        QTRY_VERIFY(QApplication::focusWidget() != field);
        if (escape)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else
            sheet->finish(QStringLiteral("complete"));
        // The sheet deletes itself once finished.
        QTRY_VERIFY(!sheet);
        QTRY_COMPARE(QApplication::focusWidget(), field);
    }
};

// Creates the QApplication and runs every slot; the moc include supplies the meta-object for a
// Q_OBJECT class defined in this file.
QTEST_MAIN(TestDialogKit)
#include "tst_dialog_kit.moc"
