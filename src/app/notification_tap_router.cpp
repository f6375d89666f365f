/*
 * Routes a tapped notification's payload to a single action. An absent or empty payload is
 * replaced by the fallback payload. Until the host is ready, or while it has no current page, the
 * payload is kept for later. Otherwise its kind selects a chat route, the social centre, a plain
 * server lookup, or routeReminder, which builds a reminder record and fills gaps from the server.
 * An exception anywhere in routing ends in one server lookup. Each await is followed by a check of
 * the host's lifetime object.
 */
#include "app/notification_tap_router.h"

#include "app/routes.h"
#include "models/notification_payload.h"
#include "services/log_service.h"
#include "widgets/navigator.h"

#include <QPointer>
#include <QVariantMap>

namespace {

// Only a JSON string matches: the number 1 does not equal "1" here.
bool isString(const Json& value, const char* expected) { return value.is_string() && value == expected; }

// 1 and "1" mark a reminder set by a friend.
bool isFriendFlag(const Json& value) { return (value.is_number() && value == 1) || isString(value, "1"); }

// The fallback is used when json::has reports the key as absent.
QString textOr(const Json& obj, const char* key, const QString& fallback = {}) {
    return json::has(obj, key) ? json::text(obj.at(key)) : fallback;
}

// A missing id is logged as the word null.
QString idText(const Json& id) { return id.is_null() ? QStringLiteral("null") : json::text(id); }

// The payload's own value when it is not blank, else the found reminder's.
Json preferPayload(const Json& record, const Json& found, const char* key) {
    // Blank after trimming counts as empty. For example, payload content "  " with the found
    // content "Buy milk" gives "Buy milk"; without an object that has the key, the result is an
    // empty string.
    if (!json::text(record.value(key, Json())).trimmed().isEmpty()) return record.at(key);
    return found.is_object() && found.contains(key) ? found.at(key) : Json("");
}

// The host may be gone after any wait (the application is closing).
using Alive = QPointer<QObject>;

// A lookup with no filters; an empty answer presents nothing.
QCoro::Task<> presentLookup(TapRouterHost* host, Alive alive) {
    const std::optional<Json> found = co_await host->loadReminderFromServer();
    if (alive && found) co_await host->presentReminderNotification(*found);
}

QCoro::Task<> routeReminder(TapRouterHost* host, Alive alive, Json data) {
    // Only 1 or "1" count as a friend reminder; true, 2 or "yes" all give false.
    const bool isFriend = data.contains("is_friend_reminder") && isFriendFlag(data.at("is_friend_reminder"));
    Json rawId;
    // "id" wins over "reminder_id" when both are present.
    if (json::has(data, "id"))
        rawId = data.at("id");
    else if (json::has(data, "reminder_id"))
        rawId = data.at("reminder_id");
    // An id that lenientId cannot read is treated like a missing one and leads to the server
    // lookup below.
    const std::optional<qint64> id = rawId.is_null() ? std::nullopt : json::lenientId(rawId);

    Json record = Json::object();
    record["id"] = id ? Json(*id) : Json();
    // The content comes from "content", else from "message", else is empty.
    record["content"] = textOr(data, "content", textOr(data, "message"));
    record["remind_time"] = textOr(data, "remind_time");
    record["is_friend_reminder"] = isFriend ? 1 : 0;
    record["creator_name"] = textOr(data, "creator_name");

    const QString content = record["content"].get<QString>();
    // The server is asked only when the payload lacks readable content or an id, and it gets
    // whatever the payload did give as filters.
    if (content.trimmed().isEmpty() || !id) {
        const std::optional<Json> found = co_await host->loadReminderFromServer(id, content, isFriend ? 1 : 0);
        if (!alive) co_return;
        if (found && found->is_object()) {
            // A payload id is never overwritten by the server's.
            if (!id) record["id"] = found->value("id", Json());
            record["content"] = preferPayload(record, *found, "content");
            record["remind_time"] = preferPayload(record, *found, "remind_time");
            // A payload that says friend keeps it; otherwise the server's flag is taken, with null
            // read as 0.
            if (!isFriend) {
                const Json flag = found->value("is_friend_reminder", Json());
                record["is_friend_reminder"] = flag.is_null() ? Json(0) : flag;
            }
            record["creator_name"] = preferPayload(record, *found, "creator_name");
        }
    }
    // Neither the payload nor the server gave content, so a generic reminder text is shown
    // instead.
    if (json::text(record["content"]).trimmed().isEmpty()) record["content"] = "您有一个提醒";
    print(QStringLiteral("📱 显示提醒对话框: ") + json::text(record["content"]) + QStringLiteral(", ID: ") +
          idText(record["id"]));
    co_await host->presentReminderNotification(record);
}

}  // namespace

