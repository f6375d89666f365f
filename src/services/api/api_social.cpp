// Friends, search, blocking and reports, private messages and the guestbook wall.
#include "models/answer_shapes.h"
#include "services/api/api_service.h"
#include "services/api/api_support.h"

namespace {

// Builds a Json array of the ids in their given order. An empty list gives an empty array, never
// null, so markMessagesAsRead and postGuestbookV2 still send the key.
Json idList(const QList<qint64>& ids) {
    Json list = Json::array();
    for (qint64 id : ids) list.push_back(id);
    return list;
}

}  // namespace

// ---- friends ----

QCoro::Task<Json> ApiService::getFriendsList() {
    // The throwing read path: call applies readRule, so a status other than 200 throws with this
    // method's fixed text, and readAnswer then takes the object list under "friends" from the
    // answer.
    ApiRequest request = ApiRequest::get(QStringLiteral("/api/social/friends/list"));
    const ThrowRule rule = readRule(QStringLiteral("获取好友列表失败"));
    const Json answer = co_await call(std::move(request), rule);
    // The lambda captures the answer by reference; readAnswer runs it at once, while the answer
    // still lives in this coroutine's frame.
    co_return readAnswer([&] { return answer::objectList(answer, "friends"); });
}

// Wraps the list in an object under "friends". Any exception from getFriendsList passes through
// the co_await unchanged.
QCoro::Task<Json> ApiService::getFriends() {
    Json friends = co_await getFriendsList();
    co_return Json{{"friends", std::move(friends)}};
}

QCoro::Task<Json> ApiService::getFriendRequests() {
    ApiRequest request = ApiRequest::get(QStringLiteral("/api/social/friends/requests"));
    const ThrowRule rule = readRule(QStringLiteral("获取好友请求失败"));
    const Json answer = co_await call(std::move(request), rule);
    co_return readAnswer([&] { return answer::objectList(answer, "requests"); });
}

QCoro::Task<Json> ApiService::searchUsers(QString keyword) {
    ApiRequest request = ApiRequest::get(QStringLiteral("/api/social/users/search"));
    // withQuery is called here for its effect on the request rather than chained. An empty keyword
    // is still sent as the query value.
    request.withQuery(QStringLiteral("keyword"), keyword);
    const ThrowRule rule = readRule(QStringLiteral("搜索用户失败"));
    const Json answer = co_await call(std::move(request), rule);
    co_return readAnswer([&] { return answer::objectList(answer, "users"); });
}

QCoro::Task<Json> ApiService::sendFriendRequest(qint64 userId, QString remark) {
    Json body{{"friend_id", userId}};
    // An empty remark leaves the key out, so the body is then only {"friend_id": userId}.
    if (!remark.isEmpty()) body["remark"] = remark;
    ApiRequest request = ApiRequest::post(QStringLiteral("/api/social/friends/request"), std::move(body));
    // With answerRule, a 200 answer whose success is exactly false is a refusal; otherwise the
    // answer object is returned.
    const ThrowRule rule = answerRule(QStringLiteral("发送好友请求失败"));
    co_return answerObject(co_await call(std::move(request), rule));
}

QCoro::Task<Json> ApiService::acceptFriendRequest(qint64 friendshipId) {
    ApiRequest request =
        ApiRequest::post(QStringLiteral("/api/social/friends/accept"), {{"friendship_id", friendshipId}});
    const ThrowRule rule = answerRule(QStringLiteral("接受好友请求失败"));
    co_return answerObject(co_await call(std::move(request), rule));
}

QCoro::Task<Json> ApiService::rejectFriendRequest(qint64 friendshipId) {
    ApiRequest request =
        ApiRequest::post(QStringLiteral("/api/social/friends/reject"), {{"friendship_id", friendshipId}});
    const ThrowRule rule = answerRule(QStringLiteral("拒绝好友请求失败"));
    co_return answerObject(co_await call(std::move(request), rule));
}

QCoro::Task<> ApiService::deleteFriend(qint64 friendId) {
    ApiRequest request = ApiRequest::post(QStringLiteral("/api/social/friends/delete"), {{"friend_id", friendId}});
    // On a failed status or a refusal, the answer's own message is preferred and the fixed text is
    // the fallback.
    const ThrowRule rule = writeRuleWithMessage(QStringLiteral("删除好友失败"));
    co_await call(std::move(request), rule);
}

QCoro::Task<> ApiService::blockUser(qint64 userId) {
    // The blocked user is sent as "target_id", not "friend_id" as deleteFriend sends it.
    ApiRequest request = ApiRequest::post(QStringLiteral("/api/social/friends/block"), {{"target_id", userId}});
    const ThrowRule rule = messageOrErrorRule(QStringLiteral("拉黑失败"));
    co_await call(std::move(request), rule);
}

