/*
 * Lets tests call ApiService members outside its public interface. Each static method moves its
 * arguments straight into the matching member and returns that member's task or value unchanged.
 * Tests can then drive a single send, the retrying GET, the lenient and log-only wrappers, and the
 * transfer timeout without going through a full endpoint call.
 */
#pragma once
// Shared by the backend client tests: the client's private request path.

#include "services/api/api_service.h"
#include "support/backend_client.h"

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
    // Static and takes no service, so a test can classify any exception on its own.
    static bool isTransientHandshakeError(const std::exception& e) { return ApiService::isTransientHandshakeError(e); }
};
