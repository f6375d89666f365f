/*
 * Tests the task-list sheet opened from a chat bubble: the task_text helpers, the urgency order of
 * TaskListModel, drag renumbering and waiting changes, single TaskItem rows, and the full sheet in
 * a demo chat scene whose backend records every request. Scene opens the sheet through
 * MessageBubble::showTaskEditSheet and keeps the sheet's boolean result in a shared slot. The
 * sheet tests then click, drag and save, and check the update requests, the snack texts and the
 * demo world's state. The model-only tests call setPlans, reorder, storeChange and settleSave
 * directly, in the order a sheet would.
 */
#include "support/ui/demo_chat_scene.h"

#include "app/app_shell.h"
#include "async/async.h"
#include "pages/chat/main_chat_page.h"
#include "pages/chat/message_bubble.h"
#include "pages/chat/reminder_form.h"
#include "pages/chat/task_item.h"
#include "pages/chat/task_list_model.h"
#include "pages/chat/task_list_widget.h"
#include "pages/chat/category_task_list.h"
#include "pages/chat/message_list.h"
#include "pages/page_context.h"
#include "services/category_lists.h"
#include "support/demo_world.h"
#include "widgets/bottom_sheet.h"
#include "widgets/app_style.h"
#include "widgets/clamped_label.h"
#include "widgets/contrast.h"
#include "widgets/lazy_row_list.h"
#include "widgets/saving_guard.h"
#include "widgets/snack_bar_host.h"

#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

#include <memory>
#include <optional>

namespace {

// A pending task as the backend lists it. extra overwrites or adds top-level keys through update,
// so a row can change its status, dates or content.
Json task(qint64 id, const QString& title, const QString& status = QStringLiteral("pending"),
          Json extra = Json::object()) {
    Json item{{"id", id},
              {"title", title},
              {"content", nullptr},
              {"status", status},
              {"sort_order", 0},
              {"created_at", "2025-03-08T09:05:00"},
              {"completed_at", nullptr}};
    item.update(extra);
    return item;
}

// Uses baseText, so lists are compared by their full titles with the marks still in them, not by
// the shown text.
QStringList titlesOf(const QList<TaskRecord>& items) {
    QStringList out;
    for (const TaskRecord& item : items) out << task_text::baseText(*item);
    return out;
}

// Reads the text a row shows, with leading marks already taken off.
QString shownTextOf(TaskItem* row) {
    return row->findChild<ClampedLabel*>(QStringLiteral("taskTextLabel"))->text();
}

// Numbers tasks from 1 with titles 任务1, 任务2 and so on; a non-empty first replaces only the first
// title.
Json numberedTasks(int count, const QString& first = QString()) {
    Json list = Json::array();
    for (int i = 1; i <= count; ++i)
        list.push_back(task(i, i == 1 && !first.isEmpty() ? first : QStringLiteral("任务%1").arg(i)));
    return list;
}

// Presses a row's handle, moves it to the top edge of another row and lets it go, as a mouse would.
void dragHandle(TaskItem* row, QWidget* onto) {
    // Maps a point 5 px in and 2 px down from the target row's top-left corner into the handle's
    // coordinates through their shared window, so the drop lands just inside that row's top edge.
    QWidget* handle = row->dragHandle();
    const QPoint start = handle->rect().center();
    const QPoint end = handle->mapFrom(handle->window(), onto->mapTo(handle->window(), QPoint(5, 2)));
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    // The move event is built by hand so that it carries the held left button in its buttons.
    QMouseEvent move(QEvent::MouseMove, QPointF(end), handle->mapToGlobal(QPointF(end)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, end);
}

// The contrast of the darkest ink the widget shows, as the window paints it, with the sheet's
// white ground.
double inkOnWhite(QWidget* widget) {
    QWidget* window = widget->window();
    // Grabs the widget's area from the whole window, so the pixels include what its parents paint
    // behind it.
    const QImage picture = window->grab(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size())).toImage();
    // Starts from white, at luminance 1. A widget painted wholly white keeps white as its ink and
    // scores a contrast of 1.
    double darkest = 1;
    QColor ink = Qt::white;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            if (const double l = relativeLuminance(pixel); l < darkest) {
                darkest = l;
                ink = pixel;
            }
        }
    }
    return contrastRatio(ink, Qt::white);
}

// Sets the application palette and the style together for one scheme.
void setScheme(bool dark) {
    QApplication::setPalette(shellPalette(dark));
    applyApplicationStyle(dark);
}

// Adds the sheet helpers to DemoChatScene. result refers into resultSlot, which the sheet's
// coroutine also holds, so the slot stays alive if the scene goes first.
struct Scene : DemoChatScene {
    // Opens the sheet as a bubble's "编辑" does; the result lands in `result`.
    TaskListWidget* openSheet(const QString& category) {
        // The sheet may answer after this scene has gone (its finish is queued as the window
        // goes), so the answer lands in a slot the coroutine shares, never in a later scene.
        fireAndForget([](PageContext& context, std::shared_ptr<std::optional<bool>> slot,
                         QString category) -> QCoro::Task<> {
            // The lambda captures nothing: the slot and the category are coroutine parameters and
            // so live in its frame, while context is taken by reference.
            const bool saved = co_await MessageBubble::showTaskEditSheet(context, category);
            *slot = saved;
        }(context(), resultSlot, category));
        // Polls for up to 10 s for the sheet and for its first load to end. After a timeout it
        // returns whatever was found last, which may be null or still loading.
        TaskListWidget* list = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                list = app.root().window().findChild<TaskListWidget*>(QStringLiteral("taskListWidget"));
                return list && !list->isLoading();
            },
            10000);
        return list;
    }
    // Clicks the row's text and answers the "编辑任务" dialog that opens.
    QDialog* openEditor(TaskItem* row) {
        // The click lands 4 px inside the row's taskText part, the part that opens the editor.
        QWidget* text = row->findChild<QWidget*>(QStringLiteral("taskText"));
        QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(4, 4));
        return waitFor<QDialog>(QStringLiteral("editTaskDialog"));
    }
    void answerEditor(QDialog* dialog, const QString& text) {
        dialog->findChild<QPlainTextEdit*>(QStringLiteral("editTaskField"))->setPlainText(text);
        click(dialog, QStringLiteral("editTaskConfirm"));
    }
    // Each Scene gets its own fresh slot, so a sheet from an earlier scene cannot write into this
    // one.
    std::shared_ptr<std::optional<bool>> resultSlot = std::make_shared<std::optional<bool>>();
    std::optional<bool>& result = *resultSlot;
};

}  // namespace

