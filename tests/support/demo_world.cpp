/*
 * A scripted in-memory backend for tests: every account, friendship, message, note, record,
 * reminder and file sits in one JSON document parsed from kSeed, and the route handlers read and
 * change it in place. DemoWorld::install hands handle() to a LocalBackend as its fallback, which
 * matches each request against kRoutes. It then builds a Call holding the parsed body, the Bearer
 * token and, on signed-in routes, the user that token names, and passes it to a free handler.
 * Sockets become a user's once they send a valid "auth" frame, and pushToUser writes frames only
 * to those sockets. A timer on the injected clock calls pushDueReminders about every second;
 * without install, backend_ stays null and no frame or scheduled reply is sent.
 */
#include "support/demo_world.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QImage>
#include <QMessageAuthenticationCode>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

// These match the first seeded user; kVerificationCode is the only code codeWasSent and
// resetSecurityCode accept.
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
  "sent_codes": [],

  "friend_users": [
    {"id": 2, "username": "小明", "password": "demo1234", "email": "xiaoming@example.com", "avatar_url": null, "phone": "", "chat_background": null, "theme": "light", "ai_avatar_url": null, "created_at": "2024-01-01T08:00:00"},
    {"id": 3, "username": "小红", "password": "demo1234", "email": "xiaohong@example.com", "avatar_url": null, "phone": "", "chat_background": null, "theme": "light", "ai_avatar_url": null, "created_at": "2024-01-01T08:00:00"},
    {"id": 4, "username": "小刚", "password": "demo1234", "email": "xiaogang@example.com", "avatar_url": null, "phone": "", "chat_background": null, "theme": "light", "ai_avatar_url": null, "created_at": "2024-01-01T08:00:00"},
    {"id": 5, "username": "小美", "password": "demo1234", "email": "xiaomei@example.com", "avatar_url": null, "phone": "", "chat_background": null, "theme": "light", "ai_avatar_url": null, "created_at": "2024-01-01T08:00:00"}
  ],
  "friendships": [
    {"id": 1, "user_id": 1, "friend_id": 2, "status": "accepted", "remark": ""},
    {"id": 2, "user_id": 3, "friend_id": 1, "status": "accepted", "remark": ""},
    {"id": 3, "user_id": 4, "friend_id": 1, "status": "pending", "remark": "我是小刚，一起打球的",
     "requested_at": "2024-05-03 20:00:00"}
  ],
  "blocked": [],
  "reports": [],
  "messages": [
    {"id": 1, "sender_id": 2, "receiver_id": 1, "content": "晚上一起吃饭吗？", "message_type": "text",
     "file_id": null, "is_read": 0, "created_at": "2024-05-01 18:02:00"},
    {"id": 2, "sender_id": 1, "receiver_id": 2, "content": "好啊，七点见", "message_type": "text",
     "file_id": null, "is_read": 1, "created_at": "2024-05-01 18:05:00"},
    {"id": 3, "sender_id": 3, "receiver_id": 1, "content": "周末去爬山吧", "message_type": "text",
     "file_id": null, "is_read": 0, "created_at": "2024-05-02 09:30:00"}
  ],
  "guestbook_config": {
    "mood_tags": {
      "happy": {"emoji": "😊", "label": "开心"},
      "thankful": {"emoji": "🙏", "label": "感谢"},
      "cheer": {"emoji": "💪", "label": "加油"},
      "miss": {"emoji": "🥺", "label": "想念"}
    },
    "bg_colors": ["#FFF9C4", "#FFCCBC", "#C8E6C9", "#BBDEFB", "#E1BEE7"],
    "reaction_types": {"like": "👍", "love": "❤️", "haha": "😂"}
  },
  "notes": [
    {"id": 1, "owner_id": 1, "author_id": 2, "content": "生日快乐！", "mood_tag": "happy", "bg_color": "#FFF59D",
     "rotation": -2.5, "images": [{"file_path": "uploads/guestbook/cake.jpg"}], "parent_id": null,
     "visibility": "all_friends", "reactions": {"like": {"count": 2}, "love": {"count": 1}},
     "created_at": "2024-05-01 08:00:00", "viewed": false},
    {"id": 2, "owner_id": 1, "author_id": 3, "content": "谢谢你上次的帮忙", "mood_tag": "thankful", "bg_color": "#C8E6C9",
     "rotation": "1.5", "images": [], "parent_id": null, "visibility": "all_friends", "reactions": {},
     "created_at": "2024-05-02 10:00:00", "viewed": false},
    {"id": 3, "owner_id": 1, "author_id": 1, "content": "不客气～", "mood_tag": null, "bg_color": null,
     "rotation": 0, "images": [], "parent_id": 2, "visibility": "all_friends", "reactions": {},
     "created_at": "2024-05-02 10:05:00", "viewed": true}
  ],

  "hidden_buttons": [],
  "button_usage": [{"button_name": "提醒", "usage_count": 3}, {"button_name": "记录", "usage_count": 1}],
  "system_categories": [{"id": 1, "name": "学习", "enabled": true}, {"id": 2, "name": "计划", "enabled": true}],
  "custom_categories": [{"id": 1, "name": "读书"}],
  "records": [
    {"id": 1, "subcategory_name": "读书", "title": "三体", "content": "", "status": "pending", "sort_order": 1,
     "created_at": "2024-05-01 09:00:00", "completed_at": null, "source": "chat"},
    {"id": 2, "subcategory_name": "读书", "title": "活着", "content": "", "status": "completed", "sort_order": 0,
     "created_at": "2024-04-20 21:00:00", "completed_at": "2024-04-28 22:00:00", "source": "chat"}
  ],
  "plans": [
    {"id": 1, "title": "周末整理房间", "content": null, "status": "pending", "sort_order": 0,
     "created_at": "2024-05-01 09:00:00", "completed_at": null, "source": "chat"}
  ],
  "work_tasks": [
    {"id": 1, "title": "写周报", "content": null, "priority": null, "status": "pending", "sort_order": 2,
     "created_at": "2024-05-01 09:00:00", "completed_at": null, "source": "chat"},
    {"id": 2, "title": "准备周一例会", "content": null, "priority": "high", "status": "pending", "sort_order": 1,
     "created_at": "2024-05-01 09:10:00", "completed_at": null, "source": "chat"},
    {"id": 3, "title": "提交报销单", "content": null, "priority": null, "status": "completed", "sort_order": 0,
     "created_at": "2024-04-29 14:00:00", "completed_at": "2024-04-30 10:00:00", "source": "chat"}
  ],
  "reminders": [
    {"id": 1, "user_id": 1, "creator_id": 1, "content": "喝水", "remind_in_minutes": -5, "repeat_type": "hourly",
     "confirmed": false},
    {"id": 2, "user_id": 1, "creator_id": 1, "content": "给妈妈打电话", "remind_in_minutes": 180, "repeat_type": "once",
     "confirmed": false},
    {"id": 3, "user_id": 1, "creator_id": 2, "content": "记得带伞", "remind_in_minutes": -10, "repeat_type": "once",
     "confirmed": false}
  ],
  "security_code": null,
  "public_pictures": [],

  "files": [
    {"id": 1, "user_id": 1, "original_name": "风景.png", "mime_type": "image/png", "description": "示例图片",
     "created_at": "2024-05-01 12:00:00"},
    {"id": 2, "user_id": 1, "original_name": "会议纪要.txt", "mime_type": "text/plain", "description": "示例文档",
     "created_at": "2024-05-01 12:05:00"},
    {"id": 3, "user_id": 1, "original_name": "海边日落.jpg", "mime_type": "image/jpeg", "description": "去年夏天的海边",
     "created_at": "today"},
    {"id": 4, "user_id": 1, "original_name": "年度报告.pdf", "mime_type": "application/pdf", "description": "Report 2024",
     "created_at": "2024-06-03 09:30:00"},
    {"id": 5, "user_id": 1, "original_name": "项目计划.docx", "description": "第三季度计划",
     "mime_type": "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
     "created_at": "2024-06-10 14:20:00"},
    {"id": 6, "user_id": 1, "original_name": "预算表.xlsx", "description": "家庭预算",
     "mime_type": "application/vnd.ms-excel", "created_at": "2024-06-12 20:00:00"},
    {"id": 7, "user_id": 1, "original_name": "旅行视频.mp4", "mime_type": "video/mp4", "description": "新疆旅行",
     "thumbnail_path": "/api/file/7/thumbnail", "created_at": "today"},
    {"id": 8, "user_id": 1, "original_name": "晨间音乐.mp3", "mime_type": "audio/mpeg", "description": "",
     "created_at": "2024-07-01 07:00:00"},
    {"id": 9, "user_id": 1, "original_name": "照片备份.zip", "mime_type": "application/zip", "description": "手机照片",
     "created_at": "2024-07-02 22:10:00"},
    {"id": 10, "user_id": 1, "original_name": "设备数据.bin", "mime_type": "application/octet-stream",
     "description": "", "created_at": "2024-07-05 08:45:00"}
  ],
  "file_bodies": {
    "1": "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==",
    "2": "5Lya6K6u57qq6KaBCjEuIOWRqOaKpeS6juWRqOS6lOS6pAoyLiDkuIvlkajlvIDlkK/mlrDpobnnm64K"
  }
})json";

// What the assistant answers every sent text with.
const char kAssistantReply[] = "好的，已记下：";

// Signs demo tokens only; it guards nothing outside this fixture.
const QByteArray kTokenKey = "tovimo-demo-world-token-key";

// The fields a user record shows to clients; password and settings are left out, so publicUser
// never returns them.
const char* const kPublicUserKeys[] = {"id",    "username",      "email",     "avatar_url", "phone", "chat_background",
                                       "theme", "ai_avatar_url", "created_at"};

Json publicUser(const Json& user) {
    Json out = Json::object();
    // A missing field becomes null, so every public user carries all nine keys.
    for (const char* key : kPublicUserKeys) out[key] = user.contains(key) ? user.at(key) : Json();
    return out;
}

// The body's keys are copied beside "success": true, and a "success" key in the body would
// overwrite it.
ScriptedAnswer ok(Json body = Json::object()) {
    Json out = {{"success", true}};
    for (auto& [key, value] : body.items()) out[key] = value;
    return ScriptedAnswer::json(200, out);
}

// A refusal the client can show whichever key it reads.
ScriptedAnswer refuse(int status, const char* text) {
    return ScriptedAnswer::json(status, Json{{"success", false}, {"message", text}, {"error", text}});
}