QCoro::Task<> ApiService::reportContent(QString targetType, qint64 targetId, QString reason, QString details) {
    // All four fields are always sent, even when a text is empty.
    ApiRequest request = ApiRequest::post(
        QStringLiteral("/api/social/report"),
        {{"target_type", targetType}, {"target_id", targetId}, {"reason", reason}, {"details", details}});
    const ThrowRule rule = messageOrErrorRule(QStringLiteral("举报失败"));
    co_await call(std::move(request), rule);
}

// ---- private messages ----

QCoro::Task<Json> ApiService::getConversations() {
    // This endpoint is the same one getConversationList uses, but here a failure throws;
    // getConversationList goes through lenient instead.
    ApiRequest request = ApiRequest::get(QStringLiteral("/api/social/messages/conversations"));
    const ThrowRule rule = readRule(QStringLiteral("获取会话列表失败"));
    const Json answer = co_await call(std::move(request), rule);
    co_return readAnswer([&] { return answer::objectList(answer, "conversations"); });
}

QCoro::Task<Json> ApiService::getConversation(qint64 friendId) {
    // Only the first page is asked for: offset 0 with at most 5,000 messages, so any older
    // messages are not fetched.
    ApiRequest request = ApiRequest::get(QStringLiteral("/api/social/messages/conversation"))
                             .withQuery(QStringLiteral("friend_id"), QString::number(friendId))
                             .withQuery(QStringLiteral("limit"), QStringLiteral("5000"))
                             .withQuery(QStringLiteral("offset"), QStringLiteral("0"));
    const ThrowRule rule = readRule(QStringLiteral("获取聊天记录失败"));
    // Up to 5,000 messages, polled every 5 s by the open chat: read off the event loop.
    JsonReader read = [](const Json& answer) {
        return readAnswer([&] { return answer::objectList(answer, "messages"); });
    };
    co_return co_await callOnPool(std::move(request), rule, std::move(read));
}

QCoro::Task<Json> ApiService::sendPrivateMessage(QString content, qint64 receiverId, std::optional<qint64> fileId,
                                                 QString messageType) {
    // message_type is always sent and defaults to "text"; file_id is added only when a file is
    // given.
    Json body{{"receiver_id", receiverId}, {"content", content}, {"message_type", messageType}};
    if (fileId) body["file_id"] = *fileId;
    ApiRequest request = ApiRequest::post(QStringLiteral("/api/social/messages/send"), std::move(body));
    const ThrowRule rule = answerRule(QStringLiteral("发送消息失败"));
    co_return answerObject(co_await call(std::move(request), rule));
}

QCoro::Task<> ApiService::markMessagesAsRead(QList<qint64> messageIds) {
    ApiRequest request =
        ApiRequest::post(QStringLiteral("/api/social/messages/mark-read"), {{"message_ids", idList(messageIds)}});
    const ThrowRule rule = writeRuleWithMessage(QStringLiteral("标记已读失败"));
    co_await call(std::move(request), rule);
}

QCoro::Task<Json> ApiService::getConversationList() {
    ApiRequest request = ApiRequest::get(QStringLiteral("/api/social/messages/conversations"));
    // This returns lenient's task directly, with no frame of its own. An empty array is the empty
    // value it is given.
    return lenient(std::move(request), QStringLiteral("获取会话列表失败: "), Json::array(),
                   [](const Json& answer) { return answer::objectList(answer, "conversations"); });
}

QCoro::Task<qint64> ApiService::getUnreadMessagesCount() {
    ApiRequest request = ApiRequest::get(QStringLiteral("/api/social/messages/unread-count"));
    // lenient is given Json(0) as its empty value, and the reader takes the number under "count".
    const Json count = co_await lenient(std::move(request), QStringLiteral("获取私聊未读数失败: "), Json(0),
                                        [](const Json& answer) { return Json(answer::count(answer, "count")); });
    co_return count.get<qint64>();
}

// ---- guestbook ----

QCoro::Task<Json> ApiService::getGuestbookConfig() {
    ApiRequest request = ApiRequest::get(QStringLiteral("/api/social/guestbook/config"));
    const ThrowRule rule = readRule(QStringLiteral("获取配置失败"));
    // A status other than 200 throws the fixed text; on 200 the answer object is returned.
    co_return answerObject(co_await call(std::move(request), rule));
}

