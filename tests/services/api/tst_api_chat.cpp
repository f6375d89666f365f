// The assistant chat and security-code endpoints against the local backend.

#include "support/endpoint_harness.h"

using namespace endpoint;

namespace {

// Builds the chat and security rows once and returns the same static list on every call. The rows
// expect a 401 send whose body is not JSON to show the signed-out text rather than a network
// error, while a 502 that is not JSON shows 网络错误.
const QList<Row>& rows() {
    // A chat answer is shown as reply, plans, reminders and verify: a missing list shows none and
    // a present one its length, so the first row's one detected reminder gives reminders=1, and
    // its success false is not treated as a refusal. Only 200 counts as an answer here: a 201 with
    // a response still shows 发送失败. When both fields are present, a send refusal prefers "error" (忙
    // over m), while a reset-code request prefers "message" (太频繁 over e).
    static const QList<Row> table = {
        {"send text", CALL(api->sendMessage("明天9点开会")), "POST", "/api/ai/chat",
         ok(R"({"response":"好的","detected_reminders":[{"content":"开会","remind_time":"2024-05-02 09:00:00"}],"success":false})"),
         "", R"({"message":"明天9点开会"})", "reply=好的 plans=none reminders=1 verify=false"},
        {"send with file", CALL(api->sendMessage("看图", 7)), "POST", "/api/ai/chat",
         ok(R"({"needs_verification":true})"), "", R"({"message":"看图","file_id":7})",
         "reply= plans=none reminders=none verify=true"},
        {"send signed out", CALL(api->sendMessage("x")), "POST", "/api/ai/chat", notJson(401), unchecked(), unchecked(),
         "error: 未登录或登录已过期"},
        {"send refused", CALL(api->sendMessage("x")), "POST", "/api/ai/chat",
         status(500, R"({"error":"忙","message":"m"})"), unchecked(), unchecked(), "error: 忙"},
        {"send refused bare", CALL(api->sendMessage("x")), "POST", "/api/ai/chat", status(400, "{}"), unchecked(),
         unchecked(), "error: 发送失败"},
        {"send refused not json", CALL(api->sendMessage("x")), "POST", "/api/ai/chat", notJson(502), unchecked(),
         unchecked(), "error: 网络错误: *"},
        {"send unreadable answer", CALL(api->sendMessage("x")), "POST", "/api/ai/chat", ok(R"({"empty_list":"no"})"),
         unchecked(), unchecked(), "error: 网络错误: *"},
        {"send created", CALL(api->sendMessage("x")), "POST", "/api/ai/chat", status(201, R"({"response":"r"})"),
         unchecked(), unchecked(), "error: 发送失败"},
        {"send no connection", CALL(api->sendMessage("x")), "POST", "/api/ai/chat", ok("{}"), unchecked(), unchecked(),
         "error: 网络错误: *", true},

        {"set code", CALL(api->setSecurityCode("5678", "1234")), "POST", "/api/security/set-code", ok("{}"), "",
         R"({"security_code":"1234","confirm_security_code":"5678"})", "done"},
        {"set code refused in answer", CALL(api->setSecurityCode("1", "2")), "POST", "/api/security/set-code",
         ok(R"({"success":false,"message":"两次输入不一致"})"), unchecked(), unchecked(), "error: 两次输入不一致"},
        {"set code error text", CALL(api->setSecurityCode("1", "1")), "POST", "/api/security/set-code",
         status(400, R"({"error":"太短"})"), unchecked(), unchecked(), "error: 太短"},
        {"set code fixed text", CALL(api->setSecurityCode("1", "1")), "POST", "/api/security/set-code",
         status(400, "{}"), unchecked(), unchecked(), "error: 设置安全验证码失败"},
        {"set code not json", CALL(api->setSecurityCode("1", "1")), "POST", "/api/security/set-code", notJson(200),
         unchecked(), unchecked(), "error: 网络错误: *"},

        {"verify", CALL(api->verifySecurityCodeAndResume("1234")), "POST", "/api/security/verify-and-resume",
         ok(R"({"response":"保密内容","detected_plans":[{"title":"p"}]})"), "", R"({"security_code":"1234"})",
         "reply=保密内容 plans=1 reminders=none verify=false"},
        {"verify wrong code", CALL(api->verifySecurityCodeAndResume("0")), "POST", "/api/security/verify-and-resume",
         ok(R"({"success":false})"), unchecked(), unchecked(), "error: 验证码校验失败"},

        {"request reset", CALL(api->requestSecurityResetCode()), "POST", "/api/security/request-reset-code", ok("{}"),
         "", "{}", "done"},
        {"request reset refused", CALL(api->requestSecurityResetCode()), "POST", "/api/security/request-reset-code",
         status(429, R"({"message":"太频繁","error":"e"})"), unchecked(), unchecked(), "error: 太频繁"},
        {"request reset fixed text", CALL(api->requestSecurityResetCode()), "POST", "/api/security/request-reset-code",
         status(500, R"({"message":null})"), unchecked(), unchecked(), "error: 发送重置验证码失败"},

        {"reset", CALL(api->resetSecurityCode("9999", "8888", "123456")), "POST", "/api/security/reset-code",
         ok(R"({"response":"已重置"})"), "",
         R"({"verification_code":"123456","new_security_code":"8888","confirm_security_code":"9999"})",
         "reply=已重置 plans=none reminders=none verify=false"},
        {"reset refused", CALL(api->resetSecurityCode("1", "1", "1")), "POST", "/api/security/reset-code",
         status(400, R"({"success":false})"), unchecked(), unchecked(), "error: 重置安全验证码失败"},
        {"reset not json", CALL(api->resetSecurityCode("1", "1", "1")), "POST", "/api/security/reset-code",
         notJson(500), unchecked(), unchecked(), "error: 网络错误: *"},
    };
    // Argument order matters for the security calls: setSecurityCode("5678", "1234") sends 1234 as
    // security_code and 5678 as confirm_security_code, and resetSecurityCode("9999", "8888",
    // "123456") takes confirmation, new code and verification code in the reverse of their order
    // in the expected body. Verify and reset show the same chat form as sendMessage.
    return table;
}

}  // namespace

// The harness macro is given only this table function and supplies the test program around it.
ENDPOINT_TABLE_MAIN(rows)
