// The assistant chat and its security code.
#include "services/api/api_service.h"
#include "services/api/api_support.h"

namespace {

// Wrapping fromJson in readAnswer turns an answer of the wrong shape into a network ApiError,
// while an ApiError that fromJson throws itself passes through unchanged.
ChatResponse readChatResponse(const Json& answer) {
    return readAnswer([&] { return ChatResponse::fromJson(answer); });
}

}  // namespace

QCoro::Task<ChatResponse> ApiService::sendMessage(QString message, std::optional<qint64> fileId) {
    Json body{{"message", message}};
    // The "file_id" key is added only when an id is given, so a plain message sends just
    // {"message": ...}.
    if (fileId) body["file_id"] = *fileId;
    // this and the request are passed as lambda parameters rather than captures, because
    // parameters are copied into the coroutine frame and captures would end with the temporary
    // lambda.
    co_return co_await asThrowing([](ApiService* self, ApiRequest request) -> QCoro::Task<ChatResponse> {
        const ApiReply reply = co_await self->send(std::move(request));
        // A 401 has its own text and its answer is not read.
        if (reply.status == 401) throw ApiError(QStringLiteral("未登录或登录已过期"), 401);
        // Its success is not read: a refusal still carries the assistant's reply.
        co_return ChatResponse::fromJson(self->judge(reply, {.fixed = QStringLiteral("发送失败")}));
    }(this, ApiRequest::post(QStringLiteral("/api/ai/chat"), std::move(body))));
}

// The confirmation comes first in the parameters, but both values go out under their own keys. A
// failure or a false "success" takes its text from "message", else "error", else the fixed text.
QCoro::Task<> ApiService::setSecurityCode(QString confirmation, QString code) {
    ApiRequest request = ApiRequest::post(QStringLiteral("/api/security/set-code"),
                                          {{"security_code", code}, {"confirm_security_code", confirmation}});
    const ThrowRule rule = messageOrErrorRule(QStringLiteral("设置安全验证码失败"));
    co_await call(std::move(request), rule);
}

QCoro::Task<ChatResponse> ApiService::verifySecurityCodeAndResume(QString code) {
    ApiRequest request = ApiRequest::post(QStringLiteral("/api/security/verify-and-resume"), {{"security_code", code}});
    const ThrowRule rule = messageOrErrorRule(QStringLiteral("验证码校验失败"));
    const Json answer = co_await call(std::move(request), rule);
    // The answer has already passed judge here, so only its shape can still fail, and that fails
    // as a network error.
    co_return readChatResponse(answer);
}

QCoro::Task<> ApiService::requestSecurityResetCode() {
    // The body is an empty JSON object, which is sent as "{}" rather than with no body at all.
    ApiRequest request = ApiRequest::post(QStringLiteral("/api/security/request-reset-code"), Json::object());
    const ThrowRule rule = messageOrErrorRule(QStringLiteral("发送重置验证码失败"));
    co_await call(std::move(request), rule);
}

// The parameter order (confirmation, new code, email code) is the reverse of the body's key order,
// so callers must keep the argument order.
QCoro::Task<ChatResponse> ApiService::resetSecurityCode(QString confirmation, QString newCode, QString emailCode) {
    ApiRequest request = ApiRequest::post(
        QStringLiteral("/api/security/reset-code"),
        {{"verification_code", emailCode}, {"new_security_code", newCode}, {"confirm_security_code", confirmation}});
    const ThrowRule rule = messageOrErrorRule(QStringLiteral("重置安全验证码失败"));
    const Json answer = co_await call(std::move(request), rule);
    co_return readChatResponse(answer);
}
