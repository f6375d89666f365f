#pragma once
// Shared by the backend client tests: a local backend and a client aimed at it.

#include "platform/secure_store.h"
#include "services/api/api_service.h"
#include "support/fake_clock.h"
#include "support/local_backend.h"
#include "support/run_task.h"

#include <QTcpServer>
#include <QtTest>

#include <memory>
#include <optional>

// Reaches the private request path of ApiService from the tests.
class ApiServiceTestAccess {
public:
    static QCoro::Task<ApiReply> send(ApiService& api, ApiRequest request) { return api.send(std::move(request)); }
    static QCoro::Task<ApiReply> getWithRetry(ApiService& api, ApiRequest request) {
        return api.getWithRetry(std::move(request));
    }
    static QCoro::Task<Json> lenient(ApiService& api, ApiRequest request, QString logText, Json empty,
                                     std::function<Json(const Json&)> read) {
        return api.lenient(std::move(request), std::move(logText), std::move(empty), std::move(read));
    }
    static QCoro::Task<> logOnly(ApiService& api, ApiRequest request, std::function<QString(int)> statusLog,
                                 QString failureLog) {
        return api.logOnly(std::move(request), std::move(statusLog), std::move(failureLog));
    }
    static void setTransferTimeout(ApiService& api, std::chrono::milliseconds timeout) {
        api.setTransferTimeout(timeout);
    }
    static bool isTransientHandshakeError(const std::exception& e) { return ApiService::isTransientHandshakeError(e); }
};

// A local address that refuses connections.
inline QString refusingHost() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

// A client aimed at a local backend that is started once for the test program.
class ApiTestBase {
protected:
    bool startBackend() {
        if (!backend.start()) return false;
        config.host = backend.host();
        return config.addCaFile(backend.caFile());
    }
    void freshClient() {
        backend.clearScripts();
        backend.clearRequests();
        store = std::make_unique<MemorySecureStore>();
        clock = std::make_unique<FakeClock>();
        api = std::make_unique<ApiService>(config, *store, *clock);
    }
    // Every request path of the backend begins with this.
    static QString at(const QString& path) { return QStringLiteral("/ai") + path; }
    void holdToken(const QString& token) {
        store->values.insert(QStringLiteral("auth_token"), token);
        QVERIFY(runTask(api->loadSavedToken()).value.value_or(false));
        backend.clearRequests();
    }

    LocalBackend backend;
    BackendConfig config;
    std::unique_ptr<MemorySecureStore> store;
    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<ApiService> api;
};
