// Any byte string given to the readers of backend answers and of WebSocket frames yields a value
// or a clean refusal: never a crash, a hang, another exception or a sanitizer report.
// An input whose first line is a content type ("application/json; charset=...") is also
// decoded by that charset first, as the snooze and acknowledgement answers are.

#include "models/answer_shapes.h"
#include "models/chat_response.h"
#include "models/file_records.h"
#include "models/user.h"
#include "services/api/api_request.h"
#include "services/api/declared_charset.h"
#include "services/websocket_frames.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

template <typename Read>
void attempt(Read read) {
    try {
        read();
    } catch (const Json::exception&) {
        // A clean refusal of an answer of the wrong shape.
    }
}

// What the WebSocket client does with a frame; a refused frame is dropped with one line.
void readFrame(const QByteArray& bytes) {
    try {
        const websocket_frames::Frame frame = websocket_frames::read(QString::fromUtf8(bytes));
        if (frame.type == QLatin1String("reminder")) (void)json::dump(websocket_frames::reminderRecord(frame));
        if (frame.type == QLatin1String("new_message")) (void)websocket_frames::messageNotification(frame);
    } catch (const Json::exception&) {
    } catch (const std::invalid_argument&) {
    }
}

void readAll(const Json& j) {
    attempt([&] { (void)User::fromJson(j).toJson(); });
    attempt([&] { (void)ChatResponse::fromJson(j); });
    attempt([&] { (void)DetectedReminder::fromJson(j); });
    attempt([&] { (void)DetectedPlan::fromJson(j); });
    attempt([&] { (void)UploadedFile::fromUploadAnswer(j); });
    attempt([&] { (void)json::dump(uploadedImage(j)); });
    attempt([&] { (void)answer::objectList(j); });
    attempt([&] { (void)answer::bareOrWrappedList(j, "tasks"); });
    for (const char* key :
         {"friends", "requests", "users", "conversations", "messages", "reminders", "enabled", "categories"})
        attempt([&] { (void)answer::objectList(j, key); });
    attempt([&] { (void)answer::textList(j, "hidden"); });
    attempt([&] { (void)answer::count(j, "count"); });
    attempt([&] { (void)answer::count(j, "unread_count"); });
    attempt([&] { (void)answer::objectOrEmpty(j, "stats"); });
    attempt([&] { (void)answer::namedCounts(j, "stats", "button_name", "usage_count"); });
    (void)json::lenientId(j);
    (void)json::text(j);
    // What the result styles look at in any answer.
    (void)successIsTrue(j);
    (void)successIsNotFalse(j);
    for (MessageFrom from :
         {MessageFrom::kFixed, MessageFrom::kError, MessageFrom::kMessage, MessageFrom::kMessageOrError})
        (void)answerMessage(j, from, QStringLiteral("失败"));
}

void readText(const QByteArray& bytes) {
    const Json j = json::tryParse(bytes);
    if (j.is_discarded()) return;
    readAll(j);
    // Records also arrive nested inside an answer.
    if (j.is_structured())
        for (const auto& item : j) readAll(item);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    readText(bytes);
    readFrame(bytes);
    const qsizetype newline = bytes.indexOf('\n');
    if (newline >= 0) readText(decodeByDeclaredCharset(bytes.mid(newline + 1), bytes.left(newline)).toUtf8());
    return 0;
}
