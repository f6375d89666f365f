/*
 * Builds backend requests and turns what goes wrong with them into text. The factories fill an
 * ApiRequest, and address() joins the base URL, the path and the percent-encoded query.
 * failureReason and isTransientHandshakeError read a caught exception: the first gives the text
 * shown after "网络错误: ", the second decides whether a GET may be tried once more. answerMessage and
 * the two success tests read an answer map for the result rules, and OneShotUploadDevice hands the
 * body to Qt exactly once.
 */
#include "services/api/api_request.h"

#include "async/exception_text.h"

#include <QUrl>

#include <cstring>

// A GET carries no body, so send() declares plain "application/json" with no charset and sends an
// empty payload.
ApiRequest ApiRequest::get(QString path, bool includeAuth) {
    ApiRequest r;
    r.path = std::move(path);
    r.includeAuth = includeAuth;
    return r;
}

ApiRequest ApiRequest::post(QString path, Json body, bool includeAuth) {
    ApiRequest r;
    r.method = QByteArrayLiteral("POST");
    r.path = std::move(path);
    r.body = std::move(body);
    r.includeAuth = includeAuth;
    return r;
}

// Unlike post() with an empty object, this leaves body unset, so send() sends zero bytes with
// Content-Length 0.
ApiRequest ApiRequest::postWithoutBody(QString path, bool includeAuth) {
    ApiRequest r;
    r.method = QByteArrayLiteral("POST");
    r.path = std::move(path);
    r.includeAuth = includeAuth;
    return r;
}

// Items are kept in the order added and duplicates are not merged. The reference return allows
// chained calls.
ApiRequest& ApiRequest::withQuery(QString key, QString value) {
    query.append({std::move(key), std::move(value)});
    return *this;
}

QString ApiRequest::address(const QString& apiBaseUrl) const {
    QString result = apiBaseUrl + path;
    if (query.isEmpty()) return result;
    QString joined;
    for (const auto& [key, value] : query) {
        if (!joined.isEmpty()) joined += QLatin1Char('&');
        joined += encodeUriComponent(key) + QLatin1Char('=') + encodeUriComponent(value);
    }
    // The path itself is not encoded. For example, path "/api/x?a=1" with query b=2 gives base +
    // "/api/x?a=1&b=2", while a path without "?" gets "?b=2".
    return result + (path.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + joined;
}

// QUrl::toPercentEncoding leaves ASCII letters, digits and -._~ alone, and the extra set adds
// !*'(). For example, "a b&c" becomes "a%20b%26c".
QString encodeUriComponent(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text, "!*'()")); }

const Json& requireObject(const Json& value) {
    // Error id 302 is the JSON library's id for a type error, so callers catching Json::type_error
    // treat this like any other type mismatch.
    if (!value.is_object())
        throw Json::type_error::create(302, std::string("answer must be an object, but is ") + value.type_name(),
                                       nullptr);
    return value;
}

// The body's bytes are parsed as they are; contentType plays no part here.
Json ApiReply::json() const { return json::parse(body); }

QString failureReason(const std::exception& error) {
    // When unwrapped yields an inner exception, the reason comes from that inner exception, found
    // recursively. An inner exception not derived from std::exception gives "unknown error".
    if (std::exception_ptr original = unwrapped(error)) {
        try {
            std::rethrow_exception(original);
        } catch (const std::exception& e) {
            return failureReason(e);
        } catch (...) {
            return QStringLiteral("unknown error");
        }
    }
    // Checks run in order: transport text first, then the ApiError's own message, then what(),
    // with a parse error shortened below.
    if (auto* transport = dynamic_cast<const ApiTransportError*>(&error)) return transport->text();
    if (auto* api = dynamic_cast<const ApiError*>(&error)) return api->message();
    QString text = QString::fromUtf8(error.what());
    if (dynamic_cast<const Json::parse_error*>(&error)) {
        // The parser quotes what it last read; that may be a piece of a secret from the answer.
        const int cut = text.indexOf(QStringLiteral("; last read"));
        // Everything from "; last read" onward is dropped, so the text keeps the parser's position
        // and error but not the quoted bytes.
        if (cut >= 0) text.truncate(cut);
        return QStringLiteral("回答不是有效的 JSON (") + text + QLatin1Char(')');
    }
    return text;
}

