// Quick buttons, categories, records, plans and work tasks.
#include "models/answer_shapes.h"
#include "services/api/api_service.h"
#include "services/api/api_support.h"
#include "services/log_service.h"

namespace {

// For the endpoints that are POSTed with an empty JSON object as their body.
ApiRequest postEmpty(const char* path) { return ApiRequest::post(QString::fromLatin1(path), Json::object()); }

}  // namespace

// ---- quick buttons ----

QCoro::Task<QStringList> ApiService::getHiddenButtons() {
    // lenient is handed an empty array besides the reader. Each element of what it yields is read
    // as a QString, so the reader returns the text list under "hidden".
    const Json hidden =
        co_await lenient(postEmpty("/api/button/hidden-list"), QStringLiteral("获取隐藏按键列表失败: "), Json::array(),
                         [](const Json& answer) { return Json(answer::textList(answer, "hidden")); });
    QStringList names;
    for (const Json& name : hidden) names.append(name.get<QString>());
    co_return names;
}

QCoro::Task<> ApiService::showButton(QString buttonName) {
    // Showing and hiding differ only in the path; both send just the button's name.
    ApiRequest request = ApiRequest::post(QStringLiteral("/api/button/show"), {{"button_name", buttonName}});
    // writeRule builds the rule these writes share from the fixed message alone.
    const ThrowRule rule = writeRule(QStringLiteral("显示按键失败"));
    co_await call(std::move(request), rule);
}

QCoro::Task<> ApiService::hideButton(QString buttonName) {
    ApiRequest request = ApiRequest::post(QStringLiteral("/api/button/hide"), {{"button_name", buttonName}});
    const ThrowRule rule = writeRule(QStringLiteral("隐藏按键失败"));
    co_await call(std::move(request), rule);
}

QCoro::Task<QMap<QString, qint64>> ApiService::getButtonUsageStats() {
    // lenient works in Json, so the counts named by button_name and usage_count under "stats"
    // travel as a JSON object keyed by name. They are turned back into a QMap below.
    const Json stats = co_await lenient(postEmpty("/api/button-usage/stats"), QStringLiteral("获取按键统计失败: "),
                                        Json::object(), [](const Json& answer) {
                                            Json counts = Json::object();
                                            const auto named =
                                                answer::namedCounts(answer, "stats", "button_name", "usage_count");
                                            for (auto it = named.begin(); it != named.end(); ++it)
                                                counts[it.key().toStdString()] = it.value();
                                            return counts;
                                        });
    QMap<QString, qint64> result;
    // Keys turn back from std::string into QString, and each count is read as qint64.
    for (const auto& [name, count] : stats.items()) result.insert(QString::fromStdString(name), count.get<qint64>());
    co_return result;
}

QCoro::Task<> ApiService::recordButtonUsage(QString buttonName) {
    ApiRequest request = ApiRequest::post(QStringLiteral("/api/button-usage/record"), {{"button_name", buttonName}});
    // Failures go to logOnly with two messages. One is built from the status, so 500 gives
    // 记录按键使用失败: 500; the other is a prefix for exceptions.
    co_await logOnly(
        std::move(request), [](int status) { return QStringLiteral("记录按键使用失败: ") + QString::number(status); },
        QStringLiteral("记录按键使用异常: "));
}

// ---- categories ----

QCoro::Task<Json> ApiService::getEnabledSystemCategories() {
    ApiRequest request = postEmpty("/api/system-category/enabled");
    // The list comes from "enabled"; the rule asks for kIsTrue and answers a failing status with
    // the fixed message alone.
    const ThrowRule rule{
        .fixed = QStringLiteral("获取已启用类别失败"), .onStatus = MessageFrom::kFixed, .test = SuccessTest::kIsTrue};
    const Json answer = co_await call(std::move(request), rule);
    co_return readAnswer([&] { return answer::objectList(answer, "enabled"); });
}

