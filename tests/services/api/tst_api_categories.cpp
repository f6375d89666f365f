// Quick buttons, categories, records, plans and work tasks against the local backend.

#include "endpoint_harness.h"

using namespace endpoint;

namespace {

// Builds the table once, on the first call, and returns the same static list after that.
// endpoints_data and endpoints both go through this function, and endpoints picks a row by its
// index, so the order of the rows is what ties a data row to its test run.
const QList<Row>& rows() {
    // Each row names the case and gives the client call, the method and path it must send, the
    // scripted answer, the expected query and the expected body, then the result the call shows.
    // unchecked() skips the query or body check, while "" asks for nothing to be sent there. A
    // trailing true marks the rows named no connection. Worked example: the usage stats answer
    // lists a=1, b=2, then a=5, and the expected map is {a=5,b=2}, so a repeated name keeps its
    // last count rather than a sum.
    static const QList<Row> table = {
        {"hidden buttons", CALL(api->getHiddenButtons()), "POST", "/api/button/hidden-list",
         ok(R"({"success":true,"hidden":["提醒","计划"]})"), "", "{}", "[提醒,计划]"},
        {"hidden buttons without success", CALL(api->getHiddenButtons()), "POST", "/api/button/hidden-list",
         ok(R"({"hidden":["提醒"]})"), unchecked(), unchecked(), "[]"},
        {"hidden buttons not texts", CALL(api->getHiddenButtons()), "POST", "/api/button/hidden-list",
         ok(R"({"success":true,"hidden":[1]})"), unchecked(), unchecked(), "[]"},
        {"hidden buttons refused", CALL(api->getHiddenButtons()), "POST", "/api/button/hidden-list", notJson(500),
         unchecked(), unchecked(), "[]"},
        {"hidden buttons no connection", CALL(api->getHiddenButtons()), "POST", "/api/button/hidden-list", ok("{}"),
         unchecked(), unchecked(), "[]", true},

        {"show button", CALL(api->showButton("提醒")), "POST", "/api/button/show", ok("{}"), "",
         R"({"button_name":"提醒"})", "done"},
        {"show button refused", CALL(api->showButton("提醒")), "POST", "/api/button/show",
         status(500, R"({"message":"m"})"), unchecked(), unchecked(), "error: 显示按键失败"},
        {"show button refused in answer", CALL(api->showButton("提醒")), "POST", "/api/button/show",
         ok(R"({"success":false,"message":"不能显示"})"), unchecked(), unchecked(), "error: 不能显示"},
        {"show button 200 not json", CALL(api->showButton("提醒")), "POST", "/api/button/show", notJson(200),
         unchecked(), unchecked(), "done"},
        {"hide button", CALL(api->hideButton("计划")), "POST", "/api/button/hide", ok("{}"), "",
         R"({"button_name":"计划"})", "done"},
        {"hide button refused", CALL(api->hideButton("计划")), "POST", "/api/button/hide", notJson(404), unchecked(),
         unchecked(), "error: 隐藏按键失败"},

        {"usage stats", CALL(api->getButtonUsageStats()), "POST", "/api/button-usage/stats",
         ok(R"({"success":true,"stats":[{"button_name":"a","usage_count":1},{"button_name":"b","usage_count":2},)"
            R"({"button_name":"a","usage_count":5}]})"),
         "", "{}", "{a=5,b=2}"},
        {"usage stats without list", CALL(api->getButtonUsageStats()), "POST", "/api/button-usage/stats",
         ok(R"({"success":true})"), unchecked(), unchecked(), "{}"},
        {"usage stats refused", CALL(api->getButtonUsageStats()), "POST", "/api/button-usage/stats",
         ok(R"({"success":false,"stats":[{"button_name":"a","usage_count":1}]})"), unchecked(), unchecked(), "{}"},

        {"record usage", CALL(api->recordButtonUsage("提醒")), "POST", "/api/button-usage/record", ok("{}"), "",
         R"({"button_name":"提醒"})", "done"},
        {"record usage refused", CALL(api->recordButtonUsage("提醒")), "POST", "/api/button-usage/record",
         notJson(500), unchecked(), unchecked(), "done"},
        {"record usage no connection", CALL(api->recordButtonUsage("提醒")), "POST", "/api/button-usage/record",
         ok("{}"), unchecked(), unchecked(), "done", true},

        {"enabled categories", CALL(api->getEnabledSystemCategories()), "POST", "/api/system-category/enabled",
         ok(R"({"success":true,"enabled":[{"name":"工作"}]})"), "", "{}", R"([{"name":"工作"}])"},
        {"enabled categories refused in answer", CALL(api->getEnabledSystemCategories()), "POST",
         "/api/system-category/enabled", ok(R"({"success":false,"message":"无权"})"), unchecked(), unchecked(),
         "error: 无权"},
        {"enabled categories without success", CALL(api->getEnabledSystemCategories()), "POST",
         "/api/system-category/enabled", ok(R"({"enabled":[]})"), unchecked(), unchecked(), "error: 获取已启用类别失败"},
        {"enabled categories refused", CALL(api->getEnabledSystemCategories()), "POST", "/api/system-category/enabled",
         status(500, R"({"message":"m"})"), unchecked(), unchecked(), "error: 获取已启用类别失败"},
        {"custom categories", CALL(api->getCustomCategories()), "POST", "/api/custom-category/list",
         ok(R"({"success":true})"), "", "{}", "[]"},
        {"custom categories refused", CALL(api->getCustomCategories()), "POST", "/api/custom-category/list",
         notJson(500), unchecked(), unchecked(), "error: 获取自定义类别失败"},
        {"custom categories item not object", CALL(api->getCustomCategories()), "POST", "/api/custom-category/list",
         ok(R"({"success":true,"categories":[1]})"), unchecked(), unchecked(), "error: 网络错误: *"},

        {"add category", CALL(api->addCustomCategory("读书")), "POST", "/api/custom-category/add",
         ok(R"({"success":true,"category":{"id":3,"name":"读书"}})"), "", R"({"name":"读书"})",
         R"({"id":3,"name":"读书"})"},
        {"add category without category", CALL(api->addCustomCategory("读书")), "POST", "/api/custom-category/add",
         ok(R"({"success":true})"), unchecked(), unchecked(), "error: 网络错误: *"},
        {"add category refused", CALL(api->addCustomCategory("读书")), "POST", "/api/custom-category/add",
         status(400, R"({"message":"重名"})"), unchecked(), unchecked(), "error: 重名"},
        {"add category not json", CALL(api->addCustomCategory("读书")), "POST", "/api/custom-category/add",
         notJson(500), unchecked(), unchecked(), "error: 网络错误: *"},
        {"delete category", CALL(api->deleteCustomCategory(3)), "POST", "/api/custom-category/delete",
         ok(R"({"success":true,"affected_tasks":2})"), "", R"({"id":3})", R"({"success":true,"affected_tasks":2})"},
        {"delete category without count", CALL(api->deleteCustomCategory(3)), "POST", "/api/custom-category/delete",
         ok(R"({"success":true})"), unchecked(), unchecked(), R"({"success":true,"affected_tasks":0})"},
        {"delete category refused", CALL(api->deleteCustomCategory(3)), "POST", "/api/custom-category/delete",
         ok(R"({"success":false})"), unchecked(), unchecked(), "error: 删除自定义类别失败"},

        {"records", CALL(api->getRecords("读书")), "GET", "/api/records", ok(R"([{"id":1,"title":"三体"}])"),
         "subcategory_name=%E8%AF%BB%E4%B9%A6", "", R"([{"id":1,"title":"三体"}])"},
        {"records by status", CALL(api->getRecords("读书", QString("completed"))), "GET", "/api/records", ok("[]"),
         "subcategory_name=%E8%AF%BB%E4%B9%A6&status=completed", unchecked(), "[]"},
        {"records of a name with query characters", CALL(api->getRecords("A&status=completed#+ b")), "GET",
         "/api/records", ok("[]"), "subcategory_name=A%26status%3Dcompleted%23%2B%20b", unchecked(), "[]"},
        {"records as object", CALL(api->getRecords("读书")), "GET", "/api/records", ok(R"({"records":[{"id":1}]})"),
         unchecked(), unchecked(), "[]"},
        {"records item not object", CALL(api->getRecords("读书")), "GET", "/api/records", ok("[1]"), unchecked(),
         unchecked(), "error: 网络错误: *"},
        {"records refused", CALL(api->getRecords("读书")), "GET", "/api/records", notJson(500), unchecked(),
         unchecked(), "error: 获取记录失败"},

        {"add record", CALL(api->addRecord("读书", "三体")), "POST", "/api/record/add", ok("{}"), "",
         R"({"title":"三体","subcategory_name":"读书","content":""})", "done"},
        {"add record refused", CALL(api->addRecord("读书", "三体")), "POST", "/api/record/add", status(500, "{}"),
         unchecked(), unchecked(), "error: 添加记录失败"},
        {"add record refused in answer", CALL(api->addRecord("读书", "三体")), "POST", "/api/record/add",
         ok(R"({"success":false})"), unchecked(), unchecked(), "error: 添加记录失败"},
        {"update record", CALL(api->updateRecord(5, "completed")), "POST", "/api/record/update", ok("{}"), "",
         R"({"record_id":5,"status":"completed"})", "done"},
        {"update record refused", CALL(api->updateRecord(5, "completed")), "POST", "/api/record/update",
         status(500, "{}"), unchecked(), unchecked(), "error: 更新记录失败"},
        {"update record title", CALL(api->updateRecordTitle(5, "新", 2)), "POST", "/api/record/update", ok("{}"), "",
         R"({"record_id":5,"title":"新","sort_order":2})", "done"},
        {"update record title only", CALL(api->updateRecordTitle(5, "新")), "POST", "/api/record/update", ok("{}"),
         "", R"({"record_id":5,"title":"新"})", "done"},
        {"delete record", CALL(api->deleteRecord(5)), "POST", "/api/record/delete", ok("{}"), "", R"({"id":5})",
         "done"},
        {"delete record refused", CALL(api->deleteRecord(5)), "POST", "/api/record/delete", status(403, "{}"),
         unchecked(), unchecked(), "error: 删除记录失败"},

        {"plan status", CALL(api->updatePlanStatus(4, "completed")), "POST", "/api/plan/update", ok("{}"), "",
         R"({"id":4,"status":"completed"})", "done"},
        {"plan status refused", CALL(api->updatePlanStatus(4, "completed")), "POST", "/api/plan/update",
         status(500, "{}"), unchecked(), unchecked(), "error: 更新计划失败"},
        {"update plan", CALL(api->updatePlan(4, QString("t"), 1)), "POST", "/api/plan/update", ok("{}"), "",
         R"({"id":4,"title":"t","sort_order":1})", "done"},
        {"update plan with nothing", CALL(api->updatePlan(4)), "POST", "/api/plan/update", ok("{}"), "",
         R"({"id":4})", "done"},
        {"delete plan", CALL(api->deletePlan(4)), "POST", "/api/plan/delete", ok("{}"), "", R"({"id":4})", "done"},
        {"delete plan refused", CALL(api->deletePlan(4)), "POST", "/api/plan/delete", status(500, "{}"), unchecked(),
         unchecked(), "error: 删除计划失败"},

        {"work tasks", CALL(api->getWorkTasks()), "GET", "/api/work-tasks", ok(R"([{"id":9,"title":"周报"}])"), "",
         "", R"([{"id":9,"title":"周报"}])"},
        {"work tasks by status", CALL(api->getWorkTasks(QString("pending"))), "GET", "/api/work-tasks",
         ok(R"({"tasks":[{"id":9}]})"), "status=pending", unchecked(), R"([{"id":9}])"},
        {"work tasks null", CALL(api->getWorkTasks()), "GET", "/api/work-tasks", ok(R"({"tasks":null})"), unchecked(),
         unchecked(), "[]"},
        {"work tasks other shape", CALL(api->getWorkTasks()), "GET", "/api/work-tasks", ok(R"({"items":[]})"),
         unchecked(), unchecked(), "error: 数据格式错误"},
        {"work tasks refused", CALL(api->getWorkTasks()), "GET", "/api/work-tasks", notJson(500), unchecked(),
         unchecked(), "error: 获取工作任务失败"},
        {"work tasks not json", CALL(api->getWorkTasks()), "GET", "/api/work-tasks", notJson(200), unchecked(),
         unchecked(), "error: 网络错误: *"},
        {"work tasks no connection", CALL(api->getWorkTasks()), "GET", "/api/work-tasks", ok("[]"), unchecked(),
         unchecked(), "error: 网络错误: *", true},
        {"add work task", CALL(api->addWorkTask("写周报")), "POST", "/api/work-task/add", ok("{}"), "",
         R"({"title":"写周报","content":null,"priority":null})", "done"},
        {"add work task refused", CALL(api->addWorkTask("写周报")), "POST", "/api/work-task/add", status(500, "{}"),
         unchecked(), unchecked(), "error: 添加工作任务失败"},
        {"complete work task", CALL(api->updateWorkTask(9)), "POST", "/api/work-task/update", ok("{}"), "",
         R"({"id":9,"status":"completed"})", "done"},
        {"complete work task refused", CALL(api->updateWorkTask(9)), "POST", "/api/work-task/update",
         status(500, "{}"), unchecked(), unchecked(), "error: 更新工作任务失败"},
    };
    // The rows pin down which failures reach the caller. Hidden buttons fall back to [] on any bad
    // answer, and recording usage shows done even on a 500 or with no connection. A show that gets
    // 200 with a body that is not JSON still counts as done. On refusals, add category shows the
    // server's message for a 400 ("重名"), but show button on a 500 with message "m" shows its fixed
    // text; an answer of success false with a message, as for show button, shows that message.
    return table;
}

}  // namespace

