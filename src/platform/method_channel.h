#pragma once
// A named channel of method calls to the platform's native side. This desktop has no native
// side for any channel, so every call fails with MissingPluginError; callers log it and carry on.

#include "models/json.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <string>

class MissingPluginError : public std::exception {
public:
    MissingPluginError(const QString& method, const QString& channel);
    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    QString message_;
    std::string what_;
};

// A call that the native side makes on a channel.
struct MethodCall {
    QString method;
    Json arguments;
};

class MethodChannel {
public:
    // Answers the native side's calls; its result is the call's answer.
    using CallHandler = std::function<QCoro::Task<Json>(MethodCall)>;

    explicit MethodChannel(QString name) : name_(std::move(name)) {}
    virtual ~MethodChannel() = default;

    const QString& name() const { return name_; }
    // The native side's answer to one call, in the standard encoding's JSON form.
    virtual QCoro::Task<Json> invokeMethod(QString method, Json arguments = nullptr);

    // One handler per channel: a later one replaces it, an empty one removes it.
    void setMethodCallHandler(CallHandler handler) { handler_ = std::move(handler); }
    bool hasMethodCallHandler() const { return static_cast<bool>(handler_); }
    // The native side calls the application: the handler answers, or MissingPluginError
    // when none is installed.
    QCoro::Task<Json> handleCallFromPlatform(MethodCall call);

private:
    QString name_;
    CallHandler handler_;
};
