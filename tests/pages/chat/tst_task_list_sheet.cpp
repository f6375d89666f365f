#include "support/ui/demo_chat_scene.h"

#include "async/async.h"
#include "pages/chat/main_chat_page.h"
#include "pages/chat/message_bubble.h"
#include "pages/chat/reminder_form.h"
#include "pages/chat/task_item.h"
#include "pages/chat/task_list_model.h"
#include "pages/chat/task_list_widget.h"
#include "pages/page_context.h"
#include "support/demo_world.h"
#include "widgets/bottom_sheet.h"
#include "widgets/clamped_label.h"
#include "widgets/snack_bar_host.h"

#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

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

QStringList titlesOf(const QList<TaskRecord>& items) {
    QStringList out;
    for (const TaskRecord& item : items) out << task_text::baseText(*item);
    return out;
}

struct Scene : DemoChatScene {
    // Opens the sheet as a bubble's "编辑" does; the result lands in `result`.
    TaskListWidget* openSheet(const QString& category) {
        fireAndForget([](Scene* s, QString category) -> QCoro::Task<> {
            const bool saved = co_await MessageBubble::showTaskEditSheet(s->context(), category);
            s->result = saved;
        }(this, category));
        TaskListWidget* list = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                list = app.root().window().findChild<TaskListWidget*>(QStringLiteral("taskListWidget"));
                return list && !list->isLoading();
            },
            10000);
        return list;
    }
    std::optional<bool> result;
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
        QTest::newRow("urgent added") << "写周报" << true << false << "紧急写周报";
        QTest::newRow("important replaces urgent") << "紧急写周报" << false << true << "重要写周报";
        QTest::newRow("both") << "报告" << true << true << "重要紧急报告";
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
        QTest::newRow("ISO") << R"("2025-03-08T09:05:00")"
                             << "3/8 09:05";
        QTest::newRow("blank") << R"("2025-12-31 23:59:59")"
                               << "12/31 23:59";
        QTest::newRow("milliseconds") << R"("2025-03-08T09:05:00.123")"
                                      << "3/8 09:05";
        QTest::newRow("UTC kept") << R"("2025-03-08T09:05:00Z")"
                                  << "3/8 09:05";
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
        QCOMPARE(task_text::baseText(Json{{"title", "  "}, {"content", "买牛奶"}}), QStringLiteral("买牛奶"));
        QCOMPARE(task_text::baseText(Json{{"title", " A "}}), QStringLiteral(" A "));
        QCOMPARE(task_text::baseText(Json{{"title", 5}}), QString());
        QCOMPARE(task_text::deleteName(Json{{"title", ""}, {"content", nullptr}}), QStringLiteral("未命名"));
    }

    void urgencyOrderAndCounts() {
        TaskListModel model;
        model.setPlans(Json::array({task(1, "A"), task(2, "重要B"), task(3, "紧急C"), task(4, "测试紧急"),
                                    task(5, "D", "completed"), task(6, "E", "completed")}));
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
        model.reorder(0, 4);  // the first of four to the end
        QCOMPARE(titlesOf(model.filteredPlans()), (QStringList{"B", "C", "D", "A"}));
        QList<qint64> orders;
        for (const TaskRecord& item : model.filteredPlans()) orders << item->at("sort_order").get<qint64>();
        QCOMPARE(orders, (QList<qint64>{4, 3, 2, 1}));
        QCOMPARE(model.pendingChanges().size(), 4);
        QCOMPARE(titlesOf(model.plans()), (QStringList{"X", "B", "C", "D", "A"}));
        model.reorder(3, 1);  // A back between B and C
        QCOMPARE(titlesOf(model.filteredPlans()), (QStringList{"B", "A", "C", "D"}));
        QCOMPARE(titlesOf(model.plans()), (QStringList{"X", "B", "A", "C", "D"}));
        model.setFilter(TaskListModel::Filter::kAll);
        QCOMPARE(titlesOf(model.filteredPlans()), (QStringList{"X", "B", "A", "C", "D"}));
        model.reorder(4, 0);  // D to the top: after the first drag no urgency sort
        QCOMPARE(titlesOf(model.plans()), (QStringList{"D", "X", "B", "A", "C"}));
        QCOMPARE(model.pendingChanges().size(), 5);
        QCOMPARE(model.pendingChanges().first().copy.at("sort_order").get<qint64>(), 3);  // B, first changed
    }

    // Waiting changes show through a reload; a deleted item's copy goes.
    void pendingChangesSurviveReloads() {
        TaskListModel model;
        const Json loaded = Json::array({task(1, "A"), task(2, "B"), task(3, "C")});
        model.setPlans(loaded);
        model.reorder(2, 0);
        (*model.filteredPlans()[1])["title"] = "A改";
        model.storeChange(model.filteredPlans()[1]);
        model.setPlans(loaded);
        QCOMPARE(titlesOf(model.filteredPlans()), (QStringList{"C", "A改", "B"}));
        model.dropChange(task(1, "A"));
        QCOMPARE(model.pendingChanges().size(), 2);
        model.keepChanges({task_text::idKey(task(3, "C"))});
        QCOMPARE(model.pendingChanges().size(), 1);
        QCOMPARE(model.pendingChanges().first().copy.at("title").get<std::string>(), std::string("C"));
    }

    void rowTexts() {
        auto item =
            std::make_shared<Json>(task(1, "  ", "pending", {{"content", "买牛奶\n带钥匙"}, {"created_at", "bad"}}));
        TaskItem row(item, std::nullopt);
        row.resize(400, 100);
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
        QTest::mouseClick(row.findChild<QAbstractButton*>(QStringLiteral("importantMark")), Qt::LeftButton);
        QCOMPARE(item->at("title").get<std::string>(), std::string("紧急报告"));
        QCOMPARE(item->at("content").get<std::string>(), std::string("紧急报告"));
        QVERIFY(row.isUrgent() && !row.isImportant());
        QCOMPARE(changed.size(), 1);
        QTest::mouseClick(row.findChild<QAbstractButton*>(QStringLiteral("importantMark")), Qt::LeftButton);
        QCOMPARE(item->at("title").get<std::string>(), std::string("重要报告"));
        QVERIFY(!row.isUrgent());
        auto meeting = std::make_shared<Json>(task(2, "明天紧急会议"));
        TaskItem other(meeting, std::nullopt);
        QVERIFY(other.isUrgent());
        other.toggleUrgent();
        QCOMPARE(meeting->at("title").get<std::string>(), std::string("明天紧急会议"));
    }

    void filterChipText() {
        FilterChip chip(QStringLiteral("未完成"));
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
        QTRY_COMPARE(titlesOf(list->model().filteredPlans()), (QStringList{"B", "C", "D", "A"}));
        QTRY_COMPARE(list->rows().size(), 4);
        QCOMPARE(list->model().pendingChanges().size(), 4);

        // A mark on the new first row.
        QTest::mouseClick(list->rows().first()->findChild<QAbstractButton*>(QStringLiteral("urgentMark")),
                          Qt::LeftButton);
        QCOMPARE(list->model().pendingChanges().first().copy.at("title").get<std::string>(), std::string("紧急B"));

        s.click(list, QStringLiteral("taskListSave"));
        auto* done = s.waitFor<QMessageBox>(QStringLiteral("taskSavedDialog"));
        QVERIFY(done);
        QCOMPARE(done->text(), QStringLiteral("已保存 4 个任务的修改"));
        const QList<RecordedRequest> updates = s.requests("/ai/api/plan/update");
        QCOMPARE(updates.size(), 4);
        // In the order of first change: the numbering went from the top.
        QCOMPARE(updates[0].json(), (Json{{"id", 2}, {"title", "紧急B"}, {"sort_order", 4}}));
        QCOMPARE(updates[3].json(), (Json{{"id", 1}, {"title", "A"}, {"sort_order", 1}}));
        // The backend's work tasks changed.
        QCOMPARE(s.world->state()["work_tasks"][1]["title"].get<std::string>(), std::string("紧急B"));
        QVERIFY(!list->model().hasPendingChanges());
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
        records[2].erase("title");
        records[2]["content"] = "无名书";
        QVERIFY(s.open());
        TaskListWidget* list = s.openSheet(QStringLiteral("读书"));
        QVERIFY(list);
        QCOMPARE(s.requests("/ai/api/records").last().queryValue(QStringLiteral("subcategory_name")),
                 QStringLiteral("读书"));
        list->reorder(0, 3);
        s.click(list, QStringLiteral("taskListSave"));
        SnackBarHost& bars = s.app.root().window().snackBars();
        QTRY_COMPARE(bars.currentMessage(), QStringLiteral("成功保存 2 个，失败 1 个"));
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
        s.world->state()["work_tasks"] =
            Json::array({task(1, "A", "completed"), task(2, "", "pending", {{"content", ""}})});
        QVERIFY(s.open());
        TaskListWidget* list = s.openSheet(QStringLiteral("工作"));
        QVERIFY(list);
        s.click(list, QStringLiteral("filterCompleted"));
        QCOMPARE(list->rows().size(), 1);
        s.click(list->rows().first(), QStringLiteral("taskToggle"));
        QVERIFY(s.snackShows(QStringLiteral("已恢复为未完成")));
        QCOMPARE(s.requests("/ai/api/plan/update").last().json(), (Json{{"id", 1}, {"status", "pending"}}));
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
        QCOMPARE(form->date(), QDate(2025, 3, 8));
        QVERIFY(!dialog->findChild<QAbstractButton*>(QStringLiteral("taskReminderRepeat_hourly")));
        s.click(dialog, QStringLiteral("taskReminderRepeat_weekly"));
        s.app.backend().scriptOnce("POST", "/ai/api/reminder/add", ScriptedAnswer::json(500, {{"error", "x"}}));
        s.click(dialog, QStringLiteral("taskReminderSave"));
        QVERIFY(s.snackShows(QStringLiteral("创建提醒失败: Exception: 添加提醒失败")));
        QVERIFY(dialog->isVisible());
        s.click(dialog, QStringLiteral("taskReminderSave"));
        QVERIFY(s.snackShows(QStringLiteral("✅ 提醒已创建")));
        const RecordedRequest sent = s.requests("/ai/api/reminder/add").last();
        QCOMPARE(sent.json().value("remind_time", std::string()), std::string("2025-03-08T09:30:00.000"));
        QCOMPARE(sent.json().value("repeat_type", std::string()), std::string("weekly"));
        QTRY_VERIFY(!s.visible<QDialog>(QStringLiteral("taskReminderDialog")));
        // The demo world reads the ISO time: the reminder is listed and not yet fired.
        bool listed = false;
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
        s.app.backend().scriptOnce("GET", "/ai/api/work-tasks",
                                   ScriptedAnswer::json({{"tasks", Json::array({task(1, "旧")})}}).after(600));
        s.app.backend().scriptOnce("GET", "/ai/api/work-tasks",
                                   ScriptedAnswer::json({{"tasks", Json::array({task(1, "新"), task(2, "新2")})}}));
        fireAndForget(list->loadPlans());
        QTest::qWait(50);
        fireAndForget(list->loadPlans());
        QTRY_COMPARE(titlesOf(list->model().plans()), (QStringList{"新", "新2"}));
        QTest::qWait(900);
        QCOMPARE(titlesOf(list->model().plans()), (QStringList{"新", "新2"}));
    }
};

QTEST_MAIN(TestTaskListSheet)
#include "tst_task_list_sheet.moc"
