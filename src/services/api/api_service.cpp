// The request path shared by every endpoint, the result styles, the token store and addresses.
#include "services/api/api_service.h"

#include "platform/clock.h"
#include "platform/owned_wait.h"
#include "platform/secure_store.h"
#include "services/http_client.h"
#include "services/log_service.h"

#include <QBasicTimer>
#include <QNetworkAccessManager>
#include <QTimerEvent>
#include <QUrl>

#include <chrono>
#include <memory>

namespace {

const QString kTokenKey = QStringLiteral("auth_token");

// Errors of the connection itself, as opposed to an HTTP status that Qt also reports as an error.
bool isNetworkFailure(QNetworkReply::NetworkError error) {
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
           error == QNetworkReply::ProtocolFailure;
}

using Steady = std::chrono::steady_clock;

}  // namespace

// Ends every transfer that has been quiet for its time-out. Qt's own transfer time-out posts a
// queued restart of a timer at every step of every request; here a transfer only stamps the
// time of its last activity, and one timer for all of them, armed for the earliest end, looks
// at the stamps when it fires.
class ApiTransferTimer final : public QObject {
public:
    using QObject::QObject;

    struct Transfer {
        HttpReply* reply;
        std::chrono::milliseconds timeout;
        Steady::time_point lastActivity;
    };

    void add(Transfer* transfer) {
        transfers_.append(transfer);
        const Steady::time_point end = transfer->lastActivity + transfer->timeout;
        if (!timer_.isActive() || end < due_) arm(end, transfer->lastActivity);
    }
    // The timer stops by itself when it finds no transfer left.
    void remove(Transfer* transfer) { transfers_.removeOne(transfer); }

protected:
    void timerEvent(QTimerEvent* event) override {
        if (event->timerId() != timer_.timerId()) return QObject::timerEvent(event);
        const Steady::time_point now = Steady::now();
        QList<QPointer<HttpReply>> quiet;
        Steady::time_point next = Steady::time_point::max();
        for (const Transfer* transfer : std::as_const(transfers_)) {
            const Steady::time_point end = transfer->lastActivity + transfer->timeout;
            if (end <= now)
                quiet.append(transfer->reply);
            else
                next = std::min(next, end);
        }
        if (next == Steady::time_point::max())
            timer_.stop();
        else
            arm(next, now);
        // Aborting finishes a reply, whose waiting code runs later from the event loop.
        for (const QPointer<HttpReply>& reply : std::as_const(quiet))
            if (reply) reply->abort();
    }

private:
    void arm(Steady::time_point end, Steady::time_point now) {
        due_ = end;
        // Rounded up, so that it never fires before the end and finds it still ahead.
        timer_.start(int(std::chrono::ceil<std::chrono::milliseconds>(end - now).count()), this);
    }

    QList<Transfer*> transfers_;
    QBasicTimer timer_;
    Steady::time_point due_;
};

namespace {

// Ends a reply that has been quiet for the transfer time-out, or whose answer is announced or
// has grown past the size limit, before it fills memory. Told by the reply itself, and made
// before it, so that it outlives the reply.
class ReplyWatch final : public HttpReply::Observer {
public:
    explicit ReplyWatch(std::chrono::milliseconds timeout) : transfer_{nullptr, timeout, {}} {}
    ReplyWatch(const ReplyWatch&) = delete;
    ReplyWatch& operator=(const ReplyWatch&) = delete;
    ~ReplyWatch() { stop(); }

    void watch(HttpReply* reply, ApiTransferTimer* timer) {
        transfer_.reply = reply;
        transfer_.lastActivity = Steady::now();
        // As with Qt's own, no time-out is no limit.
        if (transfer_.timeout.count() > 0) {
            timer_ = timer;
            timer->add(&transfer_);
        }
        if (tooLarge_) reply->abort();
    }
    void stop() {
        if (timer_) timer_->remove(&transfer_);
        timer_.clear();
    }
    bool tooLarge() const { return tooLarge_; }

    void onActivity() override { transfer_.lastActivity = Steady::now(); }
    void onAnswerSize(qint64 size) override {
        if (tooLarge_ || size <= kMaxAnswerBytes) return;
        tooLarge_ = true;
        if (transfer_.reply) transfer_.reply->abort();
    }

private:
    ApiTransferTimer::Transfer transfer_;
    QPointer<ApiTransferTimer> timer_;
    bool tooLarge_ = false;
};

}  // namespace