QString notificationFallbackPayload() { return notification_payload::text(notification_payload::fallback()); }

QCoro::Task<> routeNotificationTap(TapRouterHost* host, std::optional<QString> payload) {
    const Alive alive(host->routerLifetime());
    print(QStringLiteral("📱 处理通知点击，payload: ") + payload.value_or(QStringLiteral("null")));
    // An absent payload and an empty one are both routed as the fallback payload.
    const QString text = payload && !payload->isEmpty() ? *payload : notificationFallbackPayload();

    // The payload is stored and routed again once the host flushes it; a newer tap replaces it.
    if (!host->isReadyForTaps()) {
        print(QStringLiteral("📱 主页面尚未就绪，缓存通知 payload"));
        host->keepPendingNotificationPayload(text);
        co_return;
    }

    QString failure;
    try {
        using notification_payload::Kind;
        // A parse failure here, or a throw from any branch below, goes to the catch and ends in
        // the server lookup.
        const notification_payload::Tapped tapped = notification_payload::read(text);
        const Json& data = tapped.data;
        Navigator* navigator = host->tapNavigator();
        // Even when ready, a stack with no current page keeps the payload rather than pushing onto
        // nothing.
        if (!navigator || !navigator->hasCurrentPage()) {
            host->keepPendingNotificationPayload(text);
            co_return;
        }

        if (tapped.kind == Kind::kNewMessage) {
            const QString name = textOr(data, "sender_name", QStringLiteral("好友"));
            print(QStringLiteral("📱 导航到私聊界面: ") + idText(data.value("sender_id", Json())) +
                  QStringLiteral(" - ") + name);
            const std::optional<qint64> sender = json::lenientId(data, "sender_id");
            if (!sender) {
                // No chat to open: the social centre lists them all. Never a reminder lookup,
                // whose sheet would confirm a reminder nobody tapped.
                print(QStringLiteral("📱 私聊通知没有可读的发送者，导航到社交中心"));
                (void)navigator->push(host->createSocialCenterPage());
                co_return;
            }
            // The friend id is a qint64, so it reaches chatRouteArguments as an integer QVariant,
            // and the name as a QString, the two types that function accepts.
            const QVariantMap arguments{{QStringLiteral("friendId"), *sender}, {QStringLiteral("friendName"), name}};
            // Not awaited: the router is done once the chat is on screen.
            (void)navigator->pushNamed(QLatin1String(kChatRoute), arguments);
        } else if (tapped.kind == Kind::kNewMessages) {
            print(QStringLiteral("📱 导航到社交中心查看未读消息"));
            (void)navigator->push(host->createSocialCenterPage());
        } else if (tapped.kind == Kind::kFallback) {
            // A payload without a usable kind only recovers a pending reminder from the server.
            const std::optional<Json> found = co_await host->loadReminderFromServer();
            if (!alive) co_return;
            if (found)
                co_await host->presentReminderNotification(*found);
            else
                print(QStringLiteral("⚠️ 未找到可恢复显示的提醒内容"));
        } else if (tapped.kind == Kind::kReminder) {
            co_await routeReminder(host, alive, data);
        }
        // Returning inside the try keeps a routed tap from reaching the fallback lookup below.
        co_return;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }

    // The failure is only logged, and the lookup made, while the host's lifetime object still
    // exists.
    if (!alive) co_return;
    print(QStringLiteral("❌ 解析通知数据失败: ") + failure);
    try {
        // The lookup has its own try, so a second failure is logged and the task still ends
        // without throwing.
        co_await presentLookup(host, alive);
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ 解析通知数据失败: ") + QString::fromUtf8(e.what()));
    }
}