// Runs every row of the table as one data-driven test: endpoints_data registers the rows and
// endpoints runs the row whose index it fetches. Both slots share a single Fixture built in
// initTestCase, so every row talks to the same local backend and client.
class TestApiCategories : public QObject {
    Q_OBJECT
    std::unique_ptr<Fixture> f;
private Q_SLOTS:
    // Qt calls initTestCase once before the other slots, so the fixture exists before any row
    // runs; the unique_ptr keeps it alive until the test object is destroyed.
    void initTestCase() { f = std::make_unique<Fixture>(); }
    // addRows gets the same static list that endpoints indexes, which keeps each data row's index
    // in step with its entry in rows().
    void endpoints_data() { addRows(rows()); }
    // Lists come back in more than one shape: work tasks accept a bare array or {"tasks":[...]},
    // with {"tasks":null} giving [] and any other object an error, while records accept only an
    // array and show [] for an object. An item that is not an object, as in records [1], fails the
    // whole call.
    void endpoints() {
        // The "row" column holds an index into rows(), not a copy of the row, so rows() must
        // return the same list in both slots.
        QFETCH(int, row);
        // runRow is given the shared fixture and one row. Some rows show how names reach the
        // query: getRecords("读书") sends subcategory_name=%E8%AF%BB%E4%B9%A6, the UTF-8 bytes
        // percent-encoded, and a name holding &, =, # and + is sent as
        // A%26status%3Dcompleted%23%2B%20b, so it cannot add a status field of its own.
        runRow(*f, rows()[row]);
    }
};

// Starts a test runner without a GUI application, since none of these tests needs one; the moc
// include below supplies the meta-object code for the Q_OBJECT class defined in this .cpp.
QTEST_GUILESS_MAIN(TestApiCategories)
#include "tst_api_categories.moc"
