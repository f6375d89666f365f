// The category lists inside the assistant's bubbles: what the answer's text gives while the
// category loads, the loaded rows, and adding and completing items from a bubble.

#include "support/ui/chat_fixture.h"

#include "pages/chat/category_task_list.h"
#include "pages/chat/chat_text_dialog.h"
#include "pages/chat/clamped_text.h"
#include "pages/chat/message_bubble.h"
#include "services/category_lists.h"
#include "widgets/theme.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>

namespace {

// Backend paths the tests script answers for and count requests to: the two GET paths load work
// tasks and records, and the three POST paths complete a work task, add one, and add a record.
const QString kWorkTasks = QStringLiteral("/ai/api/work-tasks");
const QString kRecords = QStringLiteral("/ai/api/records");
const QString kCompleteWork = QStringLiteral("/ai/api/work-task/update");
const QString kAddWork = QStringLiteral("/ai/api/work-task/add");
const QString kAddRecord = QStringLiteral("/ai/api/record/add");

// An answer whose first line is a list title with a count of 2, followed by two numbered items.
// The second item starts with the mark word "紧急 ", which the bubble tests expect to be stripped
// and drawn bold with a red component of 0xD3.
const QString kTwoTasks = QStringLiteral("未完成工作（共2个）：\n1. 写周报\n2. 紧急 修复登录");

// Builds a JSON array in the order given, with every item pending, e.g. tasks({{1, "写周报"}}) gives
// [{"id":1,"title":"写周报","status":"pending"}]. It serves both as a scripted load and as an
// expected cached list.
Json tasks(std::initializer_list<std::pair<qint64, const char*>> items) {
    Json out = Json::array();
    for (const auto& [id, title] : items) out.push_back({{"id", id}, {"title", title}, {"status", "pending"}});
    return out;
}

// Wraps text in the {"response": ...} object that the scripted chat answers use.
Json reply(const QString& text) { return {{"response", text}}; }

// What one drawn row shows. The tests read a row's mark through its colour and boldness rather
// than through its text.
struct Row {
    QString text;
    QColor color;
    bool bold = false;
};

// Takes the first CategoryTaskList found in each bubble, in bubble order, and skips bubbles that
// have none. Index 0 is therefore the earliest list, not the earliest bubble.
QList<CategoryTaskList*> lists(MainChatPage* page) {
    QList<CategoryTaskList*> out;
    for (MessageBubble* bubble : page->messageList()->bubbles())
        if (auto* list = bubble->findChild<CategoryTaskList*>()) out << list;
    return out;
}

// Reads each child named "taskRow" through its "taskTextLabel", in findChildren order. The
// static_cast assumes every row holds such a label and that it is a ClampedText.
QList<Row> rowsOf(CategoryTaskList* list) {
    QList<Row> out;
    for (QWidget* row : list->findChildren<QWidget*>(QStringLiteral("taskRow"))) {
        auto* label = static_cast<ClampedText*>(row->findChild<QWidget*>(QStringLiteral("taskTextLabel")));
        out.append({label->text(), label->color(), label->textFont().bold()});
    }
    return out;
}

// Row texts alone, the form most of the comparisons below use.
QStringList rowTexts(CategoryTaskList* list) {
    QStringList out;
    for (const Row& row : rowsOf(list)) out << row.text;
    return out;
}

// Gives an empty string when the list has no title widget, so a test can assert "no title" by
// comparing with "".
QString titleOf(CategoryTaskList* list) {
    auto* title = list->findChild<QWidget*>(QStringLiteral("taskListTitle"));
    return title ? static_cast<ClampedText*>(title)->text() : QString();
}

// Matches top-level widgets by object name and takes only visible ones. A dialog that was hidden
// or closed therefore counts as gone, and a widget of the wrong type yields null.
template <typename T>
T* shownDialog(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible()) return qobject_cast<T*>(w);
    return nullptr;
}

// Sends the text and waits for the first list drawn from its loaded items.
CategoryTaskList* firstLoadedList(ChatFixture& chat, const QString& text) {
    // A failed send yields null at once, without waiting for any list.
    if (!runTask(chat.page->sendMessage(text)).ok()) return nullptr;
    // Polls for up to 10 s. A list first appears built from the answer's text and turns to kLoaded
    // once the category is fetched, so the wait is on the source rather than on the number of
    // lists.
    const bool loaded = QTest::qWaitFor(
        [&] {
            return !lists(chat.page).isEmpty() &&
                   lists(chat.page).first()->source() == CategoryTaskList::Source::kLoaded;
        },
        10000);
    return loaded ? lists(chat.page).first() : nullptr;
}

// "添加" of the list, the text entered, "确定".
bool addThroughDialog(CategoryTaskList* list, const QString& text) {
    // Opens the add dialog from the list's own add button, so it fails the test when the list has
    // no such button.
    QTest::mouseClick(list->findChild<QToolButton*>(QStringLiteral("taskAddButton")), Qt::LeftButton);
    QDialog* dialog = nullptr;
    // Waits up to 5 s for the dialog to show, and reports false if it never does.
    if (!QTest::qWaitFor([&] { return (dialog = shownDialog<QDialog>("addRecordDialog")) != nullptr; }, 5000))
        return false;
    // The text goes in exactly as given, blanks and line breaks included, so the tests can check
    // what the add trims.
    dialog->findChild<QPlainTextEdit*>(QStringLiteral("addRecordField"))->setPlainText(text);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("addRecordConfirm")), Qt::LeftButton);
    // True means only that "确定" was clicked. Callers wait on the request or the snack bar to learn
    // the outcome.
    return true;
}

}  // namespace