// Unlike refuse, this answer has no "success" key, only "error", with status 401.
ScriptedAnswer notSignedIn() { return ScriptedAnswer::json(401, Json{{"error", "未登录"}}); }

// Gives a null QString when the body is not an object, lacks the key or holds a non-string there,
// so a numeric value reads as empty.
QString text(const Json& body, const char* key) {
    return body.is_object() && body.contains(key) && body.at(key).is_string() ? body.at(key).get<QString>() : QString();
}

// One per matched request, built in DemoWorld::handle; it refers to the world and the request, so
// it is only good while the handler runs.
struct Call {
    DemoWorld& world;
    const RecordedRequest& request;
    QHash<QString, QString> params;  // the {name} segments of the route's path
    Json body;                       // the JSON body; an empty object when there is none
    // The Bearer token, empty when the header is missing or not of that form; logout and
    // deleteAccount revoke it.
    QString token;
    Json* user = nullptr;  // the signed-in user on routes that need one
};

using Handler = ScriptedAnswer (*)(Call&);

// --- account ---

ScriptedAnswer signedInAnswer(Call& call, Json& user, const char* message) {
    // A fresh token is issued on each sign-in, and the user's public fields are laid out flat
    // beside the message and token.
    Json out = {{"message", message}, {"token", call.world.issueToken(user.at("id").get<qint64>())}};
    const Json fields = publicUser(user);
    for (const auto& [key, value] : fields.items()) out[key] = value;
    return ok(out);
}

// userNamed searches the accounts and then the friends, taking the first exact, case-sensitive
// match; the password is compared as plain text.
ScriptedAnswer login(Call& call) {
    const QString username = text(call.body, "username");
    const QString password = text(call.body, "password");
    if (username.isEmpty() || password.isEmpty()) return refuse(400, "用户名和密码不能为空");
    Json* user = call.world.userNamed(username);
    // An unknown name and a wrong password get the same refusal.
    if (!user || text(*user, "password") != password) return refuse(401, "用户名或密码错误");
    return signedInAnswer(call, *user, "登录成功");
}

// Not a signed-in route: whatever token came is revoked, even one that never verified, and the
// answer is always success.
ScriptedAnswer logout(Call& call) {
    call.world.revokeToken(call.token);
    return ok({{"message", "已退出登录"}});
}

// The code must equal kVerificationCode and a matching sent_codes entry must exist for this exact
// email and type. Nothing here removes entries, so one send lets the code be used any number of
// times.
bool codeWasSent(Call& call, const QString& email, const char* codeType, const QString& code) {
    if (code != DemoWorld::kVerificationCode) return false;
    for (const Json& sent : call.world.state()["sent_codes"])
        if (text(sent, "contact_value") == email && text(sent, "code_type") == QLatin1String(codeType)) return true;
    return false;
}

// Only the "users" list is searched, case-insensitively; an empty email matches nothing.
Json* userWithEmail(DemoWorld& world, const QString& email) {
    for (Json& user : world.state()["users"])
        if (!email.isEmpty() && text(user, "email").compare(email, Qt::CaseInsensitive) == 0) return &user;
    return nullptr;
}

// The checks run in this order: contact type and '@', then a taken email for "register", an
// unknown one for "reset_password", and only then the type. So "login" with a free email is
// refused as a wrong type.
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

// Defined with the data helpers below.
qint64 nextId(const Json& list);

// The password length is counted in UTF-16 units by QString::size. The username and email checks
// look at both user lists through userNamed and at the accounts through userWithEmail.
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
    // After every seeded person, the friends included: a new user never takes a friend's id.
    const qint64 id = std::max(nextId(call.world.state()["users"]), nextId(call.world.state()["friend_users"]));
    // created_at is ISO with a "T" and comes from the system clock, not the world's clock.
    // Settings start as a copy of default_settings.
    Json user = {{"id", id},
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
    // The answer is built from the stored element, not the local copy.
    return signedInAnswer(call, call.world.state()["users"].back(), "注册成功");
}

// An unknown email is refused with 404 before the code is checked, and the new password's length
// is checked only after a valid code.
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

// publicUser keeps the password and settings out of the profile.
ScriptedAnswer profile(Call& call) { return ok({{"user", publicUser(*call.user)}}); }

// A user without settings (the seeded friends have none) gets an empty object.
ScriptedAnswer settings(Call& call) { return ok({{"settings", call.user->value("settings", Json::object())}}); }

// Only these three keys are taken; each may be a string or null, except theme, which must be a
// string.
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
    // The old password is compared with the stored one as plain text; a missing field reads as
    // empty.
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
    // The confirmation must be exactly the upper-case word, then the current password must match.
    if (text(call.body, "confirm_text") != QLatin1String("DELETE")) return refuse(400, "确认文字不正确");
    if (text(call.body, "password") != text(*call.user, "password")) return refuse(400, "密码错误");
    const qint64 id = call.user->at("id").get<qint64>();
    // Both lists are searched, so a seeded friend who signed in can delete himself too; at most
    // one record per list is erased.
    for (const char* list : {"users", "friend_users"}) {
        Json& users = call.world.state()[list];
        for (auto it = users.begin(); it != users.end(); ++it) {
            if (it->at("id").get<qint64>() == id) {
                users.erase(it);
                break;
            }
        }
    }
    // Other tokens of this user stop working as well, since userForToken finds no user for the id
    // any more.
    call.world.revokeToken(call.token);
    return ok({{"message", "账号已删除"}});
}

// --- shared helpers of the data routes ---

const char kTimeFormat[] = "yyyy-MM-dd HH:mm:ss";

// Uses the system clock, unlike DemoWorld::now; the created_at and completed_at of items and
// uploads come from here.
QString now() { return QDateTime::currentDateTime().toString(QLatin1String(kTimeFormat)); }

// A reminder time as clients send it: "yyyy-MM-dd HH:mm", with ":ss", or ISO with "T" and
// milliseconds; an invalid QDateTime for anything else.
QDateTime reminderTime(const QString& text) {
    // Formats are tried in this order and the first valid parse wins; "2024-05-01 18:02" fails the
    // first and matches the second.
    for (const char* format : {kTimeFormat, "yyyy-MM-dd HH:mm", "yyyy-MM-ddTHH:mm:ss.zzz", "yyyy-MM-ddTHH:mm:ss"}) {
        const QDateTime at = QDateTime::fromString(text, QLatin1String(format));
        if (at.isValid()) return at;
    }
    return {};
}

qint64 idOf(const Json& record) {
    // A missing or non-integer id reads as 0, and nextId never hands out 0, so a lookup with a
    // defaulted id finds nothing.
    return record.value("id", Json(0)).is_number_integer() ? record.at("id").get<qint64>() : 0;
}

// One more than the highest id; an empty list gives 1. Erasing the highest record frees its id:
// with ids 1, 2, 3 and 3 erased, the next is 3 again.
qint64 nextId(const Json& list) {
    qint64 id = 0;
    for (const Json& item : list) id = std::max(id, idOf(item));
    return id + 1;
}

// Returns the first record with that id.
Json* byId(Json& list, qint64 id) {
    for (Json& item : list)
        if (idOf(item) == id) return &item;
    return nullptr;
}

// Erases only the first record with that id and reports whether there was one.
bool eraseById(Json& list, qint64 id) {
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (idOf(*it) != id) continue;
        list.erase(it);
        return true;
    }
    return false;
}

// Callers turn a missing value into 0 with value_or, which matches no record.
std::optional<qint64> number(const Json& body, const char* key) { return json::lenientId(body, key); }

// Only on signed-in routes, where handle has set call.user.
qint64 me(const Call& call) { return call.user->at("id").get<qint64>(); }

// Every user of the world: the signed-in accounts and the demo's friends.
Json* anyUser(DemoWorld& world, qint64 id) { return world.user(id); }

// Empty when no user has that id.
QString nameOf(DemoWorld& world, qint64 id) {
    const Json* user = anyUser(world, id);
    return user ? text(*user, "username") : QString();
}

// --- assistant chat ---

// A time of day in the text ("9点", "9:30", "明天8点") becomes a reminder the answer reports.
std::optional<QDateTime> timeInText(const QString& message) {
    // One or two digits, then either a colon (ASCII or full-width) and two digits, or 点 with an
    // optional 半. "下午3点半" gives hour 3 and minute 30.
    static const QRegularExpression pattern(QStringLiteral("(\\d{1,2})(?:[:：](\\d{2})|点(半)?)"));
    const QRegularExpressionMatch m = pattern.match(message);
    if (!m.hasMatch()) return std::nullopt;
    int hour = m.captured(1).toInt();
    const int minute = m.captured(2).isEmpty() ? (m.captured(3).isEmpty() ? 0 : 30) : m.captured(2).toInt();
    // With 下午 or 晚上 an hour below 12 moves to the afternoon: "下午3点半" becomes 15:30.
    if ((message.contains(QStringLiteral("下午")) || message.contains(QStringLiteral("晚上"))) && hour < 12) hour += 12;
    // "25点" and "9:75" give no reminder.
    if (hour > 23 || minute > 59) return std::nullopt;
    // Built on today's system date and clock, not the world's.
    QDateTime at(QDate::currentDate(), QTime(hour, minute));
    // With 明天, or when the time has already passed today, it moves a day on: at 10:00, "9点" means
    // tomorrow at 9:00.
    if (message.contains(QStringLiteral("明天")) || at <= QDateTime::currentDateTime()) at = at.addDays(1);
    return at;
}

// The default, a null QString, means no subcategory filter in withStatus.
Json withStatus(const Json& list, const QString& status, const QString& subcategory = {});

// A category's name (工作, an enabled system category, a custom one) is answered with its open
// items, numbered, or, when it has none, with the offer to add one.
std::optional<ScriptedAnswer> categoryAnswer(Call& call, const QString& message) {
    Json& state = call.world.state();
    // 工作 is always known and lists the work tasks; other names must equal the whole trimmed
    // message.
    bool known = message == QStringLiteral("工作");
    // Any system category with that name counts; the loop does not look at "enabled".
    for (const char* list : {"system_categories", "custom_categories"})
        for (const Json& category : state[list])
            if (text(category, "name") == message) known = true;
    if (!known) return std::nullopt;
    const Json items = message == QStringLiteral("工作")
                           ? withStatus(state["work_tasks"], QStringLiteral("pending"))
                           : withStatus(state["records"], QStringLiteral("pending"), message);
    if (items.empty())
        return ok({{"response", QStringLiteral("暂无") + message + QStringLiteral("，要添加一条吗？")},
                   {"subcategory_name", message},
                   {"empty_list", true},
                   {"add_action", true}});
    // With the seed, "读书" has one pending record, so the reply is "未完成读书（共1个）：" and a numbered
    // line with its title.
    QString reply = QStringLiteral("未完成") + message + QStringLiteral("（共%1个）：").arg(items.size());
    int n = 0;
    for (const Json& item : items) reply += QStringLiteral("\n%1. ").arg(++n) + text(item, "title");
    return ok({{"response", reply}, {"subcategory_name", message}});
}

