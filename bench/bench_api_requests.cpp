// The request path's own cost: sequential authenticated GETs against the local HTTPS backend,
// through ApiService and through a bare QNetworkAccessManager with the same TLS set-up and the
// same headers, in alternating batches so that both meet the same machine state. The ratios are
// the medians of the rounds' own ratios, of wall time and of the process's CPU time, and the
// ratios of the medians. The backend is the local backend program with its demo world, in a
// process of its own, so the CPU time is the client's alone.
//
//   bench_api_requests [--requests N] [--batch B]

#include "event_loop_run.h"
#include "platform/clock.h"
#include "platform/secure_store.h"
#include "services/api/api_request.h"
#include "services/api/api_service.h"
#include "services/log_service.h"
#include "support/demo_world.h"
#include "support/memory_stores.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

// What a batch cost, per request: wall time, and the CPU time of the whole client process (every
// thread), which waiting for a core on a loaded machine does not add to.
struct Cost {
    double wallMs = 0;
    double cpuMs = 0;
};

double processCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Each batch measures itself, from its first request out to its last answer in: the event loop
// it runs in is made before and ended after, and costs both sides nothing.
class BatchMeter {
public:
    BatchMeter() : cpuStart_(processCpuMs()) { wall_.start(); }
    Cost perRequest(int count) const {
        return {double(wall_.nsecsElapsed()) / 1e6 / count, (processCpuMs() - cpuStart_) / count};
    }

private:
    QElapsedTimer wall_;
    double cpuStart_;
};

QCoro::Task<Cost> apiBatch(ApiService& api, int count) {
    const BatchMeter meter;
    for (int i = 0; i < count; ++i) {
        const Json result = co_await api.getUserSettings();
        if (!result.value("success", false)) throw std::runtime_error("the settings request failed");
    }
    co_return meter.perRequest(count);
}

// withDevice: the body goes through the same one-shot upload device as ApiService's (empty for a
// GET), which is what makes every request go out at most once.
QCoro::Task<Cost> bareBatch(QNetworkAccessManager& network, BackendConfig backend, QByteArray token, int count,
                            bool withDevice) {
    const QSslConfiguration ssl = backend.sslConfiguration();
    const BatchMeter meter;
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
    co_return meter.perRequest(count);
}

// Linear between the two nearest values; quantile(v, 0.5) is the median.
double quantile(QList<double> values, double q) {
    std::sort(values.begin(), values.end());
    const double at = q * double(values.size() - 1);
    const qsizetype below = qsizetype(at);
    if (below + 1 >= values.size()) return values.last();
    return values[below] + (at - double(below)) * (values[below + 1] - values[below]);
}

double median(const QList<double>& values) { return quantile(values, 0.5); }

// One way of sending, batch after batch.
struct Series {
    QList<double> wallMs, cpuMs;
    void add(const Cost& cost) {
        wallMs << cost.wallMs;
        cpuMs << cost.cpuMs;
    }
};

// The ApiService batch of each round against another batch of the same round: that round's three
// batches met the same machine, so their ratio is free of the load that comes and goes between
// rounds.
struct Ratios {
    QList<double> wall, cpu;
    void add(const Series& api, const Series& other) {
        wall << api.wallMs.last() / other.wallMs.last();
        cpu << api.cpuMs.last() / other.cpuMs.last();
    }
};

Cost measured(QCoro::Task<Cost> batch) {
    try {
        return bench_support::runInLoop(std::move(batch));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "batch failed: %s\n", e.what());
        std::exit(1);
    }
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

    // The local backend program, next to the tests; it prints where it listens and its CA.
    const QString program =
        QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/../tests/tovimo-local-backend"))
            .absoluteFilePath();
    QProcess backend;
    backend.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    backend.start(program, {QStringLiteral("--quiet")});
    BackendConfig config;
    QString caFile;
    while ((config.host.isEmpty() || caFile.isEmpty()) && backend.waitForReadyRead(10000)) {
        while (backend.canReadLine()) {
            const QString line = QString::fromUtf8(backend.readLine()).trimmed();
            if (line.startsWith(u"TOVIMO_BACKEND_HOST=")) config.host = line.section(u'=', 1);
            if (line.startsWith(u"TOVIMO_BACKEND_CA=")) caFile = line.section(u'=', 1);
        }
    }
    if (config.host.isEmpty() || caFile.isEmpty()) {
        std::fprintf(stderr, "the local backend (%s) did not start\n", qPrintable(program));
        return 1;
    }
    config.addCaFile(caFile);

    // The demo user's session: demo tokens are valid in every demo world.
    const QString token = DemoWorld().issueToken(1);
    MemorySecureStore secrets;
    secrets.values.insert(QStringLiteral("auth_token"), token);
    ApiService api(config, secrets, Clock::system());
    if (!bench_support::runInLoop(api.loadSavedToken())) return 1;
    // The bare requests go through ApiService's own manager: the same HTTP thread and the same
    // kept-alive connection, so a busy core or a cold socket is met by all three alike.
    QNetworkAccessManager& network = api.http();

    const QByteArray tokenBytes = token.toUtf8();
    const auto bare = [&](int n, bool withDevice) {
        return measured(bareBatch(network, config, tokenBytes, n, withDevice));
    };
    const auto viaApi = [&](int n) { return measured(apiBatch(api, n)); };
    // Warm the connections (TLS handshake, sockets) before anything counts.
    viaApi(5);
    bare(5, false);
    bare(5, true);

    Series apiCost, bareCost, deviceCost;
    Ratios toBare, toDevice;
    for (int done = 0, round = 0; done < requests; done += batch, ++round) {
        const int n = std::min(batch, requests - done);
        // The three take turns at going first, so none always meets a warmer machine.
        for (int k = 0; k < 3; ++k) {
            switch ((round + k) % 3) {
                case 0:
                    apiCost.add(viaApi(n));
                    break;
                case 1:
                    bareCost.add(bare(n, false));
                    break;
                default:
                    deviceCost.add(bare(n, true));
                    break;
            }
        }
        toBare.add(apiCost, bareCost);
        toDevice.add(apiCost, deviceCost);
    }
    backend.terminate();
    backend.waitForFinished(5000);
    std::printf("%d sequential GETs in batches of %d: median per request of the batches, wall time and CPU time\n",
                requests, batch);
    const auto row = [](const char* name, const Series& series) {
        std::printf("%-38s: %6.3f ms wall, %6.3f ms CPU\n", name, median(series.wallMs), median(series.cpuMs));
    };
    row("bare QNetworkAccessManager", bareCost);
    row("bare, with ApiService's one-shot body", deviceCost);
    row("ApiService", apiCost);
    std::printf("ApiService / bare in the rounds, quartiles: wall %.2fx %.2fx %.2fx, CPU %.2fx %.2fx %.2fx\n",
                quantile(toBare.wall, 0.25), quantile(toBare.wall, 0.5), quantile(toBare.wall, 0.75),
                quantile(toBare.cpu, 0.25), quantile(toBare.cpu, 0.5), quantile(toBare.cpu, 0.75));
    std::printf(
        "RESULT ApiService / bare = %.2fx wall, %.2fx CPU (goal <= 1.35); ApiService / bare with the one-shot body = "
        "%.2fx wall, %.2fx CPU (medians of the rounds' ratios); ratios of the medians: %.2fx wall, %.2fx CPU\n",
        median(toBare.wall), median(toBare.cpu), median(toDevice.wall), median(toDevice.cpu),
        median(apiCost.wallMs) / median(bareCost.wallMs), median(apiCost.cpuMs) / median(bareCost.cpuMs));
    return 0;
}
