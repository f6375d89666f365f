#pragma once
// The client error of ApiService. Its display text is what pages show.

#include <QString>

#include <exception>
#include <optional>
#include <string>

class ApiError : public std::exception {
public:
    explicit ApiError(QString message, std::optional<int> status = std::nullopt, bool transport = false)
        : message_(std::move(message)), status_(status), transport_(transport), what_(message_.toStdString()) {}

    // "网络错误: " followed by the failure's text, for failures the method did not raise itself.
    static ApiError network(const QString& reason, bool transport = true) {
        return ApiError(QStringLiteral("网络错误: ") + reason, std::nullopt, transport);
    }

    const QString& message() const noexcept { return message_; }
    std::optional<int> status() const noexcept { return status_; }
    bool isTransport() const noexcept { return transport_; }
    QString displayText() const { return QStringLiteral("Exception: ") + message_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    QString message_;
    std::optional<int> status_;
    bool transport_ = false;
    std::string what_;
};

// The text a page shows for any caught exception.
QString errorDisplayText(const std::exception& e);
// The same for an error kept as it was thrown (a coroutine cannot await inside its catch).
QString errorDisplayText(const std::exception_ptr& error);
// What a kept error says: its what(), or "unknown error" for anything not a std::exception.
QString errorMessage(const std::exception_ptr& error);
