// The core of the application without the network layer's library, run by the
// network_layer_missing test from a folder where that library cannot be found: requests fail as
// network errors that say why, the keyring falls back to this run's memory, and nothing crashes
// or waits for good. Prints one line per check; exits 1 when one failed.
#include "models/json.h"
#include "platform/clock.h"
#include "platform/secure_store.h"
#include "services/api/api_service.h"
#include "services/api_error.h"
#include "services/log_service.h"
#include "support/memory_stores.h"
#include "support/run_task.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

int failures = 0;

void check(bool passed, const char* what, const QString& seen) {
    std::printf("%s: %s: %s\n", passed ? "ok" : "FAILED", what, qPrintable(seen));
    if (!passed) ++failures;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    setConsoleWriter([](const QString&) {});
    const QString reason = QStringLiteral("无法加载网络库");

    BackendConfig config;
    config.host = QStringLiteral("127.0.0.1:9");
    MemorySecureStore secrets;
    ApiService api(config, secrets, Clock::system());
    // Twice: the second request meets the same answer, and the reason is not said again.
    for (int i = 0; i < 2; ++i) {
        const auto out = runTask(api.changePassword(QStringLiteral("新密码"), QStringLiteral("旧密码")), 10000);
        check(out.finished && out.error && out.error->isTransport() && out.message().contains(reason), "a request",
              out.finished ? out.message() : QStringLiteral("it did not end"));
    }
    const auto settings = runTask(api.getUserSettings(), 10000);
    const Json answer = settings.ok() ? *settings.value : Json();
    check(answer.value("success", true) == false &&
              QString::fromStdString(answer.value("message", std::string())).contains(reason),
          "a request answered by a failure", QString::fromStdString(answer.dump()));

    KeychainSecureStore keyring(QStringLiteral("tovimo-layer-probe"));
    const auto wrote = runTask(keyring.write(QStringLiteral("auth_token"), QStringLiteral("t")), 10000);
    const auto read = runTask(keyring.read(QStringLiteral("auth_token")), 10000);
    const std::optional<QString> back = read.ok() ? *read.value : std::nullopt;
    check(wrote.ok() && back == QStringLiteral("t"), "the keyring, kept in memory",
                                               wrote.ok() ? back.value_or(QStringLiteral("nothing")) : wrote.what);
    return failures == 0 ? 0 : 1;
}
