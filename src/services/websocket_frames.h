#pragma once
// Reading the frames the backend pushes over the WebSocket, apart from the connection, so that
// every frame can be checked (and fuzzed) on its own.

#include "models/json.h"

#include <QString>

namespace websocket_frames {

// The frame as an object and its type; throws on text that is not JSON (or nests too deep) and
// on a frame that is not an object or whose type is not text.
struct Frame {
    Json json;
    QString type;
};
Frame read(const QString& text);

// The ReminderRecord of a "reminder" frame; throws when `data` is not an object.
Json reminderRecord(const Frame& frame);

// The notification a "new_message" frame raises; throws when `data` is not an object or its
// content is not text.
struct MessageNotification {
    QString title;
    QString senderName;
    QString body;
    QString payload;
};
MessageNotification messageNotification(const Frame& frame);

}  // namespace websocket_frames
