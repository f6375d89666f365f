// Account endpoints: /api/auth/..., /api/verification/send-code, /api/user/...
#include "services/api/api_service.h"

#include "async/owned_wait.h"
#include "services/api/api_support.h"

namespace {

// Builds the User of an answer before its token is taken into use, so an unreadable answer
// leaves no token behind.
User userOf(const Json& answer) {
    // A failure to read the User goes through readAnswer, the same wrapper the token read uses.
    return readAnswer([&] { return User::fromJson(answer); });
}

}  // namespace

QCoro::Task<User> ApiService::login(QString username, QString password) {
    // The sign-in requests here pass false as the third argument, which the signed-in endpoints
    // further down leave at its default.
    ApiRequest request = ApiRequest::post("/api/auth/login", {{"username", username}, {"password", password}}, false);
    const ThrowRule rule{.fixed = QStringLiteral("登录失败"),
                         .onStatus = MessageFrom::kError,
                         .test = SuccessTest::kNotFalse,
                         .onRefusal = MessageFrom::kMessage,
                         .plainTransport = true};
    const Json answer = co_await call(std::move(request), rule);
    // The token is looked for first. Without one, auth_ is reset and a network error is thrown, so
    // an accepted reply that carries no token never counts as a sign-in.
    const std::optional<QString> token = readAnswer([&] { return json::optString(answer, "token"); });
    if (!token) {
        auth_.reset();
        throw ApiError::network(QStringLiteral("登录回答中没有 token"), false);
    }
    // Order: build the user, take the token up in memory, then hand it to saveTokenBehind, before
    // the user is returned.
    const User user = userOf(answer);
    takeUpToken(token);
    saveTokenBehind(*token);
    co_return user;
}

QCoro::Task<User> ApiService::registerWithVerification(QString email, QString password, QString username,
                                                       QString code) {
    // The phone field is always sent empty; only the email serves as contact.
    ApiRequest request = ApiRequest::post(
        "/api/auth/register-with-verification",
        {{"username", username}, {"password", password}, {"email", email}, {"phone", ""}, {"verification_code", code}},
        false);
    const ThrowRule rule{.fixed = QStringLiteral("注册失败"),
                         .onStatus = MessageFrom::kError,
                         .test = SuccessTest::kNotFalse,
                         .onRefusal = MessageFrom::kMessage};
    const Json answer = co_await call(std::move(request), rule);
    // Unlike login, an answer without a token is accepted: the nullopt goes to takeUpToken as it
    // is, and nothing is saved.
    const std::optional<QString> token = readAnswer([&] { return json::optString(answer, "token"); });
    const User user = userOf(answer);
    takeUpToken(token);
    if (token) saveTokenBehind(*token);
    co_return user;
}

QCoro::Task<Json> ApiService::sendVerificationCode(QString codeType, QString email) {
    // The caller reads the answer's `success` itself.
    ApiRequest request =
        ApiRequest::post("/api/verification/send-code",
                         {{"contact_type", "email"}, {"contact_value", email}, {"code_type", codeType}}, false);
    // No success test is set here, and requireObject only insists that the answer is a JSON
    // object.
    const ThrowRule rule{.fixed = QStringLiteral("发送验证码失败"), .onStatus = MessageFrom::kMessageOrError};
    const Json answer = co_await call(std::move(request), rule);
    co_return readAnswer([&] { return requireObject(answer); });
}

QCoro::Task<> ApiService::resetPassword(QString email, QString newPassword, QString code) {
    ApiRequest request = ApiRequest::post("/api/auth/reset-password",
                                          {{"contact_type", "email"},
                                           {"contact_value", email},
                                           {"verification_code", code},
                                           {"new_password", newPassword}},
                                          false);
    // The answer is only judged by the rule, never read: nothing of it is returned.
    const ThrowRule rule{.fixed = QStringLiteral("重置密码失败"), .test = SuccessTest::kNotFalse, .jsonAnswer = false};
    co_await call(std::move(request), rule);
}

QCoro::Task<User> ApiService::getUserProfile() {
    ApiRequest request = ApiRequest::get("/api/user/profile");
    const ThrowRule rule{.fixed = QStringLiteral("获取用户信息失败"), .onStatus = MessageFrom::kFixed};
    const Json answer = co_await call(std::move(request), rule);
    co_return readAnswer([&] {
        // The profile may come wrapped under "user" or bare. Either way it must be an object, and
        // the token held now (an empty string when there is none) is added so User::fromJson sees
        // it.
        Json user = json::has(requireObject(answer), "user") ? answer.at("user") : answer;
        requireObject(user);
        user["token"] = token().value_or(QString());
        return User::fromJson(user);
    });
}

