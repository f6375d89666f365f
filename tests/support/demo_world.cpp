#include "support/demo_world.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

const QString DemoWorld::kUsername = QStringLiteral("demo");
const QString DemoWorld::kPassword = QStringLiteral("demo1234");
const QString DemoWorld::kVerificationCode = QStringLiteral("123456");

namespace {

// Everything the demo world starts with. Later routes add their records here.
const char kSeed[] = R"json({
  "users": [
    {
      "id": 1,
      "username": "demo",
      "password": "demo1234",
      "email": "demo@example.com",
      "phone": "",
      "avatar_url": null,
      "chat_background": null,
      "theme": "light",
      "ai_avatar_url": null,
      "created_at": "2024-01-01T08:00:00",
      "settings": {"reminder_sound_type": "default", "reminder_sound_volume": "0.7", "reminder_mode": "app"}
    }
  ],
  "default_settings": {"reminder_sound_type": "default", "reminder_sound_volume": "0.7", "reminder_mode": "app"},
  "sent_codes": []
})json";

// Signs demo tokens only; it guards nothing outside this fixture.
const QByteArray kTokenKey = "tovimo-demo-world-token-key";

const char* const kPublicUserKeys[] = {"id",    "username",      "email",      "avatar_url", "phone",
                                       "chat_background", "theme", "ai_avatar_url", "created_at"};

Json publicUser(const Json& user) {
    Json out = Json::object();
    for (const char* key : kPublicUserKeys) out[key] = user.contains(key) ? user.at(key) : Json();
    return out;
}

ScriptedAnswer ok(Json body = Json::object()) {
    Json out = {{"success", true}};
    for (auto& [key, value] : body.items()) out[key] = value;
    return ScriptedAnswer::json(200, out);
}

// A refusal the client can show whichever key it reads.
ScriptedAnswer refuse(int status, const char* text) {
    return ScriptedAnswer::json(status, Json{{"success", false}, {"message", text}, {"error", text}});
}

ScriptedAnswer notSignedIn() { return ScriptedAnswer::json(401, Json{{"error", "未登录"}}); }

QString text(const Json& body, const char* key) {
    return body.is_object() && body.contains(key) && body.at(key).is_string() ? body.at(key).get<QString>() : QString();
}

struct Call {
    DemoWorld& world;
    const RecordedRequest& request;
    QHash<QString, QString> params;  // the {name} segments of the route's path
    Json body;                       // the JSON body; an empty object when there is none
    QString token;
    Json* user = nullptr;            // the signed-in user on routes that need one
};

using Handler = ScriptedAnswer (*)(Call&);

// --- account ---

ScriptedAnswer signedInAnswer(Call& call, Json& user, const char* message) {
    Json out = {{"message", message}, {"token", call.world.issueToken(user.at("id").get<qint64>())}};
    const Json fields = publicUser(user);
    for (const auto& [key, value] : fields.items()) out[key] = value;
    return ok(out);
}

ScriptedAnswer login(Call& call) {
    const QString username = text(call.body, "username");
    const QString password = text(call.body, "password");
    if (username.isEmpty() || password.isEmpty()) return refuse(400, "用户名和密码不能为空");
    Json* user = call.world.userNamed(username);
    if (!user || text(*user, "password") != password) return refuse(401, "用户名或密码错误");
    return signedInAnswer(call, *user, "登录成功");
}

ScriptedAnswer logout(Call& call) {
    call.world.revokeToken(call.token);
    return ok({{"message", "已退出登录"}});
}

bool codeWasSent(Call& call, const QString& email, const char* codeType, const QString& code) {
    if (code != DemoWorld::kVerificationCode) return false;
    for (const Json& sent : call.world.state()["sent_codes"])
        if (text(sent, "contact_value") == email && text(sent, "code_type") == QLatin1String(codeType)) return true;
    return false;
}

Json* userWithEmail(DemoWorld& world, const QString& email) {
    for (Json& user : world.state()["users"])
        if (!email.isEmpty() && text(user, "email").compare(email, Qt::CaseInsensitive) == 0) return &user;
    return nullptr;
}

ScriptedAnswer sendCode(Call& call) {
    const QString email = text(call.body, "contact_value").trimmed();
    const QString codeType = text(call.body, "code_type");
    if (text(call.body, "contact_type") != QLatin1String("email") || !email.contains(QLatin1Char('@')))
        return refuse(400, "邮箱格式不正确");
    if (codeType == QLatin1String("register") && userWithEmail(call.world, email)) return refuse(400, "该邮箱已被注册");
    if (codeType == QLatin1String("reset_password") && !userWithEmail(call.world, email))
        return refuse(404, "该邮箱未注册");
    if (codeType != QLatin1String("register") && codeType != QLatin1String("reset_password"))
        return refuse(400, "验证码类型不正确");
    call.world.state()["sent_codes"].push_back({{"contact_value", email}, {"code_type", codeType}});
    return ok({{"message", "验证码已发送"}});
}

