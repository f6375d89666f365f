#pragma once
// A method channel answered the way a native side would: each method's answer is scripted, the
// calls are recorded, and the native side can call into the application.

#include "platform/method_channel.h"

#include <QList>
#include <QMap>

#include <utility>

class NativeChannel : public MethodChannel {
public:
    using MethodChannel::MethodChannel;

    // Methods without an answer fail as a missing native side does.
    QMap<QString, Json> answers;
    QList<MethodCall> calls;

    QCoro::Task<Json> invokeMethod(QString method, Json arguments = nullptr) override {
        calls.append(MethodCall{method, arguments});
        if (!answers.contains(method)) throw MissingPluginError(method, name());
        co_return answers.value(method);
    }
};