QCoro::Task<Json> ApiService::getUserSettings() {
    // A refusal is mapped rather than thrown. Status 200 with success true gives {success: true,
    // settings}, where settings is an empty object when absent. Anything else gives {success:
    // false, message}, taking the answer's message or falling back to 获取设置失败.
    const auto read = [](const ApiReply& reply) {
        Json answer = reply.json();
        if (reply.status == 200 && successIsTrue(answer)) {
            Json result = Json::object();
            result["success"] = true;
            // answer is a local copy, so its settings can be moved out.
            result["settings"] = json::has(answer, "settings") ? std::move(answer.at("settings")) : Json::object();
            return result;
        }
        return Json{{"success", false},
                    {"message", answerMessage(answer, MessageFrom::kMessage, QStringLiteral("获取设置失败"))}};
    };
    return resultMap(ApiRequest::get(QStringLiteral("/api/user/settings")), QStringLiteral("获取用户设置失败: "), read);
}

QCoro::Task<> ApiService::changePassword(QString newPassword, QString oldPassword) {
    ApiRequest request =
        ApiRequest::post("/api/user/change-password", {{"old_password", oldPassword}, {"new_password", newPassword}});
    const ThrowRule rule{.fixed = QStringLiteral("修改密码失败"), .test = SuccessTest::kNotFalse, .jsonAnswer = false};
    co_await call(std::move(request), rule);
}

QCoro::Task<> ApiService::deleteAccount(QString confirmText, QString password) {
    ApiRequest request =
        ApiRequest::post("/api/user/delete-account", {{"password", password}, {"confirm_text", confirmText}});
    const ThrowRule rule{.fixed = QStringLiteral("删除账号失败"),
                         .onStatus = MessageFrom::kMessageOrError,
                         .test = SuccessTest::kNotFalse,
                         .onRefusal = MessageFrom::kMessageOrError};
    // The session ends only after the backend accepted the deletion; a refused or failed call
    // throws first, and the session stays.
    co_await call(std::move(request), rule);
    co_await endSession();
}

QCoro::Task<> ApiService::updateUserProfile(std::optional<QString> phone, std::optional<QString> chatBackground) {
    Json body = Json::object();
    // Only the fields given are sent; with neither, an empty object is posted.
    if (phone) body["phone"] = *phone;
    if (chatBackground) body["chat_background"] = *chatBackground;
    ApiRequest request = ApiRequest::post("/api/user/update-profile", std::move(body));
    const ThrowRule rule{.fixed = QStringLiteral("更新资料失败"), .test = SuccessTest::kNotFalse, .jsonAnswer = false};
    co_await call(std::move(request), rule);
}

QCoro::Task<User> ApiService::updateUserTheme(QString theme) {
    ApiRequest request = ApiRequest::post("/api/user/update-profile", {{"theme", theme}});
    const ThrowRule rule{.fixed = QStringLiteral("更新主题失败"), .test = SuccessTest::kNotFalse, .jsonAnswer = false};
    co_await call(std::move(request), rule);
    // This makes a second request, and the fresh profile it returns lets the caller see the theme
    // as the backend stored it.
    co_return co_await getUserProfile();
}

QCoro::Task<> ApiService::updateAIAvatar(QString address) {
    ApiRequest request = ApiRequest::post("/api/user/update-ai-avatar", {{"ai_avatar_url", address}});
    const ThrowRule rule{
        .fixed = QStringLiteral("更新AI头像失败"), .test = SuccessTest::kNotFalse, .jsonAnswer = false};
    co_await call(std::move(request), rule);
}

QCoro::Task<QString> ApiService::uploadAvatar(QString filePath) {
    // Read and encoded off the UI thread; an unreadable file fails before anything is sent.
    ApiRequest request = ApiRequest::post("/api/user/upload-avatar", Json::object());
    // encodedBody takes the place of the empty JSON body the request was made with.
    request.encodedBody = co_await encodeFileBody(filePath, QStringLiteral("avatar"), Json::object());
    const ThrowRule rule{.fixed = QStringLiteral("上传头像失败"), .test = SuccessTest::kNotFalse};
    const Json answer = co_await call(std::move(request), rule);
    const std::optional<QString> url = readAnswer([&] { return json::optString(answer, "avatar_url"); });
    // An accepted upload without avatar_url is still an error, reported with status 200.
    if (!url) throw ApiError(QStringLiteral("服务器返回的avatar_url为空"), 200);
    co_return *url;
}

QCoro::Task<> ApiService::logout() {
    // The local sign-out happens whatever the backend says, and nothing is logged.
    try {
        co_await send(ApiRequest::postWithoutBody("/api/auth/logout"));
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
    }
    co_await endSession();
}