QCoro::Task<Json> ApiService::getCustomCategories() {
    ApiRequest request = postEmpty("/api/custom-category/list");
    const ThrowRule rule{
        .fixed = QStringLiteral("获取自定义类别失败"), .onStatus = MessageFrom::kFixed, .test = SuccessTest::kIsTrue};
    const Json answer = co_await call(std::move(request), rule);
    co_return readAnswer([&] { return answer::objectList(answer, "categories"); });
}

QCoro::Task<Json> ApiService::addCustomCategory(QString name) {
    ApiRequest request = ApiRequest::post(QStringLiteral("/api/custom-category/add"), {{"name", name}});
    const ThrowRule rule{
        .fixed = QStringLiteral("添加自定义类别失败"), .onStatus = MessageFrom::kMessage, .test = SuccessTest::kIsTrue};
    const Json answer = co_await call(std::move(request), rule);
    co_return readAnswer([&] {
        // An accepted answer must still carry "category" as an object, or reading it fails.
        if (!json::has(answer, "category")) answer::unexpected("the answer has no category", answer);
        return answer::requireObject(answer.at("category"), "category");
    });
}

QCoro::Task<Json> ApiService::deleteCustomCategory(qint64 categoryId) {
    ApiRequest request = ApiRequest::post(QStringLiteral("/api/custom-category/delete"), {{"id", categoryId}});
    const ThrowRule rule{
        .fixed = QStringLiteral("删除自定义类别失败"), .onStatus = MessageFrom::kMessage, .test = SuccessTest::kIsTrue};
    const Json answer = co_await call(std::move(request), rule);
    // The reply is reduced to success plus affected_tasks, which is 0 when the answer leaves it
    // out.
    co_return Json{{"success", true},
                   {"affected_tasks", json::has(answer, "affected_tasks") ? answer.at("affected_tasks") : Json(0)}};
}

// ---- records ----

QCoro::Task<Json> ApiService::getRecords(QString subcategoryName, std::optional<QString> status) {
    ApiRequest request = ApiRequest::get(QStringLiteral("/api/records"));
    // subcategory_name is always sent; status is sent only when given.
    request.withQuery(QStringLiteral("subcategory_name"), subcategoryName);
    if (status) request.withQuery(QStringLiteral("status"), *status);
    const ThrowRule rule{.fixed = QStringLiteral("获取记录失败"), .onStatus = MessageFrom::kFixed};
    const Json answer = co_await call(std::move(request), rule);
    // Anything but a list means there is nothing to show.
    co_return readAnswer([&] { return answer.is_array() ? answer::objectList(answer) : Json::array(); });
}

QCoro::Task<> ApiService::addRecord(QString subcategoryName, QString title) {
    ApiRequest request = ApiRequest::post(QStringLiteral("/api/record/add"),
                                          {{"title", title}, {"subcategory_name", subcategoryName}, {"content", ""}});
    const ThrowRule rule = writeRule(QStringLiteral("添加记录失败"));
    co_await call(std::move(request), rule);
}

QCoro::Task<> ApiService::updateRecord(qint64 recordId, QString status) {
    ApiRequest request =
        ApiRequest::post(QStringLiteral("/api/record/update"), {{"record_id", recordId}, {"status", status}});
    const ThrowRule rule = writeRule(QStringLiteral("更新记录失败"));
    co_await call(std::move(request), rule);
}

QCoro::Task<> ApiService::updateRecordTitle(qint64 recordId, QString title, std::optional<qint64> sortOrder) {
    // Same endpoint as updateRecord. sort_order is sent only when given, and the status is left
    // out.
    Json body{{"record_id", recordId}, {"title", title}};
    if (sortOrder) body["sort_order"] = *sortOrder;
    ApiRequest request = ApiRequest::post(QStringLiteral("/api/record/update"), std::move(body));
    const ThrowRule rule = writeRule(QStringLiteral("更新记录失败"));
    co_await call(std::move(request), rule);
}

QCoro::Task<> ApiService::deleteRecord(qint64 recordId) {
    // Records are deleted by "id", although updates name the field record_id.
    ApiRequest request = ApiRequest::post(QStringLiteral("/api/record/delete"), {{"id", recordId}});
    const ThrowRule rule = writeRule(QStringLiteral("删除记录失败"));
    co_await call(std::move(request), rule);
}