// A text with 私密 in it is held back until the user proves himself with the security code:
// the world asks to create one while there is none.
ScriptedAnswer protectedAnswer(Call& call, const QString& message) {
    Json& state = call.world.state();
    // Each protected text replaces the one held before, so only the latest waits for verification.
    state["withheld_answer"] = QStringLiteral("🔒 受保护的内容：") + message;
    // The action asks for a new code while none is set and for verification once one exists.
    const bool hasCode = !state["security_code"].is_null();
    return ok({{"response", "这条内容受安全验证码保护，请先验证。"},
               {"needs_verification", true},
               {"security_action", hasCode ? "verify_code" : "create_code"},
               {"reset_available", hasCode}});
}

// What verifying or resetting the code gives: the answer held back, once.
QString withheldAnswer(DemoWorld& world, const QString& otherwise) {
    Json& state = world.state();
    const QString answer = text(state, "withheld_answer");
    // Erased on reading, so a second verification gets the fallback text.
    state.erase("withheld_answer");
    return answer.isEmpty() ? otherwise : answer;
}

// Order decides the answer: a category name lists items, then a text with 私密 is held back, and
// only after these is a time looked for. A protected text with a time in it makes no reminder.
ScriptedAnswer chat(Call& call) {
    const QString message = text(call.body, "message").trimmed();
    if (message.isEmpty()) return refuse(400, "消息不能为空");
    Json& state = call.world.state();
    if (std::optional<ScriptedAnswer> list = categoryAnswer(call, message)) return *list;
    if (message.contains(QStringLiteral("私密"))) return protectedAnswer(call, message);
    Json answer = {{"response", QString::fromUtf8(kAssistantReply) + message}, {"detected_plans", Json::array()}};
    if (const std::optional<QDateTime> at = timeInText(message)) {
        // A once-only, unconfirmed reminder for the sender; its id goes back in detected_reminders
        // so the client can address it.
        Json reminder = {{"id", nextId(state["reminders"])},
                         {"user_id", me(call)},
                         {"creator_id", me(call)},
                         {"content", message},
                         {"remind_time", at->toString(QLatin1String(kTimeFormat))},
                         {"repeat_type", "once"},
                         {"confirmed", false}};
        state["reminders"].push_back(reminder);
        answer["detected_reminders"] = Json::array({{{"content", message},
                                                     {"remind_time", reminder["remind_time"]},
                                                     {"recurrence", nullptr},
                                                     {"id", reminder["id"]}}});
    } else {
        answer["detected_reminders"] = Json::array();
    }
    return ok(answer);
}

ScriptedAnswer setSecurityCode(Call& call) {
    const QString code = text(call.body, "security_code");
    // Length in UTF-16 units; any code already set is simply replaced.
    if (code.size() < 4) return refuse(400, "安全验证码至少4位");
    if (code != text(call.body, "confirm_security_code")) return refuse(400, "两次输入的验证码不一致");
    call.world.state()["security_code"] = code;
    return ok({{"message", "安全验证码已设置"}});
}

ScriptedAnswer verifySecurityCode(Call& call) {
    const Json& stored = call.world.state()["security_code"];
    // With no code set, the answer is a success that asks the client to create one.
    if (stored.is_null()) return ok({{"needs_verification", true}, {"security_action", "create_code"}});
    // A wrong code is answered with status 200 and success false, plus reset_available.
    if (text(call.body, "security_code") != stored.get<QString>())
        return ScriptedAnswer::json(200,
                                    Json{{"success", false}, {"message", "验证码错误"}, {"reset_available", true}});
    return ok({{"response", withheldAnswer(call.world, QStringLiteral("验证通过，这是受保护的内容。"))}});
}

// Sends nothing; resetSecurityCode accepts the fixed kVerificationCode whether or not this was
// called.
ScriptedAnswer requestSecurityReset(Call& call) { return ok({{"message", "重置验证码已发送到邮箱"}}); }

ScriptedAnswer resetSecurityCode(Call& call) {
    if (text(call.body, "verification_code") != DemoWorld::kVerificationCode) return refuse(400, "邮箱验证码错误");
    const QString code = text(call.body, "new_security_code");
    // One refusal covers a code that is too short and one that does not match its confirmation.
    if (code.size() < 4 || code != text(call.body, "confirm_security_code")) return refuse(400, "新验证码不一致");
    call.world.state()["security_code"] = code;
    return ok({{"response", withheldAnswer(call.world, QStringLiteral("安全验证码已重置"))}});
}

// --- quick buttons and categories ---

ScriptedAnswer hiddenButtons(Call& call) { return ok({{"hidden", call.world.state()["hidden_buttons"]}}); }

// The first entry with the name is removed and, when hiding, appended again, so hiding twice
// leaves one entry and showing an unlisted name still succeeds.
ScriptedAnswer setButtonShown(Call& call, bool shown) {
    const QString name = text(call.body, "button_name");
    if (name.isEmpty()) return refuse(400, "按键名不能为空");
    Json& hidden = call.world.state()["hidden_buttons"];
    for (auto it = hidden.begin(); it != hidden.end(); ++it)
        if (it->get<QString>() == name) {
            hidden.erase(it);
            break;
        }
    if (!shown) hidden.push_back(name);
    return ok();
}
ScriptedAnswer showButton(Call& call) { return setButtonShown(call, true); }
ScriptedAnswer hideButton(Call& call) { return setButtonShown(call, false); }

ScriptedAnswer usageStats(Call& call) { return ok({{"stats", call.world.state()["button_usage"]}}); }

// An entry with the name gets one more use; otherwise an entry with count 1 is appended, even for
// an empty name.
ScriptedAnswer recordUsage(Call& call) {
    const QString name = text(call.body, "button_name");
    Json& stats = call.world.state()["button_usage"];
    for (Json& item : stats) {
        if (text(item, "button_name") != name) continue;
        item["usage_count"] = item["usage_count"].get<qint64>() + 1;
        return ok();
    }
    stats.push_back({{"button_name", name}, {"usage_count", 1}});
    return ok();
}

ScriptedAnswer enabledCategories(Call& call) {
    Json enabled = Json::array();
    for (const Json& c : call.world.state()["system_categories"])
        if (c.value("enabled", false)) enabled.push_back(c);
    return ok({{"enabled", enabled}});
}

ScriptedAnswer customCategories(Call& call) { return ok({{"categories", call.world.state()["custom_categories"]}}); }

// The name is trimmed and must not equal an existing one exactly, case included.
ScriptedAnswer addCategory(Call& call) {
    const QString name = text(call.body, "name").trimmed();
    if (name.isEmpty()) return refuse(400, "类别名称不能为空");
    Json& list = call.world.state()["custom_categories"];
    for (const Json& c : list)
        if (text(c, "name") == name) return refuse(400, "类别已存在");
    list.push_back({{"id", nextId(list)}, {"name", name}});
    return ok({{"category", list.back()}});
}

// Removes the custom category and every record filed under its name, whatever its status, and
// reports how many records went as affected_tasks.
ScriptedAnswer deleteCategory(Call& call) {
    Json& list = call.world.state()["custom_categories"];
    const Json* category = byId(list, number(call.body, "id").value_or(0));
    if (!category) return refuse(404, "类别不存在");
    // The name is copied before the category is erased, since the pointer is dead afterwards.
    const QString name = text(*category, "name");
    Json& records = call.world.state()["records"];
    qint64 affected = 0;
    for (auto it = records.begin(); it != records.end();) {
        if (text(*it, "subcategory_name") != name) {
            ++it;
            continue;
        }
        // erase returns the next element, so the loop does not advance after removing.
        it = records.erase(it);
        ++affected;
    }
    eraseById(list, number(call.body, "id").value_or(0));
    return ok({{"affected_tasks", affected}});
}

// --- records, plans and work tasks ---

// The items of a list as the backend orders them: the highest sort_order first (a drag in the
// task list sheet numbers the top row highest), equal ones as stored.
Json withStatus(const Json& list, const QString& status, const QString& subcategory) {
    std::vector<Json> out;
    for (const Json& item : list) {
        // A null subcategory skips this filter; an empty but non-null one keeps only records with
        // an empty or missing subcategory_name.
        if (!subcategory.isNull() && text(item, "subcategory_name") != subcategory) continue;
        // An empty status keeps every status.
        if (!status.isEmpty() && text(item, "status") != status) continue;
        out.push_back(item);
    }
    const auto order = [](const Json& item) {
        const Json value = item.value("sort_order", Json());
        // A missing or non-integer sort_order counts as 0.
        return value.is_number_integer() ? value.get<qint64>() : qint64(0);
    };
    // Highest first and stable: the seeded work tasks, with sort_order 2, 1, 0, come out as ids 1,
    // 2, 3.
    std::stable_sort(out.begin(), out.end(), [&](const Json& a, const Json& b) { return order(a) > order(b); });
    return Json(out);
}

// A record, plan or task changed by the fields of a body.
ScriptedAnswer changeItem(Call& call, const char* list, const char* idKey) {
    // The id's key differs by caller: records use "record_id", work tasks "id".
    Json* item = byId(call.world.state()[list], number(call.body, idKey).value_or(0));
    if (!item) return refuse(404, "记录不存在");
    for (const char* key : {"title", "status", "sort_order"})
        if (call.body.contains(key)) (*item)[key] = call.body.at(key);
    if (call.body.contains("status"))
        (*item)["completed_at"] = text(call.body, "status") == QLatin1String("completed") ? Json(now()) : Json();
    return ok();
}

ScriptedAnswer removeItem(Call& call, const char* list) {
    // Every list deletes by the body's "id" key.
    if (!eraseById(call.world.state()[list], number(call.body, "id").value_or(0))) return refuse(404, "记录不存在");
    return ok();
}

Json newItem(const Json& list, const QString& title) {
    return {{"id", nextId(list)},        {"title", title},      {"content", nullptr},      {"status", "pending"},
            {"sort_order", list.size()}, {"created_at", now()}, {"completed_at", nullptr}, {"source", "app"}};
}

