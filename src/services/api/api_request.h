#pragma once
// The pieces of one backend request: what is asked, what came back, and the failures that the
// endpoint methods did not raise themselves (transport, unreadable answers).

#include "models/json.h"
#include "services/api_error.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

struct ApiRequest {
    QByteArray method = QByteArrayLiteral("GET");
    QString path;  // begins with "/api/"
    QList<QPair<QString, QString>> query;
    std::optional<Json> body;  // sent as UTF-8 JSON text
    bool includeAuth = true;
    // The body's JSON text made ahead (a large upload encoded off the UI thread); sent as it is.
    std::optional<QByteArray> encodedBody;
    // Told the bytes of the body sent so far and its total while it goes out.
    std::function<void(qint64 sent, qint64 total)> onUploadProgress;

    static ApiRequest get(QString path, bool includeAuth = true);
    static ApiRequest post(QString path, Json body, bool includeAuth = true);
    static ApiRequest postWithoutBody(QString path, bool includeAuth = true);
    // Adds one query item; keys and values are percent-encoded when the address is built.
    ApiRequest& withQuery(QString key, QString value);

    // The base address, the path and the encoded query.
    QString address(const QString& apiBaseUrl) const;
};

struct ApiReply {
    int status = 0;
    QByteArray body;
    QByteArray contentType;  // as the answer declared it, empty when it declared none

    // The body as UTF-8 JSON, whatever charset the answer declares; throws Json::parse_error.
    Json json() const;
};

// No answer came: no connection, a TLS failure, a dropped connection, a time-out.
class ApiTransportError : public std::runtime_error {
public:
    ApiTransportError(QNetworkReply::NetworkError code, const QString& text)
        : std::runtime_error(text.toStdString()), code_(code), text_(text) {}
    QNetworkReply::NetworkError code() const { return code_; }
    const QString& text() const { return text_; }

private:
    QNetworkReply::NetworkError code_;
    QString text_;
};

// Whether a failed attempt deserves one more: a TLS handshake or socket error, or an error whose
// text tells of a handshake or of a connection closed before the answer's header.
bool isTransientHandshakeError(const std::exception& error);

// The most an answer may hold; a larger one is refused rather than read into memory.
constexpr qint64 kMaxAnswerBytes = 32LL * 1024 * 1024;

// The backend answered with more than kMaxAnswerBytes: an unreadable answer, not a lost connection.
class ApiAnswerTooLarge : public std::runtime_error {
public:
    ApiAnswerTooLarge() : std::runtime_error("回答超过 32 MiB，已放弃读取") {}
};

// The text that follows "网络错误: " for a failure the endpoint did not raise itself.
QString failureReason(const std::exception& error);

// Runs a step that reads an answer; an answer of an unexpected shape (a wrong type, a missing
// key) fails as "网络错误: " and the reason, while the method's own ApiError passes unchanged.
template <typename F>
auto readAnswer(F&& step) -> decltype(step()) {
    try {
        return step();
    } catch (const ApiError&) {
        throw;
    } catch (const std::exception& e) {
        throw ApiError::network(failureReason(e), false);
    }
}

// Throws a Json type error unless the value is an object.
const Json& requireObject(const Json& value);

// Percent-encoding of a URI component: everything but letters, digits and -_.!~*'().
QString encodeUriComponent(const QString& text);

// Where a failure's message comes from: the answer's `message` and/or `error` when present and
// not null, else the method's fixed text.
enum class MessageFrom { kFixed, kError, kMessage, kMessageOrError };
QString answerMessage(const Json& answer, MessageFrom from, const QString& fixed);

// The two tests of a result map's `success`.
bool successIsTrue(const Json& answer);      // only the boolean true passes
bool successIsNotFalse(const Json& answer);  // only the boolean false fails

// {"success": false, "message": "网络错误: " + reason}
Json networkFailureMap(const QString& reason);

// A request body that can be read only once. Qt then fails a request whose connection dropped
// instead of sending it a second time, so each request reaches the backend at most once.
class OneShotUploadDevice : public QIODevice {
    Q_OBJECT
public:
    explicit OneShotUploadDevice(QByteArray data, QObject* parent = nullptr);
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override;
    bool atEnd() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray data_;
    qint64 pos_ = 0;
};
