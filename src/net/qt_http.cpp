#include "net/qt_layer.h"
#include "services/backend_config.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <iterator>
#include <optional>

namespace net::qt {

namespace {

class QtExchange final : public Exchange {
public:
    QtExchange(QNetworkReply* reply, ReplyEvents* events, const Request& request) : reply_(reply) {
        connections_[0] = QObject::connect(reply, &QNetworkReply::finished, reply, [events] { events->onFinished(); });
        connections_[1] = QObject::connect(reply, &QIODevice::readyRead, reply, [events] { events->onReadyRead(); });
        connections_[2] =
            QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [events] { events->onMetaDataChanged(); });
        if (request.reportDownloadProgress)
            connections_[3] = QObject::connect(
                reply, &QNetworkReply::downloadProgress, reply,
                [events](qint64 received, qint64 total) { events->onDownloadProgress(received, total); });
        if (request.reportUploadProgress)
            connections_[4] =
                QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                                 [events](qint64 sent, qint64 total) { events->onUploadProgress(sent, total); });
    }
    // Deleted later, unless the network manager (it goes with its owner) took it first.
    ~QtExchange() override {
        if (!reply_) return;
        // Each by its handle: a disconnect by sender and receiver would search all of Qt's own.
        for (const QMetaObject::Connection& connection : connections_) QObject::disconnect(connection);
        reply_->deleteLater();
    }

    bool isFinished() const override { return !reply_ || reply_->isFinished(); }
    int error() const override { return reply_ ? int(reply_->error()) : int(QNetworkReply::OperationCanceledError); }
    QString errorString() const override { return reply_ ? reply_->errorString() : QString(); }
    QVariant status() const override {
        return reply_ ? reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute) : QVariant();
    }
    QByteArray rawHeader(const QByteArray& name) const override {
        return reply_ ? reply_->rawHeader(name) : QByteArray();
    }
    qint64 contentLength() const override {
        return reply_ ? reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong() : 0;
    }
    qint64 bytesAvailable() const override { return reply_ ? reply_->bytesAvailable() : 0; }
    QByteArray readAll() override { return reply_ ? reply_->readAll() : QByteArray(); }
    void abort() override {
        if (reply_) reply_->abort();
    }

private:
    QPointer<QNetworkReply> reply_;
    QMetaObject::Connection connections_[5];
};

class QtHttp final : public Http {
public:
    QtHttp(BackendConfig config, QObject* parent)
        : config_(std::move(config)), network_(new QNetworkAccessManager(parent)) {}

    QObject* manager() override { return network_; }

    std::unique_ptr<Exchange> send(const Request& request, ReplyEvents* events) override {
        QNetworkRequest req = prototype(request);
        req.setUrl(request.url);
        if (request.bodyLength >= 0) req.setHeader(QNetworkRequest::ContentLengthHeader, request.bodyLength);
        QNetworkReply* reply = nullptr;
        if (request.kind == Request::Kind::kApi) {
            reply = network_->sendCustomRequest(req, request.method, request.body);
            if (request.body) request.body->setParent(reply);
        } else {
            delete request.body;
            reply = network_->get(req);
        }
        auto exchange = std::make_unique<QtExchange>(reply, events, request);
        // With a body, Qt starts the request from a queued call, after whatever else the event
        // loop holds by then; started now, the exchange with the server runs meanwhile.
        if (request.kind == Request::Kind::kApi && request.body)
            QCoreApplication::sendPostedEvents(reply, QEvent::MetaCall);
        return exchange;
    }

    void dropPrototypes() override {
        for (Prototype& prototype : prototypes_) prototype = {};
    }

private:
    struct Prototype {
        quint64 version = 0;
        std::optional<QNetworkRequest> request;
    };

    // What the request shares with the others of its slot, made once per version and copied;
    // without a slot, made for this request alone.
    QNetworkRequest prototype(const Request& request) {
        if (request.prototypeSlot < 0 || request.prototypeSlot >= int(std::size(prototypes_))) return make(request);
        Prototype& prototype = prototypes_[request.prototypeSlot];
        if (!prototype.request || prototype.version != request.prototypeVersion) {
            prototype.request = make(request);
            prototype.version = request.prototypeVersion;
        }
        return *prototype.request;
    }

    QNetworkRequest make(const Request& request) {
        QNetworkRequest req = settings(request.kind);
        for (const auto& [name, value] : request.headers) req.setRawHeader(name, value);
        if (request.contentLength >= 0) req.setHeader(QNetworkRequest::ContentLengthHeader, request.contentLength);
        if (request.transferTimeoutMs > 0) req.setTransferTimeout(request.transferTimeoutMs);
        return req;
    }

    // The settings every request of a kind shares, made once and copied.
    const QNetworkRequest& settings(Request::Kind kind) {
        std::optional<QNetworkRequest>& made = kind == Request::Kind::kApi ? api_ : fetch_;
        if (made) return *made;
        QNetworkRequest& req = made.emplace();
        // Made at the first request: building it loads the TLS library and reads the CA file.
        req.setSslConfiguration(config_.sslConfiguration());
        if (kind == Request::Kind::kFetch) {
            req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
            return req;
        }
        // The answer's own status counts, and the Authorization header never reaches another host.
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // HTTP/1.1 with an unbuffered body that cannot be rewound: Qt fails a request whose
        // connection dropped instead of silently sending it again.
        req.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        return req;
    }

    BackendConfig config_;
    QNetworkAccessManager* network_;  // a child of the owner given
    std::optional<QNetworkRequest> api_;
    std::optional<QNetworkRequest> fetch_;
    Prototype prototypes_[4];
};

}  // namespace

std::unique_ptr<Http> createHttp(const BackendConfig& config, QObject* parent) {
    return std::make_unique<QtHttp>(config, parent);
}

}  // namespace net::qt
