// Start-up cost: the time from process start to the first painted frame of the login page,
// next to a bare Qt Widgets window of the same size, and the peak memory of both.
//
//   bench_startup [--runs N] [--platform NAME]
//
// Each run starts this program again as a child ("--child app" or "--child bare"), alternating
// the two, so that both see the same machine state. The child reports the monotonic time and
// its peak resident memory (VmHWM) right after the frame has been painted, then quits.

#include "app/app_services.h"
#include "app/app_shell.h"
#include "app/guarded_application.h"
#include "app/main_window.h"
#include "app/sorvela_app.h"
#include "platform/clock.h"
#include "platform/key_value_store.h"
#include "platform/secure_store.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

qint64 monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

qint64 peakResidentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Reports once the watched widget has had its first paint, after the frame is flushed.
class FirstFrame : public QObject {
public:
    explicit FirstFrame(QString objectName) : objectName_(std::move(objectName)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!reported_ && event->type() == QEvent::Paint && watched->objectName() == objectName_) {
            reported_ = true;
            QTimer::singleShot(0, [] {
                std::printf("FIRST_FRAME %lld %lld\n", static_cast<long long>(monotonicNs()),
                            static_cast<long long>(peakResidentKb()));
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

private:
    QString objectName_;
    bool reported_ = false;
};

int runChild(int argc, char** argv, const QString& mode) {
    GuardedApplication app(argc, argv);
    if (mode == QLatin1String("bare")) {
        FirstFrame probe(QStringLiteral("bareWindow"));
        app.installEventFilter(&probe);
        QWidget window;
        window.setObjectName(QStringLiteral("bareWindow"));
        window.resize(MainWindow::kDefaultSize);
        window.show();
        return QApplication::exec();
    }
    applyApplicationShell(app);
    FirstFrame probe(QStringLiteral("loginPage"));
    app.installEventFilter(&probe);
    // No saved session: the restore settles on the login page, as on a first start.
    QTemporaryDir dir;
    AppServices services(BackendConfig{}, std::make_unique<MemorySecureStore>(),
                         std::make_unique<MemoryKeyValueStore>(), Clock::system(),
                         dir.filePath(QStringLiteral("schedule.json")));
    SorvelaApp root(services);
    root.start();
    root.window().show();
    return QApplication::exec();
}

struct Sample {
    double ms = 0;
    qint64 peakKb = 0;
};

std::optional<Sample> runOnce(const QString& mode, const QString& platform) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const qint64 started = monotonicNs();
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), mode});
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        return std::nullopt;
    }
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 3 && parts[0] == "FIRST_FRAME")
            return Sample{(parts[1].toLongLong() - started) / 1e6, parts[2].toLongLong()};
    }
    return std::nullopt;
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], "--child") == 0) return runChild(argc, argv, QString::fromLocal8Bit(argv[i + 1]));

    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    int runs = 10;
    QString platform = QStringLiteral("offscreen");
    if (const int i = int(args.indexOf(QStringLiteral("--runs"))); i >= 0 && i + 1 < args.size())
        runs = args[i + 1].toInt();
    if (const int i = int(args.indexOf(QStringLiteral("--platform"))); i >= 0 && i + 1 < args.size())
        platform = args[i + 1];

    QList<double> appMs, bareMs;
    qint64 appPeak = 0, barePeak = 0;
    runOnce(QStringLiteral("bare"), platform);  // warm the file cache
    runOnce(QStringLiteral("app"), platform);
    for (int r = 0; r < runs; ++r) {
        for (const QString mode : {QStringLiteral("bare"), QStringLiteral("app")}) {
            const auto sample = runOnce(mode, platform);
            if (!sample) {
                std::fprintf(stderr, "run %d (%s) gave no frame\n", r, qPrintable(mode));
                return 1;
            }
            (mode == QLatin1String("app") ? appMs : bareMs).append(sample->ms);
            qint64& peak = mode == QLatin1String("app") ? appPeak : barePeak;
            peak = std::max(peak, sample->peakKb);
        }
    }
    const double a = median(appMs), b = median(bareMs);
    std::printf("platform %s, %d runs each (median, min)\n", qPrintable(platform), runs);
    std::printf("bare window : %7.1f ms  %7.1f ms   peak %6.1f MiB\n", b,
                *std::min_element(bareMs.begin(), bareMs.end()), barePeak / 1024.0);
    std::printf("login page  : %7.1f ms  %7.1f ms   peak %6.1f MiB\n", a, *std::min_element(appMs.begin(), appMs.end()),
                appPeak / 1024.0);
    std::printf("ratio       : %7.2f x time, %5.2f x memory\n", a / b, double(appPeak) / double(barePeak));
    return 0;
}