ScriptedAnswer records(Call& call) {
    // Anything else than a list tells the client there is nothing to show.
    return ScriptedAnswer::json(200, withStatus(call.world.state()["records"], call.request.queryValue("status"),
                                                call.request.queryValue("subcategory_name")));
}

ScriptedAnswer addRecord(Call& call) {
    const QString title = text(call.body, "title").trimmed();
    if (title.isEmpty()) return refuse(400, "标题不能为空");
    Json& list = call.world.state()["records"];
    Json record = newItem(list, title);
    // A missing subcategory or content is stored as an empty string, replacing the null content of
    // newItem.
    record["subcategory_name"] = text(call.body, "subcategory_name");
    record["content"] = text(call.body, "content");
    list.push_back(record);
    return ok({{"id", record["id"]}});
}

// Updates take "record_id", while deleteRecord takes "id".
ScriptedAnswer updateRecord(Call& call) { return changeItem(call, "records", "record_id"); }
ScriptedAnswer deleteRecord(Call& call) { return removeItem(call, "records"); }
// The plan endpoints change the work tasks: the task list sheet edits them through these.
ScriptedAnswer updatePlan(Call& call) { return changeItem(call, "work_tasks", "id"); }
ScriptedAnswer deletePlan(Call& call) { return removeItem(call, "work_tasks"); }

// No subcategory filter here; the status query alone narrows the list.
ScriptedAnswer workTasks(Call& call) {
    return ok({{"tasks", withStatus(call.world.state()["work_tasks"], call.request.queryValue("status"))}});
}

ScriptedAnswer addWorkTask(Call& call) {
    const QString title = text(call.body, "title").trimmed();
    if (title.isEmpty()) return refuse(400, "标题不能为空");
    Json& list = call.world.state()["work_tasks"];
    Json task = newItem(list, title);
    // Copied as sent, null when absent.
    task["priority"] = call.body.value("priority", Json());
    list.push_back(task);
    return ok({{"id", task["id"]}});
}

ScriptedAnswer updateWorkTask(Call& call) { return changeItem(call, "work_tasks", "id"); }

// --- reminders ---

Json serverReminder(DemoWorld& world, const Json& r) {
    // A reminder is a friend's when its creator differs from its owner; only then is creator_name
    // filled.
    const qint64 creator = r.at("creator_id").get<qint64>();
    const bool fromFriend = creator != r.at("user_id").get<qint64>();
    // "triggered" compares the stored time with the world's clock, not the system's.
    return {{"id", r["id"]},
            {"content", r["content"]},
            {"remind_time", r["remind_time"]},
            {"repeat_type", r["repeat_type"]},
            {"status", r["confirmed"].get<bool>() ? "confirmed" : "pending"},
            {"triggered", reminderTime(text(r, "remind_time")) <= world.now() ? 1 : 0},
            {"is_friend_reminder", fromFriend ? 1 : 0},
            {"creator_name", fromFriend ? Json(nameOf(world, creator)) : Json()}};
}

// The signed-in user's reminders; friendSet: only those a friend set (true) or only their own (false).
Json remindersOf(Call& call, std::optional<bool> friendSet, bool dueAndOpen) {
    // Only reminders owned by the signed-in user are taken; a nullopt friendSet keeps both kinds,
    // and dueAndOpen drops confirmed ones and those not yet due.
    Json out = Json::array();
    const QDateTime current = call.world.now();
    for (const Json& r : call.world.state()["reminders"]) {
        if (r.at("user_id").get<qint64>() != me(call)) continue;
        const bool fromFriend = r.at("creator_id").get<qint64>() != me(call);
        if (friendSet && *friendSet != fromFriend) continue;
        // Right after the start, the seed's own reminder due five minutes earlier passes as
        // personal, and the friend-set one due ten minutes earlier as a friend's; the one in 180
        // minutes does not.
        if (dueAndOpen && (r.at("confirmed").get<bool>() || reminderTime(text(r, "remind_time")) > current)) continue;
        out.push_back(serverReminder(call.world, r));
    }
    return out;
}

ScriptedAnswer reminders(Call& call) { return ok({{"reminders", remindersOf(call, std::nullopt, false)}}); }
ScriptedAnswer unconfirmedPersonal(Call& call) { return ok({{"reminders", remindersOf(call, false, true)}}); }
ScriptedAnswer unconfirmedFriend(Call& call) { return ok({{"reminders", remindersOf(call, true, true)}}); }

Json* ownReminder(Call& call, const char* idKey) {
    // A reminder owned by another user reads as missing, so a creator cannot change one he set for
    // a friend.
    Json* r = byId(call.world.state()["reminders"], number(call.body, idKey).value_or(0));
    return r && r->at("user_id").get<qint64>() == me(call) ? r : nullptr;
}

// Both confirm routes land here and read "reminder_id".
ScriptedAnswer confirmReminder(Call& call) {
    Json* r = ownReminder(call, "reminder_id");
    if (!r) return refuse(404, "提醒不存在");
    (*r)["confirmed"] = true;
    return ok({{"message", "提醒已确认"}});
}

ScriptedAnswer snoozeReminder(Call& call) {
    Json* r = ownReminder(call, "id");
    if (!r) return refuse(404, "提醒不存在");
    QDateTime at = call.world.now();
    // Tomorrow on the world clock's date, at the reminder's old time of day, or at the current
    // time when the old one does not parse.
    if (text(call.body, "snooze_type") == QLatin1String("tomorrow_same_time")) {
        const QDateTime was = reminderTime(text(*r, "remind_time"));
        at = QDateTime(at.date().addDays(1), was.isValid() ? was.time() : at.time());
    } else {
        // Otherwise the snooze is a number of minutes, 60 when absent: at 10:00 with 15 the
        // reminder moves to 10:15.
        at = at.addSecs(60 * number(call.body, "minutes").value_or(60));
    }
    (*r)["remind_time"] = at.toString(QLatin1String(kTimeFormat));
    (*r)["confirmed"] = false;
    return ok({{"message", QStringLiteral("已延迟到 ") + at.toString(QStringLiteral("MM-dd HH:mm"))}});
}

ScriptedAnswer ackReminder(Call& call) {
    // Checks only that the reminder is the user's own; nothing changes.
    if (!ownReminder(call, "reminder_id")) return refuse(404, "提醒不存在");
    return ok();
}

ScriptedAnswer addReminder(Call& call) {
    // The content comes from "message". A missing remind_time is stored as an empty string, which
    // never parses and so never falls due.
    const QString content = text(call.body, "message").trimmed();
    if (content.isEmpty()) return refuse(400, "提醒内容不能为空");
    Json& list = call.world.state()["reminders"];
    list.push_back({{"id", nextId(list)},
                    {"user_id", me(call)},
                    {"creator_id", me(call)},
                    {"content", content},
                    {"remind_time", text(call.body, "remind_time")},
                    {"repeat_type", text(call.body, "repeat_type")},
                    {"confirmed", false}});
    return ok({{"id", list.back()["id"]}});
}

ScriptedAnswer updateReminder(Call& call) {
    Json* r = ownReminder(call, "id");
    if (!r) return refuse(404, "提醒不存在");
    // Copied as sent; any change makes the reminder unconfirmed again.
    for (const char* key : {"content", "remind_time", "repeat_type"})
        if (call.body.contains(key)) (*r)[key] = call.body.at(key);
    (*r)["confirmed"] = false;
    return ok();
}

ScriptedAnswer deleteReminder(Call& call) {
    // Ownership is checked first, then the same id is erased.
    if (!ownReminder(call, "id")) return refuse(404, "提醒不存在");
    eraseById(call.world.state()["reminders"], number(call.body, "id").value_or(0));
    return ok();
}

// An accepted friendship in either direction counts; a pending one does not.
bool areFriends(DemoWorld& world, qint64 a, qint64 b) {
    for (const Json& f : world.state()["friendships"]) {
        const qint64 x = f.at("user_id").get<qint64>(), y = f.at("friend_id").get<qint64>();
        if (text(f, "status") == QLatin1String("accepted") && ((x == a && y == b) || (x == b && y == a))) return true;
    }
    return false;
}

// The reminder is stored under the friend's user_id with the caller as creator, so it shows up in
// the friend's friend-reminder list and pushes, not in the caller's.
ScriptedAnswer createFriendReminder(Call& call) {
    const qint64 friendId = number(call.body, "friend_id").value_or(0);
    if (!areFriends(call.world, me(call), friendId)) return refuse(403, "只能给好友设置提醒");
    Json& list = call.world.state()["reminders"];
    list.push_back({{"id", nextId(list)},
                    {"user_id", friendId},
                    {"creator_id", me(call)},
                    {"content", text(call.body, "content")},
                    {"remind_time", text(call.body, "remind_time")},
                    {"repeat_type", text(call.body, "repeat_type")},
                    {"confirmed", false}});
    return ok({{"message", QStringLiteral("已为") + nameOf(call.world, friendId) + QStringLiteral("设置提醒")},
               {"reminder_id", list.back()["id"]}});
}

// --- friends ---

ScriptedAnswer friends(Call& call) {
    // For each accepted friendship that includes the caller, the other side is listed; the avatar
    // is null when that user no longer exists.
    Json out = Json::array();
    for (const Json& f : call.world.state()["friendships"]) {
        if (text(f, "status") != QLatin1String("accepted")) continue;
        const qint64 x = f.at("user_id").get<qint64>(), y = f.at("friend_id").get<qint64>();
        if (x != me(call) && y != me(call)) continue;
        const qint64 other = x == me(call) ? y : x;
        const Json* user = anyUser(call.world, other);
        out.push_back({{"friend_id", other},
                       {"friend_username", nameOf(call.world, other)},
                       {"friend_avatar", user ? user->value("avatar_url", Json()) : Json()}});
    }
    return ok({{"friends", out}});
}

// Only pending requests sent to the caller; a seed entry without requested_at shows the world's
// current time.
ScriptedAnswer friendRequests(Call& call) {
    Json out = Json::array();
    for (const Json& f : call.world.state()["friendships"])
        if (text(f, "status") == QLatin1String("pending") && f.at("friend_id").get<qint64>() == me(call))
            out.push_back({{"id", f["id"]},
                           {"user_id", f["user_id"]},
                           {"username", nameOf(call.world, f.at("user_id").get<qint64>())},
                           {"avatar_url", Json()},
                           {"remark", f["remark"]},
                           {"requested_at", f.value("requested_at", Json(call.world.nowText().toStdString()))}});
    return ok({{"requests", out}});
}

