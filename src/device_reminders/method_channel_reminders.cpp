/*
 * Implements the reminders platform by calling methods on a method channel and checking the shape
 * of each answer. Access and permission answers must be booleans. List answers arrive as JSON text
 * inside a string and are decoded. A save answers with the new id as a string. Any other shape
 * throws a runtime_error that names the method.
 */
#include "device_reminders/method_channel_reminders.h"

#include <stdexcept>

namespace {

// Marked noreturn, so each check that calls it needs no fallback value after the call.
[[noreturn]] void wrongShape(const QString& method) {
    throw std::runtime_error(QStringLiteral("unexpected answer to %1").arg(method).toStdString());
}

// Two checks are made: the answer must be a string, and its text must decode. A discarded result
// counts as undecodable, and both failures throw.
Json parseAnswerText(const Json& answer, const QString& method) {
    if (!answer.is_string()) wrongShape(method);
    const Json decoded = json::tryParse(QByteArray::fromStdString(answer.get<std::string>()));
    if (decoded.is_discarded()) wrongShape(method);
    return decoded;
}

}  // namespace

// A null channel is replaced by a newly made channel named "reminders".
MethodChannelReminders::MethodChannelReminders(std::shared_ptr<MethodChannel> channel)
    : channel_(channel ? std::move(channel) : std::make_shared<MethodChannel>(QStringLiteral("reminders"))) {}

QCoro::Task<bool> MethodChannelReminders::askBool(QString method) {
    const Json answer = co_await channel_->invokeMethod(method);
    if (!answer.is_boolean()) wrongShape(method);
    co_return answer.get<bool>();
}

QCoro::Task<bool> MethodChannelReminders::hasAccess() { return askBool(QStringLiteral("hasAccess")); }

QCoro::Task<bool> MethodChannelReminders::requestPermission() { return askBool(QStringLiteral("requestPermission")); }

QCoro::Task<std::optional<RemList>> MethodChannelReminders::getDefaultList() {
    const QString method = QString::fromLatin1("getDefaultList");
    const Json answer = co_await channel_->invokeMethod(method);
    // A null answer means there is no default list and gives nullopt rather than an error.
    if (answer.is_null()) co_return std::nullopt;
    co_return RemList::fromJson(parseAnswerText(answer, method));
}

QCoro::Task<QList<RemList>> MethodChannelReminders::getAllLists() {
    const QString method = QString::fromLatin1("getAllLists");
    const Json decoded = parseAnswerText(co_await channel_->invokeMethod(method), method);
    // The decoded text must be an array. Each item then goes through RemList::fromJson, which
    // throws on the first item without text title and id.
    if (!decoded.is_array()) wrongShape(method);
    QList<RemList> lists;
    for (const Json& item : decoded) lists.append(RemList::fromJson(item));
    co_return lists;
}

QCoro::Task<Reminder> MethodChannelReminders::saveReminder(Reminder reminder) {
    const QString method = QString::fromLatin1("saveReminder");
    Json arguments = Json::object();
    arguments["reminder"] = reminder.toJson();
    const Json answer = co_await channel_->invokeMethod(method, std::move(arguments));
    if (!answer.is_string()) wrongShape(method);
    // The returned reminder is the argument with only its id set from the answer.
    reminder.id = answer.get<QString>();
    co_return reminder;
}