ScriptedAnswer registerWithVerification(Call& call) {
    const QString username = text(call.body, "username").trimmed();
    const QString password = text(call.body, "password");
    const QString email = text(call.body, "email").trimmed();
    if (username.isEmpty() || email.isEmpty()) return refuse(400, "用户名和邮箱不能为空");
    if (password.size() < 6) return refuse(400, "密码至少6位");
    if (!codeWasSent(call, email, "register", text(call.body, "verification_code")))
        return refuse(400, "验证码错误或已过期");
    if (call.world.userNamed(username)) return refuse(400, "用户名已存在");
    if (userWithEmail(call.world, email)) return refuse(400, "该邮箱已被注册");
    qint64 id = 0;
    for (const Json& user : call.world.state()["users"]) id = std::max(id, user.at("id").get<qint64>());
    Json user = {{"id", id + 1},
                 {"username", username},
                 {"password", password},
                 {"email", email},
                 {"phone", text(call.body, "phone")},
                 {"avatar_url", nullptr},
                 {"chat_background", nullptr},
                 {"theme", "light"},
                 {"ai_avatar_url", nullptr},
                 {"created_at", QDateTime::currentDateTime().toString(Qt::ISODate)},
                 {"settings", call.world.state()["default_settings"]}};
    call.world.state()["users"].push_back(user);
    return signedInAnswer(call, call.world.state()["users"].back(), "注册成功");
}

ScriptedAnswer resetPassword(Call& call) {
    const QString email = text(call.body, "contact_value").trimmed();
    const QString password = text(call.body, "new_password");
    Json* user = userWithEmail(call.world, email);
    if (!user) return refuse(404, "该邮箱未注册");
    if (!codeWasSent(call, email, "reset_password", text(call.body, "verification_code")))
        return refuse(400, "验证码错误或已过期");
    if (password.size() < 6) return refuse(400, "新密码至少6位");
    (*user)["password"] = password;
    return ok({{"message", "密码重置成功"}});
}

ScriptedAnswer profile(Call& call) { return ok({{"user", publicUser(*call.user)}}); }

ScriptedAnswer settings(Call& call) { return ok({{"settings", call.user->value("settings", Json::object())}}); }

ScriptedAnswer updateProfile(Call& call) {
    for (const char* key : {"theme", "phone", "chat_background"}) {
        if (!call.body.contains(key)) continue;
        const Json& value = call.body.at(key);
        if (!value.is_string() && !value.is_null()) return refuse(400, "资料格式不正确");
        if (std::string_view(key) == "theme" && !value.is_string()) return refuse(400, "资料格式不正确");
        (*call.user)[key] = value;
    }
    return ok({{"message", "资料已更新"}, {"user", publicUser(*call.user)}});
}

ScriptedAnswer changePassword(Call& call) {
    if (text(call.body, "old_password") != text(*call.user, "password")) return refuse(400, "原密码错误");
    const QString password = text(call.body, "new_password");
    if (password.size() < 6) return refuse(400, "新密码至少6位");
    (*call.user)["password"] = password;
    return ok({{"message", "密码修改成功"}});
}

ScriptedAnswer updateAiAvatar(Call& call) {
    if (!call.body.contains("ai_avatar_url") || !call.body.at("ai_avatar_url").is_string())
        return refuse(400, "头像地址不正确");
    const QString url = text(call.body, "ai_avatar_url");
    (*call.user)["ai_avatar_url"] = url.isEmpty() ? Json() : Json(url);
    return ok({{"message", "AI头像已更新"}});
}

ScriptedAnswer deleteAccount(Call& call) {
    if (text(call.body, "confirm_text") != QLatin1String("DELETE")) return refuse(400, "确认文字不正确");
    if (text(call.body, "password") != text(*call.user, "password")) return refuse(400, "密码错误");
    const qint64 id = call.user->at("id").get<qint64>();
    Json& users = call.world.state()["users"];
    for (auto it = users.begin(); it != users.end(); ++it) {
        if (it->at("id").get<qint64>() == id) {
            users.erase(it);
            break;
        }
    }
    call.world.revokeToken(call.token);
    return ok({{"message", "账号已删除"}});
}

struct Route {
    const char* method;
    const char* path;  // "{name}" segments match any one segment
    bool signedIn;     // needs a valid Bearer token
    Handler handler;
};

