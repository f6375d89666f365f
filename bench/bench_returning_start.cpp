// A returning user's start: a session token stored in a real keyring (gnome-keyring on a private
// session bus), the local backend over loopback with its demo world, and the real start path of
// the application (settings, log, keyring read through qtkeychain, TLS, the profile request) up
// to the first painted home page, next to the anchor's first frame in the same run.
//
//   bench_returning_start [--runs N] [--platforms xcb,offscreen]
//
// The children start alternately in one temporary home, after one start of each that warms the
// file cache (and writes the settings a returning user has). Where the time goes is read from
// marks the application child prints and from the backend in this process, all on one monotonic
// clock: the spinner's first frame, the connection accepted (before it: the keyring read and the
// client's TLS set-up), the handshake done, the profile request, the home page shown (the
// answer read, the session and the home page built) and painted (layout and paint).

#include "app/application_main.h"
#include "app/guarded_application.h"
#include "returning_user.h"
#include "services/log_service.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <memory>

namespace {

int runApplicationChild(int argc, char** argv) {
    installReminderMessageHandler();
    installTerminateHandler();
    GuardedApplication app(argc, argv);
    bench_probe::OnFirst spinner(QStringLiteral("spinnerPage"), QEvent::Paint,
                                 [] { bench_probe::printMark("spinner"); });
    bench_probe::OnFirst shown(QStringLiteral("mainPage"), QEvent::Show, [] { bench_probe::printMark("home_shown"); });
    bench_probe::OnFirst painted(QStringLiteral("mainPage"), QEvent::Paint, [] {
        bench_probe::printMark("home_painted");
        QCoreApplication::exit(0);
    });
    return runApplication(app);
}

// Monotonic times in ns of what one start went through; 0 where it did not get there.
using Marks = std::map<QByteArray, qint64>;

class Run {
public:
    Run(bench_child::ReturningUser& user, QProcessEnvironment env) : backend_(user.backend()), env_(std::move(env)) {
        QObject::connect(&backend_, &LocalBackend::connectionAccepted, &backend_, [this] { first("accepted"); });
        QObject::connect(&backend_, &LocalBackend::connectionEncrypted, &backend_, [this] { first("encrypted"); });
        QObject::connect(&backend_, &LocalBackend::requestReceived, &backend_, [this](const RecordedRequest& r) {
            if (r.path == u"/ai/api/user/profile") first("profile");
        });
    }

    std::optional<Marks> start(const QString& program, const QStringList& arguments) {
        marks_.clear();
        QProcess child;
        child.setProcessEnvironment(env_);
        marks_["start"] = bench_probe::monotonicNs();
        const std::optional<QByteArray> output = bench_child::runToEnd(child, program, arguments, "AFTER");
        if (!output) return std::nullopt;
        for (const auto& words : bench_child::linesTagged(*output, "MARK"))
            if (words.size() == 3) marks_[words[1]] = words[2].toLongLong();
        for (const auto& words : bench_child::linesTagged(*output, "FIRST_FRAME"))
            if (words.size() == 3) marks_["frame"] = words[1].toLongLong();
        return marks_;
    }

private:
    void first(const QByteArray& label) {
        if (!marks_.empty() && !marks_.count(label)) marks_[label] = bench_probe::monotonicNs();
    }

    LocalBackend& backend_;
    QProcessEnvironment env_;
    Marks marks_;
};

double msBetween(const Marks& marks, const char* from, const char* to) {
    const auto a = marks.find(from), b = marks.find(to);
    return a == marks.end() || b == marks.end() ? -1 : double(b->second - a->second) / 1e6;
}

struct Figures {
    double home = 0, anchor = 0;
};

std::optional<Figures> measure(bench_child::ReturningUser& user, const QString& platform, const QString& display,
                               int runs) {
    QTemporaryDir home;
    Run run(user, user.environment(home.path(), platform, display));
    const QString self = QCoreApplication::applicationFilePath();
    const QString anchor = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_startup_anchor");
    const QStringList appArguments{QStringLiteral("--child-app")};
    // The phases, each from the mark before it.
    const QList<std::pair<const char*, const char*>> phases = {
        {"spinner", "process start to the spinner painted"},
        {"accepted", "keyring read and TLS set-up, to the connection"},
        {"encrypted", "TLS handshake"},
        {"profile", "profile request sent"},
        {"home_shown", "profile answer, session and home page built"},
        {"home_painted", "layout and paint of the home page"}};
    std::map<QByteArray, QList<double>> phaseMs;
    QList<double> homeMs, anchorMs;
    // The first start of each warms the file cache and leaves the settings a returning user has.
    if (!run.start(self, appArguments) || !run.start(anchor, {})) {
        std::fprintf(stderr, "%s: the warming start failed\n", qPrintable(platform));
        return std::nullopt;
    }
    for (int r = 0; r < runs; ++r) {
        const auto a = run.start(anchor, {});
        const auto app = run.start(self, appArguments);
        if (!a || !app || msBetween(*app, "start", "home_painted") < 0 || msBetween(*a, "start", "frame") < 0) {
            std::fprintf(stderr, "%s: run %d did not reach the home page (or the anchor's frame)\n",
                         qPrintable(platform), r);
            return std::nullopt;
        }
        anchorMs << msBetween(*a, "start", "frame");
        homeMs << msBetween(*app, "start", "home_painted");
        const char* previous = "start";
        for (const auto& [mark, label] : phases) {
            phaseMs[mark] << msBetween(*app, previous, mark);
            previous = mark;
        }
    }
    const Figures f{bench_child::median(homeMs), bench_child::median(anchorMs)};
    std::printf("%s, %d runs each, medians\n", qPrintable(platform), runs);
    std::printf("  anchor's first frame           %7.1f ms\n", f.anchor);
    std::printf("  first painted home page        %7.1f ms  (%.2fx the anchor)\n", f.home, f.home / f.anchor);
    for (const auto& [mark, label] : phases)
        std::printf("    %-48s %6.1f ms\n", label, bench_child::median(phaseMs[mark]));
    std::printf("    %-48s %6s\n", "assistant history", "none: the page holds its conversation, nothing is fetched");
    std::fflush(stdout);
    return f;
}

}  // namespace

static int runParent(const QStringList& args) {
    setConsoleWriter([](const QString&) {});
    const int runs = bench_child::option(args, QStringLiteral("--runs"), QStringLiteral("15")).toInt();
    const QStringList platforms =
        bench_child::option(args, QStringLiteral("--platforms"), QStringLiteral("xcb,offscreen")).split(u',');

    bench_child::ReturningUser user;
    if (const QString why = user.start(); !why.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    const auto result = bench_child::acrossPlatforms(
        platforms, [&](const QString& platform, const QString& display) -> std::optional<QString> {
            const auto f = measure(user, platform, display, runs);
            if (!f) return std::nullopt;
            return QStringLiteral("%1 home page %2 ms / anchor %3 ms = %4x (goal <= 3x)")
                .arg(platform)
                .arg(f->home, 0, 'f', 1)
                .arg(f->anchor, 0, 'f', 1)
                .arg(f->home / f->anchor, 0, 'f', 2);
        });
    if (!result) return 1;
    std::printf("RESULT %s\n", qPrintable(result->join(QStringLiteral("; "))));
    return 0;
}

int main(int argc, char** argv) { return bench_child::childOrParent(argc, argv, runApplicationChild, runParent); }
