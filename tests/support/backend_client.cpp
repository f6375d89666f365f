/*
 * Test wiring for a local backend: the free functions build client settings, and BackendClient
 * starts the backend and rebuilds an ApiService on a fresh memory store and clock. startBackend
 * must run first, because it fills the config that freshClient copies into each client.
 */
#include "support/backend_client.h"

#include <QTcpServer>
#include <QTest>

BackendConfig clientConfigFor(const LocalBackend& backend) { return clientConfigFor(backend.host(), backend.caFile()); }

BackendConfig clientConfigFor(const QString& host, const QString& caFile) {
    BackendConfig config;
    config.host = host;
    // startBackend checks the CA list filled here and fails when it is empty.
    config.addCaFile(caFile);
    config.avatarsHost = host;
    return config;
}

QString refusingHost() {
    // listen() with no port lets the system choose a free one. Closing the server right away
    // leaves that port with nothing listening.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

bool BackendClient::startBackend() {
    if (!backend.start()) return false;
    config = clientConfigFor(backend);
    return !config.extraCaCertificates.isEmpty();
}

void BackendClient::freshClient(Clock* time) {
    backend.clearScripts();
    backend.clearRequests();
    // The old service is destroyed first, before the store and clock it was built on are replaced.
    api.reset();
    store = std::make_unique<MemorySecureStore>();
    clock = std::make_unique<FakeClock>();
    // time_ is the clock every client of this fixture uses, unreachableClient included.
    time_ = time ? time : clock.get();
    api = std::make_unique<ApiService>(config, *store, *time_);
}

void BackendClient::holdToken(const QString& token) {
    store->values.insert(QStringLiteral("auth_token"), token);
    // QVERIFY returns from this method on failure. The request log is then cleared, so tests see
    // only their own requests.
    QVERIFY(runTask(api->loadSavedToken()).value.value_or(false));
    backend.clearRequests();
}

std::unique_ptr<ApiService> BackendClient::unreachableClient() const {
    BackendConfig dead = config;
    dead.host = refusingHost();
    return std::make_unique<ApiService>(dead, *store, *time_);
}