// Only the seeded friends are searched, by case-insensitive substring, so registered accounts
// never turn up; an empty keyword gives an empty list.
ScriptedAnswer searchUsers(Call& call) {
    const QString keyword = call.request.queryValue("keyword").trimmed();
    Json out = Json::array();
    if (keyword.isEmpty()) return ok({{"users", out}});
    for (const Json& user : call.world.state()["friend_users"]) {
        if (!text(user, "username").contains(keyword, Qt::CaseInsensitive)) continue;
        QString status = QStringLiteral("none"), direction;
        // When several friendships link the pair, the last one stored sets the status and
        // direction; with none, the status is "none" and the direction empty.
        for (const Json& f : call.world.state()["friendships"]) {
            const qint64 x = f.at("user_id").get<qint64>(), y = f.at("friend_id").get<qint64>();
            if ((x == me(call) && y == idOf(user)) || (y == me(call) && x == idOf(user))) {
                status = text(f, "status");
                direction = x == me(call) ? QStringLiteral("sent") : QStringLiteral("received");
            }
        }
        out.push_back({{"id", user["id"]},
                       {"username", user["username"]},
                       {"avatar_url", user["avatar_url"]},
                       {"friendship_status", status},
                       {"request_direction", direction}});
    }
    return ok({{"users", out}});
}

// The target must exist in either user list and not be the caller; any earlier link between the
// two, in either direction and of any status, refuses.
ScriptedAnswer sendFriendRequest(Call& call) {
    const qint64 target = number(call.body, "friend_id").value_or(0);
    if (!anyUser(call.world, target) || target == me(call)) return refuse(404, "用户不存在");
    Json& list = call.world.state()["friendships"];
    for (const Json& f : list) {
        const qint64 x = f.at("user_id").get<qint64>(), y = f.at("friend_id").get<qint64>();
        if ((x == me(call) && y == target) || (x == target && y == me(call)))
            return refuse(400, "已发送过请求或已是好友");
    }
    list.push_back({{"id", nextId(list)},
                    {"user_id", me(call)},
                    {"friend_id", target},
                    {"status", "pending"},
                    {"remark", text(call.body, "remark")}});
    return ok({{"message", "好友请求已发送"}});
}

// Only the receiver can answer, and only while the request is pending.
ScriptedAnswer answerFriendRequest(Call& call, bool accept) {
    Json& list = call.world.state()["friendships"];
    Json* f = byId(list, number(call.body, "friendship_id").value_or(0));
    if (!f || f->at("friend_id").get<qint64>() != me(call) || text(*f, "status") != QLatin1String("pending"))
        return refuse(404, "好友请求不存在");
    if (accept)
        (*f)["status"] = "accepted";
    else
        eraseById(list, idOf(*f));
    return ok({{"message", accept ? "已接受" : "已拒绝"}});
}
ScriptedAnswer acceptFriend(Call& call) { return answerFriendRequest(call, true); }
ScriptedAnswer rejectFriend(Call& call) { return answerFriendRequest(call, false); }

// Removes every link between the two, in both directions and of every status, pending included.
void unfriend(DemoWorld& world, qint64 a, qint64 b) {
    Json& list = world.state()["friendships"];
    for (auto it = list.begin(); it != list.end();) {
        const qint64 x = it->at("user_id").get<qint64>(), y = it->at("friend_id").get<qint64>();
        if ((x == a && y == b) || (x == b && y == a))
            it = list.erase(it);
        else
            ++it;
    }
}

ScriptedAnswer deleteFriend(Call& call) {
    const qint64 other = number(call.body, "friend_id").value_or(0);
    if (!areFriends(call.world, me(call), other)) return refuse(404, "不是好友");
    unfriend(call.world, me(call), other);
    return ok({{"message", "已删除好友"}});
}

ScriptedAnswer blockUser(Call& call) {
    const qint64 target = number(call.body, "target_id").value_or(0);
    // The target is unfriended first; each call appends the id again.
    if (!anyUser(call.world, target) || target == me(call)) return refuse(400, "不能拉黑该用户");
    unfriend(call.world, me(call), target);
    call.world.state()["blocked"].push_back(target);
    return ok({{"message", "已拉黑"}});
}

ScriptedAnswer report(Call& call) {
    if (text(call.body, "reason").isEmpty()) return refuse(400, "请选择举报原因");
    // The body is stored whole, as sent.
    call.world.state()["reports"].push_back(call.body);
    return ok({{"message", "举报已提交"}});
}

// --- private messages ---

bool between(const Json& m, qint64 a, qint64 b) {
    // True for a message in either direction between the two.
    const qint64 s = m.at("sender_id").get<qint64>(), r = m.at("receiver_id").get<qint64>();
    return (s == a && r == b) || (s == b && r == a);
}

// A copy of the message with both sides' avatars; image_info is added only when file_id names a
// file that still exists.
Json messageView(DemoWorld& world, const Json& m) {
    Json out = m;
    // Each side's avatar as the backend gives it with every message.
    for (const auto& [idKey, avatarKey] : {std::pair("sender_id", "sender_avatar_url"),
                                           std::pair("receiver_id", "receiver_avatar_url")}) {
        const Json* user = json::lenientId(m, idKey) ? anyUser(world, *json::lenientId(m, idKey)) : nullptr;
        out[avatarKey] = user ? user->value("avatar_url", Json()) : Json();
    }
    const std::optional<qint64> fileId = json::lenientId(m, "file_id");
    if (const Json* file = fileId ? byId(world.state()["files"], *fileId) : nullptr)
        out["image_info"] = {{"path", QStringLiteral("/api/file/%1/download").arg(*fileId)},
                             {"filename", file->at("original_name")}};
    return out;
}

ScriptedAnswer conversations(Call& call) {
    Json out = Json::array();
    // Reuses the friends route by parsing its answer, so the conversations follow the friend
    // list's order.
    const Json friendList = json::parse(friends(call).body).at("friends");
    for (const Json& f : friendList) {
        const qint64 other = f.at("friend_id").get<qint64>();
        // The last message between the pair in storage order, which is the order of sending; a
        // friend with no messages still gets an entry, with null last fields.
        const Json* last = nullptr;
        qint64 unread = 0;
        for (const Json& m : call.world.state()["messages"]) {
            if (!between(m, me(call), other)) continue;
            last = &m;
            // A message without is_read counts as unread.
            if (m.at("receiver_id").get<qint64>() == me(call) && m.value("is_read", 0) == 0) ++unread;
        }
        out.push_back({{"friend_id", other},
                       {"friend_username", f["friend_username"]},
                       {"unread_count", unread},
                       {"last_message", last ? last->at("content") : Json()},
                       {"last_message_time", last ? last->at("created_at") : Json()}});
    }
    return ok({{"conversations", out}});
}

// The newest messages within the cap (the offset counts back from the newest), oldest first.
ScriptedAnswer conversation(Call& call) {
    // A missing query value reads as 0: a zero limit takes everything up to the end.
    const qint64 other = call.request.queryValue("friend_id").toLongLong();
    const qint64 limit = call.request.queryValue("limit").toLongLong();
    const qint64 offset = std::max<qint64>(0, call.request.queryValue("offset").toLongLong());
    QList<const Json*> shared;
    for (const Json& m : call.world.state()["messages"])
        if (between(m, me(call), other)) shared.append(&m);
    // With 10 messages, offset 2 and limit 3, end is 8 and begin 5, so messages 6 to 8 are
    // answered, oldest first; an offset past the count gives none.
    const qint64 end = std::max<qint64>(0, shared.size() - offset);
    const qint64 begin = limit > 0 ? std::max<qint64>(0, end - limit) : 0;
    Json out = Json::array();
    for (qint64 i = begin; i < end; ++i) out.push_back(messageView(call.world, *shared.at(i)));
    return ok({{"messages", out}});
}

ScriptedAnswer sendMessage(Call& call) {
    const qint64 to = number(call.body, "receiver_id").value_or(0);
    // Only to an accepted friend; the content is not checked.
    if (!areFriends(call.world, me(call), to)) return refuse(403, "只能给好友发消息");
    Json& list = call.world.state()["messages"];
    list.push_back({{"id", nextId(list)},
                    {"sender_id", me(call)},
                    {"receiver_id", to},
                    {"content", text(call.body, "content")},
                    {"message_type", text(call.body, "message_type")},
                    {"file_id", call.body.value("file_id", Json())},
                    {"is_read", 0},
                    {"created_at", call.world.nowText()}});
    const Json id = list.back()["id"];
    // As a backend does: the other party hears of it, not the sender.
    call.world.pushToUser(to, {{"type", "new_message"},
                               {"data",
                                {{"sender_id", me(call)},
                                 {"sender_name", nameOf(call.world, me(call))},
                                 {"content", text(call.body, "content")}}}});
    // Text sent to this one friend is answered automatically a second later by scheduleReply.
    if (to == DemoWorld::kReplyingFriendId && text(call.body, "message_type") == QLatin1String("text"))
        call.world.scheduleReply(me(call), text(call.body, "content"));
    return ok({{"message_id", id}});
}

// Only messages sent to the caller are marked; ids that match nothing are ignored.
ScriptedAnswer markRead(Call& call) {
    const Json ids = call.body.value("message_ids", Json::array());
    for (Json& m : call.world.state()["messages"])
        if (m.at("receiver_id").get<qint64>() == me(call))
            for (const Json& id : ids)
                if (json::lenientId(id) == idOf(m)) m["is_read"] = 1;
    return ok();
}

ScriptedAnswer unreadMessages(Call& call) {
    qint64 count = 0;
    for (const Json& m : call.world.state()["messages"])
        if (m.at("receiver_id").get<qint64>() == me(call) && m.value("is_read", 0) == 0) ++count;
    return ok({{"count", count}});
}

// --- guestbook ---

Json fileEntry(DemoWorld& world, const Json& file);
// Both are defined with the file routes below.
QByteArray encoded(const QImage& image, const char* format);
QImage landscape(int width, int height, int seed);

// The config object's keys come flat beside "success", not under a key.
ScriptedAnswer guestbookConfig(Call& call) { return ok(call.world.state()["guestbook_config"]); }

// A note or reply as the wall reads it: its writer's name, and a note its replies.
Json noteView(DemoWorld& world, const Json& note, const QList<const Json*>& replies) {
    // "viewed" is the owner's unread flag and is not shown. Replies are drawn with no replies of
    // their own, so the wall nests one level only.
    Json out = note;
    out.erase("viewed");
    out["author_username"] = nameOf(world, note.at("author_id").get<qint64>());
    Json list = Json::array();
    for (const Json* reply : replies) list.push_back(noteView(world, *reply, {}));
    out["replies"] = list;
    return out;
}

