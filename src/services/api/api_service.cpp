// The request path shared by every endpoint, the result styles, the token store and addresses.
#include "services/api/api_service.h"

#include "async/async.h"
#include "async/exception_text.h"
#include "async/owned_wait.h"
#include "platform/clock.h"
#include "platform/secure_store.h"
#include "services/backend_network.h"
#include "services/log_service.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QFuture>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <QtConcurrentRun>

#include <memory>

namespace {

const QString kTokenKey = QStringLiteral("auth_token");

// Errors of the connection itself, as opposed to an HTTP status that Qt also reports as an error.
bool isNetworkFailure(QNetworkReply::NetworkError error) {
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
           error == QNetworkReply::ProtocolFailure;
}

}  // namespace

ApiService::ApiService(BackendConfig config, SecureStore& store, Clock& clock, QObject* parent)
    : QObject(parent), config_(std::move(config)), store_(store), clock_(clock),
      http_(new BackendNetwork(config_, this)), apiBaseUrl_(config_.apiBaseUrl()) {
    initSessionId();
}

ApiService::~ApiService() {
    // Requests still under way end now, while the service is whole: aborting a reply emits its
    // finished signal, and the request path that waits on it sees that its service is going.
    closing_ = true;
    for (QNetworkReply* reply : http_->findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly)) reply->abort();
}

QNetworkAccessManager& ApiService::http() const { return *http_; }

std::optional<QString> ApiService::token() const {
    if (!auth_) return std::nullopt;
    return auth_->token;
}

void ApiService::takeUpToken(std::optional<QString> token) {
    // An empty token still gives "Bearer ".
    if (token)
        auth_ = Auth{*token, "Bearer " + token->toUtf8()};
    else
        auth_.reset();
}

void ApiService::initSessionId() {
    // Two separate readings, as the backend expects: milliseconds, then microseconds.
    const qint64 ms = clock_.nowMs();
    const qint64 us = clock_.nowUs();
    sessionId_ = QString::number(ms) + QLatin1Char('-') + QString::number(1000 + us % 9000);
    sessionIdHeader_ = sessionId_.toUtf8();
    print(QStringLiteral("📱 会话ID已生成: ") + sessionId_);
}

QString ApiService::withoutSecrets(QString text) const {
    if (auth_ && !auth_->token.isEmpty()) {
        text.replace(auth_->token, QStringLiteral("***"));
        text.replace(encodeUriComponent(auth_->token), QStringLiteral("***"));
    }
    return text;
}

// ---- request path ----

QString ApiService::transportText(const QNetworkReply& reply) const {
    switch (reply.error()) {
        case QNetworkReply::ContentReSendError:
            // Qt reports only "Unknown error" when the connection dropped and the body could not be
            // sent a second time.
            return QStringLiteral("Connection closed before full header was received");
        case QNetworkReply::OperationCanceledError:
            // Nothing else aborts a request that the service still waits for: only the transfer
            // time-out does.
            return QStringLiteral("No data from the server for %1 s, request timed out")
                .arg(double(http_->transferTimeout()) / 1000.0);
        default:
            return reply.errorString();
    }
}

