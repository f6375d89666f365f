#pragma once
// A named channel of method calls to the platform's native side. This desktop has no native
// side for any channel, so every call fails with MissingPluginError; callers log it and carry on.

#include "models/json.h"

#include <QCoroTask>
#include <QString>

#include <exception>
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

class MethodChannel {
public:
    explicit MethodChannel(QString name) : name_(std::move(name)) {}
    virtual ~MethodChannel() = default;

    const QString& name() const { return name_; }
    // The native side's answer to one call, in the standard encoding's JSON form.
    virtual QCoro::Task<Json> invokeMethod(QString method, Json arguments = nullptr);

private:
    QString name_;
};