ApiService::ApiService(BackendConfig config, SecureStore& store, Clock& clock, QObject* parent)
    : QObject(parent), config_(std::move(config)), store_(store), clock_(clock), http_(new HttpClient(config_, this)),
      transferTimer_(new ApiTransferTimer(this)), apiBaseUrl_(config_.apiBaseUrl()) {
    initSessionId();
}

ApiService::~ApiService() = default;

// The layer's manager is a QNetworkAccessManager. Unchecked by the sanitizer: its type
// information lives in Qt Network, which only the network layer's library links.
__attribute__((no_sanitize("vptr"))) QNetworkAccessManager& ApiService::network() const {
    return *static_cast<QNetworkAccessManager*>(http_->manager());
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
    if (token_ && !token_->isEmpty()) {
        text.replace(*token_, QStringLiteral("***"));
        text.replace(encodeUriComponent(*token_), QStringLiteral("***"));
    }
    return text;
}

// ---- request path ----

QString ApiService::transportText(const HttpReply& reply) const {
    switch (reply.error()) {
        case QNetworkReply::ContentReSendError:
            // Qt reports only "Unknown error" when the connection dropped and the body could not be
            // sent a second time.
            return QStringLiteral("Connection closed before full header was received");
        case QNetworkReply::OperationCanceledError:
            // Nothing here aborts a request; only the transfer time-out does.
            return QStringLiteral("No data from the server for %1 s, request timed out") .arg(
                double(transferTimeout_.count()) / 1000.0);
        default:
            return reply.errorString();
    }
}

const net::Request& ApiService::requestPrototype(bool withAuth, bool withBody) {
    // Those with Authorization are made again for another token, and dropped with none held:
    // the token leaves memory with them at sign-out (the transport's own copies too).
    if (authPrototypeToken_ != token_) {
        for (auto& kind : requestPrototypes_[1]) kind.reset();
        authPrototypeToken_ = token_;
        http_->dropPrototypes();
    }
    std::optional<net::Request>& prototype = requestPrototypes_[withAuth][withBody];
    if (prototype) return *prototype;
    net::Request& req = prototype.emplace();
    // The transport makes its QNetworkRequest of this (with the TLS set-up, redirects, cookies
    // and the unbuffered HTTP/1.1 body of kApi) once per version.
    req.kind = net::Request::Kind::kApi;
    req.prototypeSlot = int(withAuth) * 2 + int(withBody);
    req.prototypeVersion = ++prototypeVersion_;
    req.headers.reserve(3);
    req.headers.append({QByteArrayLiteral("Content-Type"), withBody
                                                               ? QByteArrayLiteral("application/json; charset=utf-8")
                                                               : QByteArrayLiteral("application/json")});
    if (withAuth) req.headers.append({QByteArrayLiteral("Authorization"), "Bearer " + token_->toUtf8()});
    req.headers.append({QByteArrayLiteral("X-Session-ID"), sessionIdHeader_});
    if (!withBody) req.contentLength = 0;
    return req;
}

QCoro::Task<ApiReply> ApiService::send(ApiRequest request) {
    const bool withBody = request.body.has_value() || request.encodedBody.has_value();
    // The settings and headers every request of its kind shares are made once and copied.
    net::Request req = requestPrototype(request.includeAuth && token_, withBody);
    req.method = request.method;
    req.url = QUrl(request.address(apiBaseUrl_));

    const QByteArray payload = request.encodedBody ? *request.encodedBody
                               : request.body      ? json::dumpUtf8(*request.body)
                                                   : QByteArray();
    if (withBody) req.bodyLength = payload.size();
    auto* upload = new OneShotUploadDevice(payload);
    req.body = upload;
    req.reportUploadProgress = bool(request.onUploadProgress);
    // The watch reads the answer's size at each piece of it, which is never read before the end.
    req.reportDownloadProgress = false;
    ReplyWatch watch(transferTimeout_);
    // Deleted once the request path is done with it, whichever way it leaves, before the watch;
    // the reply underneath goes later, or with the network manager.
    const std::unique_ptr<HttpReply> reply = http_->send(req, &watch);
    watch.watch(reply.get(), transferTimer_);
    // The body going out is activity too (it may be read until the reply underneath goes).
    if (!payload.isEmpty())
        upload->setOnRead([reply = QPointer(reply.get())] {
            if (reply) reply->noteActivity();
        });
    if (request.onUploadProgress) {
        // Qt knows only what it has read of an unbuffered body so far, and ends with (0, 0);
        // the whole size is ours.
        connect(reply.get(), &HttpReply::uploadProgress, reply.get(),
                [progress = request.onUploadProgress, total = qint64(payload.size())](qint64 sent, qint64 known) {
                    if (sent == 0 && known == 0) return;
                    progress(std::min(sent, total), total);
                });
    }

    // The request ends with the service that sent it.
    if (!reply->isFinished()) co_await untilSignal(reply.get(), &HttpReply::finished, this);
    watch.stop();

    if (watch.tooLarge()) throw ApiAnswerTooLarge();
    const QVariant status = reply->status();
    const auto error = QNetworkReply::NetworkError(reply->error());
    // A status with a network error means the connection ended before the whole body came.
    if (!status.isValid() || isNetworkFailure(error))
        throw ApiTransportError(error, withoutSecrets(transportText(*reply)));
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
                             QStringLiteral(" 次失败，") + QString::number(waitMs) +
                                            QStringLiteral("ms 后重试: ") + request.address(apiBaseUrl()));
        co_await clock_.sleep(std::chrono::milliseconds(waitMs), this);
    }
}