QCoro::Task<ApiReply> ApiService::send(ApiRequest request) {
    const bool withBody = request.body.has_value() || request.encodedBody.has_value();
    QNetworkRequest req(QUrl(request.address(apiBaseUrl_)));
    // The answer's own status counts, and the Authorization header never reaches another host.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // HTTP/1.1 with an unbuffered body that cannot be rewound: Qt fails a request whose
    // connection dropped instead of silently sending it again.
    req.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    req.setRawHeader(QByteArrayLiteral("Content-Type"), withBody ? QByteArrayLiteral("application/json; charset=utf-8")
                                                                 : QByteArrayLiteral("application/json"));
    if (request.includeAuth && auth_) req.setRawHeader(QByteArrayLiteral("Authorization"), auth_->header);
    req.setRawHeader(QByteArrayLiteral("X-Session-ID"), sessionIdHeader_);

    const QByteArray payload = request.encodedBody ? *request.encodedBody
                               : request.body      ? json::dumpUtf8(*request.body)
                                                   : QByteArray();
    req.setHeader(QNetworkRequest::ContentLengthHeader, payload.size());
    auto* upload = new OneShotUploadDevice(payload);
    QNetworkReply* reply = http_->sendCustomRequest(req, request.method, upload);
    upload->setParent(reply);
    const ReplyRelease release(reply);
    // An answer announced or grown past the size limit is given up before it fills memory.
    auto tooLarge = std::make_shared<bool>(false);
    connect(reply, &QIODevice::readyRead, reply, [reply, tooLarge] {
        if (*tooLarge) return;
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() <= kMaxAnswerBytes &&
            reply->bytesAvailable() <= kMaxAnswerBytes)
            return;
        *tooLarge = true;
        reply->abort();
    });
    if (request.onUploadProgress) {
        // Qt knows only what it has read of an unbuffered body so far, and ends with (0, 0);
        // the whole size is ours.
        connect(reply, &QNetworkReply::uploadProgress, reply,
                [progress = request.onUploadProgress, total = qint64(payload.size())](qint64 sent, qint64 known) {
                    if (sent == 0 && known == 0) return;
                    progress(std::min(sent, total), total);
                });
    }

    co_await reply;
    // The service went while the request was under way: the request ends with it.
    if (closing_) throw OwnerGone{};

    if (*tooLarge) throw ApiAnswerTooLarge();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A status with a network error means the connection ended before the whole body came.
    if (!status.isValid() || isNetworkFailure(reply->error()))
        throw ApiTransportError(reply->error(), withoutSecrets(transportText(*reply)));
    co_return ApiReply{status.toInt(), reply->readAll(), reply->rawHeader(QByteArrayLiteral("Content-Type"))};
}

QCoro::Task<ApiReply> ApiService::getWithRetry(ApiRequest request) {
    for (int attempt = 1;; ++attempt) {
        try {
            co_return co_await send(request);
        } catch (const ApiTransportError& e) {
            if (attempt >= 2 || !isTransientHandshakeError(e)) throw;
        }
        const int waitMs = attempt * 500;
        print(QStringLiteral("⚠️ [ApiService] GET 握手异常，第 ") + QString::number(attempt) +
              QStringLiteral(" 次失败，") + QString::number(waitMs) + QStringLiteral("ms 后重试: ") +
              request.address(apiBaseUrl()));
        co_await clock_.sleep(std::chrono::milliseconds(waitMs), this);
    }
}

// ---- result styles ----

ApiService::ThrowRule ApiService::writeRule(QString fixed) {
    return {.fixed = std::move(fixed),
            .onStatus = MessageFrom::kFixed,
            .test = SuccessTest::kNotFalse,
            .onRefusal = MessageFrom::kMessage,
            .jsonAnswer = false};
}

ApiService::ThrowRule ApiService::writeRuleWithMessage(QString fixed) {
    return {.fixed = std::move(fixed),
            .onStatus = MessageFrom::kMessage,
            .test = SuccessTest::kNotFalse,
            .onRefusal = MessageFrom::kMessage,
            .jsonAnswer = false};
}

ApiService::ThrowRule ApiService::readRule(QString fixed) {
    return {.fixed = std::move(fixed), .onStatus = MessageFrom::kFixed};
}

ApiService::ThrowRule ApiService::answerRule(QString fixed) {
    return {.fixed = std::move(fixed),
            .onStatus = MessageFrom::kMessage,
            .test = SuccessTest::kNotFalse,
            .onRefusal = MessageFrom::kMessage};
}

ApiService::ThrowRule ApiService::messageOrErrorRule(QString fixed) {
    return {.fixed = std::move(fixed),
            .onStatus = MessageFrom::kMessageOrError,
            .test = SuccessTest::kNotFalse,
            .onRefusal = MessageFrom::kMessageOrError};
}