bool isTransientHandshakeError(const std::exception& error) {
    if (auto* transport = dynamic_cast<const ApiTransportError*>(&error)) {
        // The listed socket and TLS codes count as transient, ContentReSendError included; any
        // other code falls through to the text checks below.
        switch (transport->code()) {
            case QNetworkReply::SslHandshakeFailedError:
            case QNetworkReply::ConnectionRefusedError:
            case QNetworkReply::RemoteHostClosedError:
            case QNetworkReply::HostNotFoundError:
            case QNetworkReply::TimeoutError:
            case QNetworkReply::TemporaryNetworkFailureError:
            case QNetworkReply::NetworkSessionFailedError:
            case QNetworkReply::UnknownNetworkError:
            // A connection that dropped before the answer: Qt could not send the body again.
            case QNetworkReply::ContentReSendError:
                return true;
            default:
                break;
        }
    }
    // The text test is lowercased, so it matches "Connection closed before full header was
    // received" in any case, as well as errors that are not ApiTransportError.
    const QString text = failureReason(error).toLower();
    return text.contains(QStringLiteral("handshakeexception")) ||
           text.contains(QStringLiteral("connection terminated during handshake")) ||
           text.contains(QStringLiteral("connection closed before full header was received"));
}

QString answerMessage(const Json& answer, MessageFrom from, const QString& fixed) {
    // kMessageOrError tries "message" first and then "error". For example, {"error": "x"} with
    // kMessage gives the fixed text, but with kMessageOrError it gives "x".
    const bool message = from == MessageFrom::kMessage || from == MessageFrom::kMessageOrError;
    const bool error = from == MessageFrom::kError || from == MessageFrom::kMessageOrError;
    if (message && json::has(answer, "message")) return json::text(answer.at("message"));
    if (error && json::has(answer, "error")) return json::text(answer.at("error"));
    return fixed;
}

bool successIsTrue(const Json& answer) {
    // For example, {"success": "yes"}, a missing key, or a non-object answer all fail here.
    return answer.is_object() && answer.contains("success") && answer.at("success").is_boolean() &&
           answer.at("success").get<bool>();
}

bool successIsNotFalse(const Json& answer) {
    // Only a boolean false fails. {"success": "yes"}, a missing key, null or a non-object answer
    // all pass.
    return !(answer.is_object() && answer.contains("success") && answer.at("success").is_boolean() &&
             !answer.at("success").get<bool>());
}

Json networkFailureMap(const QString& reason) {
    return Json{{"success", false}, {"message", QStringLiteral("网络错误: ") + reason}};
}

OneShotUploadDevice::OneShotUploadDevice(QByteArray data, QObject* parent) : QIODevice(parent), data_(std::move(data)) {
    // The device is opened at once so that Qt can start reading it as soon as the request is sent.
    open(QIODevice::ReadOnly);
}

// Counts the bytes of data_ not yet handed out plus whatever QIODevice itself still buffers.
qint64 OneShotUploadDevice::bytesAvailable() const { return data_.size() - pos_ + QIODevice::bytesAvailable(); }

bool OneShotUploadDevice::atEnd() const { return pos_ >= data_.size() && QIODevice::bytesAvailable() == 0; }

qint64 OneShotUploadDevice::readData(char* data, qint64 maxSize) {
    const qint64 n = std::min<qint64>(maxSize, data_.size() - pos_);
    // Returning -1 once data_ is used up marks the end of the stream. Since reset() returns false,
    // the body cannot be read a second time.
    if (n <= 0) return -1;
    std::memcpy(data, data_.constData() + pos_, size_t(n));
    pos_ += n;
    return n;
}
