// Start-up cost: the time from process start to the first frame on which the login form is
// painted, the peak memory (VmHWM) then and over the second that follows (the fade), and the CPU
// time and paint events of that second, next to the anchor (a program linking only Qt Widgets
// that shows one window of the same size with one line of Chinese text: its frame is the first on
// which that text is painted) and to an empty Qt window.
//
//   bench_startup [--runs N] [--platforms xcb,offscreen]
//
// The application child runs the real start path (settings, log, keyring read with an empty
// keyring, window icon, tray check) in a temporary home. Two sessions, each child started
// alternately with the others so that they all meet the same machine state:
//   - running: a session bus whose keyring daemon is up, as on a desktop that has been in use;
//   - fresh: a new session bus for every start, with no keyring daemon yet: the application's
//     keyring look starts it through D-Bus activation, as the first start after a login does.
// The login form's frame: its button painted on screen, or, while the form fades in, the first
// frame of the fade that draws the form's picture. The anchor stays up after its second until
// the bench closes its standard input.

#include "app/application_main.h"
#include "app/guarded_application.h"
#include "child_process.h"
#include "services/log_service.h"
#include "support/test_keyring.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdio>
#include <optional>

namespace {

// Prints a mark at once at the first event of the given type to the widget named objectName.
class MarkAt : public QObject {
public:
    MarkAt(QString objectName, QEvent::Type type, const char* label)
        : objectName_(std::move(objectName)), type_(type), label_(label) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != type_ || watched->objectName() != objectName_) return false;
        QCoreApplication::instance()->removeEventFilter(this);
        bench_probe::printMark(label_);
        return false;
    }

private:
    QString objectName_;
    QEvent::Type type_;
    const char* label_;
};

int runApplicationChild(int argc, char** argv) {
    installReminderMessageHandler();
    installTerminateHandler();
    GuardedApplication app(argc, argv);
    // The button is painted on screen, or, while the form fades in, into the fade's picture as
    // the fade's cover paints: the frame that draws that picture.
    bench_probe::FirstFrame probe(
        [](QObject* painted) { return bench_probe::isOn(painted, QStringLiteral("loginButton")); }, 1000);
    app.installEventFilter(&probe);
    // For where the time goes: the spinner's first frame, the login page's building begun (its
    // first child), its first polish, the page shown and its first frame, whatever it shows.
    bench_probe::OnFirst spinner(QStringLiteral("spinnerPage"), QEvent::Paint,
                                 [] { bench_probe::printMark("spinner"); });
    MarkAt building(QStringLiteral("loginPage"), QEvent::ChildAdded, "building");
    MarkAt polishing(QStringLiteral("loginPage"), QEvent::Polish, "polishing");
    MarkAt shown(QStringLiteral("loginPage"), QEvent::Show, "shown");
    bench_probe::OnFirst page(QStringLiteral("loginPage"), QEvent::Paint, [] { bench_probe::printMark("page"); });
    return runApplication(app);
}

struct Sample {
    double ms = 0;
    double peakMiB = 0;      // at the frame
    double fadePeakMiB = 0;  // at the end of the second after it
    double cpuAfterMs = 0;
    double paintsAfter = 0;
    // The application's marks, from its start: "spinner" (the spinner's first frame),
    // "building" (the login page's building begun), "polishing" (its first polish), "shown"
    // (on the stack once the keyring has answered, polished and laid out), "page" (its first
    // frame).
    QMap<QByteArray, double> marks{};
};

// A session bus of its own for one start, without a keyring daemon: what the child asks of the
// Secret Service starts one by D-Bus activation. Both end with this.
class FreshBus {
public:
    ~FreshBus() {
        if (daemon_.state() == QProcess::NotRunning) return;
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000)) daemon_.kill();
        daemon_.waitForFinished();
    }
    // The bus address, or empty when the daemon did not start.
    QString start(const QProcessEnvironment& env) {
        daemon_.setProcessEnvironment(env);
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted(5000)) return {};
        while (!daemon_.canReadLine() && daemon_.waitForReadyRead(5000)) {
        }
        return QString::fromUtf8(daemon_.readLine().trimmed());
    }

private:
    QProcess daemon_;
};