ScriptedAnswer guestbook(Call& call) {
    // A missing owner_id reads as 0, which owns no notes.
    const qint64 owner = call.request.queryValue("owner_id").toLongLong();
    // The replies by the note they answer, in one pass: a wall may be long.
    QHash<qint64, QList<const Json*>> replies;
    // Replies keep storage order, which is the order they were posted.
    for (const Json& note : call.world.state()["notes"])
        if (const std::optional<qint64> parent = json::lenientId(note, "parent_id")) replies[*parent].append(&note);
    Json out = Json::array();
    // Only top-level notes of the asked wall; every stored note carries parent_id, since postNote
    // always sets it.
    for (const Json& note : call.world.state()["notes"])
        if (note.at("owner_id").get<qint64>() == owner && note.at("parent_id").is_null())
            out.push_back(noteView(call.world, note, replies.value(idOf(note))));
    // The newest first, one page of them as the limit and offset ask (no limit: all).
    std::reverse(out.begin(), out.end());
    const qint64 limit = call.request.queryValue("limit").toLongLong();
    const qint64 offset = std::max<qint64>(0, call.request.queryValue("offset").toLongLong());
    const qint64 begin = std::min<qint64>(offset, qint64(out.size()));
    // With five notes, offset 1 and limit 2, the second and third newest are answered; an offset
    // past the end gives an empty page.
    const qint64 end = limit > 0 ? std::min<qint64>(begin + limit, qint64(out.size())) : qint64(out.size());
    Json page = Json::array();
    // Moving is enough, since out is dropped afterwards.
    for (qint64 i = begin; i < end; ++i) page.push_back(std::move(out[size_t(i)]));
    return ok({{"messages", page}});
}

// The pictures of a note by the ids its upload gave: each with the path the upload answered.
Json notePictures(Call& call) {
    // Ids that name no file are skipped; a file is taken whoever uploaded it, and the note keeps
    // its download path.
    Json images = Json::array();
    const Json ids = call.body.value("image_ids", Json());
    if (!ids.is_array()) return images;
    for (const Json& id : ids)
        if (const Json* file = byId(call.world.state()["files"], json::lenientId(id).value_or(0)))
            images.push_back({{"file_path", fileEntry(call.world, *file).at("file_path")}});
    return images;
}

ScriptedAnswer postNote(Call& call) {
    const QString content = text(call.body, "content").trimmed();
    if (content.isEmpty()) return refuse(400, "内容不能为空");
    // Counted in characters, not in UTF-16 units: an emoji is one.
    if (content.toUcs4().size() > 500) return refuse(400, "内容过长");
    Json& list = call.world.state()["notes"];
    const Json parent = call.body.value("parent_id", Json());
    // owner_id defaults to the caller's own wall; parent_id is stored as sent, without checking
    // that such a note exists.
    Json note = {{"id", nextId(list)},
                 {"owner_id", number(call.body, "owner_id").value_or(me(call))},
                 {"author_id", me(call)},
                 {"content", content},
                 {"mood_tag", call.body.value("mood_tag", Json())},
                 {"bg_color", call.body.value("bg_color", Json())},
                 // A slight tilt, different from note to note.
                 {"rotation", parent.is_null() ? double(nextId(list) % 7) - 3 : 0.0},
                 {"images", notePictures(call)},
                 {"parent_id", parent},
                 {"visibility", call.body.value("visibility", Json("all_friends"))},
                 {"visible_to_users", call.body.value("visible_to_users", Json::array())},
                 {"reactions", Json::object()},
                 {"created_at", call.world.nowText()},
                 {"viewed", number(call.body, "owner_id").value_or(me(call)) == me(call)}};
    list.push_back(note);
    return ok({{"message", "发布成功"}, {"id", note["id"]}});
}

ScriptedAnswer deleteNote(Call& call) {
    Json& list = call.world.state()["notes"];
    const Json* note = byId(list, number(call.body, "message_id").value_or(0));
    if (!note) return refuse(404, "留言不存在");
    // A reply may go by its writer or by the owner of the wall it stands on.
    if (note->at("author_id").get<qint64>() != me(call) && note->at("owner_id").get<qint64>() != me(call))
        return refuse(403, "无权删除");
    // The id is copied before erasing, since the pointer is dead afterwards.
    const qint64 id = idOf(*note);
    eraseById(list, id);
    for (auto it = list.begin(); it != list.end();)
        it = json::lenientId(*it, "parent_id") == id ? list.erase(it) : it + 1;
    return ok({{"message", "已删除"}});
}

ScriptedAnswer react(Call& call) {
    Json* note = byId(call.world.state()["notes"], number(call.body, "message_id").value_or(0));
    const QString type = text(call.body, "reaction_type");
    // A missing note and an empty type get the same 404.
    if (!note || type.isEmpty()) return refuse(404, "留言不存在");
    // Any type is counted, listed in reaction_types or not, and each call adds one, whoever
    // reacts.
    Json& entry = (*note)["reactions"][type.toStdString()];
    if (!entry.is_object()) entry = Json::object();
    entry["count"] = entry.value("count", 0) + 1;
    return ok();
}

// The pictures of the seeded notes, drawn on request; a note's own uploads are served as files.
ScriptedAnswer notePicture(Call& call) {
    // The name picks one of five hue schemes, so the same name always draws the same picture.
    const int seed = int(qHash(call.params.value("name")) % 5);
    return ScriptedAnswer::raw(200, encoded(landscape(640, 480, seed), "JPG"), "image/jpeg");
}

ScriptedAnswer guestbookUnread(Call& call) {
    qint64 count = 0;
    for (const Json& note : call.world.state()["notes"])
        if (note.at("owner_id").get<qint64>() == me(call) && !note.value("viewed", true)) ++count;
    return ok({{"unread_count", count}});
}

ScriptedAnswer markViewed(Call& call) {
    // Every note on the caller's wall is marked, replies included.
    for (Json& note : call.world.state()["notes"])
        if (note.at("owner_id").get<qint64>() == me(call)) note["viewed"] = true;
    return ok();
}

// --- files ---

QString mimeTypeOf(const QString& name) {
    // The text after the last dot, lower-cased: "Photo.JPG" gives image/jpeg; a name without a dot
    // is taken whole and usually falls back to application/octet-stream.
    const QString ext = name.section(QLatin1Char('.'), -1).toLower();
    static const QHash<QString, QString> types = {
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"txt", "text/plain"},
        {"pdf", "application/pdf"},
        {"mp4", "video/mp4"},
        {"mp3", "audio/mpeg"},
        {"zip", "application/zip"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"}};
    return types.value(ext, QStringLiteral("application/octet-stream"));
}

Json fileEntry(DemoWorld& world, const Json& file) {
    const QByteArray body =
        QByteArray::fromBase64(world.state()["file_bodies"].value(std::to_string(idOf(file)), std::string()).c_str());
    Json out = file;
    out.erase("user_id");
    // The client fetches the file through the download route with this path.
    out["file_path"] = QStringLiteral("/api/file/%1/download").arg(idOf(file));
    out["file_size"] = body.size();
    return out;
}

// Stores a Base64 body; nullopt when it is not valid Base64.
std::optional<Json> storeFile(Call& call, const char* dataKey, const QString& description) {
    const auto decoded =
        QByteArray::fromBase64Encoding(text(call.body, dataKey).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const QString name = text(call.body, "original_name");
    // An upload without original_name is refused too.
    if (!decoded || name.isEmpty()) return std::nullopt;
    Json& files = call.world.state()["files"];
    const qint64 id = nextId(files);
    files.push_back({{"id", id},
                     {"user_id", me(call)},
                     {"original_name", name},
                     {"mime_type", mimeTypeOf(name)},
                     {"description", description},
                     {"created_at", now()}});
    // The decoded bytes are stored encoded again, not as the client's text.
    call.world.state()["file_bodies"][std::to_string(id)] = decoded.decoded.toBase64().toStdString();
    return fileEntry(call.world, files.back());
}

ScriptedAnswer uploadFile(Call& call) {
    // The description comes from the body, empty when absent.
    const std::optional<Json> file = storeFile(call, "file_data", text(call.body, "description"));
    if (!file) return refuse(400, "文件数据无效");
    return ok({{"message", "上传成功"}, {"file", *file}, {"file_id", file->at("id")}});
}

// Pictures uploaded as pictures (chat backgrounds, avatars) are shown by image views that send no
// token, so their paths are served to anyone.
void makePublic(Call& call, const Json& file) { call.world.state()["public_pictures"].push_back(file.at("id")); }

ScriptedAnswer uploadImage(Call& call) {
    const std::optional<Json> file = storeFile(call, "image", text(call.body, "description"));
    if (!file) return refuse(400, "图片数据无效");
    // Marked public, so the download route serves it without a token.
    makePublic(call, *file);
    return ok({{"image", {{"id", file->at("id")}, {"file_path", file->at("file_path")}}}});
}

ScriptedAnswer uploadAvatar(Call& call) {
    // The avatar body carries no name: its first bytes tell JPEG from PNG.
    const QByteArray head = QByteArray::fromBase64(text(call.body, "avatar").left(8).toLatin1());
    // The first eight Base64 characters decode to six bytes; FF D8 opens a JPEG, and anything else
    // is named as a PNG, which sets the MIME type through mimeTypeOf.
    call.body["original_name"] = head.startsWith("\xFF\xD8") ? "avatar.jpg" : "avatar.png";
    const std::optional<Json> file = storeFile(call, "avatar", QStringLiteral("头像"));
    if (!file) return refuse(400, "头像数据无效");
    makePublic(call, *file);
    (*call.user)["avatar_url"] = file->at("file_path");
    return ok({{"message", "头像已更新"}, {"avatar_url", file->at("file_path")}});
}

// The outside avatar service's robots: a face on the asked background, of the asked size.
ScriptedAnswer presetAvatar(Call& call) {
    // A missing or non-numeric size reads as 0 and is raised to 16; anything above 512 is cut to
    // 512.
    const int size = qBound(16, call.request.queryValue("size").toInt(), 512);
    // The colour comes as hex without the '#'; an invalid one falls back to the fixed blue.
    QColor background(QLatin1Char('#') + call.request.queryValue("backgroundColor"));
    if (!background.isValid()) background = QColor(0x66, 0x7E, 0xEA);
    const QByteArray seed = call.request.queryValue("seed").toUtf8();
    // The seed's hash picks the face's hue, so the same seed always gets the same colour.
    const QColor face = QColor::fromHsv(int(qHash(seed) % 360), 90, 255);
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(background);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(face);
    // Every shape is a fraction of the size, so the face looks the same at every size.
    p.drawRoundedRect(QRectF(size * 0.2, size * 0.28, size * 0.6, size * 0.5), size * 0.1, size * 0.1);
    p.setBrush(QColor(0x33, 0x33, 0x33));
    p.drawEllipse(QPointF(size * 0.38, size * 0.48), size * 0.06, size * 0.06);
    p.drawEllipse(QPointF(size * 0.62, size * 0.48), size * 0.06, size * 0.06);
    p.drawRect(QRectF(size * 0.47, size * 0.14, size * 0.06, size * 0.14));
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return ScriptedAnswer::raw(200, png, "image/png");
}

// A bare array, not wrapped in ok; only the caller's own files are listed.
ScriptedAnswer files(Call& call) {
    Json out = Json::array();
    for (const Json& file : call.world.state()["files"])
        if (file.at("user_id").get<qint64>() == me(call)) out.push_back(fileEntry(call.world, file));
    return ScriptedAnswer::json(200, out);
}

ScriptedAnswer fileStats(Call& call) {
    qint64 count = 0, size = 0, images = 0, today = 0;
    // "Today" is the system date; created_at values start with the date in both the space and ISO
    // forms.
    const QString date = now().left(10);
    for (const Json& file : json::parse(files(call).body)) {
        ++count;
        size += file.at("file_size").get<qint64>();
        if (text(file, "mime_type").startsWith(QLatin1String("image/"))) ++images;
        if (text(file, "created_at").startsWith(date)) ++today;
    }
    return ok({{"stats",
                {{"total_files", count},
                 {"total_size", size},
                 {"today_uploads", today},
                 {"image_count", images},
                 {"document_count", count - images}}}});
}

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Quality 85.
    image.save(&buffer, format, 85);
    return bytes;
}

// A landscape drawn in code: sky, sun, two ranges of hills; the hues differ by seed.
QImage landscape(int width, int height, int seed) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    // Both sky colours shift with the seed, wrapped into the 360 hue degrees.
    sky.setColorAt(0, QColor::fromHsv((200 + seed * 140) % 360, 120, 235));
    sky.setColorAt(1, QColor::fromHsv((30 + seed * 20) % 360, 90, 255));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 236, 160));
    p.drawEllipse(QPointF(width * 0.72, height * 0.3), height * 0.09, height * 0.09);
    // The second range sits lower, with lower peaks, and is drawn over the first.
    for (int range = 0; range < 2; ++range) {
        QPainterPath hills;
        hills.moveTo(0, height);
        const double base = height * (0.62 + 0.14 * range);
        hills.lineTo(0, base);
        // Four arcs across the width; the parity of i + seed + range chooses a full or half peak.
        // With seed 0 in the first range, arc 1 rises 0.18 of the height and arc 2 half of that.
        for (int i = 1; i <= 4; ++i)
            hills.quadTo(width * (i - 0.5) / 4,
                         base - height * (0.18 - 0.06 * range) * ((i + seed + range) % 2 ? 1 : 0.5), width * i / 4.0,
                         base);
        hills.lineTo(width, height);
        // The second range is darker, with value 110 against 150.
        p.setBrush(QColor::fromHsv((110 + seed * 30 + range * 20) % 360, 150, 150 - 40 * range));
        p.drawPath(hills);
    }
    return image;
}

