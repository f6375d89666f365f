// The reminder endpoints against the local backend.

#include "support/endpoint_harness.h"

using namespace endpoint;

namespace {

// Builds a status-200 answer from raw bytes with its own Content-Type instead of ok(), so the
// snooze and ack rows can check how the reply body is decoded. The rows give these results. Bytes
// E9 and E0 under charset ISO-8859-1 read as é and à, also when the charset is quoted and has no
// space after the semicolon. text/plain with no charset still reads byte E9 as é. application/json
// with no charset reads the UTF-8 bytes of 好 as 好.
ScriptedAnswer declared(QByteArray body, QByteArray contentType) {
    return ScriptedAnswer::raw(200, std::move(body), std::move(contentType));
}

// Returns the reminder table, built once as a function-local static on the first call. Each row
// gives, in order: a name, the ApiService call, the expected HTTP method and path, the scripted
// answer, the expected query, the expected request body and the expected result. Rows named no
// connection add a trailing true. The first row of each endpoint pins query and body, using an
// empty string for none. Later rows pass unchecked() in those columns and vary only the answer and
// the result.
const QList<Row>& rows() {
    static const QList<Row> table = {
        {"list", CALL(api->getReminders()), "GET", "/api/reminders",
         ok(R"({"reminders":[{"id":1,"content":"喝水","remind_time":"2024-05-01 10:00:00"}]})"), "", "",
         R"([{"id":1,"content":"喝水","remind_time":"2024-05-01 10:00:00"}])"},
        {"list without reminders", CALL(api->getReminders()), "GET", "/api/reminders", ok(R"({"success":true})"),
         unchecked(), unchecked(), "[]"},
        {"list null", CALL(api->getReminders()), "GET", "/api/reminders", ok(R"({"reminders":null})"), unchecked(),
         unchecked(), "[]"},
        {"list item not object", CALL(api->getReminders()), "GET", "/api/reminders", ok(R"({"reminders":[7]})"),
         unchecked(), unchecked(), "error: 网络错误: *"},
        {"list refused", CALL(api->getReminders()), "GET", "/api/reminders", status(500, R"({"error":"e"})"),
         unchecked(), unchecked(), "error: 获取提醒失败"},

        {"unconfirmed personal", CALL(api->getUnconfirmedPersonalReminders()), "GET", "/api/reminders/unconfirmed",
         ok(R"({"success":true,"reminders":[{"id":2}]})"), "", "", R"([{"id":2}])"},
        {"unconfirmed personal without success", CALL(api->getUnconfirmedPersonalReminders()), "GET",
         "/api/reminders/unconfirmed", ok(R"({"reminders":[{"id":2}]})"), unchecked(), unchecked(), "[]"},
        {"unconfirmed personal no connection", CALL(api->getUnconfirmedPersonalReminders()), "GET",
         "/api/reminders/unconfirmed", ok("{}"), unchecked(), unchecked(), "[]", true},
        {"unconfirmed friend", CALL(api->getUnconfirmedFriendReminders()), "GET", "/api/social/reminders/unconfirmed",
         ok(R"({"success":true,"reminders":[{"id":3,"creator_name":"小明"}]})"), "", "",
         R"([{"id":3,"creator_name":"小明"}])"},
        {"unconfirmed friend item not object", CALL(api->getUnconfirmedFriendReminders()), "GET",
         "/api/social/reminders/unconfirmed", ok(R"({"success":true,"reminders":["x"]})"), unchecked(), unchecked(),
         "[]"},

        {"confirm personal", CALL(api->confirmPersonalReminder(3)), "POST", "/api/reminders/confirm",
         ok(R"({"success":false,"note":"as it came"})"), "", R"({"reminder_id":3})",
         R"({"success":false,"note":"as it came"})"},
        {"confirm personal refused", CALL(api->confirmPersonalReminder(3)), "POST", "/api/reminders/confirm",
         notJson(500), unchecked(), unchecked(), R"({"success":false,"message":"确认失败"})"},
        {"confirm personal no connection", CALL(api->confirmPersonalReminder(3)), "POST", "/api/reminders/confirm",
         ok("{}"), unchecked(), unchecked(), R"({"success":false,"message":"确认失败: *)", true},

        {"confirm friend", CALL(api->confirmFriendReminder(3)), "POST", "/api/social/reminders/confirm",
         ok(R"({"success":true})"), "", R"({"reminder_id":3})", R"({"success":true,"message":"提醒已确认"})"},
        {"confirm friend with message", CALL(api->confirmFriendReminder(3)), "POST", "/api/social/reminders/confirm",
         ok(R"({"success":true,"message":"好"})"), unchecked(), unchecked(), R"({"success":true,"message":"好"})"},
        {"confirm friend refused in answer", CALL(api->confirmFriendReminder(3)), "POST",
         "/api/social/reminders/confirm", ok(R"({"success":false,"message":"已过期"})"), unchecked(), unchecked(),
         R"({"success":false,"message":"已过期"})"},
        {"confirm friend refused", CALL(api->confirmFriendReminder(3)), "POST", "/api/social/reminders/confirm",
         status(500, "{}"), unchecked(), unchecked(), R"({"success":false,"message":"确认失败"})"},
        {"confirm friend not json", CALL(api->confirmFriendReminder(3)), "POST", "/api/social/reminders/confirm",
         notJson(500), unchecked(), unchecked(), R"({"success":false,"message":"网络错误: *)"},

        {"snooze", CALL(api->snoozeReminderV2(3, "tomorrow_same_time")), "POST", "/api/reminder/snooze",
         ok(R"({"success":true,"message":"已延迟"})"), "",
         R"({"id":3,"snooze_type":"tomorrow_same_time","minutes":60})", R"({"success":true,"message":"已延迟"})"},
        {"snooze declared latin-1", CALL(api->snoozeReminderV2(3, "minutes")), "POST", "/api/reminder/snooze",
         declared("{\"message\":\"d\xe9j\xe0\"}", "application/json; charset=ISO-8859-1"), unchecked(),
         R"({"id":3,"snooze_type":"minutes","minutes":60})", R"({"message":"déjà"})"},
        {"snooze other type without charset", CALL(api->snoozeReminderV2(3, "minutes")), "POST", "/api/reminder/snooze",
         declared("{\"message\":\"\xe9\"}", "text/plain"), unchecked(), unchecked(), R"({"message":"é"})"},
        {"snooze json without charset", CALL(api->snoozeReminderV2(3, "minutes")), "POST", "/api/reminder/snooze",
         declared("{\"message\":\"好\"}", "application/json"), unchecked(), unchecked(), R"({"message":"好"})"},
        {"snooze refused", CALL(api->snoozeReminderV2(3, "minutes")), "POST", "/api/reminder/snooze",
         status(500, R"({"message":"m"})"), unchecked(), unchecked(), R"({"success":false,"message":"延迟提醒失败"})"},
        {"snooze no connection", CALL(api->snoozeReminderV2(3, "minutes")), "POST", "/api/reminder/snooze", ok("{}"),
         unchecked(), unchecked(), R"({"success":false,"message":"网络错误: *)", true},

        {"ack", CALL(api->recordReminderAck(3)), "POST", "/api/reminder/ack", ok(R"({"success":true})"), "",
         R"({"reminder_id":3,"device_token":"","action":"snoozed"})", R"({"success":true})"},
        {"ack declared latin-1", CALL(api->recordReminderAck(3)), "POST", "/api/reminder/ack",
         declared("{\"m\":\"\xe0\"}", "application/json;charset=\"iso-8859-1\""), unchecked(), unchecked(),
         R"({"m":"à"})"},
        {"ack refused", CALL(api->recordReminderAck(3)), "POST", "/api/reminder/ack", status(500, "{}"), unchecked(),
         unchecked(), R"({"success":false})"},
        {"ack not json", CALL(api->recordReminderAck(3)), "POST", "/api/reminder/ack", notJson(200), unchecked(),
         unchecked(), R"({"success":false,"message":"网络错误: *)"},

        {"add", CALL(api->addReminder("喝水", "2024-05-01 10:00:00", "daily")), "POST", "/api/reminder/add",
         ok(R"({"id":17})"), "",
         R"({"message":"喝水","remind_time":"2024-05-01 10:00:00","recurrence":null,"repeat_type":"daily"})", "17"},
        {"add id as text", CALL(api->addReminder("a", "t", "once")), "POST", "/api/reminder/add", ok(R"({"id":"17"})"),
         unchecked(), unchecked(), "17"},
        {"add without id", CALL(api->addReminder("a", "t", "once")), "POST", "/api/reminder/add", ok("{}"), unchecked(),
         unchecked(), "none"},
        {"add id not a number", CALL(api->addReminder("a", "t", "once")), "POST", "/api/reminder/add",
         ok(R"({"id":"x"})"), unchecked(), unchecked(), "none"},
        {"add refused", CALL(api->addReminder("a", "t", "once")), "POST", "/api/reminder/add",
         status(400, R"({"message":"m"})"), unchecked(), unchecked(), "error: 添加提醒失败"},
        {"add refused in answer", CALL(api->addReminder("a", "t", "once")), "POST", "/api/reminder/add",
         ok(R"({"success":false,"message":"时间已过"})"), unchecked(), unchecked(), "error: 时间已过"},

        {"update", CALL(api->updateReminder("新内容", 3, "t", "weekly")), "POST", "/api/reminder/update", ok("{}"), "",
         R"({"id":3,"content":"新内容","remind_time":"t","repeat_type":"weekly"})", "done"},
        {"update refused", CALL(api->updateReminder("c", 3, "t", "once")), "POST", "/api/reminder/update",
         status(500, "{}"), unchecked(), unchecked(), "error: 更新提醒失败"},
        {"delete", CALL(api->deleteReminder(3)), "POST", "/api/reminder/delete", ok("{}"), "", R"({"id":3})", "done"},
        {"delete refused", CALL(api->deleteReminder(3)), "POST", "/api/reminder/delete", status(404, "{}"), unchecked(),
         unchecked(), "error: 删除提醒失败"},

        {"for a friend", CALL(api->createFriendReminder("带伞", 2, "t")), "POST", "/api/social/reminders/create",
         ok(R"({"success":true,"reminder_id":9})"), "",
         R"({"friend_id":2,"content":"带伞","remind_time":"t","repeat_type":"once"})",
         R"({"success":true,"message":"好友提醒已创建","reminder_id":9})"},
        {"for a friend daily", CALL(api->createFriendReminder("带伞", 2, "t", "daily")), "POST",
         "/api/social/reminders/create", ok(R"({"success":true,"message":"好"})"), unchecked(),
         R"({"friend_id":2,"content":"带伞","remind_time":"t","repeat_type":"daily"})",
         R"({"success":true,"message":"好","reminder_id":null})"},
        {"for a friend refused", CALL(api->createFriendReminder("a", 2, "t")), "POST", "/api/social/reminders/create",
         status(403, R"({"message":"不是好友"})"), unchecked(), unchecked(),
         R"({"success":false,"message":"不是好友"})"},
        {"for a friend refused bare", CALL(api->createFriendReminder("a", 2, "t")), "POST",
         "/api/social/reminders/create", ok("{}"), unchecked(), unchecked(),
         R"({"success":false,"message":"创建失败"})"},
        {"for a friend not json", CALL(api->createFriendReminder("a", 2, "t")), "POST", "/api/social/reminders/create",
         notJson(500), unchecked(), unchecked(), R"({"success":false,"message":"网络错误: *)"},
    };
    // The rows fix uneven failure rules. getReminders turns an absent or null list into [] but
    // reports an error when an element is not an object, while the unconfirmed-friend call turns
    // that same case into []. The unconfirmed calls need success:true or give [].
    // confirmPersonalReminder returns the answer as it came, even with success:false. A refused
    // status gives fixed text even when the body carries message or error, as the list, snooze and
    // add rows show.
    return table;
}

}  // namespace

// Hands the rows function to the harness macro. The rows pin these values. addReminder sends the
// content under message with recurrence null, reads id 17 from either 17 or "17", and gives none
// when id is missing or "x". A 200 answer with success:false becomes an error carrying its
// message. snoozeReminderV2 always sends minutes 60, and recordReminderAck sends an empty
// device_token with action snoozed. createFriendReminder defaults repeat_type to once and fills in
// a default message and reminder_id null when the answer lacks them.
ENDPOINT_TABLE_MAIN(rows)