// Slots that take only pure functions of the text or item come first; the slots after them drive
// whole bubbles through a ChatFixture with a scripted backend.
class TestCategoryTaskList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // ---- what the answer's text gives ----

    void textTitles_data() {
        // A title can come only from the first line, and only when that line reads as a list
        // heading. "当前工作（共2个）" gives none, and "好的" before a heading hides that heading.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");  // empty: none
        QTest::newRow("unfinished, one line") << "未完成工作（共2个）："
                                              << "未完成工作（共2个）：";
        QTest::newRow("work tasks named") << "你的工作任务如下\n1. 写周报"
                                          << "你的工作任务如下";
        QTest::newRow("current has no title") << "当前工作（共2个）\n1. 写周报"
                                              << "";
        QTest::newRow("only the first line counts") << "好的\n未完成工作（共1个）："
                                                    << "";
    }
    void textTitles() {
        QFETCH(QString, text);
        QFETCH(QString, title);
        // value_or maps "no title" to an empty string, which is what the empty column stands for.
        QCOMPARE(category_list::textTitle(text).value_or(QString()), title);
    }

    void categoriesFromThePattern_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("category");  // empty: no list
        // The category is the word between the prefix and the full-width count in brackets. For
        // example "当前 学习 （共1条）" gives "学习", with ASCII and ideographic (U+3000) blanks trimmed,
        // and blanks inside the count are allowed. Half-width brackets do not match, so that text
        // gets no list.
        QTest::newRow("full-width brackets") << "未完成工作（共2个）："
                                             << "工作";
        QTest::newRow("blanks around the name are trimmed") << "当前 学习 （共1条）"
                                                            << "学习";
        QTest::newRow("ideographic blanks are trimmed") << "当前\u3000学习\u3000（共1条）"
                                                        << "学习";
        QTest::newRow("spaces inside the count") << "当前工作（共 3 项）"
                                                 << "工作";
        QTest::newRow("half-width brackets are text") << "未完成工作(共2个)："
                                                      << "";
    }
    void categoriesFromThePattern() {
        QFETCH(QString, text);
        QFETCH(QString, category);
        // A message carrying only text, so the choice of content rests on the text alone.
        ChatMessage m;
        m.text = text;
        const BubbleContent content = chooseBubbleContent(m);
        // Both the kind and the category are checked, so a list kind with an empty category, or a
        // category with another kind, fails.
        QCOMPARE(content.kind == BubbleContentKind::kCategoryList, !category.isEmpty());
        QCOMPARE(content.category, category);
    }

    void linesOfTheText_data() {
        using category_list::TextLine;
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<TextLine>>("lines");
        // The first member of a TextLine is true for a numbered item whose "N. " prefix was
        // removed, and false for a line kept as it stands. Indented continuation lines join their
        // item with a newline and keep their indent, while blank lines are dropped. "1.写周报"
        // without a space after the stop stays a plain line. Without a title the first line is
        // kept, and a title alone yields an empty list.
        QTest::newRow("title dropped, two items")
            << kTwoTasks << QList<TextLine>{{true, "写周报"}, {true, "紧急 修复登录"}};
        QTest::newRow("continuation lines join, blanks go")
            << "未完成工作（共1个）：\n1. 写周报\n  第一段\n\n  第二段\n2. 开会"
            << QList<TextLine>{{true, "写周报\n  第一段\n  第二段"}, {true, "开会"}};
        QTest::newRow("no space after the stop is a line of its own")
            << "未完成工作（共1个）：\n1.写周报" << QList<TextLine>{{false, "1.写周报"}};
        QTest::newRow("without a title the first line stays")
            << "当前工作（共2个）\n1. 写周报" << QList<TextLine>{{false, "当前工作（共2个）"}, {true, "写周报"}};
        QTest::newRow("a title alone gives nothing") << "未完成工作（共2个）：" << QList<TextLine>{};
    }
    void linesOfTheText() {
        using category_list::TextLine;
        QFETCH(QString, text);
        QFETCH(QList<TextLine>, lines);
        QCOMPARE(category_list::linesFromText(text), lines);
    }

    void itemTexts_data() {
        // The title is trimmed and preferred, except that an item with source "daily_records"
        // prefers a non-empty content. A null or missing title falls back to the content, and an
        // item with neither shows "未命名". A number title such as 42 is shown as "42".
        QTest::addColumn<Json>("item");
        QTest::addColumn<QString>("text");
        QTest::newRow("a title") << Json{{"title", " 写周报 "}, {"content", "细节"}} << "写周报";
        QTest::newRow("a daily record prefers its content")
            << Json{{"title", "标题"}, {"content", "内容"}, {"source", "daily_records"}} << "内容";
        QTest::newRow("an empty content falls back to the title")
            << Json{{"title", "标题"}, {"content", ""}, {"source", "daily_records"}} << "标题";
        QTest::newRow("no title falls back to the content") << Json{{"title", nullptr}, {"content", "内容"}} << "内容";
        QTest::newRow("neither") << Json{{"source", "daily_records"}} << "未命名";
        QTest::newRow("a number is its text") << Json{{"title", 42}} << "42";
    }
    void itemTexts() {
        QFETCH(Json, item);
        QFETCH(QString, text);
        QCOMPARE(category_list::taskDisplayContent(item), text);
    }

    void marks_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("mark");
        QTest::addColumn<QString>("shown");
        // A leading "紧急" or "重要" becomes the mark and is cut from the shown text, with or without
        // a blank after it. The same word further inside leaves the text unmarked. Marks are
        // compared as ints.
        QTest::newRow("urgent") << "紧急 修复登录" << int(category_list::TaskMark::kUrgent) << "修复登录";
        QTest::newRow("important, no blank") << "重要写周报" << int(category_list::TaskMark::kImportant) << "写周报";
        QTest::newRow("a mark inside stays") << "写紧急周报" << int(category_list::TaskMark::kNone) << "写紧急周报";
    }
    void marks() {
        QFETCH(QString, raw);
        QFETCH(int, mark);
        QFETCH(QString, shown);
        const category_list::TaskDisplay display = category_list::formatTaskDisplay(raw);
        QCOMPARE(int(display.mark), mark);
        QCOMPARE(display.text, shown);
    }

    // ---- in the bubbles ----

    void whileLoadingTheTextGivesTheRows() {
        // The work-task load hangs, so the list stays on what the answer's text gives. It keeps
        // the title, both buttons, and the marked second row drawn bold with red 0xD3.
        ChatFixture chat;
        chat.app.backend().script("GET", kWorkTasks, ScriptedAnswer::hang());
        chat.answer(reply(kTwoTasks));
        QVERIFY(chat.open());
        QVERIFY(runTask(chat.page->sendMessage(QStringLiteral("工作"))).ok());
        QTRY_COMPARE(lists(chat.page).size(), 1);
        CategoryTaskList* list = lists(chat.page).first();
        QCOMPARE(list->source(), CategoryTaskList::Source::kAnswerText);
        QCOMPARE(titleOf(list), QStringLiteral("未完成工作（共2个）："));
        QVERIFY(list->findChild<QToolButton*>(QStringLiteral("taskAddButton")));
        QVERIFY(list->findChild<QToolButton*>(QStringLiteral("taskEditButton")));
        const QList<Row> rows = rowsOf(list);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].text, QStringLiteral("写周报"));
        QVERIFY(!rows[0].bold);
        QCOMPARE(rows[1].text, QStringLiteral("修复登录"));
        QVERIFY(rows[1].bold);
        QCOMPARE(rows[1].color.red(), 0xD3);
        // A row read from the text has no id: its circle completes nothing.
        QTest::mouseClick(list->findChild<QToolButton*>(QStringLiteral("taskCircle")), Qt::LeftButton);
        // A short wait gives any confirmation dialog time to show before its absence is checked.
        QTest::qWait(50);
        QVERIFY(!shownDialog<QMessageBox>("completeTaskDialog"));
    }

    void withoutATitleOnlyEditStandsAbove() {
        // Without a title the list has no title widget and no add button, but the edit button
        // stays. "当前工作（共2个）" is drawn as a single plain line, and only the numbered item becomes a
        // row.
        ChatFixture chat;
        chat.app.backend().script("GET", kWorkTasks, ScriptedAnswer::hang());
        chat.answer(reply(QStringLiteral("当前工作（共2个）\n1. 写周报")));
        QVERIFY(chat.open());
        QVERIFY(runTask(chat.page->sendMessage(QStringLiteral("工作"))).ok());
        QTRY_COMPARE(lists(chat.page).size(), 1);
        CategoryTaskList* list = lists(chat.page).first();
        QVERIFY(!list->findChild<QWidget*>(QStringLiteral("taskListTitle")));
        QVERIFY(!list->findChild<QToolButton*>(QStringLiteral("taskAddButton")));
        QVERIFY(list->findChild<QToolButton*>(QStringLiteral("taskEditButton")));
        QCOMPARE(list->findChildren<QWidget*>(QStringLiteral("taskPlainLine")).size(), 1);
        QCOMPARE(rowTexts(list), QStringList{QStringLiteral("写周报")});
    }

    void theLoadedListReplacesTheText() {
        ChatFixture chat;
        // The load returns three items while the answer claimed two, and the third carries a mark,
        // so the loaded rows strip marks just as the text rows do.
        chat.app.backend().script("GET", kWorkTasks,
                                  ScriptedAnswer::json(tasks({{1, "写周报"}, {2, "准备例会"}, {3, "紧急 修复登录"}})));
        chat.answer(reply(kTwoTasks));
        QVERIFY(chat.open());
        CategoryTaskList* list = firstLoadedList(chat, QStringLiteral("工作"));
        QVERIFY(list);
        // The count is the list's, whatever the answer said.
        QCOMPARE(titleOf(list), QStringLiteral("未完成工作（共3个）："));
        QCOMPARE(rowTexts(list), (QStringList{"写周报", "准备例会", "修复登录"}));
        // The load asks for pending items only, through the "status" query value.
        const RecordedRequest load = chat.app.backend().requestsTo(kWorkTasks).first();
        QCOMPARE(load.queryValue("status"), QStringLiteral("pending"));
    }

    void anEmptyCategory_data() {
        // With a list answer, a category that loads empty shows "📝 暂无读书" under a title counting 0.
        // With an empty_list answer, the bubble shows the answer's own text and no title. The add
        // button stays in both cases.
        QTest::addColumn<bool>("emptyListAnswer");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("title");
        QTest::newRow("a list answer") << false << "📝 暂无读书"
                                       << "未完成读书（共0个）：";
        QTest::newRow("an empty-list answer") << true << "暂无读书，要添加一条吗？"
                                              << "";
    }
    void anEmptyCategory() {
        QFETCH(bool, emptyListAnswer);
        QFETCH(QString, shown);
        QFETCH(QString, title);
        ChatFixture chat;
        chat.app.backend().script("GET", kRecords, ScriptedAnswer::json(Json::array()));
        // The empty_list answer has no heading to read a category from, yet the records load is
        // expected to carry subcategory_name "读书", the value given in subcategory_name.
        chat.answer(emptyListAnswer ? Json{{"response", "暂无读书，要添加一条吗？"},
                                           {"empty_list", true},
                                           {"add_action", true},
                                           {"subcategory_name", "读书"}}
                                    : reply(QStringLiteral("未完成读书（共1个）：\n1. 三体")));
        QVERIFY(chat.open());
        CategoryTaskList* list = firstLoadedList(chat, QStringLiteral("读书"));
        QVERIFY(list);
        auto* empty = list->findChild<QWidget*>(QStringLiteral("taskListEmpty"));
        QVERIFY(empty);
        QCOMPARE(static_cast<ClampedText*>(empty)->text(), shown);
        QCOMPARE(titleOf(list), title);
        QVERIFY(list->findChild<QToolButton*>(QStringLiteral("taskAddButton")));
        // Records are loaded from one path for every category and are told apart by the
        // subcategory_name query value.
        QCOMPARE(chat.app.backend().requestsTo(kRecords).first().queryValue("subcategory_name"),
                 QStringLiteral("读书"));
    }

    void aFailedLoadShowsTheTextAndIsAskedAgain() {
        ChatFixture chat;
        // The once-only 500 answers the first load, and later loads get the one-item list.
        chat.app.backend().scriptOnce("GET", kWorkTasks, ScriptedAnswer::json(500, Json::object()));
        chat.app.backend().script("GET", kWorkTasks, ScriptedAnswer::json(tasks({{1, "写周报"}})));
        chat.answer(reply(kTwoTasks));
        QVERIFY(chat.open());
        QVERIFY(runTask(chat.page->sendMessage(QStringLiteral("工作"))).ok());
        QTRY_COMPARE(chat.app.backend().requestsTo(kWorkTasks).size(), 1);
        // Waits until the cache entry for user 42 and "工作" stops loading, so the failure has been
        // handled before the bubble is inspected.
        QTRY_VERIFY(!chat.app.root().session()->categoryLists().isLoading(CategoryLists::cacheKey(42, "工作")));
        CategoryTaskList* first = lists(chat.page).first();
        // Not an empty list: the answer's own rows.
        QCOMPARE(first->source(), CategoryTaskList::Source::kAnswerText);
        QCOMPARE(titleOf(first), QStringLiteral("未完成工作（共2个）："));
        QCOMPARE(rowTexts(first), (QStringList{"写周报", "修复登录"}));
        // The next bubble of the category loads again.
        QVERIFY(runTask(chat.page->sendMessage(QStringLiteral("工作"))).ok());
        QTRY_COMPARE(chat.app.backend().requestsTo(kWorkTasks).size(), 2);
        QTRY_VERIFY(lists(chat.page).size() == 2 &&
                    lists(chat.page).last()->source() == CategoryTaskList::Source::kLoaded);
        // The bubble whose load failed takes up the one that answered: its rows can be completed.
        QTRY_COMPARE(first->source(), CategoryTaskList::Source::kLoaded);
        QCOMPARE(rowTexts(first), QStringList{QStringLiteral("写周报")});
        // "完成" as the circle's accessible name shows that the row now has an id and can be
        // completed. The text rows of the failed load had none.
        QCOMPARE(first->findChild<QToolButton*>(QStringLiteral("taskCircle"))->accessibleName(), QStringLiteral("完成"));
    }

    // A change of one item touches the rows of that item in the lists of its category, and
    // nothing else: the other rows, the other category's list and the other bubbles stay the
    // very widgets they were; the same items again change nothing.
    void aChangeRebuildsOnlyItsRows_data() {
        // throughTheCircle completes item 1 through the dialog; otherwise the cache is refreshed
        // directly. after is what later loads return, shown the row texts expected next, and kept
        // the texts whose row widgets must survive. For example, when item 2 is renamed only "写周报"
        // and "开会" are kept, but when two items are swapped all three are kept, so rows are moved
        // and not rebuilt.
        QTest::addColumn<bool>("throughTheCircle");
        QTest::addColumn<Json>("after");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("kept");
        const Json before = tasks({{1, "写周报"}, {2, "准备例会"}, {3, "开会"}});
        QTest::newRow("one completed from a bubble") << true << tasks({{2, "准备例会"}, {3, "开会"}})
                                                     << QStringList{"准备例会", "开会"}
                                                     << QStringList{"准备例会", "开会"};
        QTest::newRow("one added elsewhere")
            << false << tasks({{1, "写周报"}, {2, "准备例会"}, {4, "紧急 修复登录"}, {3, "开会"}})
            << QStringList{"写周报", "准备例会", "修复登录", "开会"} << QStringList{"写周报", "准备例会", "开会"};
        QTest::newRow("one renamed") << false << tasks({{1, "写周报"}, {2, "准备周会"}, {3, "开会"}})
                                     << QStringList{"写周报", "准备周会", "开会"} << QStringList{"写周报", "开会"};
        QTest::newRow("two swapped") << false << tasks({{1, "写周报"}, {3, "开会"}, {2, "准备例会"}})
                                     << QStringList{"写周报", "开会", "准备例会"}
                                     << QStringList{"写周报", "准备例会", "开会"};
        QTest::newRow("the same items again")
            << false << before << QStringList{"写周报", "准备例会", "开会"} << QStringList{"写周报", "准备例会", "开会"};
    }
    void aChangeRebuildsOnlyItsRows() {
        QFETCH(bool, throughTheCircle);
        QFETCH(Json, after);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, kept);
        ChatFixture chat;
        LocalBackend& backend = chat.app.backend();
        // Only the first work load returns the three items; every later work load returns after.
        backend.scriptOnce("GET", kWorkTasks,
                           ScriptedAnswer::json(tasks({{1, "写周报"}, {2, "准备例会"}, {3, "开会"}})));
        backend.script("GET", kWorkTasks, ScriptedAnswer::json(after));
        backend.script("GET", kRecords, ScriptedAnswer::json(tasks({{7, "三体"}})));
        backend.script("POST", kCompleteWork, ScriptedAnswer::json(Json{{"success", true}}));
        // With these and the fixture's answer, the four sends below leave two work lists, a plain
        // reply and a books list, as the checks after them expect.
        backend.scriptOnce("POST", kChatPath, ScriptedAnswer::json(reply(kTwoTasks)));
        backend.scriptOnce("POST", kChatPath, ScriptedAnswer::json(reply(QStringLiteral("好的，记下了"))));
        backend.scriptOnce("POST", kChatPath, ScriptedAnswer::json(reply(QStringLiteral("未完成读书（共1个）："))));
        chat.answer(reply(kTwoTasks));
        QVERIFY(chat.open());
        for (const char* text : {"工作", "记一下", "读书", "工作"})
            QVERIFY(runTask(chat.page->sendMessage(QString::fromUtf8(text))).ok());
        // Waits until all three lists have loaded, so the widgets recorded next are the loaded
        // ones and not the text's.
        QTRY_VERIFY(lists(chat.page).size() == 3 && std::ranges::all_of(lists(chat.page), [](CategoryTaskList* l) {
                        return l->source() == CategoryTaskList::Source::kLoaded;
                    }));
        QList<CategoryTaskList*> work;
        CategoryTaskList* books = nullptr;
        for (CategoryTaskList* list : lists(chat.page))
            (list->category() == QStringLiteral("工作") ? work.append(list) : void(books = list));
        QCOMPARE(work.size(), 2);
        QVERIFY(books);

        // Every widget of the bubbles, and each work row by its text.
        QList<QPointer<QWidget>> others;
        // Each QPointer turns null if its widget is deleted. The check near the end therefore
        // catches any widget that was rebuilt rather than kept.
        QList<QHash<QString, QPointer<QWidget>>> workRows;
        for (MessageBubble* bubble : chat.page->messageList()->bubbles()) {
            auto* list = bubble->findChild<CategoryTaskList*>();
            if (list && work.contains(list)) continue;
            // Takes all widgets of the bubbles that hold no work list, including the books list
            // and its rows.
            for (QWidget* w : bubble->findChildren<QWidget*>()) others << w;
        }
        for (CategoryTaskList* list : work) {
            QHash<QString, QPointer<QWidget>> rows;
            for (QWidget* row : list->findChildren<QWidget*>(QStringLiteral("taskRow")))
                rows.insert(static_cast<ClampedText*>(row->findChild<QWidget*>(QStringLiteral("taskTextLabel")))->text(),
                            row);
            workRows << rows;
            // Of a work list itself, only the title and edit button must survive; its rows are
            // checked separately, by text.
            others << list->findChild<QWidget*>(QStringLiteral("taskListTitle"))
                   << list->findChild<QWidget*>(QStringLiteral("taskEditButton"));
        }

        if (throughTheCircle) {
            // The first circle of the first work list belongs to item 1, "写周报", which after leaves
            // out.
            QTest::mouseClick(work.first()->findChild<QToolButton*>(QStringLiteral("taskCircle")), Qt::LeftButton);
            QMessageBox* confirm = nullptr;
            QTRY_VERIFY((confirm = shownDialog<QMessageBox>("completeTaskDialog")));
            QTest::mouseClick(confirm->findChild<QPushButton*>(QStringLiteral("completeTaskConfirm")),
                              Qt::LeftButton);
            // The snack bar message is the sign that the completion went through and the lists
            // were refreshed.
            QTRY_VERIFY(chat.snackBars().shownMessages().contains(QStringLiteral("✅ 已完成，正在刷新列表...")));
        } else {
            CategoryLists& categoryLists = chat.app.root().session()->categoryLists();
            // User 42 is the fixture's signed-in user. The cache is refreshed first, then the
            // message list is told to redraw that category's lists.
            QVERIFY(runTask(categoryLists.refresh(42, QStringLiteral("工作"))).ok());
            chat.page->messageList()->refreshLists(QStringLiteral("工作"));
        }

        for (CategoryTaskList* list : work) {
            QCOMPARE(rowTexts(list), shown);
            // The title counts what is shown, e.g. "共4个" after one is added.
            QCOMPARE(titleOf(list), QStringLiteral("未完成工作（共%1个）：").arg(shown.size()));
        }
        for (qsizetype i = 0; i < work.size(); ++i)
            for (const QString& text : kept) {
                const QPointer<QWidget> before = workRows[i].value(text);
                QVERIFY2(before, qPrintable(text));
                // A kept row must still be a widget inside the same list. QVERIFY2 names the row's
                // text when it fails.
                QVERIFY2(before->parentWidget() && work[i]->isAncestorOf(before), qPrintable(text));
            }
        for (const QPointer<QWidget>& widget : others) QVERIFY(widget);
        // The books list saw no change and still shows its single loaded row.
        QCOMPARE(rowTexts(books), QStringList{QStringLiteral("三体")});
    }

    // The alarm icons take the new theme's colour at once, in the bubbles already shown.
    void aThemeChangeRecoloursTheAlarms() {
        ChatFixture chat;
        chat.app.backend().script("GET", kWorkTasks, ScriptedAnswer::json(tasks({{1, "写周报"}, {2, "开会"}})));
        chat.answer(reply(kTwoTasks));
        QVERIFY(chat.open());
        CategoryTaskList* list = firstLoadedList(chat, QStringLiteral("工作"));
        QVERIFY(list);
        // The ink of an icon: its most opaque pixel.
        auto inkOf = [](QToolButton* button) {
            const QImage image = button->icon().pixmap(18, 18).toImage();
            QColor ink;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (const QColor c = image.pixelColor(x, y); !ink.isValid() || c.alpha() > ink.alpha()) ink = c;
            return ink;
        };
        // Channels may differ by up to 3 each, and alpha is ignored.
        const auto near = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
                   std::abs(a.blue() - b.blue()) <= 3;
        };
        const QList<QToolButton*> alarms = list->findChildren<QToolButton*>(QStringLiteral("taskReminderButton"));
        QCOMPARE(alarms.size(), 2);
        // The fixture's user starts on the "ocean" theme, whose primary colour both alarm icons
        // are expected to carry.
        for (QToolButton* alarm : alarms) QVERIFY(near(inkOf(alarm), getThemePrimaryColor(QStringLiteral("ocean"))));
        // The same two buttons are checked after the change, so the icons must be recoloured in
        // place rather than replaced.
        User user = chat.page->user();
        user.theme = QStringLiteral("candy");
        chat.page->setUser(user);
        for (QToolButton* alarm : alarms) QVERIFY(near(inkOf(alarm), getThemePrimaryColor(QStringLiteral("candy"))));
    }

    // The empty-list answer is cut at three lines as the other texts are, with the way to the
    // whole of it; a short one offers none.
    void aLongEmptyListAnswerOffersTheWholeText_data() {
        // Four lines go past the three-line cut. One line of 151 characters also gets the link, so
        // length counts as well as line breaks. Three short lines fit and get no link.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("link");
        QTest::newRow("four lines") << "暂无读书。\n你可以：\n1. 添加一本\n2. 稍后再说" << true;
        QTest::newRow("151 characters") << QString(151, QChar(0x4E66)) << true;
        QTest::newRow("three short lines") << "暂无读书。\n要添加吗？\n好的" << false;
    }
    void aLongEmptyListAnswerOffersTheWholeText() {
        QFETCH(QString, text);
        QFETCH(bool, link);
        ChatFixture chat;
        // The records load hangs, so the empty-list answer's text stays shown throughout.
        chat.app.backend().script("GET", kRecords, ScriptedAnswer::hang());
        chat.answer(Json{{"response", text}, {"empty_list", true}, {"add_action", true}, {"subcategory_name", "读书"}});
        QVERIFY(chat.open());
        QVERIFY(runTask(chat.page->sendMessage(QStringLiteral("读书"))).ok());
        QTRY_COMPARE(lists(chat.page).size(), 1);
        CategoryTaskList* list = lists(chat.page).first();
        QCOMPARE(bool(list->findChild<QWidget*>(QStringLiteral("taskListEmptyFullTextLink"))), link);
        if (!link) return;
        auto* area = list->findChild<QWidget*>(QStringLiteral("taskListEmptyArea"));
        // Clicking inside the empty area, not on the link itself, opens the full text, which must
        // equal the whole answer.
        QTest::mouseClick(area, Qt::LeftButton, {}, area->rect().center());
        ChatTextDialog* full = nullptr;
        QTRY_VERIFY((full = shownDialog<ChatTextDialog>("fullTextDialog")));
        QCOMPARE(full->text(), text);
        full->close();
    }

    void completingLeavesEveryBubbleOfTheCategory() {
        ChatFixture chat;
        LocalBackend& backend = chat.app.backend();
        // Only the first load returns two items; the reload after the completion returns one.
        backend.scriptOnce("GET", kWorkTasks, ScriptedAnswer::json(tasks({{1, "写周报"}, {2, "准备例会"}})));
        backend.script("GET", kWorkTasks, ScriptedAnswer::json(tasks({{2, "准备例会"}})));
        backend.script("POST", kCompleteWork, ScriptedAnswer::json(Json{{"success", true}}));
        chat.answer(reply(kTwoTasks));
        QVERIFY(chat.open());
        QVERIFY(runTask(chat.page->sendMessage(QStringLiteral("工作"))).ok());
        QVERIFY(runTask(chat.page->sendMessage(QStringLiteral("工作"))).ok());
        QTRY_VERIFY(lists(chat.page).size() == 2 &&
                    lists(chat.page).last()->source() == CategoryTaskList::Source::kLoaded);
        // Two bubbles, one load.
        QCOMPARE(backend.requestsTo(kWorkTasks).size(), 1);
        for (CategoryTaskList* list : lists(chat.page)) QCOMPARE(rowTexts(list), (QStringList{"写周报", "准备例会"}));

        QTest::mouseClick(lists(chat.page).first()->findChild<QToolButton*>(QStringLiteral("taskCircle")),
                          Qt::LeftButton);
        QMessageBox* confirm = nullptr;
        QTRY_VERIFY((confirm = shownDialog<QMessageBox>("completeTaskDialog")));
        // The confirmation quotes the text of the row being completed.
        QCOMPARE(confirm->text(), QStringLiteral("确认完成这项工作吗？\n\n写周报"));
        QTest::mouseClick(confirm->findChild<QPushButton*>(QStringLiteral("completeTaskConfirm")), Qt::LeftButton);
        QTRY_COMPARE(backend.requestsTo(kCompleteWork).size(), 1);
        // Completing sends the row's id with status "completed".
        QCOMPARE(backend.requestsTo(kCompleteWork).first().json(), (Json{{"id", 1}, {"status", "completed"}}));
        QTRY_VERIFY(chat.snackBars().shownMessages().contains(QStringLiteral("✅ 已完成，正在刷新列表...")));
        // Both bubbles of the category drop the item and recount their titles, not just the bubble
        // whose circle was clicked.
        for (CategoryTaskList* list : lists(chat.page)) {
            QCOMPARE(rowTexts(list), QStringList{QStringLiteral("准备例会")});
            QCOMPARE(titleOf(list), QStringLiteral("未完成工作（共1个）："));
        }
    }

    void cancellingACompletionCallsNothing_data() {
        // The dialog is closed either by its "取消" button or by Escape.
        QTest::addColumn<bool>("escape");
        QTest::newRow("取消") << false;
        QTest::newRow("closed otherwise") << true;
    }
    void cancellingACompletionCallsNothing() {
        QFETCH(bool, escape);
        ChatFixture chat;
        chat.app.backend().script("GET", kWorkTasks, ScriptedAnswer::json(tasks({{1, "写周报"}})));
        chat.answer(reply(kTwoTasks));
        QVERIFY(chat.open());
        CategoryTaskList* list = firstLoadedList(chat, QStringLiteral("工作"));
        QVERIFY(list);
        QTest::mouseClick(lists(chat.page).first()->findChild<QToolButton*>(QStringLiteral("taskCircle")),
                          Qt::LeftButton);
        QMessageBox* confirm = nullptr;
        QTRY_VERIFY((confirm = shownDialog<QMessageBox>("completeTaskDialog")));
        if (escape)
            QTest::keyClick(confirm, Qt::Key_Escape);
        else
            QTest::mouseClick(confirm->findChild<QPushButton*>(QStringLiteral("completeTaskCancel")), Qt::LeftButton);
        QTRY_VERIFY(!shownDialog<QMessageBox>("completeTaskDialog"));
        // Waits so that any late request would have arrived. Neither a completion nor a reload may
        // follow, so the work-task load is still the single first one.
        QTest::qWait(100);
        QVERIFY(chat.app.backend().requestsTo(kCompleteWork).isEmpty());
        QCOMPARE(chat.app.backend().requestsTo(kWorkTasks).size(), 1);
    }

    void addingShowsTheNewItem_data() {
        // A work task is posted with null content and priority. A record is posted with its
        // subcategory_name and an empty content. In both cases the title is trimmed of the blanks
        // around it but keeps its mark word.
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("addPath");
        QTest::addColumn<QString>("loadPath");
        QTest::addColumn<Json>("body");
        QTest::newRow("a work task") << "工作" << kAddWork << kWorkTasks
                                     << Json{{"title", "紧急 修复登录"}, {"content", nullptr}, {"priority", nullptr}};
        QTest::newRow("a record") << "读书" << kAddRecord << kRecords
                                  << Json{{"title", "紧急 修复登录"}, {"subcategory_name", "读书"}, {"content", ""}};
    }
    void addingShowsTheNewItem() {
        QFETCH(QString, category);
        QFETCH(QString, addPath);
        QFETCH(QString, loadPath);
        QFETCH(Json, body);
        ChatFixture chat;
        LocalBackend& backend = chat.app.backend();
        backend.scriptOnce("GET", loadPath, ScriptedAnswer::json(tasks({{1, "写周报"}})));
        // The reload after the add includes the new item, marked with "紧急 ".
        backend.script("GET", loadPath, ScriptedAnswer::json(tasks({{1, "写周报"}, {2, "紧急 修复登录"}})));
        backend.script("POST", addPath, ScriptedAnswer::json(Json{{"success", true}}));
        chat.answer(reply(QStringLiteral("未完成") + category + QStringLiteral("（共1个）：\n1. 写周报")));
        QVERIFY(chat.open());
        CategoryTaskList* list = firstLoadedList(chat, category);
        QVERIFY(list);
        QVERIFY(addThroughDialog(list, QStringLiteral("  紧急 修复登录 ")));
        QTRY_COMPARE(backend.requestsTo(addPath).size(), 1);
        QCOMPARE(backend.requestsTo(addPath).first().json(), body);
        QTRY_VERIFY(chat.snackBars().shownMessages().contains(QStringLiteral("✅ 添加成功")));
        const QList<Row> rows = rowsOf(lists(chat.page).first());
        QCOMPARE(rows.size(), 2);
        // The new row is drawn from the reloaded list, with its mark stripped and its colour
        // applied.
        QCOMPARE(rows[1].text, QStringLiteral("修复登录"));
        QCOMPARE(rows[1].color.red(), 0xD3);
    }

    void aBlankAddSendsNothing() {
        ChatFixture chat;
        chat.app.backend().script("GET", kWorkTasks, ScriptedAnswer::json(tasks({{1, "写周报"}})));
        chat.answer(reply(kTwoTasks));
        QVERIFY(chat.open());
        CategoryTaskList* list = firstLoadedList(chat, QStringLiteral("工作"));
        QVERIFY(list);
        // " \n " trims to nothing. The dialog closes, but no request is sent and no snack bar is
        // shown.
        QVERIFY(addThroughDialog(list, QStringLiteral(" \n ")));
        QTRY_VERIFY(!shownDialog<QDialog>("addRecordDialog"));
        QTest::qWait(100);
        QVERIFY(chat.app.backend().requestsTo(kAddWork).isEmpty());
        QVERIFY(chat.snackBars().shownMessages().isEmpty());
    }

    void aChangeWhoseReloadFailsIsStillASuccess() {
        ChatFixture chat;
        LocalBackend& backend = chat.app.backend();
        backend.scriptOnce("GET", kWorkTasks, ScriptedAnswer::json(tasks({{1, "写周报"}})));
        // Only the first load answers; every reload after the add fails with 500.
        backend.script("GET", kWorkTasks, ScriptedAnswer::json(500, Json::object()));
        backend.script("POST", kAddWork, ScriptedAnswer::json(Json{{"success", true}}));
        chat.answer(reply(kTwoTasks));
        QVERIFY(chat.open());
        CategoryTaskList* list = firstLoadedList(chat, QStringLiteral("工作"));
        QVERIFY(list);
        QVERIFY(addThroughDialog(list, QStringLiteral("开会")));
        // Waits for the failed reload itself, so the checks below see its outcome.
        QTRY_COMPARE(backend.requestsTo(kWorkTasks).size(), 2);
        // The backend took the item: no failure is reported, and the list keeps what it had.
        QTRY_VERIFY(chat.snackBars().shownMessages().contains(QStringLiteral("✅ 添加成功")));
        QCOMPARE(backend.requestsTo(kAddWork).size(), 1);
        QCOMPARE(rowTexts(lists(chat.page).first()), QStringList{QStringLiteral("写周报")});
        // No shown message may mention "失败", so the failed reload is not reported.
        for (const QString& shown : chat.snackBars().shownMessages()) QVERIFY(!shown.contains(QStringLiteral("失败")));
    }

    void aRefusedAddIsReported() {
        ChatFixture chat;
        LocalBackend& backend = chat.app.backend();
        backend.script("GET", kWorkTasks, ScriptedAnswer::json(tasks({{1, "写周报"}})));
        // The add is refused with 500 while loads keep answering.
        backend.script("POST", kAddWork, ScriptedAnswer::json(500, Json::object()));
        chat.answer(reply(kTwoTasks));
        QVERIFY(chat.open());
        CategoryTaskList* list = firstLoadedList(chat, QStringLiteral("工作"));
        QVERIFY(list);
        QVERIFY(addThroughDialog(list, QStringLiteral("开会")));
        // The message shown joins "❌ 添加失败: " with the error text of the refused add.
        QTRY_VERIFY(
            chat.snackBars().shownMessages().contains(QStringLiteral("❌ 添加失败: Exception: 添加工作任务失败")));
        // Nothing changed: the list is not asked again.
        QCOMPARE(backend.requestsTo(kWorkTasks).size(), 1);
    }

    // The session's CategoryLists is watched through a QPointer, which becomes null when the
    // object is deleted at sign-out.
    void aSignOutForgetsTheLists() {
        ChatFixture chat;
        chat.app.backend().script("GET", kWorkTasks, ScriptedAnswer::json(tasks({{1, "写周报"}})));
        chat.app.backend().script("POST", kLogoutPath, ScriptedAnswer::json(Json{{"success", true}}));
        chat.answer(reply(kTwoTasks));
        QVERIFY(chat.open());
        QVERIFY(runTask(chat.page->sendMessage(QStringLiteral("工作"))).ok());
        const QString key = CategoryLists::cacheKey(42, QStringLiteral("工作"));
        QPointer<CategoryLists> kept = &chat.app.root().session()->categoryLists();
        // Waits until the list is cached, so that sign-out has something to forget.
        QTRY_VERIFY(kept->hasCachedList(key));
        QVERIFY(runTask(chat.app.root().signOut()).ok());
        QTRY_VERIFY(chat.app.waitForLoginForm());
        // The lists went with the session.
        QVERIFY(!kept);
        // The context's session caches no longer hold a CategoryLists either.
        QVERIFY(!chat.app.root().context().sessionCaches.categoryLists());
    }

    // The next sign-in, by the same user or another, starts with none of the last user's lists:
    // its bubbles load their own and show them.
    void theNextSignInLoadsItsOwnLists_data() {
        QTest::addColumn<qint64>("nextUser");
        QTest::newRow("the same user again") << qint64(42);
        QTest::newRow("another user") << qint64(7);
    }
    void theNextSignInLoadsItsOwnLists() {
        QFETCH(qint64, nextUser);
        ChatFixture chat;
        LocalBackend& backend = chat.app.backend();
        backend.script("GET", kWorkTasks, ScriptedAnswer::json(tasks({{1, "写周报"}})));
        backend.script("POST", kLogoutPath, ScriptedAnswer::json(Json{{"success", true}}));
        chat.answer(reply(kTwoTasks));
        QVERIFY(chat.open());
        CategoryTaskList* first = firstLoadedList(chat, QStringLiteral("工作"));
        QVERIFY(first);
        QCOMPARE(rowTexts(first), QStringList{"写周报"});
        QVERIFY(runTask(chat.app.root().signOut()).ok());
        QVERIFY(chat.app.waitForLoginForm());

        const Json theirs = tasks({{9, "整理发票"}});
        // The next user's load, profile and login are scripted before signing in. clearRequests
        // makes the counts below start from the new sign-in.
        backend.script("GET", kWorkTasks, ScriptedAnswer::json(theirs));
        backend.script("GET", kProfilePath, ScriptedAnswer::json(chatProfile(nextUser)));
        const Json login = {{"success", true}, {"token", "tok-2"}, {"id", nextUser}, {"username", "小红"}};
        backend.script("POST", kLoginPath, ScriptedAnswer::json(login));
        backend.clearRequests();
        chat.app.find<QLineEdit>(QStringLiteral("username_field"))->setText(QStringLiteral("小红"));
        chat.app.find<QLineEdit>(QStringLiteral("password_field"))->setText(QStringLiteral("secret"));
        QTest::mouseClick(chat.app.find<QPushButton>(QStringLiteral("loginButton")), Qt::LeftButton);
        // Reaching the main page after login is given up to 20 s.
        QTRY_COMPARE_WITH_TIMEOUT(chat.app.topPage(), QStringLiteral("mainPage"), 20000);
        auto* home = qobject_cast<MainPage*>(chat.app.navigator().currentPage());
        // The chat page is taken again from the main page shown after sign-in, and the old pointer
        // is replaced.
        chat.page = qobject_cast<MainChatPage*>(home->currentBody());
        QVERIFY(chat.page);

        CategoryTaskList* list = firstLoadedList(chat, QStringLiteral("工作"));
        QVERIFY(list);
        QCOMPARE(rowTexts(list), QStringList{"整理发票"});
        const QList<RecordedRequest> loads = backend.requestsTo(kWorkTasks);
        QCOMPARE(loads.size(), 1);
        // The one load after sign-in carries the new token "tok-2".
        QCOMPARE(loads.first().header("Authorization"), QByteArray("Bearer tok-2"));
        CategoryLists& now = chat.app.root().session()->categoryLists();
        const std::optional<Json> lastUsers = now.cachedList(CategoryLists::cacheKey(42, QStringLiteral("工作")));
        // For user 42 the entry may exist only if it holds the new load, so the last user's list
        // never survives.
        QVERIFY(!lastUsers || *lastUsers == theirs);
    }
};

// QTEST_MAIN runs every slot in order. The moc include is needed because the Q_OBJECT class is
// defined in this .cpp file.
QTEST_MAIN(TestCategoryTaskList)
#include "tst_category_task_list.moc"
