#include "platform/method_channel.h"

MissingPluginError::MissingPluginError(const QString& method, const QString& channel)
    : message_(QStringLiteral("No implementation found for method %1 on channel %2").arg(method, channel)),
               what_(message_.toStdString()) {}

QCoro::Task<Json> MethodChannel::invokeMethod(QString method, Json arguments) {
    throw MissingPluginError(method, name_);
    co_return Json();
}
