#pragma once
// A client of the local backend: the set-up of every test that talks to it.

#include "platform/clock.h"
#include "services/api/api_service.h"
#include "services/backend_config.h"
#include "support/fake_clock.h"
#include "support/local_backend.h"
#include "support/memory_stores.h"
#include "support/run_task.h"

#include <QString>

#include <memory>

// The settings that aim a client at the backend: its address, its CA, and the preset assistant
// avatars, which it serves too.
BackendConfig clientConfigFor(const LocalBackend& backend);
// The same for a local backend in another process, by the address and CA file it printed.
BackendConfig clientConfigFor(const QString& host, const QString& caFile);

// A local address that refuses connections.
QString refusingHost();

// A local backend and an ApiService aimed at it, with a memory secure store and a fake clock.
class BackendClient {
public:
    // Starts the backend; false when it could not, or its CA could not be read.
    bool startBackend();
    // A new client with an empty secure store and a fresh fake clock; the backend forgets its
    // scripts and the requests it saw. A client that must wait between tries for real is given
    // the system clock.
    void freshClient(Clock* time = nullptr);
    // The client holds the token as if an earlier run had saved it.
    void holdToken(const QString& token);
    // A client on the same store and clock whose backend refuses every connection.
    std::unique_ptr<ApiService> unreachableClient() const;
    // Every request path of the backend begins with this.
    static QString at(const QString& path) { return QStringLiteral("/ai") + path; }

    LocalBackend backend;
    BackendConfig config;
    std::unique_ptr<MemorySecureStore> store;
    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<ApiService> api;

private:
    Clock* time_ = nullptr;
};