QCoro::Task<Json> ApiService::getGuestbookV2(qint64 ownerId) {
    // Only the first 50 notes of the owner's wall are asked for, from offset 0.
    ApiRequest request = ApiRequest::get(QStringLiteral("/api/social/guestbook/list-v2"))
                             .withQuery(QStringLiteral("limit"), QStringLiteral("50"))
                             .withQuery(QStringLiteral("offset"), QStringLiteral("0"))
                             .withQuery(QStringLiteral("owner_id"), QString::number(ownerId));
    const ThrowRule rule = readRule(QStringLiteral("获取便签列表失败"));
    const Json answer = co_await call(std::move(request), rule);
    co_return readAnswer([&] { return answer::objectList(answer, "messages"); });
}

QCoro::Task<Json> ApiService::postGuestbookV2(QString content, qint64 ownerId, GuestbookPostOptions options) {
    // orNull maps an absent optional to JSON null, so these keys are always in the body. For
    // example, options with only moodTag set to "happy" send mood_tag "happy" and null for
    // bg_color, image_id and parent_id.
    const auto orNull = [](const auto& value) { return value ? Json(*value) : Json(); };
    Json body{{"owner_id", ownerId},
              {"content", content},
              {"mood_tag", orNull(options.moodTag)},
              {"bg_color", orNull(options.bgColor)},
              {"image_id", orNull(options.imageId)},
              {"image_ids", options.imageIds ? idList(*options.imageIds) : Json()},
              {"is_public", true},
              {"parent_id", orNull(options.parentId)}};
    // visibility is left out when absent rather than sent as null.
    if (options.visibility) body["visibility"] = *options.visibility;
    // An absent or empty list of users leaves visible_to_users out of the body.
    if (options.visibleToUsers && !options.visibleToUsers->isEmpty())
        body["visible_to_users"] = idList(*options.visibleToUsers);
    ApiRequest request = ApiRequest::post(QStringLiteral("/api/social/guestbook/post-v2"), std::move(body));
    const ThrowRule rule = answerRule(QStringLiteral("发布失败"));
    co_return answerObject(co_await call(std::move(request), rule));
}

QCoro::Task<> ApiService::deleteGuestbook(qint64 noteId) {
    ApiRequest request = ApiRequest::post(QStringLiteral("/api/social/guestbook/delete"), {{"message_id", noteId}});
    // Deletion sends the note's id under "message_id", the key the reaction endpoint also uses.
    const ThrowRule rule = writeRuleWithMessage(QStringLiteral("删除留言失败"));
    co_await call(std::move(request), rule);
}

QCoro::Task<> ApiService::addGuestbookReaction(qint64 noteId, QString reactionType) {
    ApiRequest request = ApiRequest::post(QStringLiteral("/api/social/guestbook/reaction"),
                                          {{"message_id", noteId}, {"reaction_type", reactionType}});
    const ThrowRule rule = writeRuleWithMessage(QStringLiteral("添加表情失败"));
    co_await call(std::move(request), rule);
}

QCoro::Task<qint64> ApiService::getGuestbookUnreadCount() {
    ApiRequest request = ApiRequest::get(QStringLiteral("/api/social/guestbook/unread-count"));
    const Json count = co_await lenient(std::move(request), QStringLiteral("获取未读留言数失败: "), Json(0),
                                        [](const Json& answer) { return Json(answer::count(answer, "unread_count")); });
    co_return count.get<qint64>();
}

QCoro::Task<Json> ApiService::checkNewGuestbookMessages() {
    // The request is built inline and the task returned directly. Both failure paths give the same
    // shape, so a caller always sees an object with success and unread_count.
    return resultMap(
        ApiRequest::get(QStringLiteral("/api/social/guestbook/unread-count")), QStringLiteral("检查新留言失败: "),
        [](const ApiReply& reply) {
            // A status other than 200 is not thrown. It is mapped to {success: false,
            // unread_count: 0}, the same value the failure map returns.
            if (reply.status != 200) return Json{{"success", false}, {"unread_count", 0}};
            // On 200 the whole answer object is returned, and requireObject is handed "the answer"
            // as the name of what it checks.
            return answer::requireObject(reply.json(), "the answer");
        },
        [](const QString&) {
            return Json{{"success", false}, {"unread_count", 0}};
        });
}

QCoro::Task<> ApiService::markGuestbookAsViewed() {
    // The body is an empty JSON object, not an absent body.
    ApiRequest request = ApiRequest::post(QStringLiteral("/api/social/guestbook/mark-viewed"), Json::object());
    co_await logOnly(
        std::move(request), [](int) { return QStringLiteral("标记已查看失败"); },
        QStringLiteral("标记已查看网络错误: "));
}
