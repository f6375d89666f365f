// The reminder list, unconfirmed reminders, confirm, snooze, acknowledgement and edits.
#include "models/answer_shapes.h"
#include "services/api/api_service.h"
#include "services/api/api_support.h"
#include "services/log_service.h"

namespace {

// Builds the failure map the reminder methods return in place of throwing, for example {"success":
// false, "message": "确认失败"}.
Json failed(const QString& message) { return Json{{"success", false}, {"message", message}}; }

// Snooze and acknowledgement answers are read in the charset they declare.
Json parseDeclared(const ApiReply& reply) {
    // Unlike ApiReply::json, which always reads UTF-8, this decodes the body in the charset named
    // in Content-Type before parsing.
    return json::parse(decodeByDeclaredCharset(reply.body, reply.contentType));
}

}  // namespace

QCoro::Task<Json> ApiService::getReminders() {
    try {
        co_return co_await asThrowing([](ApiService* self) -> QCoro::Task<Json> {
            // getWithRetry tries once more after 500 ms when the first attempt fails with a
            // transient handshake or socket error, so this read may reach the backend twice.
            const ApiReply reply = co_await self->getWithRetry(ApiRequest::get(QStringLiteral("/api/reminders")));
            print(QStringLiteral("📋 [ApiService.getReminders] 响应状态码: ") + QString::number(reply.status));
            Json reminders = answer::objectList(
                self->judge(reply, {.fixed = QStringLiteral("获取提醒失败"), .onStatus = MessageFrom::kFixed}),
                "reminders");
            QString line =
                QStringLiteral("📋 [ApiService.getReminders] 获取成功: 数量=") + QString::number(reminders.size());
            if (!reminders.empty()) {
                QStringList preview;
                // Only the first three reminders are previewed. With five reminders the log ends
                // with three "#id@remind_time" items joined by ", ".
                for (std::size_t i = 0; i < reminders.size() && i < 3; ++i) {
                    const Json& r = reminders[i];
                    preview << QStringLiteral("#") + json::text(r.value("id", Json())) + QStringLiteral("@") +
                                   json::text(r.value("remind_time", Json()));
                }
                line += QStringLiteral(", 预览=") + preview.join(QStringLiteral(", "));
            }
            print(line);
            co_return std::move(reminders);
        }(this));
    } catch (const ApiError& e) {
        // Only ApiError is logged here and then rethrown unchanged; any other exception type
        // passes through without this log line.
        print(QStringLiteral("❌ [ApiService.getReminders] 捕获异常: ") + e.message());
        throw;
    }
}

QCoro::Task<Json> ApiService::getUnconfirmedPersonalReminders() {
    ApiRequest request = ApiRequest::get(QStringLiteral("/api/reminders/unconfirmed"));
    // lenient returns the empty array for a non-200 status or a "success" that is not boolean
    // true, and it logs nothing in those cases. Only a thrown failure is logged under this prefix.
    return lenient(std::move(request), QStringLiteral("获取未确认个人提醒失败: "), Json::array(),
                   [](const Json& answer) { return answer::objectList(answer, "reminders"); });
}

QCoro::Task<Json> ApiService::getUnconfirmedFriendReminders() {
    ApiRequest request = ApiRequest::get(QStringLiteral("/api/social/reminders/unconfirmed"));
    return lenient(std::move(request), QStringLiteral("获取未确认好友提醒失败: "), Json::array(),
                   [](const Json& answer) { return answer::objectList(answer, "reminders"); });
}

QCoro::Task<Json> ApiService::confirmPersonalReminder(qint64 reminderId) {
    ApiRequest request = ApiRequest::post(QStringLiteral("/api/reminders/confirm"), {{"reminder_id", reminderId}});
    // resultMap never throws except when the service is going away. A failure caught from send or
    // from the reader is logged after the prefix and turned into a map by the last lambda.
    return resultMap(
        std::move(request), QStringLiteral("确认个人提醒失败: "),
        [](const ApiReply& reply) {
            // A non-200 status gives the fixed failure map without logging. Only an exception
            // reaches the "确认失败: " + reason form.
            if (reply.status != 200) return failed(QStringLiteral("确认失败"));
            // The answer is returned as the backend sent it. A non-object answer or a parse error
            // throws here, which resultMap turns into a failure map.
            return answer::requireObject(reply.json(), "the answer");
        },
        [](const QString& reason) { return failed(QStringLiteral("确认失败: ") + reason); });
}