class Children {
public:
    Children(QString platform, QString display, QString home, bool fresh)
        : platform_(std::move(platform)), display_(std::move(display)), home_(std::move(home)), fresh_(fresh) {}

    std::optional<Sample> run(const QString& program, const QStringList& arguments) const {
        QProcess child;
        QProcessEnvironment env = bench_child::homeEnvironment(home_, platform_, display_);
        // A host that is never contacted: with an empty keyring no request is made.
        env.insert(QStringLiteral("TOVIMO_BACKEND_HOST"), QStringLiteral("127.0.0.1:9"));
        FreshBus bus;
        if (fresh_) {
            const QString address = bus.start(env);
            if (address.isEmpty()) return std::nullopt;
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        }
        child.setProcessEnvironment(env);
        const qint64 started = bench_probe::monotonicNs();
        const std::optional<QByteArray> output = bench_child::runToEnd(child, program, arguments, "AFTER");
        if (!output) return std::nullopt;
        const auto frame = bench_child::linesTagged(*output, "FIRST_FRAME");
        const auto after = bench_child::linesTagged(*output, "AFTER");
        if (frame.size() != 1 || frame[0].size() != 3 || after.size() != 1 || after[0].size() != 4) return std::nullopt;
        Sample sample{double(frame[0][1].toLongLong() - started) / 1e6, frame[0][2].toDouble() / 1024.0,
                      after[0][3].toDouble() / 1024.0, after[0][1].toDouble(), after[0][2].toDouble()};
        for (const auto& mark : bench_child::linesTagged(*output, "MARK"))
            if (mark.size() == 3) sample.marks.insert(mark[1], double(mark[2].toLongLong() - started) / 1e6);
        return sample;
    }

private:
    QString platform_;
    QString display_;
    QString home_;
    bool fresh_;
};

struct Figures {
    double timeRatio = 0, memoryRatio = 0, fadeMemoryRatio = 0, cpuAfter = 0, paintsAfter = 0;
};

std::optional<Figures> measure(const QString& platform, const QString& display, int runs, bool fresh) {
    QTemporaryDir home;
    const Children children(platform, display, home.path(), fresh);
    const QString self = QCoreApplication::applicationFilePath();
    const QString anchor = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_startup_anchor");
    struct Kind {
        QString name;
        QString program;
        QStringList arguments;
        QList<double> ms, mib, fadeMib, cpu, paints;
        QMap<QByteArray, QList<double>> marks;
    };
    QList<Kind> kinds = {{QStringLiteral("empty"), anchor, {QStringLiteral("empty")}, {}, {}, {}, {}, {}, {}},
                         {QStringLiteral("anchor"), anchor, {}, {}, {}, {}, {}, {}, {}},
                         {QStringLiteral("app"), self, {QStringLiteral("--child-app")}, {}, {}, {}, {}, {}, {}}};
    for (Kind& kind : kinds) children.run(kind.program, kind.arguments);  // warm the file cache
    QStringList ratios;
    for (int r = 0; r < runs; ++r) {
        for (Kind& kind : kinds) {
            const auto sample = children.run(kind.program, kind.arguments);
            if (!sample) {
                std::fprintf(stderr, "%s: run %d (%s) gave no frame\n", qPrintable(platform), r, qPrintable(kind.name));
                return std::nullopt;
            }
            kind.ms << sample->ms;
            kind.mib << sample->peakMiB;
            kind.fadeMib << sample->fadePeakMiB;
            kind.cpu << sample->cpuAfterMs;
            kind.paints << sample->paintsAfter;
            for (auto mark = sample->marks.cbegin(); mark != sample->marks.cend(); ++mark)
                kind.marks[mark.key()] << mark.value();
        }
        ratios << QString::number(kinds[2].ms.last() / kinds[1].ms.last(), 'f', 2);
    }
    using bench_child::median;
    const char* session = fresh ? "fresh session" : "running session";
    std::printf("%s, %s, %d runs each, medians\n", qPrintable(platform), session, runs);
    for (const Kind& kind : kinds)
        std::printf(
            "  %-7s %7.1f ms  peak %6.1f MiB at the frame, %6.1f MiB over the second after; then %5.1f ms CPU, "
            "%3.0f paint events\n",
            qPrintable(kind.name), median(kind.ms), median(kind.mib), median(kind.fadeMib), median(kind.cpu),
            median(kind.paints));
    const Kind &app = kinds[2], &anchorKind = kinds[1], &empty = kinds[0];
    const Figures f{median(app.ms) / median(anchorKind.ms), median(app.mib) / median(anchorKind.mib),
                    median(app.fadeMib) / median(anchorKind.fadeMib), median(app.cpu), median(app.paints)};
    std::printf(
        "  app / anchor %.2fx time, %.2fx memory at the frame, %.2fx over the fade; app / empty %.2fx time; "
        "anchor / empty %.2fx time\n",
        f.timeRatio, f.memoryRatio, f.fadeMemoryRatio, median(app.ms) / median(empty.ms),
        median(anchorKind.ms) / median(empty.ms));
    const QList<double> pageMs = app.marks.value("page");
    std::printf("  app's login page first painted at %.1f ms (%.2fx the anchor), its form at %.1f ms\n", median(pageMs),
                median(pageMs) / median(anchorKind.ms), median(app.ms));
    // Each step is the median of the runs' own steps.
    const auto step = [&app](const QByteArray& from, const QByteArray& to) {
        const QList<double> a = from.isEmpty() ? QList<double>(app.ms.size(), 0) : app.marks.value(from);
        const QList<double> b = to.isEmpty() ? app.ms : app.marks.value(to);
        QList<double> steps;
        for (qsizetype i = 0; i < a.size() && i < b.size(); ++i) steps << b[i] - a[i];
        return median(steps);
    };
    std::printf(
        "  app's steps: spinner painted at %.1f ms; to the login page's building %.1f ms; to its first polish "
        "%.1f ms; to its show (the keyring's answer) %.1f ms; painted %.1f ms; then to the form's frame %.1f ms\n",
        step({}, "spinner"), step("spinner", "building"), step("building", "polishing"), step("polishing", "shown"),
        step("shown", "page"), step("page", {}));
    std::printf("  app / anchor of each run: %s\n", qPrintable(ratios.join(u' ')));
    std::fflush(stdout);
    return f;
}