// A video's preview picture, made on request.
ScriptedAnswer thumbnail(Call& call) {
    // The token comes in the query, which is why the route is not marked signed-in: those read the
    // Authorization header.
    if (!call.world.userForToken(call.request.queryValue("token"))) return notSignedIn();
    const Json* file = byId(call.world.state()["files"], call.params.value("id").toLongLong());
    if (!file || !text(*file, "mime_type").startsWith(QLatin1String("video/"))) return refuse(404, "文件不存在");
    // Every video gets the same picture.
    return ScriptedAnswer::raw(200, encoded(landscape(320, 180, 3), "JPG"), "image/jpeg");
}

ScriptedAnswer deleteFile(Call& call) {
    Json& list = call.world.state()["files"];
    const qint64 id = number(call.body, "id").value_or(0);
    const Json* file = byId(list, id);
    // Only the uploader can delete a file; the body goes with it.
    if (!file || file->at("user_id").get<qint64>() != me(call)) return refuse(404, "文件不存在");
    eraseById(list, id);
    call.world.state()["file_bodies"].erase(std::to_string(id));
    return ok({{"message", "已删除"}});
}

// Downloads and pictures carry the token in the query instead of the Authorization header.
ScriptedAnswer download(Call& call) {
    const qint64 id = call.params.value("id").toLongLong();
    bool isPublic = false;
    // Public ids were stored as integers, so the id is compared as a JSON integer.
    for (const Json& picture : call.world.state()["public_pictures"]) isPublic = isPublic || picture == Json(id);
    // A public picture skips the token check; any other file needs a valid token in the query.
    if (!isPublic && !call.world.userForToken(call.request.queryValue("token"))) return notSignedIn();
    const Json* file = byId(call.world.state()["files"], id);
    if (!file) return refuse(404, "文件不存在");
    const std::string body = call.world.state()["file_bodies"].value(std::to_string(idOf(*file)), std::string());
    // The stored bytes are served raw under the file's recorded MIME type.
    return ScriptedAnswer::raw(200, QByteArray::fromBase64(QByteArray::fromStdString(body)),
                               text(*file, "mime_type").toLatin1());
}

// One entry of the route table; handle tries them in order.
struct Route {
    const char* method;
    const char* path;  // "{name}" segments match any one segment
    bool signedIn;     // needs a valid Bearer token
    Handler handler;
};

// The first entry matching method and path wins. Every path carries the /ai prefix except the
// preset avatars, which come from the avatars host, the same address.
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
    {"POST", "/ai/api/user/upload-avatar", true, uploadAvatar},
    {"GET", "/7.x/bottts/png", false, presetAvatar},

    {"POST", "/ai/api/ai/chat", true, chat},
    {"POST", "/ai/api/security/set-code", true, setSecurityCode},
    {"POST", "/ai/api/security/verify-and-resume", true, verifySecurityCode},
    {"POST", "/ai/api/security/request-reset-code", true, requestSecurityReset},
    {"POST", "/ai/api/security/reset-code", true, resetSecurityCode},

    {"POST", "/ai/api/button/hidden-list", true, hiddenButtons},
    {"POST", "/ai/api/button/show", true, showButton},
    {"POST", "/ai/api/button/hide", true, hideButton},
    {"POST", "/ai/api/button-usage/stats", true, usageStats},
    {"POST", "/ai/api/button-usage/record", true, recordUsage},
    {"POST", "/ai/api/system-category/enabled", true, enabledCategories},
    {"POST", "/ai/api/custom-category/list", true, customCategories},
    {"POST", "/ai/api/custom-category/add", true, addCategory},
    {"POST", "/ai/api/custom-category/delete", true, deleteCategory},
    {"GET", "/ai/api/records", true, records},
    {"POST", "/ai/api/record/add", true, addRecord},
    {"POST", "/ai/api/record/update", true, updateRecord},
    {"POST", "/ai/api/record/delete", true, deleteRecord},
    {"POST", "/ai/api/plan/update", true, updatePlan},
    {"POST", "/ai/api/plan/delete", true, deletePlan},
    {"GET", "/ai/api/work-tasks", true, workTasks},
    {"POST", "/ai/api/work-task/add", true, addWorkTask},
    {"POST", "/ai/api/work-task/update", true, updateWorkTask},

    {"GET", "/ai/api/reminders", true, reminders},
    {"GET", "/ai/api/reminders/unconfirmed", true, unconfirmedPersonal},
    {"GET", "/ai/api/social/reminders/unconfirmed", true, unconfirmedFriend},
    {"POST", "/ai/api/reminders/confirm", true, confirmReminder},
    {"POST", "/ai/api/social/reminders/confirm", true, confirmReminder},
    {"POST", "/ai/api/reminder/snooze", true, snoozeReminder},
    {"POST", "/ai/api/reminder/ack", true, ackReminder},
    {"POST", "/ai/api/reminder/add", true, addReminder},
    {"POST", "/ai/api/reminder/update", true, updateReminder},
    {"POST", "/ai/api/reminder/delete", true, deleteReminder},
    {"POST", "/ai/api/social/reminders/create", true, createFriendReminder},

    {"GET", "/ai/api/social/friends/list", true, friends},
    {"GET", "/ai/api/social/friends/requests", true, friendRequests},
    {"GET", "/ai/api/social/users/search", true, searchUsers},
    {"POST", "/ai/api/social/friends/request", true, sendFriendRequest},
    {"POST", "/ai/api/social/friends/accept", true, acceptFriend},
    {"POST", "/ai/api/social/friends/reject", true, rejectFriend},
    {"POST", "/ai/api/social/friends/delete", true, deleteFriend},
    {"POST", "/ai/api/social/friends/block", true, blockUser},
    {"POST", "/ai/api/social/report", true, report},
    {"GET", "/ai/api/social/messages/conversations", true, conversations},
    {"GET", "/ai/api/social/messages/conversation", true, conversation},
    {"POST", "/ai/api/social/messages/send", true, sendMessage},
    {"POST", "/ai/api/social/messages/mark-read", true, markRead},
    {"GET", "/ai/api/social/messages/unread-count", true, unreadMessages},
    {"GET", "/ai/api/social/guestbook/config", true, guestbookConfig},
    {"GET", "/ai/api/social/guestbook/list-v2", true, guestbook},
    {"POST", "/ai/api/social/guestbook/post-v2", true, postNote},
    {"POST", "/ai/api/social/guestbook/delete", true, deleteNote},
    {"POST", "/ai/api/social/guestbook/reaction", true, react},
    {"GET", "/ai/api/social/guestbook/unread-count", true, guestbookUnread},
    {"POST", "/ai/api/social/guestbook/mark-viewed", true, markViewed},

    {"POST", "/ai/api/file/upload", true, uploadFile},
    {"GET", "/ai/api/files", true, files},
    {"GET", "/ai/api/file/stats", true, fileStats},
    {"POST", "/ai/api/file/delete", true, deleteFile},
    {"POST", "/ai/api/image/upload", true, uploadImage},
    {"GET", "/ai/api/file/{id}/download", false, download},
    {"GET", "/ai/api/file/{id}/thumbnail", false, thumbnail},
    // The wall joins the base address and a picture's path with "/", and the path of an uploaded
    // picture starts with one.
    {"GET", "/ai//api/file/{id}/download", false, download},
    {"GET", "/ai/uploads/guestbook/{name}", false, notePicture},
};