QCoro::Task<Json> ApiService::confirmFriendReminder(qint64 reminderId) {
    ApiRequest request =
        ApiRequest::post(QStringLiteral("/api/social/reminders/confirm"), {{"reminder_id", reminderId}});
    return resultMap(std::move(request), QStringLiteral("确认好友提醒失败: "), [](const ApiReply& reply) {
        const Json answer = reply.json();
        // Success needs both status 200 and a boolean true. The result is rebuilt into a uniform
        // map whose message falls back to "提醒已确认".
        if (reply.status == 200 && successIsTrue(answer))
            return Json{{"success", true},
                        {"message", answerMessage(answer, MessageFrom::kMessage, QStringLiteral("提醒已确认"))}};
        // Any other outcome, a non-200 status included, takes the answer's "message" when it has
        // one. reply.json() throws on a body that is not JSON, which resultMap catches.
        return failed(answerMessage(answer, MessageFrom::kMessage, QStringLiteral("确认失败")));
    });
}

QCoro::Task<Json> ApiService::snoozeReminderV2(qint64 reminderId, QString snoozeType) {
    ApiRequest request = ApiRequest::post(QStringLiteral("/api/reminder/snooze"),
                                          {{"id", reminderId}, {"snooze_type", snoozeType}, {"minutes", 60}});
    // The empty log text makes resultMap skip logging, so failures here are silent.
    return resultMap(std::move(request), QString(), [](const ApiReply& reply) {
        if (reply.status != 200) return failed(QStringLiteral("延迟提醒失败"));
        return answer::requireObject(parseDeclared(reply), "the answer");
    });
}

QCoro::Task<Json> ApiService::recordReminderAck(qint64 reminderId) {
    ApiRequest request = ApiRequest::post(QStringLiteral("/api/reminder/ack"),
                                          {{"reminder_id", reminderId}, {"device_token", ""}, {"action", "snoozed"}});
    return resultMap(std::move(request), QString(), [](const ApiReply& reply) {
        // This failure map carries no "message" key, unlike those built by failed().
        if (reply.status != 200) return Json{{"success", false}};
        return answer::requireObject(parseDeclared(reply), "the answer");
    });
}

QCoro::Task<std::optional<qint64>> ApiService::addReminder(QString message, QString remindTime, QString repeatType) {
    ApiRequest request = ApiRequest::post(
        QStringLiteral("/api/reminder/add"),
        {{"message", message}, {"remind_time", remindTime}, {"recurrence", nullptr}, {"repeat_type", repeatType}});
    const ThrowRule rule{
        .fixed = QStringLiteral("添加提醒失败"), .onStatus = MessageFrom::kFixed, .test = SuccessTest::kNotFalse};
    const Json answer = co_await call(std::move(request), rule);
    co_return json::lenientId(answer, "id");
}

QCoro::Task<> ApiService::updateReminder(QString content, qint64 reminderId, QString remindTime, QString repeatType) {
    ApiRequest request = ApiRequest::post(
        QStringLiteral("/api/reminder/update"),
        {{"id", reminderId}, {"content", content}, {"remind_time", remindTime}, {"repeat_type", repeatType}});
    // writeRule uses the fixed text for status failures and the answer's "message" for a false
    // "success", and accepts a non-JSON 200 body.
    const ThrowRule rule = writeRule(QStringLiteral("更新提醒失败"));
    co_await call(std::move(request), rule);
}

QCoro::Task<> ApiService::deleteReminder(qint64 reminderId) {
    ApiRequest request = ApiRequest::post(QStringLiteral("/api/reminder/delete"), {{"id", reminderId}});
    const ThrowRule rule = writeRule(QStringLiteral("删除提醒失败"));
    co_await call(std::move(request), rule);
}

QCoro::Task<Json> ApiService::createFriendReminder(QString content, qint64 friendId, QString remindTime,
                                                   QString repeatType) {
    ApiRequest request = ApiRequest::post(
        QStringLiteral("/api/social/reminders/create"),
        {{"friend_id", friendId}, {"content", content}, {"remind_time", remindTime}, {"repeat_type", repeatType}});
    return resultMap(std::move(request), QStringLiteral("创建好友提醒失败: "), [](const ApiReply& reply) {
        const Json answer = reply.json();
        if (reply.status == 200 && successIsTrue(answer))
            return Json{{"success", true},
                        {"message", answerMessage(answer, MessageFrom::kMessage, QStringLiteral("好友提醒已创建"))},
                        {"reminder_id", answer.value("reminder_id", Json())}};
        return failed(answerMessage(answer, MessageFrom::kMessage, QStringLiteral("创建失败")));
    });
}
