// The social endpoints against the local backend.

#include "support/endpoint_harness.h"

using namespace endpoint;

namespace {

// Fills every guestbook option so the post note row sees each one serialised: mood_tag, bg_color,
// image_id beside image_ids, visibility and visible_to_users. The expected body also carries
// is_public true and parent_id null, which no option here sets. So a change to how ApiService maps
// any of these fields to JSON keys shows up in that single row.
ApiService::GuestbookPostOptions newNote() {
    ApiService::GuestbookPostOptions o;
    o.moodTag = QStringLiteral("开心");
    o.bgColor = QStringLiteral("#FFF59D");
    // The single imageId and the imageIds list are both set, and the expected body sends both,
    // with 8 appearing in each.
    o.imageId = 8;
    o.imageIds = QList<qint64>{8, 9};
    // The specific_friends visibility goes with the listed user ids; the expected body sends
    // visibility and visible_to_users [2,3] together.
    o.visibility = QStringLiteral("specific_friends");
    o.visibleToUsers = QList<qint64>{2, 3};
    return o;
}

// Options for a reply. Only parentId is set, so the post reply row expects mood_tag, bg_color,
// image_id and image_ids as JSON null, is_public true, and no visibility key at all.
ApiService::GuestbookPostOptions reply() {
    ApiService::GuestbookPostOptions o;
    // parentId 5 equals the owner id the reply row passes, so the expected body shows owner_id 5
    // and parent_id 5, each taken from a different input.
    o.parentId = 5;
    // Set to an empty list rather than left alone; the expected reply body still has no
    // visible_to_users key, so an empty list adds nothing.
    o.visibleToUsers = QList<qint64>{};
    return o;
}

// Returns the social table, built once on the first call; its columns match the reminder table.
// The search row pins the keyword encoding: 小 明&x=1+ has the UTF-8 bytes of each character
// percent-escaped, the space as %20, & as %26, = as %3D and + as %2B. So the keyword cannot split
// the query or add parameters. List calls pin their paging defaults:
// friend_id=2&limit=5000&offset=0 for a conversation, and limit=50&offset=0&owner_id=5 for the
// guestbook.
const QList<Row>& rows() {
    static const QList<Row> table = {
        {"friends", CALL(api->getFriendsList()), "GET", "/api/social/friends/list",
         ok(R"({"friends":[{"friend_id":2,"friend_username":"小明"}]})"), "", "",
         R"([{"friend_id":2,"friend_username":"小明"}])"},
        {"friends absent", CALL(api->getFriendsList()), "GET", "/api/social/friends/list", ok("{}"), unchecked(),
         unchecked(), "[]"},
        {"friends item not object", CALL(api->getFriendsList()), "GET", "/api/social/friends/list",
         ok(R"({"friends":[2]})"), unchecked(), unchecked(), "error: 网络错误: *"},
        {"friends refused", CALL(api->getFriendsList()), "GET", "/api/social/friends/list",
         status(500, R"({"message":"m"})"), unchecked(), unchecked(), "error: 获取好友列表失败"},
        {"friends no connection", CALL(api->getFriendsList()), "GET", "/api/social/friends/list", ok("{}"), unchecked(),
         unchecked(), "error: 网络错误: *", true},
        {"friends map", CALL(api->getFriends()), "GET", "/api/social/friends/list",
         ok(R"({"friends":[{"friend_id":2}]})"), "", "", R"({"friends":[{"friend_id":2}]})"},
        {"friends map refused", CALL(api->getFriends()), "GET", "/api/social/friends/list", notJson(500), unchecked(),
         unchecked(), "error: 获取好友列表失败"},
        {"requests", CALL(api->getFriendRequests()), "GET", "/api/social/friends/requests",
         ok(R"({"requests":[{"id":4}]})"), "", "", R"([{"id":4}])"},
        {"requests refused", CALL(api->getFriendRequests()), "GET", "/api/social/friends/requests", status(500, "{}"),
         unchecked(), unchecked(), "error: 获取好友请求失败"},
        {"search", CALL(api->searchUsers("小 明&x=1+")), "GET", "/api/social/users/search",
         ok(R"({"users":[{"id":2}]})"), "keyword=%E5%B0%8F%20%E6%98%8E%26x%3D1%2B", "", R"([{"id":2}])"},
        {"search refused", CALL(api->searchUsers("a")), "GET", "/api/social/users/search", status(500, "{}"),
         unchecked(), unchecked(), "error: 搜索用户失败"},

        {"friend request", CALL(api->sendFriendRequest(2, "我是张三")), "POST", "/api/social/friends/request",
         ok(R"({"success":true,"message":"已发送"})"), "", R"({"friend_id":2,"remark":"我是张三"})",
         R"({"success":true,"message":"已发送"})"},
        {"friend request without remark", CALL(api->sendFriendRequest(2, "")), "POST", "/api/social/friends/request",
         ok("{}"), "", R"({"friend_id":2})", "{}"},
        {"friend request refused", CALL(api->sendFriendRequest(2, "")), "POST", "/api/social/friends/request",
         status(400, R"({"message":"已是好友"})"), unchecked(), unchecked(), "error: 已是好友"},
        {"friend request refused in answer", CALL(api->sendFriendRequest(2, "")), "POST", "/api/social/friends/request",
         ok(R"({"success":false})"), unchecked(), unchecked(), "error: 发送好友请求失败"},
        {"friend request not json", CALL(api->sendFriendRequest(2, "")), "POST", "/api/social/friends/request",
         notJson(500), unchecked(), unchecked(), "error: 网络错误: *"},
        {"accept", CALL(api->acceptFriendRequest(4)), "POST", "/api/social/friends/accept", ok(R"({"success":true})"),
         "", R"({"friendship_id":4})", R"({"success":true})"},
        {"accept refused", CALL(api->acceptFriendRequest(4)), "POST", "/api/social/friends/accept", status(500, "{}"),
         unchecked(), unchecked(), "error: 接受好友请求失败"},
        {"reject", CALL(api->rejectFriendRequest(4)), "POST", "/api/social/friends/reject", ok(R"({"success":true})"),
         "", R"({"friendship_id":4})", R"({"success":true})"},
        {"reject refused", CALL(api->rejectFriendRequest(4)), "POST", "/api/social/friends/reject", status(500, "{}"),
         unchecked(), unchecked(), "error: 拒绝好友请求失败"},
        {"delete friend", CALL(api->deleteFriend(2)), "POST", "/api/social/friends/delete", ok("{}"), "",
         R"({"friend_id":2})", "done"},
        {"delete friend refused", CALL(api->deleteFriend(2)), "POST", "/api/social/friends/delete",
         status(500, R"({"error":"e"})"), unchecked(), unchecked(), "error: 删除好友失败"},

        {"block", CALL(api->blockUser(2)), "POST", "/api/social/friends/block", ok("{}"), "", R"({"target_id":2})",
         "done"},
        {"block refused with error only", CALL(api->blockUser(2)), "POST", "/api/social/friends/block",
         ok(R"({"success":false,"error":"不能拉黑自己"})"), unchecked(), unchecked(), "error: 不能拉黑自己"},
        {"block refused", CALL(api->blockUser(2)), "POST", "/api/social/friends/block", status(500, "{}"), unchecked(),
         unchecked(), "error: 拉黑失败"},
        {"block not json", CALL(api->blockUser(2)), "POST", "/api/social/friends/block", notJson(200), unchecked(),
         unchecked(), "error: 网络错误: *"},
        {"report", CALL(api->reportContent("message", 7, "spam", "广告")), "POST", "/api/social/report", ok("{}"), "",
         R"({"target_type":"message","target_id":7,"reason":"spam","details":"广告"})", "done"},
        {"report refused", CALL(api->reportContent("message", 7, "spam", "")), "POST", "/api/social/report",
         status(500, R"({"message":"m","error":"e"})"), unchecked(), unchecked(), "error: m"},
        {"report fixed text", CALL(api->reportContent("message", 7, "spam", "")), "POST", "/api/social/report",
         ok(R"({"success":false})"), unchecked(), unchecked(), "error: 举报失败"},

        {"conversations", CALL(api->getConversations()), "GET", "/api/social/messages/conversations",
         ok(R"({"success":false,"conversations":[{"friend_id":2,"unread_count":1}]})"), "", "",
         R"([{"friend_id":2,"unread_count":1}])"},
        {"conversations refused", CALL(api->getConversations()), "GET", "/api/social/messages/conversations",
         status(500, "{}"), unchecked(), unchecked(), "error: 获取会话列表失败"},
        {"conversation", CALL(api->getConversation(2)), "GET", "/api/social/messages/conversation",
         ok(R"({"messages":[{"id":1,"content":"你好"}]})"), "friend_id=2&limit=5000&offset=0", "",
         R"([{"id":1,"content":"你好"}])"},
        {"conversation refused", CALL(api->getConversation(2)), "GET", "/api/social/messages/conversation",
         status(500, "{}"), unchecked(), unchecked(), "error: 获取聊天记录失败"},
        {"send text", CALL(api->sendPrivateMessage("你好", 2)), "POST", "/api/social/messages/send",
         ok(R"({"success":true,"message_id":11})"), "", R"({"receiver_id":2,"content":"你好","message_type":"text"})",
         R"({"success":true,"message_id":11})"},
        {"send file", CALL(api->sendPrivateMessage("发送了文件", 2, 7, "file")), "POST", "/api/social/messages/send",
         ok("{}"), "", R"({"receiver_id":2,"content":"发送了文件","message_type":"file","file_id":7})", "{}"},
        {"send refused", CALL(api->sendPrivateMessage("x", 2)), "POST", "/api/social/messages/send", status(403, "{}"),
         unchecked(), unchecked(), "error: 发送消息失败"},
        {"send refused in answer", CALL(api->sendPrivateMessage("x", 2)), "POST", "/api/social/messages/send",
         ok(R"({"success":false,"message":"对方已拉黑你"})"), unchecked(), unchecked(), "error: 对方已拉黑你"},
        {"mark read", CALL(api->markMessagesAsRead({1, 2})), "POST", "/api/social/messages/mark-read", ok("{}"), "",
         R"({"message_ids":[1,2]})", "done"},
        {"mark read refused", CALL(api->markMessagesAsRead({1})), "POST", "/api/social/messages/mark-read",
         status(500, "{}"), unchecked(), unchecked(), "error: 标记已读失败"},
        {"conversation list", CALL(api->getConversationList()), "GET", "/api/social/messages/conversations",
         ok(R"({"success":true,"conversations":[{"friend_id":2}]})"), "", "", R"([{"friend_id":2}])"},
        {"conversation list without success", CALL(api->getConversationList()), "GET",
         "/api/social/messages/conversations", ok(R"({"conversations":[{"friend_id":2}]})"), unchecked(), unchecked(),
         "[]"},
        {"conversation list no connection", CALL(api->getConversationList()), "GET",
         "/api/social/messages/conversations", ok("{}"), unchecked(), unchecked(), "[]", true},
        {"unread messages", CALL(api->getUnreadMessagesCount()), "GET", "/api/social/messages/unread-count",
         ok(R"({"success":true,"count":3})"), "", "", "3"},
        {"unread messages absent", CALL(api->getUnreadMessagesCount()), "GET", "/api/social/messages/unread-count",
         ok(R"({"success":true})"), unchecked(), unchecked(), "0"},
        {"unread messages as text", CALL(api->getUnreadMessagesCount()), "GET", "/api/social/messages/unread-count",
         ok(R"({"success":true,"count":"3"})"), unchecked(), unchecked(), "0"},
        {"unread messages refused", CALL(api->getUnreadMessagesCount()), "GET", "/api/social/messages/unread-count",
         status(500, R"({"success":true,"count":3})"), unchecked(), unchecked(), "0"},

        {"guestbook config", CALL(api->getGuestbookConfig()), "GET", "/api/social/guestbook/config",
         ok(R"({"mood_tags":{"happy":{"emoji":"😊","label":"开心"}},"bg_colors":["#FFF59D"]})"), "", "",
         R"({"mood_tags":{"happy":{"emoji":"😊","label":"开心"}},"bg_colors":["#FFF59D"]})"},
        {"guestbook config refused", CALL(api->getGuestbookConfig()), "GET", "/api/social/guestbook/config",
         status(500, "{}"), unchecked(), unchecked(), "error: 获取配置失败"},
        {"guestbook config not an object", CALL(api->getGuestbookConfig()), "GET", "/api/social/guestbook/config",
         ok("[]"), unchecked(), unchecked(), "error: 网络错误: *"},
        {"guestbook", CALL(api->getGuestbookV2(5)), "GET", "/api/social/guestbook/list-v2",
         ok(R"({"messages":[{"id":1}]})"), "limit=50&offset=0&owner_id=5", "", R"([{"id":1}])"},
        {"guestbook refused", CALL(api->getGuestbookV2(5)), "GET", "/api/social/guestbook/list-v2", status(500, "{}"),
         unchecked(), unchecked(), "error: 获取便签列表失败"},
        {"post note", CALL(api->postGuestbookV2("你好", 5, newNote())), "POST", "/api/social/guestbook/post-v2",
         ok(R"({"success":true,"id":12})"), "",
         R"({"owner_id":5,"content":"你好","mood_tag":"开心","bg_color":"#FFF59D","image_id":8,"image_ids":[8,9],)"
         R"("is_public":true,"parent_id":null,"visibility":"specific_friends","visible_to_users":[2,3]})",
         R"({"success":true,"id":12})"},
        {"post reply", CALL(api->postGuestbookV2("谢谢", 5, reply())), "POST", "/api/social/guestbook/post-v2",
         ok("{}"), "",
         R"({"owner_id":5,"content":"谢谢","mood_tag":null,"bg_color":null,"image_id":null,"image_ids":null,)"
         R"("is_public":true,"parent_id":5})",
         "{}"},
        {"post refused", CALL(api->postGuestbookV2("x", 5)), "POST", "/api/social/guestbook/post-v2",
         status(400, R"({"message":"内容过长"})"), unchecked(), unchecked(), "error: 内容过长"},
        {"post refused bare", CALL(api->postGuestbookV2("x", 5)), "POST", "/api/social/guestbook/post-v2",
         status(400, "{}"), unchecked(), unchecked(), "error: 发布失败"},
        {"delete note", CALL(api->deleteGuestbook(12)), "POST", "/api/social/guestbook/delete", ok("{}"), "",
         R"({"message_id":12})", "done"},
        {"delete note refused", CALL(api->deleteGuestbook(12)), "POST", "/api/social/guestbook/delete",
         status(403, "{}"), unchecked(), unchecked(), "error: 删除留言失败"},
        {"reaction", CALL(api->addGuestbookReaction(12, "like")), "POST", "/api/social/guestbook/reaction", ok("{}"),
         "", R"({"message_id":12,"reaction_type":"like"})", "done"},
        {"reaction refused", CALL(api->addGuestbookReaction(12, "like")), "POST", "/api/social/guestbook/reaction",
         status(500, "{}"), unchecked(), unchecked(), "error: 添加表情失败"},
        {"guestbook unread", CALL(api->getGuestbookUnreadCount()), "GET", "/api/social/guestbook/unread-count",
         ok(R"({"success":true,"unread_count":2})"), "", "", "2"},
        {"guestbook unread without success", CALL(api->getGuestbookUnreadCount()), "GET",
         "/api/social/guestbook/unread-count", ok(R"({"unread_count":2})"), unchecked(), unchecked(), "0"},
        {"check new notes", CALL(api->checkNewGuestbookMessages()), "GET", "/api/social/guestbook/unread-count",
         ok(R"({"success":false,"unread_count":4})"), "", "", R"({"success":false,"unread_count":4})"},
        {"check new notes refused", CALL(api->checkNewGuestbookMessages()), "GET", "/api/social/guestbook/unread-count",
         status(500, R"({"success":true,"unread_count":4})"), unchecked(), unchecked(),
         R"({"success":false,"unread_count":0})"},
        {"check new notes no connection", CALL(api->checkNewGuestbookMessages()), "GET",
         "/api/social/guestbook/unread-count", ok("{}"), unchecked(), unchecked(),
         R"({"success":false,"unread_count":0})", true},
        {"mark viewed", CALL(api->markGuestbookAsViewed()), "POST", "/api/social/guestbook/mark-viewed", ok("{}"), "",
         "{}", "done"},
        {"mark viewed refused", CALL(api->markGuestbookAsViewed()), "POST", "/api/social/guestbook/mark-viewed",
         notJson(500), unchecked(), unchecked(), "done"},
    };
    // Rows that differ only in the answer pin which calls trust a success flag. getConversations
    // and checkNewGuestbookMessages return the answer even with success:false. getConversationList
    // and getGuestbookUnreadCount need success:true or give [] or 0. getUnreadMessagesCount gives
    // 0 when count is absent, comes as the text "3", or arrives with a 500 status. No-connection
    // rows split too: getFriendsList reports an error, while getConversationList gives [] and
    // checkNewGuestbookMessages gives success:false with unread_count 0.
    return table;
}

}  // namespace

// Hands the rows function to the harness macro. The rows fix where error text comes from. A
// refused status passes the body's message through for sendFriendRequest, postGuestbookV2 and
// reportContent, and message wins over error, as m over e. blockUser uses error when a 200 answer
// says success:false. sendFriendRequest and reportContent fall back to fixed text when
// success:false carries no message. sendFriendRequest leaves out remark when it is empty,
// sendPrivateMessage adds file_id only when one is passed, and markGuestbookAsViewed gives done
// even for a non-JSON 500.
ENDPOINT_TABLE_MAIN(rows)