bool ApiService::isTransientHandshakeError(const std::exception& error) {
    if (auto* transport = dynamic_cast<const ApiTransportError*>(&error)) {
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
    const QString text = failureReason(error).toLower();
    return text.contains(
        QStringLiteral("handshakeexception")) ||
        text.contains(QStringLiteral("connection terminated during handshake")) ||
                      text.contains(QStringLiteral("connection closed before full header was received"));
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

QCoro::Task<Json> ApiService::call(ApiRequest request, ThrowRule rule) {
    try {
        const ApiReply reply = co_await send(std::move(request));
        co_return judge(reply, rule);
    } catch (const ApiError&) {
        throw;
    } catch (const ApiTransportError& e) {
        if (rule.plainTransport) throw ApiError(e.text(), std::nullopt, true);
        throw ApiError::network(e.text(), true);
    } catch (const Json::parse_error& e) {
        if (rule.plainTransport) throw ApiError(failureReason(e));
        throw ApiError::network(failureReason(e), false);
    } catch (const std::exception& e) {
        throw ApiError::network(failureReason(e), false);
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
    QString reason;
    try {
        co_await store_.write(kTokenKey, token);
        print(QStringLiteral("🔐 Token 已保存到本地存储"));
        co_return;
    } catch (const std::exception& e) {
        reason = withoutSecrets(QString::fromUtf8(e.what()));
    }
    print(QStringLiteral("❌ 保存 Token 失败: ") + reason);
}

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
    token_.reset();
    co_await clearToken();
    Q_EMIT signedOut();
}

void ApiService::lookAheadForSavedToken() { store_.lookAhead(kTokenKey); }

QCoro::Task<bool> ApiService::mayHaveSavedToken() {
    try {
        co_return co_await store_.mayHold(kTokenKey) != false;
    } catch (const std::exception&) {
        // The read itself tells what went wrong.
        co_return true;
    }
}

QCoro::Task<bool> ApiService::loadSavedToken() {
    const std::optional<QString> saved = co_await loadToken();
    if (saved && !saved->isEmpty()) {
        token_ = saved;
        print(QStringLiteral("✅ 自动登录：已加载保存的 Token"));
        co_return true;
    }
    print(QStringLiteral("⚠️ 未找到保存的 Token"));
    co_return false;
}

// ---- addresses ----

QString ApiService::buildProtectedFileUrl(QString path) const {
    if (!path.startsWith(QLatin1Char('/'))) path.prepend(QLatin1Char('/'));
    if (!token_ || token_->isEmpty()) return apiBaseUrl() + path;
    const QLatin1Char joiner = path.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    return apiBaseUrl() + path + joiner + QStringLiteral("token=") + encodeUriComponent(*token_);
}

QString ApiService::fileDownloadUrl(QString fileId) const {
    // The token is encoded as a query value, so one holding "&", "+" or "#" arrives whole.
    return apiBaseUrl() + QStringLiteral("/api/file/") + fileId +
                                         QStringLiteral("/download?token=") +
                                                        encodeUriComponent(token_.value_or(QString()));
}
