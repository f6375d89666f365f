/*
 * A QNetworkAccessManager that stamps each request with the config's SSL configuration before
 * handing it to the base class. The transfer timeout is set at construction.
 */
#include "services/backend_network.h"

#include <QNetworkRequest>

BackendNetwork::BackendNetwork(BackendConfig config, QObject* parent)
    : QNetworkAccessManager(parent), config_(std::move(config)) {
    setTransferTimeout(kTransferTimeoutMs);
}

QNetworkReply* BackendNetwork::createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData) {
    QNetworkRequest withTls(request);
    withTls.setSslConfiguration(config_.sslConfiguration());
    return QNetworkAccessManager::createRequest(op, withTls, outgoingData);
}
