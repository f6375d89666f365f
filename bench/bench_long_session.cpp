// A long session: the application signed in over the local backend and its demo world
// (offscreen), then every page the application builds opened on top of the home page and closed
// again, one after the other, for many cycles. Reports the resident memory (VmRSS) every 20
// cycles, after the first 20 and after the last, each also once the allocator has given back its
// free pages (malloc_trim, done at each report), so that what the allocator keeps is told from
// memory still held, and the open files (sockets included, the backend's in this process too).
//
//   bench_long_session [--cycles 200] [--pages settings,profile,...]
//
// --pages keeps only the named pages (their names as printed), to find which one grows.
//
// A page is closed once it is shown and the backend has had no new request for 50 ms (its loads
// answered), and is counted closed once deleted.

#include "app/main_page.h"
#include "app/user_session.h"
#include "pages/account/change_password_page.h"
#include "pages/account/profile_page.h"
#include "pages/account/register_page.h"
#include "pages/account/reset_password_page.h"
#include "pages/files/file_manager_page.h"
#include "pages/login_page.h"
#include "pages/settings/ai_avatar_page.h"
#include "pages/settings/chat_background_page.h"
#include "pages/settings/settings_page.h"
#include "pages/settings/theme_selection_page.h"
#include "pages/settings/user_guide_page.h"
#include "pages/social/chat_page.h"
#include "pages/social/friends_page.h"
#include "pages/social/social_center_page.h"
#include "services/log_service.h"
#include "support/demo_world.h"
#include "support/ui/app_harness.h"

#include <QApplication>
#include <QDir>
#include <QPointer>

#include <malloc.h>
#include <cstdio>
#include <functional>

namespace {

double residentMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

int openFiles() {
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

struct Resident {
    double raw = 0;
    double trimmed = 0;
};

Resident resident() {
    Resident r;
    r.raw = residentMiB();
    malloc_trim(0);
    r.trimmed = residentMiB();
    return r;
}

// Waits until the backend has had no request for quietMs.
bool waitForQuiet(LocalBackend& backend, int quietMs = 50) {
    qsizetype seen = -1;
    QElapsedTimer still;
    return QTest::qWaitFor(
        [&] {
            const qsizetype now = backend.requests().size();
            if (now != seen) {
                seen = now;
                still.start();
            }
            return still.elapsed() >= quietMs;
        },
        10000);
}

struct PageKind {
    const char* name;
    std::function<QWidget*(PageContext&, const User&)> make;
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setConsoleWriter([](const QString&) {});
    const QStringList args = QCoreApplication::arguments();
    int cycles = 200;
    if (const int i = int(args.indexOf(QStringLiteral("--cycles"))); i >= 0 && i + 1 < args.size())
        cycles = std::max(21, args[i + 1].toInt());

    AppHarness harness(DemoWorld().issueToken(1));
    const std::shared_ptr<DemoWorld> world = DemoWorld::install(harness.backend());
    if (!harness.backendStarted()) {
        std::fprintf(stderr, "the local backend did not start\n");
        return 1;
    }
    harness.start();
    harness.root().window().resize(420, 780);
    if (!QTest::qWaitFor([&] { return harness.topPage() == u"mainPage"; }, 10000) || !waitForQuiet(harness.backend())) {
        std::fprintf(stderr, "the home page did not show\n");
        return 1;
    }
    Navigator& navigator = harness.navigator();
    auto* home = qobject_cast<MainPage*>(navigator.currentPage());
    const User user = home->session()->user();
    PageContext& context = harness.root().context();

    const QList<PageKind> kinds = {
        {"settings",
         [](PageContext& c, const User& u) {
             return new SettingsPage(
                 c, u, [] {}, [] {});
         }},
        {"profile", [](PageContext& c, const User& u) { return new ProfilePage(c, u); }},
        {"theme", [](PageContext& c, const User&) { return new ThemeSelectionPage(c); }},
        {"chat background", [](PageContext& c, const User&) { return new ChatBackgroundPage(c); }},
        {"assistant avatar", [](PageContext& c, const User&) { return new AIAvatarPage(c); }},
        {"user guide", [](PageContext& c, const User&) { return new UserGuidePage(c); }},
        {"change password", [](PageContext& c, const User&) { return new ChangePasswordPage(c); }},
        {"file manager", [](PageContext& c, const User&) { return new FileManagerPage(c); }},
        {"social centre", [](PageContext& c, const User&) { return new SocialCenterPage(c); }},
        {"friends", [](PageContext& c, const User&) { return new FriendsPage(c); }},
        {"chat with a friend",
         [](PageContext& c, const User&) {
             return new ChatPage(c, DemoWorld::kReplyingFriendId, QStringLiteral("小明"));
         }},
        {"login", [](PageContext& c, const User&) { return new LoginPage(c); }},
        {"registration", [](PageContext& c, const User&) { return new RegisterPage(c); }},
        {"password reset", [](PageContext& c, const User&) { return new ResetPasswordPage(c); }},
    };

    QList<PageKind> chosen;
    const int pagesAt = int(args.indexOf(QStringLiteral("--pages")));
    const QStringList names = pagesAt >= 0 && pagesAt + 1 < args.size() ? args[pagesAt + 1].split(u',') : QStringList();
    for (const PageKind& kind : kinds)
        if (names.isEmpty() || names.contains(QString::fromUtf8(kind.name))) chosen << kind;

    Resident early, late;
    QElapsedTimer clock;
    clock.start();
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        for (const PageKind& kind : std::as_const(chosen)) {
            QPointer<QWidget> page = kind.make(context, user);
            (void)navigator.push(page);
            if (!QTest::qWaitFor([&] { return page && page->isVisible(); }, 10000) ||
                !waitForQuiet(harness.backend())) {
                std::fprintf(stderr, "cycle %d: the %s page did not show\n", cycle, kind.name);
                return 1;
            }
            navigator.pop();
            if (!QTest::qWaitFor([&] { return page.isNull(); }, 10000) || navigator.currentPage() != home) {
                std::fprintf(stderr, "cycle %d: the %s page did not close\n", cycle, kind.name);
                return 1;
            }
            // The backend in this process records every request and frame: not the application's memory.
            harness.backend().clearRequests();
            harness.backend().clearFrames();
        }
        if (cycle % 20 == 0) {
            const Resident now = resident();
            if (cycle == 20) early = now;
            late = now;
            std::printf("  after %3d cycles: %6.1f MiB resident, %6.1f MiB after malloc_trim, %d open files\n", cycle,
                        now.raw, now.trimmed, openFiles());
            std::fflush(stdout);
        }
    }
    if (cycles % 20) late = resident();
    std::printf("%lld pages opened and closed (%d cycles of %d pages) in %.0f s, offscreen\n",
                static_cast<long long>(cycles) * chosen.size(), cycles, int(chosen.size()), clock.elapsed() / 1000.0);
    std::printf("  resident after 20 cycles  %7.1f MiB (%.1f MiB after malloc_trim)\n", early.raw, early.trimmed);
    std::printf("  resident after %3d cycles %7.1f MiB (%.1f MiB after malloc_trim)\n", cycles, late.raw, late.trimmed);
    std::printf("RESULT long session: growth from cycle 20 to %d = %.2f MiB (goal <= 2), %.2f MiB after malloc_trim\n",
                cycles, late.raw - early.raw, late.trimmed - early.trimmed);
    return 0;
}