// ---- plans ----

QCoro::Task<> ApiService::updatePlanStatus(qint64 planId, QString status) {
    // Plan status shares the plan update endpoint with updatePlan below.
    ApiRequest request = ApiRequest::post(QStringLiteral("/api/plan/update"), {{"id", planId}, {"status", status}});
    const ThrowRule rule = writeRule(QStringLiteral("更新计划失败"));
    co_await call(std::move(request), rule);
}

QCoro::Task<> ApiService::updatePlan(qint64 planId, std::optional<QString> title, std::optional<qint64> sortOrder) {
    // Fields not given are left out of the body, so only what changes is sent to /api/plan/update.
    Json body{{"id", planId}};
    if (title) body["title"] = *title;
    if (sortOrder) body["sort_order"] = *sortOrder;
    ApiRequest request = ApiRequest::post(QStringLiteral("/api/plan/update"), std::move(body));
    const ThrowRule rule = writeRule(QStringLiteral("更新计划失败"));
    co_await call(std::move(request), rule);
}

QCoro::Task<> ApiService::deletePlan(qint64 planId) {
    ApiRequest request = ApiRequest::post(QStringLiteral("/api/plan/delete"), {{"id", planId}});
    const ThrowRule rule = writeRule(QStringLiteral("删除计划失败"));
    co_await call(std::move(request), rule);
}

// ---- work tasks ----

QCoro::Task<Json> ApiService::getWorkTasks(std::optional<QString> status) {
    ApiRequest request = ApiRequest::get(QStringLiteral("/api/work-tasks"));
    if (status) request.withQuery(QStringLiteral("status"), *status);
    // The full address is logged before sending. The body excerpt below is decoded by its declared
    // charset and cut to 100 characters before withoutSecrets runs on it.
    print(QStringLiteral("📤 [getWorkTasks] 请求URL: ") + request.address(apiBaseUrl()));
    try {
        // The lambda captures nothing: self and the request are passed as parameters, which live
        // in the coroutine's own frame, rather than being held in the lambda object.
        co_return co_await asThrowing([](ApiService* self, ApiRequest request) -> QCoro::Task<Json> {
            const ApiReply reply = co_await self->send(std::move(request));
            print(QStringLiteral("📥 [getWorkTasks] 状态码: ") + QString::number(reply.status));
            print(QStringLiteral("📥 [getWorkTasks] 响应体前100字符: ") +
                  self->withoutSecrets(decodeByDeclaredCharset(reply.body, reply.contentType).left(100)));
            const Json answer =
                self->judge(reply, {.fixed = QStringLiteral("获取工作任务失败"), .onStatus = MessageFrom::kFixed});
            // The tasks may come as a bare list or wrapped under "tasks"; an answer that is
            // neither throws 数据格式错误 with the reply's status.
            std::optional<Json> tasks = answer::bareOrWrappedList(answer, "tasks");
            if (!tasks) throw ApiError(QStringLiteral("数据格式错误"), reply.status);
            co_return *tasks;
        }(this, std::move(request)));
    } catch (const ApiError& e) {
        // Only ApiError is caught here, and it is logged and rethrown unchanged.
        print(QStringLiteral("❌ [getWorkTasks] 错误: ") + e.message());
        throw;
    }
}

QCoro::Task<> ApiService::addWorkTask(QString title) {
    ApiRequest request = ApiRequest::post(QStringLiteral("/api/work-task/add"),
                                          {{"title", title}, {"content", nullptr}, {"priority", nullptr}});
    const ThrowRule rule = writeRule(QStringLiteral("添加工作任务失败"));
    co_await call(std::move(request), rule);
}

QCoro::Task<> ApiService::updateWorkTask(qint64 workTaskId) {
    // This update only ever marks the task completed.
    ApiRequest request =
        ApiRequest::post(QStringLiteral("/api/work-task/update"), {{"id", workTaskId}, {"status", "completed"}});
    const ThrowRule rule = writeRule(QStringLiteral("更新工作任务失败"));
    co_await call(std::move(request), rule);
}