Json ApiService::judge(const ApiReply& reply, const ThrowRule& rule) const {
    if (reply.status != 200) {
        const Json answer = rule.onStatus == MessageFrom::kFixed ? Json() : reply.json();
        throw ApiError(answerMessage(answer, rule.onStatus, rule.fixed), reply.status);
    }
    Json answer = rule.jsonAnswer ? reply.json() : json::tryParse(reply.body);
    if (answer.is_discarded()) answer = nullptr;
    const bool passed = rule.test == SuccessTest::kNotFalse ? successIsNotFalse(answer)
                        : rule.test == SuccessTest::kIsTrue ? successIsTrue(answer)
                                                            : true;
    if (!passed) throw ApiError(answerMessage(answer, rule.onRefusal, rule.fixed), reply.status);
    return answer;
}

namespace {
// The failure being handled, as the endpoint methods throw it: an ApiError.
[[noreturn]] void throwAsApiError(bool plainTransport) {
    try {
        throw;
    } catch (const ApiError&) {
        throw;
    } catch (const ApiTransportError& e) {
        if (plainTransport) throw ApiError(e.text(), std::nullopt, true);
        throw ApiError::network(e.text(), true);
    } catch (const Json::parse_error& e) {
        if (plainTransport) throw ApiError(failureReason(e));
        throw ApiError::network(failureReason(e), false);
    } catch (const std::exception& e) {
        throw ApiError::network(failureReason(e), false);
    }
}
}  // namespace

QCoro::Task<Json> ApiService::call(ApiRequest request, ThrowRule rule) {
    try {
        const ApiReply reply = co_await send(std::move(request));
        co_return judge(reply, rule);
    } catch (const std::exception&) {
        throwAsApiError(rule.plainTransport);
    }
}

QCoro::Task<Json> ApiService::callOnPool(ApiRequest request, ThrowRule rule, JsonReader read) {
    try {
        const ApiReply reply = co_await send(std::move(request));
        // judge and the readers use nothing of this object but the reply and the rule. The answer
        // comes back by pointer: a copy out of the future would be made on the event loop.
        QFuture<std::shared_ptr<Json>> future =
            QtConcurrent::run([this, reply, rule, read] { return std::make_shared<Json>(read(judge(reply, rule))); });
        Json answer;
        try {
            answer = std::move(*co_await future);
        } catch (const QUnhandledException& e) {
            if (std::exception_ptr original = unwrapped(e)) std::rethrow_exception(original);
            throw;
        }
        co_return answer;
    } catch (const std::exception&) {
        throwAsApiError(rule.plainTransport);
    }
}

QCoro::Task<Json> ApiService::resultMap(ApiRequest request, QString logText, AnswerReader interpret,
                                        FailureMap onFailure) {
    QString reason;
    try {
        const ApiReply reply = co_await send(std::move(request));
        co_return interpret(reply);
    } catch (const std::exception& e) {
        reason = failureReason(e);
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        reason = QStringLiteral("unknown error");
    }
    if (!logText.isEmpty()) print(logText + reason);
    co_return onFailure(reason);
}

QCoro::Task<Json> ApiService::lenient(ApiRequest request, QString logText, Json empty, JsonReader read) {
    QString reason;
    try {
        const ApiReply reply = co_await send(std::move(request));
        if (reply.status != 200) co_return empty;
        const Json answer = reply.json();
        if (!successIsTrue(answer)) co_return empty;
        co_return read(answer);
    } catch (const std::exception& e) {
        reason = failureReason(e);
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        reason = QStringLiteral("unknown error");
    }
    print(logText + reason);
    co_return empty;
}

QCoro::Task<> ApiService::logOnly(ApiRequest request, std::function<QString(int status)> statusLog,
                                  QString failureLog) {
    QString reason;
    try {
        const ApiReply reply = co_await send(std::move(request));
        if (reply.status != 200) print(statusLog(reply.status));
        co_return;
    } catch (const std::exception& e) {
        reason = failureReason(e);
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        reason = QStringLiteral("unknown error");
    }
    print(failureLog + reason);
}