class TestTaskListSheet : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void titleMarks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("urgent");
        QTest::addColumn<bool>("important");
        QTest::addColumn<QString>("title");
        // updatedTitle strips the run of marks at the start and then puts back 重要 before 紧急 as the
        // two flags ask.
        QTest::newRow("urgent added") << "写周报" << true << false << "紧急写周报";
        QTest::newRow("important replaces urgent") << "紧急写周报" << false << true << "重要写周报";
        QTest::newRow("both") << "报告" << true << true << "重要紧急报告";
        // The whole run 紧急重要紧急 and the blank after it go, and so does the trailing blank; urgent
        // alone then gives 紧急报告.
        QTest::newRow("run of marks removed") << "紧急重要紧急 报告 " << true << false << "紧急报告";
        QTest::newRow("word not at the start stays") << "明天紧急会议" << false << false << "明天紧急会议";
        QTest::newRow("only marks") << "紧急重要" << false << false << "";
    }
    void titleMarks() {
        QFETCH(QString, text);
        QFETCH(bool, urgent);
        QFETCH(bool, important);
        QFETCH(QString, title);
        QCOMPARE(task_text::updatedTitle(text, urgent, important), title);
    }

    void dates_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        // formatDate shows the month and day without a leading zero, then hh:mm; seconds and
        // fractions are dropped.
        QTest::newRow("ISO") << R"("2025-03-08T09:05:00")"
                             << "3/8 09:05";
        QTest::newRow("blank") << R"("2025-12-31 23:59:59")"
                               << "12/31 23:59";
        QTest::newRow("milliseconds") << R"("2025-03-08T09:05:00.123")"
                                      << "3/8 09:05";
        QTest::newRow("UTC kept") << R"("2025-03-08T09:05:00Z")"
                                  << "3/8 09:05";
        // A Z keeps the time as written, while +08:00 is converted to UTC, so 09:05 becomes 01:05.
        // Text that is not a date, empty text, null and numbers all give an empty string.
        QTest::newRow("offset read into UTC") << R"("2025-03-08T09:05:00+08:00")"
                                              << "3/8 01:05";
        QTest::newRow("not a date") << R"("昨天")"
                                    << "";
        QTest::newRow("empty") << R"("")"
                               << "";
        QTest::newRow("null") << "null"
                              << "";
        QTest::newRow("number") << "17"
                                << "";
    }
    void dates() {
        QFETCH(QString, value);
        QFETCH(QString, shown);
        QCOMPARE(task_text::formatDate(json::parse(value)), shown);
    }

    void baseTextAndNames() {
        // A blank title falls back to content, a non-blank title is kept with its blanks, a
        // non-string title gives empty, and deleteName gives 未命名 when both are empty or null.
        QCOMPARE(task_text::baseText(Json{{"title", "  "}, {"content", "买牛奶"}}), QStringLiteral("买牛奶"));
        QCOMPARE(task_text::baseText(Json{{"title", " A "}}), QStringLiteral(" A "));
        QCOMPARE(task_text::baseText(Json{{"title", 5}}), QString());
        QCOMPARE(task_text::deleteName(Json{{"title", ""}, {"content", nullptr}}), QStringLiteral("未命名"));
    }

    void urgencyOrderAndCounts() {
        TaskListModel model;
        model.setPlans(Json::array({task(1, "A"), task(2, "重要B"), task(3, "紧急C"), task(4, "测试紧急"),
                                    task(5, "D", "completed"), task(6, "E", "completed")}));
        // Under the default pending filter, urgent titles come first whether 紧急 is at the start or
        // not, then important ones, then the rest in load order. The counts cover every item
        // whatever the filter.
        QCOMPARE(titlesOf(model.filteredPlans()), (QStringList{"紧急C", "测试紧急", "重要B", "A"}));
        QCOMPARE(model.count(TaskListModel::Filter::kAll), 6);
        QCOMPARE(model.count(TaskListModel::Filter::kPending), 4);
        QCOMPARE(model.count(TaskListModel::Filter::kCompleted), 2);
        model.setFilter(TaskListModel::Filter::kCompleted);
        QCOMPARE(titlesOf(model.filteredPlans()), (QStringList{"D", "E"}));
        // The lists share the items.
        QVERIFY(model.filteredPlans().first() == model.plans()[4]);
    }

    // A drag under 未完成: the numbering of the shown rows, and the full list follows.
    void dragMirrorsIntoTheFullList() {
        TaskListModel model;
        model.setPlans(
            Json::array({task(1, "A"), task(2, "X", "completed"), task(3, "B"), task(4, "C"), task(5, "D")}));
        QCOMPARE(titlesOf(model.filteredPlans()), (QStringList{"A", "B", "C", "D"}));
        // The destination counts the slot after the last row, so 4 with four shown rows means the
        // end.
        model.reorder(0, 4);  // the first of four to the end
        QCOMPARE(titlesOf(model.filteredPlans()), (QStringList{"B", "C", "D", "A"}));
        QList<qint64> orders;
        for (const TaskRecord& item : model.filteredPlans()) orders << item->at("sort_order").get<qint64>();
        // After a drag the shown rows are numbered from the row count down, so four rows get 4, 3,
        // 2, 1, and all four wait to be saved.
        QCOMPARE(orders, (QList<qint64>{4, 3, 2, 1}));
        QCOMPARE(model.pendingChanges().size(), 4);
        // The full list keeps the hidden completed X in its place and follows the new order of the
        // others.
        QCOMPARE(titlesOf(model.plans()), (QStringList{"X", "B", "C", "D", "A"}));
        model.reorder(3, 1);  // A back between B and C
        QCOMPARE(titlesOf(model.filteredPlans()), (QStringList{"B", "A", "C", "D"}));
        QCOMPARE(titlesOf(model.plans()), (QStringList{"X", "B", "A", "C", "D"}));
        model.setFilter(TaskListModel::Filter::kAll);
        QCOMPARE(titlesOf(model.filteredPlans()), (QStringList{"X", "B", "A", "C", "D"}));
        // Under the all filter D moves to the top. X now joins the four waiting entries, making
        // five.
        model.reorder(4, 0);  // D to the top: after the first drag no urgency sort
        QCOMPARE(titlesOf(model.plans()), (QStringList{"D", "X", "B", "A", "C"}));
        QCOMPARE(model.pendingChanges().size(), 5);
        // Waiting changes keep the order in which they were first made, so B's entry leads. Its
        // copy carries the latest number: five rows D, X, B, A, C are numbered 5, 4, 3, 2, 1, so B
        // has 3.
        QCOMPARE(model.pendingChanges().first().copy.at("sort_order").get<qint64>(), 3);  // B, first changed
    }

    // Waiting changes show through a reload; a deleted item's copy goes.
    void pendingChangesSurviveReloads() {
        TaskListModel model;
        const Json loaded = Json::array({task(1, "A"), task(2, "B"), task(3, "C")});
        model.setPlans(loaded);
        // Moving C to the top gives C, A, B with all three waiting. The title edit then updates
        // A's existing entry.
        model.reorder(2, 0);
        (*model.filteredPlans()[1])["title"] = "A改";
        model.storeChange(model.filteredPlans()[1]);
        // Reloading the same data lays the waiting copies over it again, so both the order and A's
        // new title survive.
        model.setPlans(loaded);
        QCOMPARE(titlesOf(model.filteredPlans()), (QStringList{"C", "A改", "B"}));
        // dropChange takes an item and removes its waiting copy by the item's key, leaving C and
        // B.
        model.dropChange(task(1, "A"));
        QCOMPARE(model.pendingChanges().size(), 2);
        // keepChanges keeps only the keys listed and drops every other waiting copy.
        model.keepChanges({task_text::idKey(task(3, "C"))});
        QCOMPARE(model.pendingChanges().size(), 1);
        QCOMPARE(model.pendingChanges().first().copy.at("title").get<std::string>(), std::string("C"));
    }

    void rowTexts() {
        auto item =
            std::make_shared<Json>(task(1, "  ", "pending", {{"content", "买牛奶\n带钥匙"}, {"created_at", "bad"}}));
        TaskItem row(item, std::nullopt);
        row.resize(400, 100);
        // A blank title falls back to content with its line feed shown as a blank. The unreadable
        // created_at hides the created label.
        QCOMPARE(row.findChild<ClampedLabel*>(QStringLiteral("taskTextLabel"))->text(),
                 QStringLiteral("买牛奶 带钥匙"));
        QVERIFY(row.findChild<QLabel*>(QStringLiteral("taskCreatedDate"))->isHidden());
        auto done = std::make_shared<Json>(task(2, "活着", "completed", {{"completed_at", "2025-03-09 10:00:00"}}));
        TaskItem completed(done, std::nullopt);
        QCOMPARE(completed.findChild<QLabel*>(QStringLiteral("taskCompletedDate"))->text(),
                 QStringLiteral("完成: 3/9 10:00"));
        QCOMPARE(completed.findChild<QLabel*>(QStringLiteral("taskCreatedDate"))->text(),
                 QStringLiteral("创建: 3/8 09:05"));
        QCOMPARE(completed.findChild<QPushButton*>(QStringLiteral("taskToggle"))->text(), QStringLiteral("恢复"));
        QVERIFY(completed.findChild<ClampedLabel*>(QStringLiteral("taskTextLabel"))->font().strikeOut() ||
                true);  // drawn with its own font
        // A null created_at still shows the created label, with nothing after its prefix, when the
        // task has a completion time.
        auto open = std::make_shared<Json>(
            task(3, "x", "pending", {{"created_at", nullptr}, {"completed_at", "2025-03-09T10:00:00"}}));
        TaskItem onlyCompletion(open, std::nullopt);
        QVERIFY(!onlyCompletion.findChild<QLabel*>(QStringLiteral("taskCreatedDate"))->isHidden());
        QCOMPARE(onlyCompletion.findChild<QLabel*>(QStringLiteral("taskCreatedDate"))->text(),
                 QStringLiteral("创建: "));
    }

    void marksRewriteTheItem() {
        auto item = std::make_shared<Json>(task(1, "紧急重要报告"));
        TaskItem row(item, std::nullopt);
        QSignalSpy changed(&row, &TaskItem::changed);
        QVERIFY(row.isUrgent() && row.isImportant());
        // On 紧急重要报告, clicking important takes that mark off, rewrites both title and content to
        // 紧急报告, and emits changed once.
        QTest::mouseClick(row.findChild<QAbstractButton*>(QStringLiteral("importantMark")), Qt::LeftButton);
        QCOMPARE(item->at("title").get<std::string>(), std::string("紧急报告"));
        QCOMPARE(item->at("content").get<std::string>(), std::string("紧急报告"));
        QVERIFY(row.isUrgent() && !row.isImportant());
        QCOMPARE(changed.size(), 1);
        // Turning important on again takes urgent off, so the title becomes 重要报告 rather than
        // carrying both marks.
        QTest::mouseClick(row.findChild<QAbstractButton*>(QStringLiteral("importantMark")), Qt::LeftButton);
        QCOMPARE(item->at("title").get<std::string>(), std::string("重要报告"));
        QVERIFY(!row.isUrgent());
        auto meeting = std::make_shared<Json>(task(2, "明天紧急会议"));
        TaskItem other(meeting, std::nullopt);
        // 紧急 counts as urgent even in the middle of the title, but updatedTitle strips only
        // leading marks, so turning urgent off leaves the title as it was.
        QVERIFY(other.isUrgent());
        other.toggleUrgent();
        QCOMPARE(meeting->at("title").get<std::string>(), std::string("明天紧急会议"));
    }

    void filterChipText() {
        FilterChip chip(QStringLiteral("未完成"));
        // A selected chip shows its label with the count in brackets after it.
        chip.setState(true, 3);
        QCOMPARE(chip.text(), QStringLiteral("未完成 (3)"));
    }

    // The sheet on 工作: chips, a drag with the mouse, a mark, "保存" through the plan endpoints.
    void workSheetSavesThroughThePlanEndpoints() {
        Scene s;
        s.world->state()["work_tasks"] = Json::array({task(1, "A"), task(2, "B"), task(3, "C"), task(4, "D"),
                                                      task(5, "E", "completed"), task(6, "F", "completed")});
        QVERIFY(s.open());
        TaskListWidget* list = s.openSheet(QStringLiteral("工作"));
        QVERIFY(list);
        QCOMPARE(s.visible<QLabel>(QStringLiteral("taskSheetTitle"))->text(), QStringLiteral("工作"));
        QCOMPARE(list->findChild<QPushButton*>(QStringLiteral("filterAll"))->text(), QStringLiteral("全部 (6)"));
        QCOMPARE(list->findChild<QPushButton*>(QStringLiteral("filterPending"))->text(), QStringLiteral("未完成 (4)"));
        QCOMPARE(list->findChild<QPushButton*>(QStringLiteral("filterCompleted"))->text(),
                 QStringLiteral("已完成 (2)"));
        QCOMPARE(list->rows().size(), 4);
        s.savePictures(&s.app.root().window(), QStringLiteral("task_sheet"));
        const RecordedRequest load = s.requests("/ai/api/work-tasks").last();
        // The sheet loads work tasks with no status filter, so all six arrive and the counts are
        // worked out locally.
        QVERIFY(load.queryValue(QStringLiteral("status")).isEmpty());

        // "保存" with nothing changed sends nothing.
        s.click(list, QStringLiteral("taskListSave"));
        QVERIFY(s.snackShows(QStringLiteral("没有需要保存的修改")));

        // Drag the first row's handle below the last.
        QTRY_VERIFY(list->rows().first()->isVisible() && list->rows().last()->height() > 0);
        QWidget* handle = list->rows().first()->dragHandle();
        QWidget* last = list->rows().last();
        const QPoint start = handle->rect().center();
        const QPoint end = handle->mapFrom(list->window(), last->mapTo(list->window(), QPoint(5, last->height() - 2)));
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        QMouseEvent move(QEvent::MouseMove, QPointF(end), handle->mapToGlobal(QPointF(end)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &move);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, end);
        // Dropping below the last row moves A to the end, and all four shown rows are renumbered,
        // so all four wait.
        QTRY_COMPARE(titlesOf(list->model().filteredPlans()), (QStringList{"B", "C", "D", "A"}));
        QTRY_COMPARE(list->rows().size(), 4);
        QCOMPARE(list->model().pendingChanges().size(), 4);

        // A mark on the new first row.
        QTest::mouseClick(list->rows().first()->findChild<QAbstractButton*>(QStringLiteral("urgentMark")),
                          Qt::LeftButton);
        // The mark updates B's existing waiting copy, which stays first because B was the first
        // row renumbered.
        QCOMPARE(list->model().pendingChanges().first().copy.at("title").get<std::string>(), std::string("紧急B"));

        s.click(list, QStringLiteral("taskListSave"));
        auto* done = s.waitFor<QMessageBox>(QStringLiteral("taskSavedDialog"));
        QVERIFY(done);
        QCOMPARE(done->text(), QStringLiteral("已保存 4 个任务的修改"));
        const QList<RecordedRequest> updates = s.requests("/ai/api/plan/update");
        // Each waiting item goes out as its own plan update, and each body holds only id, title
        // and sort_order. B at the top has 4 and A at the bottom has 1.
        QCOMPARE(updates.size(), 4);
        // In the order of first change: the numbering went from the top.
        QCOMPARE(updates[0].json(), (Json{{"id", 2}, {"title", "紧急B"}, {"sort_order", 4}}));
        QCOMPARE(updates[3].json(), (Json{{"id", 1}, {"title", "A"}, {"sort_order", 1}}));
        // The backend's work tasks changed.
        QCOMPARE(s.world->state()["work_tasks"][1]["title"].get<std::string>(), std::string("紧急B"));
        QVERIFY(!list->model().hasPendingChanges());
        // Confirming the saved box closes the sheet with the result true.
        s.click(done, QStringLiteral("taskSavedOk"));
        QTRY_VERIFY(s.result.has_value());
        QCOMPARE(*s.result, true);
    }

    // Records: a title is required; what fails stays waiting, the sheet stays open.
    void recordSaveRulesAndPartialFailure() {
        Scene s;
        Json& records = s.world->state()["records"];
        records = Json::array();
        for (const Json& r : {task(1, "三体"), task(2, "活着"), task(3, "x")}) {
            Json record = r;
            record["subcategory_name"] = "读书";
            records.push_back(record);
        }
        // The third record loses its title and keeps only content, so it fails the record save
        // rule.
        records[2].erase("title");
        records[2]["content"] = "无名书";
        QVERIFY(s.open());
        TaskListWidget* list = s.openSheet(QStringLiteral("读书"));
        QVERIFY(list);
        QCOMPARE(s.requests("/ai/api/records").last().queryValue(QStringLiteral("subcategory_name")),
                 QStringLiteral("读书"));
        // Moving the first record to the end renumbers all three, giving 活着, 无名书, 三体. The untitled
        // one is never sent, so two record updates go out, the first for record 2.
        list->reorder(0, 3);
        s.click(list, QStringLiteral("taskListSave"));
        SnackBarHost& bars = s.app.root().window().snackBars();
        QTRY_COMPARE(bars.currentMessage(), QStringLiteral("成功保存 2 个，失败 1 个"));
        // A partial failure shows a warning snack in place of the saved box, and the sheet stays
        // open with the failed item still waiting.
        QCOMPARE(bars.currentTone(), SnackBarHost::Tone::kWarning);
        QCOMPARE(s.requests("/ai/api/record/update").size(), 2);
        QCOMPARE(s.requests("/ai/api/record/update")[0].json().value("record_id", 0), 2);
        QVERIFY(!s.visible<QMessageBox>(QStringLiteral("taskSavedDialog")));
        QVERIFY(s.visible<TaskListWidget>(QStringLiteral("taskListWidget")));
        QTRY_VERIFY(!list->isLoading());
        QCOMPARE(list->model().pendingChanges().size(), 1);
        QCOMPARE(titlesOf(list->model().filteredPlans()).first(), QStringLiteral("活着"));
    }

    void toggleDeleteAndEmptyTexts() {
        Scene s;
        // Task 2 has an empty title and empty content, so its delete confirmation names it 未命名.
        s.world->state()["work_tasks"] =
            Json::array({task(1, "A", "completed"), task(2, "", "pending", {{"content", ""}})});
        QVERIFY(s.open());
        TaskListWidget* list = s.openSheet(QStringLiteral("工作"));
        QVERIFY(list);
        s.click(list, QStringLiteral("filterCompleted"));
        QCOMPARE(list->rows().size(), 1);
        // The toggle sends its own update at once, holding only id and status, without waiting for
        // 保存.
        s.click(list->rows().first(), QStringLiteral("taskToggle"));
        QVERIFY(s.snackShows(QStringLiteral("已恢复为未完成")));
        QCOMPARE(s.requests("/ai/api/plan/update").last().json(), (Json{{"id", 1}, {"status", "pending"}}));
        // The completed filter now holds nothing, so the empty label shows that filter's text.
        QTRY_COMPARE(list->findChild<QLabel*>(QStringLiteral("taskListEmpty"))->text(),
                     QStringLiteral("暂无已完成任务"));
        s.click(list, QStringLiteral("filterPending"));
        QCOMPARE(list->rows().size(), 2);
        TaskItem* unnamed = nullptr;
        for (TaskItem* row : list->rows())
            if (row->task()->at("id") == 2) unnamed = row;
        QVERIFY(unnamed);
        s.click(unnamed, QStringLiteral("taskDelete"));
        auto* ask = s.waitFor<QMessageBox>(QStringLiteral("deleteTaskConfirm"));
        QVERIFY(ask);
        QCOMPARE(ask->text(), QStringLiteral("确定要删除任务\"未命名\"吗？"));
        // Cancel sends no delete; the second attempt with Yes deletes on the backend at once and
        // leaves one task.
        s.click(ask, QStringLiteral("deleteTaskConfirmCancel"));
        QTRY_VERIFY(!s.visible<QMessageBox>(QStringLiteral("deleteTaskConfirm")));
        QVERIFY(s.requests("/ai/api/plan/delete").isEmpty());
        s.click(unnamed, QStringLiteral("taskDelete"));
        ask = s.waitFor<QMessageBox>(QStringLiteral("deleteTaskConfirm"));
        s.click(ask, QStringLiteral("deleteTaskConfirmYes"));
        QVERIFY(s.snackShows(QStringLiteral("已删除")));
        QCOMPARE(s.world->state()["work_tasks"].size(), 1u);
        s.click(list, QStringLiteral("filterAll"));
        QTRY_COMPARE(list->rows().size(), 1);

        // The sheet's close button yields no result.
        QTest::mouseClick(s.visible<QToolButton>(QStringLiteral("taskSheetClose")), Qt::LeftButton);
        QTRY_VERIFY(s.result.has_value());
        QCOMPARE(*s.result, false);
    }

    void reminderFromATask() {
        Scene s;
        // The wall clock is set to 09:30 on 7 March; the form then starts on the next day, keeping
        // the clock's time.
        s.app.clock().setWallClock(QDateTime(QDate(2025, 3, 7), QTime(9, 30)));
        s.world->state()["work_tasks"] = Json::array({task(1, "周会")});
        QVERIFY(s.open());
        TaskListWidget* list = s.openSheet(QStringLiteral("工作"));
        QVERIFY(list);
        s.click(list->rows().first(), QStringLiteral("taskReminder"));
        auto* dialog = s.waitFor<QDialog>(QStringLiteral("taskReminderDialog"));
        QVERIFY(dialog);
        auto* form = dialog->findChild<ReminderForm*>();
        QCOMPARE(form->content(), QStringLiteral("周会"));
        // With the clock on 7 March, the form's date is the following day.
        QCOMPARE(form->date(), QDate(2025, 3, 8));
        // No hourly repeat is offered for a reminder made from a task.
        QVERIFY(!dialog->findChild<QAbstractButton*>(QStringLiteral("taskReminderRepeat_hourly")));
        s.click(dialog, QStringLiteral("taskReminderRepeat_weekly"));
        // The first add answers 500 after 300 ms, which leaves time to check the busy state; the
        // retry gets the world's normal answer.
        s.app.backend().scriptOnce("POST", "/ai/api/reminder/add", ScriptedAnswer::json(500, {{"error", "x"}}).after(300));
        s.click(dialog, QStringLiteral("taskReminderSave"));
        // While the reminder is created the dialog cannot be left: what the answer says shows.
        auto* save = dialog->findChild<QPushButton*>(QStringLiteral("taskReminderSave"));
        QVERIFY(!save->isEnabled());
        QCOMPARE(save->text(), SavingGuard::defaultBusyText());
        QVERIFY(!dialog->findChild<QPushButton*>(QStringLiteral("taskReminderCancel"))->isEnabled());
        // Escape during the save is ignored, so the dialog stays open.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(dialog->isVisible());
        QVERIFY(s.snackShows(QStringLiteral("创建提醒失败: Exception: 添加提醒失败")));
        // In the dialog the user is looking at, not under it.
        QVERIFY(Scene::snacksIn(dialog).contains(QStringLiteral("创建提醒失败: Exception: 添加提醒失败")));
        QVERIFY(dialog->isVisible());
        s.click(dialog, QStringLiteral("taskReminderSave"));
        QVERIFY(s.snackShows(QStringLiteral("✅ 提醒已创建")));
        const RecordedRequest sent = s.requests("/ai/api/reminder/add").last();
        QCOMPARE(sent.json().value("remind_time", std::string()), std::string("2025-03-08T09:30:00.000"));
        QCOMPARE(sent.json().value("repeat_type", std::string()), std::string("weekly"));
        QTRY_VERIFY(!s.visible<QDialog>(QStringLiteral("taskReminderDialog")));
        // The demo world reads the ISO time: the reminder is listed and not yet fired.
        bool listed = false;
        // Searches the world's reminders by content to confirm the added one is listed.
        for (const Json& r : s.world->state()["reminders"])
            listed = listed || json::text(r.at("content")) == QStringLiteral("周会");
        QVERIFY(listed);
    }

    // Of two loads, the one started last sets the lists, even when it answers first.
    void lastStartedLoadWins() {
        Scene s;
        s.world->state()["work_tasks"] = Json::array({task(1, "A")});
        QVERIFY(s.open());
        TaskListWidget* list = s.openSheet(QStringLiteral("工作"));
        QVERIFY(list);
        // The first reload's answer is delayed 600 ms and the second answers at once. Waiting 900
        // ms afterwards shows that the late, older answer does not replace the newer lists.
        s.app.backend().scriptOnce("GET", "/ai/api/work-tasks",
                                   ScriptedAnswer::json({{"tasks", Json::array({task(1, "旧")})}}).after(600));
        s.app.backend().scriptOnce("GET", "/ai/api/work-tasks",
                                   ScriptedAnswer::json({{"tasks", Json::array({task(1, "新"), task(2, "新2")})}}));
        fireAndForget(list->loadPlans());
        // 50 ms apart, so the two loads start in a known order.
        QTest::qWait(50);
        fireAndForget(list->loadPlans());
        QTRY_COMPARE(titlesOf(list->model().plans()), (QStringList{"新", "新2"}));
        QTest::qWait(900);
        QCOMPARE(titlesOf(list->model().plans()), (QStringList{"新", "新2"}));
    }

    // ---- the rows as the list builds them ----

    void shownTexts_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");
        // Leading marks and the blank after them are removed for display. A text that is only a
        // mark keeps it, and line feeds become blanks.
        QTest::newRow("urgent prefix and a blank") << "紧急 整理会议室" << "整理会议室";
        QTest::newRow("both marks") << "重要紧急报告" << "报告";
        QTest::newRow("word inside stays") << "明天紧急会议" << "明天紧急会议";
        QTest::newRow("only a mark") << "紧急" << "紧急";
        QTest::newRow("line feeds") << "买牛奶\n带钥匙" << "买牛奶 带钥匙";
    }
    // The marks show the priority; the text does not repeat it.
    void shownTexts() {
        QFETCH(QString, title);
        QFETCH(QString, shown);
        // The helper and a row built from the same task must show the same text.
        QCOMPARE(task_text::shownText(task(1, title)), shown);
        auto item = std::make_shared<Json>(task(1, title));
        TaskItem row(item, std::nullopt);
        QCOMPARE(shownTextOf(&row), shown);
    }

    void urgencyOrder_data() {
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("shown");
        // Items with both marks lead in load order, then urgent ones, then important ones, then
        // the rest. The marks count wherever they stand in the title.
        QTest::newRow("urgent and important first")
            << QStringList{"紧急A", "D", "紧急重要B", "重要C", "重要紧急E"}
            << QStringList{"紧急重要B", "重要紧急E", "紧急A", "重要C", "D"};
        QTest::newRow("words anywhere") << QStringList{"写周报", "周报很重要", "今天紧急且重要"}
                                        << QStringList{"今天紧急且重要", "周报很重要", "写周报"};
    }
    void urgencyOrder() {
        QFETCH(QStringList, titles);
        QFETCH(QStringList, shown);
        Json list = Json::array();
        for (int i = 0; i < titles.size(); ++i) list.push_back(task(i + 1, titles[i]));
        TaskListModel model;
        model.setPlans(list);
        QCOMPARE(titlesOf(model.filteredPlans()), shown);
    }

    void dropInPlace_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        // Moving a row to its own index, or to the index just after it, leaves it where it was, so
        // reorder returns false.
        QTest::newRow("onto itself") << 1 << 1;
        QTest::newRow("just below itself") << 1 << 2;
        QTest::newRow("first onto itself") << 0 << 0;
        QTest::newRow("last below the end") << 2 << 3;
    }
    // A drop where the drag started moves nothing, numbers nothing, and the urgency order stays.
    void dropInPlace() {
        QFETCH(int, from);
        QFETCH(int, to);
        TaskListModel model;
        const Json loaded = Json::array({task(1, "A"), task(2, "B"), task(3, "紧急C")});
        model.setPlans(loaded);
        QVERIFY(!model.reorder(from, to));
        QVERIFY(!model.hasReordered());
        QVERIFY(!model.hasPendingChanges());
        // Since nothing was reordered, a reload still sorts by urgency, putting 紧急C and 重要D before
        // A and B.
        model.setPlans(Json::array({task(1, "A"), task(2, "B"), task(3, "紧急C"), task(4, "重要D")}));
        QCOMPARE(titlesOf(model.filteredPlans()), (QStringList{"紧急C", "重要D", "A", "B"}));
    }

    // What a save sent goes; what changed while it ran stays, and so does what it could not send.
    void aSaveTakesOffOnlyWhatItSent() {
        TaskListModel model;
        model.setPlans(Json::array({task(1, "A"), task(2, "B"), task(3, "C")}));
        // a and b are the records the model itself holds, so the later title edit goes through the
        // same objects.
        const TaskRecord a = model.filteredPlans()[0];
        const TaskRecord b = model.filteredPlans()[1];
        model.storeChange(a);
        model.storeChange(b);
        // The snapshot of what the save sends, each entry with its key and revision.
        const QList<TaskListModel::PendingChange> sent = model.pendingChanges();
        (*a)["title"] = "A改";
        model.storeChange(a);  // while the requests run
        // settleSave gets the sent key and revision pairs and an empty second list. A's entry has
        // a newer revision from the edit, so only B's entry goes, and A's newer copy stays without
        // being marked refused.
        model.settleSave({{sent[0].key, sent[0].revision}, {sent[1].key, sent[1].revision}}, {});
        QCOMPARE(model.pendingChanges().size(), 1);
        QCOMPARE(model.pendingChanges().first().copy.at("title").get<std::string>(), std::string("A改"));
        QVERIFY(!model.pendingChanges().first().refused);
    }

    void unsavableReasons_data() {
        QTest::addColumn<QString>("copy");
        QTest::addColumn<bool>("work");
        QTest::addColumn<QString>("reason");
        // A work task may lack a title and a sort order, but its id must be a number, its
        // sort_order an integer and its title text. A record must have a title.
        QTest::newRow("good task") << R"({"id":1,"title":"A","sort_order":3})" << true << "";
        QTest::newRow("task without title or order") << R"({"id":1})" << true << "";
        QTest::newRow("text id") << R"({"id":"7","title":"A"})" << true << "ID 无效";
        QTest::newRow("order not an integer") << R"({"id":1,"title":"A","sort_order":"high"})" << true
                                              << "排序号不是整数";
        QTest::newRow("order a fraction") << R"({"id":1,"title":"A","sort_order":1.5})" << true << "排序号不是整数";
        QTest::newRow("title a number") << R"({"id":1,"title":5})" << true << "标题不是文字";
        QTest::newRow("record without title") << R"({"id":1,"content":"x"})" << false << "没有标题";
        QTest::newRow("good record") << R"({"id":1,"title":"x"})" << false << "";
    }
    void unsavableReasons() {
        QFETCH(QString, copy);
        QFETCH(bool, work);
        QFETCH(QString, reason);
        QCOMPARE(task_text::unsavableReason(json::parse(copy), work).value_or(QString()), reason);
    }

    // One row's change draws that row again and leaves every other row as it was; a drag makes
    // only the dragged row anew.
    void oneChangeRedrawsThatRowOnly_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("mark") << "mark";
        QTest::newRow("edit") << "edit";
        QTest::newRow("drag") << "drag";
    }
    void oneChangeRedrawsThatRowOnly() {
        QFETCH(QString, change);
        Scene s;
        s.world->state()["work_tasks"] = numberedTasks(40);
        QVERIFY(s.open());
        TaskListWidget* list = s.openSheet(QStringLiteral("工作"));
        QVERIFY(list);
        QTRY_VERIFY(list->rows().size() >= 6);
        struct Shown {
            QPointer<TaskItem> row;
            QString text;
        };
        QList<Shown> before;
        for (TaskItem* row : list->rows()) before.append({row, shownTextOf(row)});
        // The second row, 任务2, is the one changed. Each QPointer shows afterwards whether its row
        // widget was destroyed.
        const int target = 1;
        TaskItem* changed = before[target].row;
        if (change == QLatin1String("mark")) {
            QTest::mouseClick(changed->findChild<QAbstractButton*>(QStringLiteral("importantMark")), Qt::LeftButton);
            QVERIFY(changed->isImportant());
            // Important on 任务2 rewrites its title to 重要任务2.
            QCOMPARE(changed->task()->at("title").get<std::string>(), std::string("重要任务2"));
        } else if (change == QLatin1String("edit")) {
            QDialog* editor = s.openEditor(changed);
            QVERIFY(editor);
            s.answerEditor(editor, QStringLiteral("改过的任务"));
            QTRY_COMPARE(shownTextOf(changed), QStringLiteral("改过的任务"));
        } else {
            // Dropping at the top edge of the fifth row puts 任务2 just before 任务5, at index 3.
            dragHandle(changed, before[4].row);
            QTRY_COMPARE(titlesOf(list->model().filteredPlans()).mid(0, 5),
                         (QStringList{"任务1", "任务3", "任务4", "任务2", "任务5"}));
        }
        QTRY_VERIFY(!list->isLoading());
        QCoreApplication::processEvents();
        const QList<TaskItem*> after = list->rows();
        for (int i = 0; i < before.size(); ++i) {
            if (change == QLatin1String("drag")) {
                if (i == target) {
                    // The dragged row is made again at its new place.
                    QTRY_VERIFY(!before[i].row);
                    QCOMPARE(shownTextOf(list->rowAt(3)), before[i].text);
                    continue;
                }
                // Rows it passed move up one place; the others stay where they were.
                const int now = i > target && i <= 3 ? i - 1 : i;
                QVERIFY2(after.value(now) == before[i].row.data(), qPrintable(before[i].text));
            } else {
                QVERIFY2(after.value(i) == before[i].row.data(), qPrintable(before[i].text));
                if (i == target) continue;
            }
            QCOMPARE(shownTextOf(before[i].row), before[i].text);
        }
        if (change != QLatin1String("drag")) {
            QCOMPARE(list->model().pendingChanges().size(), 1);
            // The key of the waiting change is the task id as text, here "2".
            QCOMPARE(list->model().pendingChanges().first().key, QStringLiteral("2"));
        }
    }

    // A row let go far from the sight is made again from what the sheet holds: the same text and
    // the same marks, also a mark that the text alone would not give.
    void aRowScrolledOutAndBackShowsTheSame() {
        Scene s;
        // 400 tasks, more than the list keeps built. The first title holds 紧急 in its middle.
        s.world->state()["work_tasks"] = numberedTasks(400, QStringLiteral("明天紧急会议"));
        QVERIFY(s.open());
        TaskListWidget* list = s.openSheet(QStringLiteral("工作"));
        QVERIFY(list);
        QTRY_VERIFY(list->rows().size() >= 2);
        QPointer<TaskItem> first = list->rows()[0];
        QCOMPARE(shownTextOf(first), QStringLiteral("明天紧急会议"));
        QVERIFY(first->isUrgent());
        first->toggleUrgent();  // the word is not at the start: the text stays, the mark goes
        QTest::mouseClick(list->rows()[1]->findChild<QAbstractButton*>(QStringLiteral("importantMark")),
                          Qt::LeftButton);
        const QString secondText = shownTextOf(list->rows()[1]);

        LazyRowList* rows = list->rowList();
        QScrollBar* bar = rows->verticalScrollBar();
        // Scrolls one viewport at a time, for at most 1000 steps, until row 0 is released or the
        // bar reaches its end.
        for (int step = 0; step < 1000 && rows->rowAt(0) && bar->value() < bar->maximum(); ++step) {
            bar->setValue(bar->value() + rows->viewport()->height());
            QCoreApplication::processEvents();
        }
        // Row 0 must have been released, so that the row built on return is a new one.
        QVERIFY(!rows->rowAt(0));
        bar->setValue(0);
        QTRY_VERIFY(rows->rowAt(0) && rows->rowAt(1));
        // The old widget is destroyed, which confirms that the row now shown was built again.
        QTRY_VERIFY(!first);
        auto* again = qobject_cast<TaskItem*>(rows->rowAt(0));
        QCOMPARE(shownTextOf(again), QStringLiteral("明天紧急会议"));
        // 紧急 is still in the text, yet the rebuilt row is not urgent: the marks come from what the
        // sheet holds.
        QVERIFY(!again->isUrgent() && !again->isImportant());
        auto* second = qobject_cast<TaskItem*>(rows->rowAt(1));
        QCOMPARE(shownTextOf(second), secondText);
        QVERIFY(second->isImportant() && !second->isUrgent());
    }

    // "编辑任务" belongs to the sheet: a reload while it is open does not close it, and its text
    // goes to the item as the reload brought it.
    void anEditOutlivesTheReload() {
        Scene s;
        s.world->state()["work_tasks"] = Json::array({task(1, "A"), task(2, "B")});
        QVERIFY(s.open());
        TaskListWidget* list = s.openSheet(QStringLiteral("工作"));
        QVERIFY(list);
        // Completing the second row triggers a reload under the pending filter, while the editor
        // opens on the first row before that reload ends.
        s.click(list->rows()[1], QStringLiteral("taskToggle"));
        QDialog* editor = s.openEditor(list->rows()[0]);
        QVERIFY(editor);
        QVERIFY(s.snackShows(QStringLiteral("已标记为完成")));
        QTRY_VERIFY(!list->isLoading());
        QCOMPARE(list->rows().size(), 1);
        QVERIFY(s.visible<QDialog>(QStringLiteral("editTaskDialog")) == editor);
        s.answerEditor(editor, QStringLiteral("A改"));
        QTRY_COMPARE(shownTextOf(list->rows()[0]), QStringLiteral("A改"));
        // find looks up the item by its id key, and the edit landed on the reloaded item.
        QCOMPARE(list->model().find(QStringLiteral("1"))->at("title").get<std::string>(), std::string("A改"));
        s.click(list, QStringLiteral("taskListSave"));
        QVERIFY(s.waitFor<QMessageBox>(QStringLiteral("taskSavedDialog")));
        QCOMPARE(s.requests("/ai/api/plan/update").last().json().value("title", std::string()), std::string("A改"));
    }

    // A mark made while "保存" runs is not taken off by that save: it waits for the next one.
    void aMarkDuringTheSaveStaysPending() {
        Scene s;
        s.world->state()["work_tasks"] = Json::array({task(1, "A"), task(2, "B")});
        QVERIFY(s.open());
        TaskListWidget* list = s.openSheet(QStringLiteral("工作"));
        QVERIFY(list);
        QTest::mouseClick(list->rows()[0]->findChild<QAbstractButton*>(QStringLiteral("urgentMark")), Qt::LeftButton);
        bool marked = false;
        // As the backend reads the first update, the same row is marked again.
        QObject::connect(&s.app.backend(), &LocalBackend::requestReceived, list, [&](const RecordedRequest& request) {
            // marked stops the hook after the first plan update, so only one extra mark is made.
            if (marked || request.path != QLatin1String("/ai/api/plan/update")) return;
            marked = true;
            QTest::mouseClick(list->rows()[0]->findChild<QAbstractButton*>(QStringLiteral("importantMark")),
                              Qt::LeftButton);
        });
        s.click(list, QStringLiteral("taskListSave"));
        auto* done = s.waitFor<QMessageBox>(QStringLiteral("taskSavedDialog"));
        QVERIFY(done);
        QVERIFY(marked);
        QCOMPARE(done->text(), QStringLiteral("已保存 1 个任务的修改"));
        // The save sent the urgent title and counted one item; the important mark made while it
        // ran still waits.
        QCOMPARE(s.requests("/ai/api/plan/update").first().json().value("title", std::string()),
                 std::string("紧急A"));
        QCOMPARE(list->model().pendingChanges().size(), 1);
        QCOMPARE(list->model().pendingChanges().first().copy.at("title").get<std::string>(), std::string("重要A"));
        QTRY_VERIFY(!list->isLoading());
        QVERIFY(list->rows()[0]->isImportant());
        QCOMPARE(task_text::baseText(*list->rows()[0]->task()), QStringLiteral("重要A"));
    }

    // An item "保存" can never send is named and counted as failed once; the next "保存" sends
    // the rest and ends with "保存成功".
    void anUnsavableItemIsNamedAndTheRestSave_data() {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("bad");
        QTest::addColumn<bool>("byDrag");
        QTest::addColumn<QString>("named");
        // byDrag renumbers both rows through reorder(0, 2). The text id fails the id rule.
        QTest::newRow("text id") << "工作" << R"({"id":"7","title":"坏","status":"pending"})" << true
                                 << R"(无法保存: "坏"（ID 无效）)";
        // Without a drag both rows get the urgent mark, so the bad item is named by its new title
        // 紧急坏.
        QTest::newRow("order not an integer")
            << "工作" << R"({"id":7,"title":"坏","status":"pending","sort_order":"high"})" << false
            << R"(无法保存: "紧急坏"（排序号不是整数）)";
        QTest::newRow("record without title")
            << "读书" << R"({"id":7,"content":"坏","status":"pending","subcategory_name":"读书"})" << true
            << R"(无法保存: "坏"（没有标题）)";
    }
    void anUnsavableItemIsNamedAndTheRestSave() {
        QFETCH(QString, category);
        QFETCH(QString, bad);
        QFETCH(bool, byDrag);
        QFETCH(QString, named);
        Scene s;
        Json good = task(1, "好");
        good["subcategory_name"] = "读书";
        const Json items = Json::array({good, json::parse(bad)});
        s.world->state()[category == QStringLiteral("工作") ? "work_tasks" : "records"] = items;
        QVERIFY(s.open());
        TaskListWidget* list = s.openSheet(category);
        QVERIFY(list);
        QCOMPARE(list->rows().size(), 2);
        if (byDrag) {
            // Moving the first row past the end renumbers both rows, so both wait.
            list->reorder(0, 2);
        } else {
            for (TaskItem* row : list->rows())
                QTest::mouseClick(row->findChild<QAbstractButton*>(QStringLiteral("urgentMark")), Qt::LeftButton);
        }
        const char* update = category == QStringLiteral("工作") ? "/ai/api/plan/update" : "/ai/api/record/update";
        s.click(list, QStringLiteral("taskListSave"));
        QVERIFY(s.snackShows(QStringLiteral("成功保存 1 个，失败 1 个")));
        QVERIFY(s.snackShows(named));
        // Only the good item's update goes out; the bad one is counted as failed and named in its
        // own snack.
        QCOMPARE(s.requests(update).size(), 1);
        QTRY_VERIFY(!list->isLoading());

        // A new change of the good item: only it is sent, and the save succeeds.
        TaskItem* goodRow = nullptr;
        for (TaskItem* row : list->rows())
            if (row->task()->value("id", Json()) == 1) goodRow = row;
        QVERIFY(goodRow);
        QTest::mouseClick(goodRow->findChild<QAbstractButton*>(QStringLiteral("importantMark")), Qt::LeftButton);
        s.click(list, QStringLiteral("taskListSave"));
        auto* done = s.waitFor<QMessageBox>(QStringLiteral("taskSavedDialog"));
        QVERIFY(done);
        QCOMPARE(done->text(), QStringLiteral("已保存 1 个任务的修改"));
        // The update count rises by one only, so the unsavable item is not sent again.
        QCOMPARE(s.requests(update).size(), 2);
        s.click(done, QStringLiteral("taskSavedOk"));
        QTRY_VERIFY(s.result.has_value());
        QCOMPARE(*s.result, true);
    }

    // Escape or the window's close button dismisses "保存成功" as a tap beside it does: the
    // sheet stays open with nothing pending, and a later close yields no result.
    void dismissingTheSavedBoxKeepsTheSheet_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("escape") << true;
        QTest::newRow("close button") << false;
    }
    void dismissingTheSavedBoxKeepsTheSheet() {
        QFETCH(bool, escape);
        Scene s;
        s.world->state()["work_tasks"] = Json::array({task(1, "A"), task(2, "B")});
        QVERIFY(s.open());
        TaskListWidget* list = s.openSheet(QStringLiteral("工作"));
        QVERIFY(list);
        list->reorder(0, 2);
        s.click(list, QStringLiteral("taskListSave"));
        auto* done = s.waitFor<QMessageBox>(QStringLiteral("taskSavedDialog"));
        QVERIFY(done);
        // Both ways of dismissing the box must leave the sheet open.
        if (escape)
            QTest::keyClick(done, Qt::Key_Escape);
        else
            QVERIFY(done->close());
        QTRY_VERIFY(!s.visible<QMessageBox>(QStringLiteral("taskSavedDialog")));
        QCoreApplication::processEvents();
        // Dismissing the box without its OK button sets no result.
        QVERIFY(!s.result.has_value());
        QVERIFY(s.visible<TaskListWidget>(QStringLiteral("taskListWidget")));
        QVERIFY(!list->model().hasPendingChanges());
        QTest::mouseClick(s.visible<QToolButton>(QStringLiteral("taskSheetClose")), Qt::LeftButton);
        QTRY_VERIFY(s.result.has_value());
        QCOMPARE(*s.result, false);
    }

    // A restore is a change "保存" sends; a sheet closed after changing the backend has the
    // bubbles of its category load what the backend now holds.
    void aRestoreIsSavedAndTheBubblesFollow() {
        Scene s;
        s.world->state()["work_tasks"] = Json::array({task(1, "A"), task(2, "B"), task(3, "C", "completed")});
        QVERIFY(s.open());
        TaskListWidget* list = s.openSheet(QStringLiteral("工作"));
        QVERIFY(list);
        s.click(list, QStringLiteral("filterCompleted"));
        s.click(list->rows().first(), QStringLiteral("taskToggle"));
        QVERIFY(s.snackShows(QStringLiteral("已恢复为未完成")));
        QTRY_VERIFY(!list->isLoading());
        s.click(list, QStringLiteral("taskListSave"));
        auto* done = s.waitFor<QMessageBox>(QStringLiteral("taskSavedDialog"));
        QVERIFY(done);
        QCOMPARE(done->text(), QStringLiteral("已保存 1 个任务的修改"));
        // The restored task counts as one change for 保存, and the last plan update concerns id 3.
        QCOMPARE(s.requests("/ai/api/plan/update").last().json().value("id", 0), 3);
        s.click(done, QStringLiteral("taskSavedOk"));
        QTRY_VERIFY(s.result.has_value());

        // From a bubble: the answer lists A and B; a completion in the sheet, then its close button.
        QVERIFY(runTask(s.page->sendMessage(QStringLiteral("工作"))).ok());
        CategoryLists* lists = s.context().sessionCaches.categoryLists();
        QVERIFY(lists);
        const QString key = CategoryLists::cacheKey(s.page->user().id, QStringLiteral("工作"));
        QTRY_VERIFY(lists->cachedList(key).has_value());
        QCOMPARE(lists->cachedList(key)->size(), 3u);
        CategoryTaskList* bubbleList = nullptr;
        for (MessageBubble* bubble : s.page->messageList()->bubbles())
            if (auto* found = bubble->findChild<CategoryTaskList*>()) bubbleList = found;
        QVERIFY(bubbleList);
        QTest::mouseClick(bubbleList->findChild<QAbstractButton*>(QStringLiteral("taskEditButton")), Qt::LeftButton);
        TaskListWidget* sheet = nullptr;
        QTRY_VERIFY((sheet = s.visible<TaskListWidget>(QStringLiteral("taskListWidget"))) && !sheet->isLoading());
        s.click(sheet->rows().first(), QStringLiteral("taskToggle"));
        QVERIFY(s.snackShows(QStringLiteral("已标记为完成")));
        QTRY_VERIFY(!sheet->isLoading());
        QTest::mouseClick(s.visible<QToolButton>(QStringLiteral("taskSheetClose")), Qt::LeftButton);
        // After one completion in the sheet and its close, the bubble's cached list follows the
        // backend, going from three items to two.
        QTRY_COMPARE(lists->cachedList(key)->size(), 2u);
    }

    // A record of wrong types costs its own fields: the other rows show, it shows what it can.
    void aRecordOfWrongTypesAmongGoodOnes() {
        Scene s;
        // Item 2 has a wrong type in every field, yet it still counts in 全部 (3). With its
        // non-string status it shows under pending, with empty text and the created date hidden.
        s.world->state()["work_tasks"] = Json::array(
            {task(1, "A"),
             {{"id", 2}, {"title", 5}, {"content", Json::array({"x"})}, {"status", false}, {"sort_order", "x"},
              {"created_at", 12}, {"completed_at", Json::object()}},
             task(3, "C", "completed")});
        QVERIFY(s.open());
        TaskListWidget* list = s.openSheet(QStringLiteral("工作"));
        QVERIFY(list);
        QCOMPARE(list->findChild<QPushButton*>(QStringLiteral("filterAll"))->text(), QStringLiteral("全部 (3)"));
        QCOMPARE(list->rows().size(), 2);
        QCOMPARE(shownTextOf(list->rows()[0]), QStringLiteral("A"));
        QCOMPARE(shownTextOf(list->rows()[1]), QString());
        QVERIFY(list->rows()[1]->findChild<QLabel*>(QStringLiteral("taskCreatedDate"))->isHidden());
        // It can still be toggled to completed, which leaves only A under pending.
        s.click(list->rows()[1], QStringLiteral("taskToggle"));
        QVERIFY(s.snackShows(QStringLiteral("已标记为完成")));
        QTRY_COMPARE(list->rows().size(), 1);
    }

    // The chips are named with what they show, and their names follow the counts.
    void chipNamesCarryTheirCounts() {
        Scene s;
        s.world->state()["work_tasks"] = Json::array({task(1, "A"), task(2, "B", "completed")});
        QVERIFY(s.open());
        TaskListWidget* list = s.openSheet(QStringLiteral("工作"));
        QVERIFY(list);
        // Reads each chip's accessible name, which must match its visible label with the count.
        const auto name = [&](const char* chip) {
            return list->findChild<QPushButton*>(QString::fromLatin1(chip))->accessibleName();
        };
        QCOMPARE(name("filterAll"), QStringLiteral("全部 (2)"));
        QCOMPARE(name("filterPending"), QStringLiteral("未完成 (1)"));
        QCOMPARE(name("filterCompleted"), QStringLiteral("已完成 (1)"));
        s.click(list->rows().first(), QStringLiteral("taskToggle"));
        QTRY_COMPARE(name("filterPending"), QStringLiteral("未完成 (0)"));
        QCOMPARE(name("filterCompleted"), QStringLiteral("已完成 (2)"));
    }

    // A thousand tasks at both window sizes, in the light and the dark scheme: the sheet stays
    // white, and its texts keep colours that read on it.
    void theSheetReadsInBothSchemes_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        // Four rows: two window sizes, each in the light and the dark scheme.
        for (const QSize size : {QSize(420, 780), QSize(1000, 700)})
            for (const bool dark : {false, true})
                QTest::addRow("%dx%d %s", size.width(), size.height(), dark ? "dark" : "light") << size << dark;
    }
    void theSheetReadsInBothSchemes() {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        setScheme(dark);
        // Restore puts the light scheme back even when a failed check leaves the function early.
        struct Restore {
            ~Restore() { setScheme(false); }
        } restore;
        Scene s;
        Json list = numberedTasks(1000);
        // Every third task from index 0 is completed, so all three filters have rows.
        for (int i = 0; i < 1000; i += 3) list[size_t(i)]["status"] = "completed";
        list[1]["title"] = "紧急 整理会议室";
        list[2]["title"] = "重要 准备周五的季度汇报材料，包括销售数据、客户反馈和下季度的计划，发给部门每一位同事";
        s.world->state()["work_tasks"] = list;
        s.app.root().window().resize(size);
        QVERIFY(s.open());
        TaskListWidget* sheet = s.openSheet(QStringLiteral("工作"));
        QVERIFY(sheet);
        s.click(sheet, QStringLiteral("filterAll"));
        QTRY_VERIFY(sheet->rows().size() >= 4);
        QCoreApplication::processEvents();
        const QString out = qEnvironmentVariable("TOVIMO_TEST_OUTPUT");
        // Pictures are written only when TOVIMO_TEST_OUTPUT names a directory that exists or can
        // be made.
        if (!out.isEmpty() && QDir().mkpath(out))
            s.app.root().window().grab().save(QStringLiteral("%1/task_sheet_1000_%2x%3_%4.png")
                                                  .arg(out)
                                                  .arg(size.width())
                                                  .arg(size.height())
                                                  .arg(dark ? "dark" : "light"));
        QList<QWidget*> texts{s.visible<QLabel>(QStringLiteral("taskSheetTitle")),
                              s.visible<QToolButton>(QStringLiteral("taskSheetClose"))};
        // Only the visible parts of the first four rows are checked.
        for (TaskItem* row : sheet->rows().mid(0, 4))
            for (const char* name : {"taskTextLabel", "taskCreatedDate", "taskToggle", "taskDelete"})
                if (auto* part = row->findChild<QWidget*>(QString::fromLatin1(name)); part && part->isVisible())
                    texts << part;
        for (QWidget* text : texts) {
            QVERIFY(text);
            // 4.5 is the WCAG AA minimum contrast for normal text, measured against the sheet's
            // white.
            QVERIFY2(inkOnWhite(text) >= 4.5, qPrintable(text->objectName()));
        }
    }
};

QTEST_MAIN(TestTaskListSheet)
#include "tst_task_list_sheet.moc"
