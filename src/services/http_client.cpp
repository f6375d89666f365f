/*
 * Wraps the network layer's HTTP exchanges in QObject replies. When the layer could not be loaded,
 * send still returns a reply, already finished, whose error and text say why.
 */
#include "services/http_client.h"

#include <QIODevice>

namespace {

// QNetworkReply::UnknownNetworkError: the request failed as one without a connection does.
constexpr int kNoNetworkLayer = 99;

}  // namespace

HttpReply::~HttpReply() = default;

// A reply without an exchange never started, so it counts as finished and reports error 99 with
// the load failure as its text.
bool HttpReply::isFinished() const { return !exchange_ || exchange_->isFinished(); }

int HttpReply::error() const { return exchange_ ? exchange_->error() : kNoNetworkLayer; }

QString HttpReply::errorString() const { return exchange_ ? exchange_->errorString() : failure_; }

QVariant HttpReply::status() const { return exchange_ ? exchange_->status() : QVariant(); }

QByteArray HttpReply::rawHeader(const QByteArray& name) const {
    return exchange_ ? exchange_->rawHeader(name) : QByteArray();
}

qint64 HttpReply::contentLength() const { return exchange_ ? exchange_->contentLength() : 0; }

QByteArray HttpReply::readAll() { return exchange_ ? exchange_->readAll() : QByteArray(); }

void HttpReply::abort() {
    if (exchange_) exchange_->abort();
}

HttpClient::HttpClient(BackendConfig config, QObject* parent) : QObject(parent), config_(std::move(config)) {}

HttpClient::~HttpClient() = default;

net::Http* HttpClient::http(QString* error) {
    // Created once the layer has loaded; while it is missing, each call asks again and fills
    // error.
    if (!http_) {
        if (const net::Layer* layer = net::layer(error)) http_ = layer->createHttp(config_, this);
    }
    return http_.get();
}

void HttpClient::dropPrototypes() {
    if (http_) http_->dropPrototypes();
}

QObject* HttpClient::manager() {
    net::Http* transport = http(nullptr);
    return transport ? transport->manager() : nullptr;
}

std::unique_ptr<HttpReply> HttpClient::send(const net::Request& request, HttpReply::Observer* observer) {
    // Made with new because the constructor is private to this friend. The observer is set before
    // sending so that events raised during send reach it.
    std::unique_ptr<HttpReply> reply(new HttpReply);
    reply->observer_ = observer;
    if (net::Http* transport = http(&reply->failure_)) {
        reply->exchange_ = transport->send(request, reply.get());
    } else if (request.body) {
        // The body would have gone with the request.
        request.body->setParent(reply.get());
    }
    return reply;
}
