// The request path's own cost: sequential authenticated GETs against the local HTTPS backend,
// through ApiService and through a bare QNetworkAccessManager with the same TLS set-up and the
// same headers, in alternating batches so that both meet the same machine state.
//
//   bench_api_requests [--requests N] [--batch B]

#include "event_loop_run.h"
#include "platform/clock.h"
#include "platform/secure_store.h"
#include "services/api/api_request.h"
#include "services/api/api_service.h"
#include "services/log_service.h"
#include "support/local_backend.h"
#include "support/memory_stores.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <cstdio>

namespace {

const QString kPath = QStringLiteral("/ai/api/user/settings");

QCoro::Task<> apiBatch(ApiService& api, int count) {
    for (int i = 0; i < count; ++i) {
        const Json result = co_await api.getUserSettings();
        if (!result.value("success", false)) throw std::runtime_error("the settings request failed");
    }
}

// withDevice: the body goes through the same one-shot upload device as ApiService's (empty for a
// GET), which is what makes every request go out at most once.
QCoro::Task<> bareBatch(QNetworkAccessManager& network, BackendConfig backend, QByteArray token, int count,
                        bool withDevice) {
    const QSslConfiguration ssl = backend.sslConfiguration();
    for (int i = 0; i < count; ++i) {
        QNetworkRequest request(QUrl(backend.apiBaseUrl() + QStringLiteral("/api/user/settings")));
        request.setSslConfiguration(ssl);
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        request.setRawHeader("Content-Type", "application/json");
        request.setRawHeader("Authorization", "Bearer " + token);
        request.setRawHeader("X-Session-ID", "1700000000000-1234");
        QNetworkReply* reply = nullptr;
        if (withDevice) {
            request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
            request.setHeader(QNetworkRequest::ContentLengthHeader, 0);
            auto* upload = new OneShotUploadDevice(QByteArray());
            reply = network.sendCustomRequest(request, "GET", upload);
            upload->setParent(reply);
        } else {
            reply = network.get(request);
        }
        co_await qCoro(reply).waitForFinished();
        const QByteArray body = reply->readAll();
        const bool ok = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200 && !body.isEmpty();
        reply->deleteLater();
        if (!ok) throw std::runtime_error("the bare request failed: " + reply->errorString().toStdString());
    }
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

template <typename Make>
double timed(Make make) {
    QElapsedTimer timer;
    timer.start();
    try {
        bench_support::runInLoop(make());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "batch failed: %s\n", e.what());
        std::exit(1);
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    setConsoleWriter([](const QString&) {});
    const QStringList args = QCoreApplication::arguments();
    const auto option = [&](const char* name, int fallback) {
        const int i = int(args.indexOf(QString::fromLatin1(name)));
        return i >= 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
    };
    const int requests = option("--requests", 1000);
    const int batch = std::max(1, option("--batch", 50));

    LocalBackend backend;
    if (!backend.start()) {
        std::fprintf(stderr, "the local backend did not start\n");
        return 1;
    }
    backend.script(QStringLiteral("GET"), kPath,
        ScriptedAnswer::json(Json{
            {"success", true}, {"settings", {{"reminder_sound_type", "default"}, {"reminder_sound_volume", "0.7"}}}}));
    BackendConfig config;
    config.host = backend.host();
    config.addCaFile(backend.caFile());

    const QString token = QStringLiteral("bench-token-0123456789abcdef");
    MemorySecureStore secrets;
    secrets.values.insert(QStringLiteral("auth_token"), token);
    ApiService api(config, secrets, Clock::system());
    if (!bench_support::runInLoop(api.loadSavedToken())) return 1;
    QNetworkAccessManager network;

    const QByteArray tokenBytes = token.toUtf8();
    const auto bare = [&](int n, bool withDevice) {
        return timed([&] { return bareBatch(network, config, tokenBytes, n, withDevice); }) / n;
    };
    const auto viaApi = [&](int n) { return timed([&] { return apiBatch(api, n); }) / n; };
    // Warm the connections (TLS handshake, sockets) before anything counts.
    viaApi(5);
    bare(5, false);
    bare(5, true);

    QList<double> apiMs, bareMs, deviceMs;
    for (int done = 0, round = 0; done < requests; done += batch, ++round) {
        const int n = std::min(batch, requests - done);
        // The three take turns at going first, so none always meets a warmer machine.
        for (int k = 0; k < 3; ++k) {
            switch ((round + k) % 3) {
                case 0:
                    apiMs << viaApi(n);
                    break;
                case 1:
                    bareMs << bare(n, false);
                    break;
                default:
                    deviceMs << bare(n, true);
                    break;
            }
        }
        backend.clearRequests();
    }
    const double a = median(apiMs), b = median(bareMs), d = median(deviceMs);
    std::printf("%d sequential GETs in batches of %d (median time per request of the batches)\n", requests, batch);
    std::printf("bare QNetworkAccessManager                : %7.3f ms\n", b);
    std::printf("bare, with ApiService's one-shot body      : %7.3f ms\n", d);
    std::printf("ApiService                                 : %7.3f ms\n", a);
    std::printf("RESULT ApiService / bare = %.2fx (goal <= 1.15); ApiService / bare with the one-shot body = %.2fx\n",
                a / b, a / d);
    return 0;
}
