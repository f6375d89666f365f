/*
 * Every call toward the native side throws MissingPluginError naming the method and channel; calls
 * from the platform go to the installed handler, or throw that error when none is set.
 */
#include "platform/method_channel.h"

MissingPluginError::MissingPluginError(const QString& method, const QString& channel)
    : message_(QStringLiteral("No implementation found for method %1 on channel %2").arg(method, channel)),
      what_(message_.toStdString()) {}

QCoro::Task<Json> MethodChannel::invokeMethod(QString method, Json arguments) {
    throw MissingPluginError(method, name_);
    // Never reached; its co_return makes this a coroutine, so the error reaches whoever awaits the
    // task.
    co_return Json();
}

QCoro::Task<Json> MethodChannel::handleCallFromPlatform(MethodCall call) {
    if (!handler_) throw MissingPluginError(call.method, name_);
    // A copy: the handler may replace itself while the call runs.
    const CallHandler handler = handler_;
    QCoro::Task<Json> answer = handler(std::move(call));
    co_return co_await std::move(answer);
}