// ---- token store ----

QCoro::Task<> ApiService::saveToken(QString token) {
    QPointer self(this);
    QString reason;
    try {
        co_await store_.write(kTokenKey, token);
        if (!self) co_return;
        print(QStringLiteral("🔐 Token 已保存到本地存储"));
        if (store_.keepsOnlyInMemory()) Q_EMIT tokenNotRemembered();
        co_return;
    } catch (const std::exception& e) {
        // The token held may be a newer one by now: this one is taken out as well.
        reason = QString::fromUtf8(e.what()).replace(token, QStringLiteral("***"));
    }
    if (!self) co_return;
    print(QStringLiteral("❌ 保存 Token 失败: ") + withoutSecrets(reason));
    Q_EMIT tokenNotRemembered();
}

void ApiService::saveTokenBehind(QString token) { fireAndForget(saveToken(std::move(token))); }

QCoro::Task<std::optional<QString>> ApiService::loadToken() {
    print(QStringLiteral("🔐 [ApiService] 开始从本地存储加载 Token..."));
    std::optional<QString> value;
    QString reason;
    try {
        value = co_await store_.read(kTokenKey);
        if (value && !value->isEmpty()) {
            print(QStringLiteral("🔐 [ApiService] 从本地存储加载 Token 成功，长度: ") + QString::number(value->size()));
            co_return value;
        }
        print(QStringLiteral("⚠️ [ApiService] Token 为空或 null"));
        co_return std::nullopt;
    } catch (const SecureStoreNoAnswer& e) {
        // A keyring that did not answer says nothing about the token: it stays for the next start.
        print(QStringLiteral("❌ [ApiService] 加载 Token 失败: ") + QString::fromUtf8(e.what()));
        print(QStringLiteral("⚠️ [ApiService] 密钥环没有应答，保留已保存的 Token"));
        co_return std::nullopt;
    } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
    }
    print(QStringLiteral("❌ [ApiService] 加载 Token 失败: ") + reason);
    // An entry that cannot be read is dropped, so the next start begins signed out.
    try {
        co_await store_.remove(kTokenKey);
        print(QStringLiteral("🧹 [ApiService] 已清除可能损坏的 Token"));
        co_return std::nullopt;
    } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
    }
    print(QStringLiteral("❌ [ApiService] 清除 Token 也失败: ") + reason);
    co_return std::nullopt;
}

QCoro::Task<> ApiService::clearToken() {
    QString reason;
    try {
        co_await store_.remove(kTokenKey);
        print(QStringLiteral("🔐 Token 已从本地存储清除"));
        co_return;
    } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
    }
    print(QStringLiteral("❌ 清除 Token 失败: ") + reason);
}

QCoro::Task<> ApiService::endSession() {
    auth_.reset();
    co_await clearToken();
    Q_EMIT signedOut();
}

QCoro::Task<bool> ApiService::loadSavedToken() {
    const std::optional<QString> saved = co_await loadToken();
    if (saved && !saved->isEmpty()) {
        takeUpToken(saved);
        print(QStringLiteral("✅ 自动登录：已加载保存的 Token"));
        co_return true;
    }
    print(QStringLiteral("⚠️ 未找到保存的 Token"));
    co_return false;
}

// ---- addresses ----

QString ApiService::buildProtectedFileUrl(QString path) const {
    if (!path.startsWith(QLatin1Char('/'))) path.prepend(QLatin1Char('/'));
    if (!auth_ || auth_->token.isEmpty()) return apiBaseUrl() + path;
    const QLatin1Char joiner = path.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    return apiBaseUrl() + path + joiner + QStringLiteral("token=") + encodeUriComponent(auth_->token);
}

QString ApiService::fileDownloadUrl(QString fileId) const {
    // The token is encoded as a query value, so one holding "&", "+" or "#" arrives whole.
    return apiBaseUrl() + QStringLiteral("/api/file/") + fileId + QStringLiteral("/download?token=") +
           encodeUriComponent(token().value_or(QString()));
}