int runParent(const QStringList& args) {
    const int runs = bench_child::option(args, QStringLiteral("--runs"), QStringLiteral("20")).toInt();
    const QStringList platforms =
        bench_child::option(args, QStringLiteral("--platforms"), QStringLiteral("xcb,offscreen")).split(u',');

    TestKeyring keyring;
    if (const QString why = keyring.start(); !why.isEmpty()) {
        std::fprintf(stderr, "no keyring: %s\n", qPrintable(why));
        return 1;
    }
    const auto result = bench_child::acrossPlatforms(
        platforms, [&](const QString& platform, const QString& display) -> std::optional<QString> {
            QStringList parts;
            for (const bool fresh : {false, true}) {
                const auto f = measure(platform, display, runs, fresh);
                if (!f) return std::nullopt;
                const bool xcb = platform == u"xcb";
                parts << QStringLiteral("%1 %2 app/anchor %3x time%4, %5x memory (over the fade %6x, goal <= 1.5)")
                             .arg(platform, fresh ? QStringLiteral("fresh") : QStringLiteral("running"))
                             .arg(f->timeRatio, 0, 'f', 2)
                             .arg(xcb ? (fresh ? QStringLiteral(" (goal <= 1.8)") : QStringLiteral(" (goal <= 1.5)"))
                                      : QString())
                             .arg(f->memoryRatio, 0, 'f', 2)
                             .arg(f->fadeMemoryRatio, 0, 'f', 2);
                if (!fresh)
                    parts.last() += QStringLiteral(", second after %1 ms CPU (goal <= 45) %2 paints (goal <= 60)")
                                        .arg(f->cpuAfter, 0, 'f', 0)
                                        .arg(f->paintsAfter, 0, 'f', 0);
            }
            return parts.join(QStringLiteral("; "));
        });
    if (!result) return 1;
    std::printf("RESULT %s\n", qPrintable(result->join(QStringLiteral("; "))));
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return bench_child::childOrParent(argc, argv, runApplicationChild, runParent); }