// The prefix is matched exactly, case included; anything else gives an empty token.
QString bearerToken(const RecordedRequest& request) {
    const QByteArray header = request.header("authorization");
    if (!header.startsWith("Bearer ")) return {};
    return QString::fromUtf8(header.mid(7)).trimmed();
}

}  // namespace

// The seed's relative reminder times become absolute ones on the world clock, so the same offsets
// hold whatever the fake clock says.
DemoWorld::DemoWorld(Clock& clock) : state_(Json::parse(kSeed)), clock_(&clock) {
    // Seeded reminders fall due relative to the start, so some are due at once.
    const QDateTime start = now();
    for (Json& r : state_["reminders"]) {
        r["remind_time"] =
            start.addSecs(60 * r["remind_in_minutes"].get<qint64>()).toString(QLatin1String(kTimeFormat));
        r.erase("remind_in_minutes");
    }
    // What is due at the start fell due while nobody was connected: it waits unconfirmed.
    pushDueReminders();
    // Files "of today" were uploaded at the start; pictures are drawn, other bodies are short texts.
    Json& bodies = state_["file_bodies"];
    // The first file and every JPEG get pictures drawn now, replacing any seeded body; other files
    // keep their seeded body or get a short text naming them.
    for (Json& file : state_["files"]) {
        // "today" becomes the system time at the start.
        if (file.value("created_at", std::string()) == "today") file["created_at"] = ::now();
        const std::string key = std::to_string(file.at("id").get<qint64>());
        const QString mime = text(file, "mime_type");
        if (mime == QLatin1String("image/png") && key == "1")
            bodies[key] = encoded(landscape(960, 640, 0), "PNG").toBase64().toStdString();
        else if (mime == QLatin1String("image/jpeg"))
            bodies[key] = encoded(landscape(1200, 800, 1), "JPG").toBase64().toStdString();
        else if (!bodies.contains(key))
            bodies[key] =
                (QStringLiteral("演示文件: ") + text(file, "original_name")).toUtf8().toBase64().toStdString();
    }
}

// The request and frame handlers hold shared_ptr copies, while the timer's lambda holds only a
// weak_ptr and checks it before each push.
std::shared_ptr<DemoWorld> DemoWorld::install(LocalBackend& backend, Clock& clock) {
    auto world = std::make_shared<DemoWorld>(clock);
    world->backend_ = &backend;
    // The backend owns the timer, so it stops with the backend; the world may go first.
    ClockTimer* dueTimer = clock.createTimer(&backend).release();
    QObject::connect(dueTimer, &ClockTimer::timeout, &backend, [weak = std::weak_ptr<DemoWorld>(world)] {
        if (const std::shared_ptr<DemoWorld> alive = weak.lock()) alive->pushDueReminders();
    });
    dueTimer->start(std::chrono::seconds(1), false);
    backend.setFallbackHandler([world](const RecordedRequest& request) { return world->handle(request); });
    backend.setFrameHandler([world](int socketId, const QString& text) { return world->handleFrame(socketId, text); });
    return world;
}

// A request no route matches returns nullopt, so the world gives no answer to it.
std::optional<ScriptedAnswer> DemoWorld::handle(const RecordedRequest& request) {
    for (const Route& route : kRoutes) {
        QHash<QString, QString> params;
        if (request.method != QLatin1String(route.method) ||
            !pathMatchesPattern(QString::fromLatin1(route.path), request.path, &params))
            continue;
        Call call{*this, request, std::move(params), request.json(), bearerToken(request)};
        // A body that does not parse, or an empty one, becomes an empty object, so the handlers
        // can always look keys up.
        if (call.body.is_discarded() || call.body.is_null()) call.body = Json::object();
        // A body that parses but is not an object, an array for one, is refused.
        if (!call.body.is_object()) return refuse(400, "请求格式错误");
        if (route.signedIn) {
            call.user = userForToken(call.token);
            if (!call.user) return notSignedIn();
        }
        return route.handler(call);
    }
    return std::nullopt;
}

// Only "auth" frames are answered; any other frame, or one that does not parse, gives no reply.
QStringList DemoWorld::handleFrame(int socketId, const QString& text) {
    const Json frame = json::tryParse(text.toUtf8());
    if (!frame.is_object() || !frame.contains("type") || !frame.at("type").is_string()) return {};
    const std::string type = frame.at("type").get<std::string>();
    if (type == "auth") {
        Json* user = userForToken(::text(frame, "token"));
        const std::optional<qint64> claimed = json::lenientId(frame, "user_id");
        // The token must verify and name the same user as the frame's user_id.
        if (!user || !claimed || *claimed != user->at("id").get<qint64>())
            return {json::dump(Json{{"type", "error"}, {"message", "认证失败"}})};
        // A second auth on the same socket replaces its user.
        socketUsers_.insert(socketId, *claimed);
        return {QStringLiteral(R"({"type":"connected"})")};
    }
    return {};
}

// The demo's friends are accounts too: they sign in with the demo's password.
Json* DemoWorld::user(qint64 id) {
    // Accounts are searched before the seeded friends.
    for (const char* list : {"users", "friend_users"})
        for (Json& user : state_[list])
            if (user.at("id").get<qint64>() == id) return &user;
    return nullptr;
}

// Exact, case-sensitive match; the first found wins.
Json* DemoWorld::userNamed(const QString& username) {
    for (const char* list : {"users", "friend_users"})
        for (Json& user : state_[list])
            if (text(user, "username") == username) return &user;
    return nullptr;
}

namespace {
QByteArray tokenSignature(const QByteArray& payload) {
    // HMAC-SHA256 of the payload, cut to its first 32 hex characters.
    return QMessageAuthenticationCode::hash(payload, kTokenKey, QCryptographicHash::Sha256).toHex().left(32);
}
}  // namespace

// The token reads "demo.<user id>.<random hex>.<signature>"; the random part makes every issued
// token different, even for the same user.
QString DemoWorld::issueToken(qint64 userId) {
    const QByteArray nonce = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    const QByteArray payload = "demo." + QByteArray::number(userId) + '.' + nonce;
    return QString::fromLatin1(payload + '.' + tokenSignature(payload));
}

Json* DemoWorld::userForToken(const QString& token) {
    // Revoked tokens stay in revoked_, so a token once revoked never works again.
    if (token.isEmpty() || revoked_.contains(token)) return nullptr;
    const QByteArray bytes = token.toLatin1();
    const qsizetype lastDot = bytes.lastIndexOf('.');
    if (lastDot < 0) return nullptr;
    const QByteArray payload = bytes.left(lastDot);
    const QList<QByteArray> parts = payload.split('.');
    // The signature comes after the last dot; what precedes it must be exactly three parts
    // starting with "demo", or the token is refused.
    if (parts.size() != 3 || parts[0] != "demo" || bytes.mid(lastDot + 1) != tokenSignature(payload)) return nullptr;
    bool ok = false;
    const qint64 id = parts[1].toLongLong(&ok);
    // A valid token still fails once its user has been deleted.
    return ok ? user(id) : nullptr;
}

void DemoWorld::revokeToken(const QString& token) {
    if (!token.isEmpty()) revoked_.insert(token);
}

// Follows the injected clock, so a fake clock decides when reminders fall due.
QDateTime DemoWorld::now() const { return clock_->now().toLocalTime(); }

QString DemoWorld::nowText() const { return now().toString(QLatin1String(kTimeFormat)); }

// Each unconfirmed reminder that is due is pushed once to its owner's sockets; pushedDue_
// remembers it by "id@time".
void DemoWorld::pushDueReminders() {
    const QDateTime current = now();
    for (const Json& r : state_["reminders"]) {
        if (r.value("confirmed", false)) continue;
        const QDateTime at = reminderTime(text(r, "remind_time"));
        // A time that does not parse never falls due.
        if (!at.isValid() || at > current) continue;
        // A snoozed reminder has a new time and is pushed again when that comes.
        const QString key = json::text(r.at("id")) + QLatin1Char('@') + text(r, "remind_time");
        if (pushedDue_.contains(key)) continue;
        pushedDue_.insert(key);
        const Json record = serverReminder(*this, r);
        pushToUser(r.at("user_id").get<qint64>(),
                   {{"type", "reminder"},
                    {"data",
                     {{"id", record["id"]},
                      {"content", record["content"]},
                      {"remind_time", record["remind_time"]},
                      {"is_friend_reminder", record["is_friend_reminder"]},
                      {"creator_name", record["creator_name"].is_null() ? Json("") : record["creator_name"]}}}});
    }
}

// Does nothing until install has set backend_.
void DemoWorld::scheduleReply(qint64 userId, const QString& text) {
    if (!backend_) return;
    // Released from its unique_ptr, like the due timer; the lambda schedules its deletion when it
    // fires.
    ClockTimer* timer = clock_->createTimer(backend_).release();
    QObject::connect(timer, &ClockTimer::timeout, backend_, [this, timer, userId, text] {
        timer->deleteLater();
        const QString reply = QStringLiteral("收到：「%1」").arg(text);
        Json& list = state_["messages"];
        // The friend's reply is stored as a real unread message, so it appears in conversations
        // and unread counts too.
        list.push_back({{"id", nextId(list)},
                        {"sender_id", kReplyingFriendId},
                        {"receiver_id", userId},
                        {"content", reply},
                        {"message_type", "text"},
                        {"file_id", nullptr},
                        {"is_read", 0},
                        {"created_at", nowText()}});
        pushToUser(userId, {{"type", "new_message"},
                            {"data",
                             {{"sender_id", kReplyingFriendId},
                              {"sender_name", nameOf(*this, kReplyingFriendId)},
                              {"content", reply}}}});
    });
    // Fires once, after one second on the world clock.
    timer->start(std::chrono::milliseconds(1000), true);
}

// Sends to every open socket whose authenticated user is userId, and to no other.
void DemoWorld::pushToUser(qint64 userId, const Json& frame) {
    if (!backend_) return;
    for (int id : backend_->openSocketIds())
        if (socketUsers_.value(id) == userId) backend_->sendTo(id, json::dump(frame));
}
