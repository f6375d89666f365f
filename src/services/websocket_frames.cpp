/*
 * Turns raw socket text into a typed frame and extracts the reminder and new-message data from it.
 * Each step throws std::invalid_argument when the expected object shape is missing.
 */
#include "services/websocket_frames.h"

#include "models/notification_payload.h"

#include <stdexcept>

namespace websocket_frames {

Frame read(const QString& text) {
    Json frame = json::parse(text);
    if (!frame.is_object()) throw std::invalid_argument("frame is not a JSON object");
    const QString type = json::string(frame, "type");
    return Frame{std::move(frame), type};
}

// A missing "data" key becomes null and therefore throws.
Json reminderRecord(const Frame& frame) {
    const Json data = frame.json.contains("data") ? frame.json.at("data") : Json();
    if (!data.is_object()) throw std::invalid_argument("reminder data is not an object");
    return data;
}

// The sender name defaults to "好友" and the body to a generic text. The name serves as the title
// after the emoji prefix and also as the second field. sender_id is null when absent and goes into
// the payload together with the name.
MessageNotification messageNotification(const Frame& frame) {
    const Json data = frame.json.contains("data") ? frame.json.at("data") : Json();
    if (!data.is_object()) throw std::invalid_argument("new_message data is not an object");
    const Json name = json::has(data, "sender_name") ? data.at("sender_name") : Json("好友");
    const QString nameText = json::text(name);
    const QString body = json::string(data, "content", QStringLiteral("发来一条新消息"));
    const Json senderId = data.contains("sender_id") ? data.at("sender_id") : Json();
    const QString payload = notification_payload::text(notification_payload::newMessage(senderId, name));
    return MessageNotification{QStringLiteral("💬 ") + nameText, nameText, body, payload};
}

}  // namespace websocket_frames