const Route kRoutes[] = {
    {"POST", "/ai/api/auth/login", false, login},
    {"POST", "/ai/api/auth/logout", false, logout},
    {"POST", "/ai/api/auth/register-with-verification", false, registerWithVerification},
    {"POST", "/ai/api/auth/reset-password", false, resetPassword},
    {"POST", "/ai/api/verification/send-code", false, sendCode},
    {"GET", "/ai/api/user/profile", true, profile},
    {"GET", "/ai/api/user/settings", true, settings},
    {"POST", "/ai/api/user/update-profile", true, updateProfile},
    {"POST", "/ai/api/user/change-password", true, changePassword},
    {"POST", "/ai/api/user/update-ai-avatar", true, updateAiAvatar},
    {"POST", "/ai/api/user/delete-account", true, deleteAccount},
};

QString bearerToken(const RecordedRequest& request) {
    const QByteArray header = request.header("authorization");
    if (!header.startsWith("Bearer ")) return {};
    return QString::fromUtf8(header.mid(7)).trimmed();
}

}  // namespace

DemoWorld::DemoWorld() : state_(Json::parse(kSeed)) {}

std::shared_ptr<DemoWorld> DemoWorld::install(LocalBackend& backend) {
    auto world = std::make_shared<DemoWorld>();
    world->backend_ = &backend;
    backend.setFallbackHandler([world](const RecordedRequest& request) { return world->handle(request); });
    backend.setFrameHandler([world](int socketId, const QString& text) { return world->handleFrame(socketId, text); });
    return world;
}

std::optional<ScriptedAnswer> DemoWorld::handle(const RecordedRequest& request) {
    for (const Route& route : kRoutes) {
        QHash<QString, QString> params;
        if (request.method != QLatin1String(route.method) ||
            !pathMatchesPattern(QString::fromLatin1(route.path), request.path, &params))
            continue;
        Call call{*this, request, std::move(params), request.json(), bearerToken(request)};
        if (call.body.is_discarded() || call.body.is_null()) call.body = Json::object();
        if (!call.body.is_object()) return refuse(400, "请求格式错误");
        if (route.signedIn) {
            call.user = userForToken(call.token);
            if (!call.user) return notSignedIn();
        }
        return route.handler(call);
    }
    return std::nullopt;
}

QStringList DemoWorld::handleFrame(int socketId, const QString& text) {
    const Json frame = json::tryParse(text.toUtf8());
    if (!frame.is_object() || !frame.contains("type") || !frame.at("type").is_string()) return {};
    const std::string type = frame.at("type").get<std::string>();
    if (type == "ping") return {QStringLiteral(R"({"type":"pong"})")};
    if (type == "auth") {
        Json* user = userForToken(::text(frame, "token"));
        const std::optional<qint64> claimed = json::lenientId(frame, "user_id");
        if (!user || !claimed || *claimed != user->at("id").get<qint64>())
            return {json::dump(Json{{"type", "error"}, {"message", "认证失败"}})};
        socketUsers_.insert(socketId, *claimed);
        return {QStringLiteral(R"({"type":"connected"})")};
    }
    return {};
}

Json* DemoWorld::user(qint64 id) {
    for (Json& user : state_["users"])
        if (user.at("id").get<qint64>() == id) return &user;
    return nullptr;
}

Json* DemoWorld::userNamed(const QString& username) {
    for (Json& user : state_["users"])
        if (text(user, "username") == username) return &user;
    return nullptr;
}

namespace {
QByteArray tokenSignature(const QByteArray& payload) {
    return QMessageAuthenticationCode::hash(payload, kTokenKey, QCryptographicHash::Sha256).toHex().left(32);
}
}  // namespace

QString DemoWorld::issueToken(qint64 userId) {
    const QByteArray nonce = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    const QByteArray payload = "demo." + QByteArray::number(userId) + '.' + nonce;
    return QString::fromLatin1(payload + '.' + tokenSignature(payload));
}

Json* DemoWorld::userForToken(const QString& token) {
    if (token.isEmpty() || revoked_.contains(token)) return nullptr;
    const QByteArray bytes = token.toLatin1();
    const qsizetype lastDot = bytes.lastIndexOf('.');
    if (lastDot < 0) return nullptr;
    const QByteArray payload = bytes.left(lastDot);
    const QList<QByteArray> parts = payload.split('.');
    if (parts.size() != 3 || parts[0] != "demo" || bytes.mid(lastDot + 1) != tokenSignature(payload)) return nullptr;
    bool ok = false;
    const qint64 id = parts[1].toLongLong(&ok);
    return ok ? user(id) : nullptr;
}

void DemoWorld::revokeToken(const QString& token) {
    if (!token.isEmpty()) revoked_.insert(token);
}

void DemoWorld::pushToUser(qint64 userId, const Json& frame) {
    if (!backend_) return;
    for (int id : backend_->openSocketIds())
        if (socketUsers_.value(id) == userId) backend_->sendTo(id, json::dump(frame));
}
