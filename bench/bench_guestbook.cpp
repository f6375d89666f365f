// The guestbook wall with many notes, each with two pictures, three kinds of reactions and three
// replies, over the local backend, beside a plain list of the same notes:
//   - the first load, from opening the social centre to the painted cards, and beside it the
//     same list fetched through the same request into a QListWidget, painted;
//   - the longest hold of the UI thread (the longest gap between two turns of the event loop)
//     while the wall opens, reloads, takes a reaction, takes a reply and scrolls one screen;
//   - one changed note given to the wall, to its painted result.
// The wall asks for 50 notes; with more, the backend ignores the limit and answers them all.
//
//   bench_guestbook [--notes N] [--runs N]
//
// Runs offscreen unless QT_QPA_PLATFORM says otherwise. Prints medians in milliseconds.

#include "bench_args.h"
#include "app/app_shell.h"
#include "bench_timing.h"
#include "child_backend.h"
#include "event_loop_run.h"
#include "hold_probe.h"
#include "pages/page_context.h"
#include "pages/social/guestbook_dialogs.h"
#include "pages/social/guestbook_page.h"
#include "pages/social/guestbook_wall_list.h"
#include "pages/social/social_center_page.h"
#include "services/api/api_service.h"
#include "services/log_service.h"
#include "support/demo_world.h"
#include "support/ui/app_harness.h"
#include "widgets/app_style.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QScrollBar>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr const char* kListPath = "/ai/api/social/guestbook/list-v2";

Json makeNotes(int count) {
    Json notes = Json::array();
    qint64 id = 1;
    for (int i = 0; i < count; ++i) {
        const qint64 note = id++;
        notes.push_back({{"id", note},
                         {"owner_id", 1},
                         {"author_id", 2 + i % 3},
                         {"content", QStringLiteral("第 %1 张便签：今天也要开心哦").arg(i + 1)},
                         {"mood_tag", i % 2 ? "happy" : "cheer"},
                         {"bg_color", i % 3 ? "#FFF9C4" : "#C8E6C9"},
                         {"rotation", double(i % 7) - 3},
                         {"images", Json::array({{{"file_path", QStringLiteral("uploads/guestbook/%1a.jpg").arg(i)}},
                                                 {{"file_path", QStringLiteral("uploads/guestbook/%1b.jpg").arg(i)}}})},
                         {"parent_id", nullptr},
                         {"visibility", "all_friends"},
                         {"reactions", {{"like", {{"count", 3}}}, {"love", {{"count", 1}}}, {"haha", {{"count", 2}}}}},
                         {"created_at", "2024-05-01 08:00:00"},
                         {"viewed", true}});
        for (int r = 0; r < 3; ++r)
            notes.push_back({{"id", id++},
                             {"owner_id", 1},
                             {"author_id", 1 + r},
                             {"content", QStringLiteral("回复 %1").arg(r + 1)},
                             {"rotation", 0},
                             {"images", Json::array()},
                             {"parent_id", note},
                             {"reactions", Json::object()},
                             {"created_at", "2024-05-01 09:00:00"},
                             {"viewed", true}});
    }
    return notes;
}

// Lets the window lay out and paint what changed.
void settleFrames(QWidget* window) {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    window->repaint();
}

// The longest hold while a flow runs to its end in the event loop, and the flow's wall time.
struct Held {
    double ms = 0;
    double hold = 0;
};
Held held(QWidget* window, const std::function<void()>& flow) {
    HoldProbe probe;
    QElapsedTimer timer;
    timer.start();
    probe.start();
    flow();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    Held out{timer.nsecsElapsed() / 1e6, probe.stop()};
    settleFrames(window);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setConsoleWriter([](const QString&) {});
    const QStringList args = app.arguments();
    const int count = bench_support::intArgument(args, "--notes", 500);
    const int runs = bench_support::intArgument(args, "--runs", 9);

    AppHarness harness(DemoWorld().issueToken(1));
    std::shared_ptr<DemoWorld> world = DemoWorld::install(harness.backend());
    world->state()["notes"] = makeNotes(count);
    if (count > 50) {
        // A backend that ignores the limit: every note comes.
        harness.backend().setFallbackHandler([world](const RecordedRequest& request) {
            if (request.path != QLatin1String(kListPath)) return world->handle(request);
            RecordedRequest all = request;
            all.query.removeAllQueryItems(QStringLiteral("limit"));
            return world->handle(all);
        });
    }
    harness.start();
    QWidget& window = harness.root().window();
    window.resize(420, 780);
    if (!bench_support::runUntil([&] { return harness.topPage() == QLatin1String("mainPage"); }, 20000)) {
        std::fprintf(stderr, "the home page did not open\n");
        return 1;
    }
    settleFrames(&window);
    // Up to 50 the wall's own limit holds; above it the backend answers every note.
    const size_t shown = size_t(count);

    // The plain list: the same request, one line per note, painted.
    std::vector<double> plain;
    ApiService& api = harness.root().context().api;
    for (int r = 0; r < runs; ++r) {
        QListWidget list;
        list.resize(420, 780);
        list.show();
        settleFrames(&list);
        plain.push_back(timeMs([&] {
            const Json notes = bench_support::runInLoop(api.getGuestbookV2(1));
            for (const Json& note : notes)
                list.addItem(json::lenientString(note, "author_username", {}) + QStringLiteral(": ") +
                             json::lenientString(note, "content", {}));
            list.repaint();
        }));
    }

    // The wall: opening the social centre on its tab to the painted cards, with its longest hold.
    GuestbookPage* wall = nullptr;
    std::vector<double> opens, openHolds;
    int builtAtOpen = 0;
    for (int r = 0; r < std::max(1, runs / 3); ++r) {
        if (wall) {
            harness.navigator().pop();
            bench_support::runUntil([&] { return harness.topPage() == QLatin1String("mainPage"); });
            settleFrames(&window);
        }
        const Held open = held(&window, [&] {
            (void)harness.root().openSocialCenter();
            bench_support::runUntil([&] { return harness.topPage() == QLatin1String("socialCenterPage"); });
            auto* centre = qobject_cast<SocialCenterPage*>(harness.navigator().currentPage());
            centre->selectTab(1);
            wall = centre->wallPage();
            bench_support::runUntil([&] { return !wall->isLoading() && wall->notes().size() == shown; }, 60000);
            paintNow(&window);
        });
        opens.push_back(open.ms);
        openHolds.push_back(open.hold);
        builtAtOpen = wall->cardsBuilt();
    }
    if (!wall || wall->notes().size() != shown) {
        std::fprintf(stderr, "the wall did not load\n");
        return 1;
    }

    Json& notes = world->state()["notes"];
    std::vector<double> reloads, reloadHolds, reactions, reactionHolds, replies, replyHolds, scrolls, scrollHolds,
        changes;
    int builtReaction = 0;
    for (int r = 0; r < runs; ++r) {
        const Held reload = held(&window, [&] { bench_support::runInLoop(wall->loadMessages()); });
        reloads.push_back(reload.ms);
        reloadHolds.push_back(reload.hold);

        // A reaction on the first note: the request, the reload, the one card built again.
        const int before = wall->cardsBuilt();
        const Held reaction = held(&window, [&] {
            bench_support::runInLoop(wall->addReaction(json::lenientId(wall->notes()[0], "id").value_or(1), "like"));
            bench_support::runUntil([&] { return !wall->isLoading(); });
        });
        builtReaction = wall->cardsBuilt() - before;
        reactions.push_back(reaction.ms);
        reactionHolds.push_back(reaction.hold);

        const qint64 first = json::lenientId(wall->notes()[0], "id").value_or(1);
        const size_t seeded = notes.size();
        const Held reply = held(&window, [&] {
            bench_support::runInLoop(wall->submitReply(first, 2, QStringLiteral("谢谢"), nullptr));
            bench_support::runUntil([&] { return !wall->isLoading(); });
        });
        replies.push_back(reply.ms);
        replyHolds.push_back(reply.hold);
        // The reply added goes again, so every run starts from the same wall.
        while (notes.size() > seeded) notes.erase(notes.size() - 1);

        // One screen down, and back up on the next run's reload.
        QScrollBar* bar = wall->list()->verticalScrollBar();
        const Held scroll = held(&window, [&] {
            QTimer::singleShot(0, [&] { bar->setValue(bar->value() + wall->list()->viewport()->height()); });
            QCoreApplication::processEvents();
            paintNow(&window);
        });
        scrolls.push_back(scroll.ms);
        scrollHolds.push_back(scroll.hold);

        // One changed note given to the wall, to painted.
        Json changed = wall->notes();
        Json& note = changed[size_t(r % std::min<int>(3, int(changed.size())))];
        note["content"] = json::text(note["content"]) + QStringLiteral("。");
        changes.push_back(timeMs([&] {
            wall->list()->setNotes(changed, false);
            paintNow(&window);
        }));
        bar->setValue(0);
        settleFrames(&window);
    }

    // With TOVIMO_BENCH_PICTURES set to a folder: the wall at both sizes, light and dark, at its
    // top and one third down, once its pictures have come.
    if (const QString folder = qEnvironmentVariable("TOVIMO_BENCH_PICTURES"); !folder.isEmpty()) {
        applyApplicationFont();
        QDir().mkpath(folder);
        for (const bool dark : {false, true}) {
            QApplication::setPalette(shellPalette(dark));
            applyApplicationStyle(dark);
            for (const QSize size : {QSize(420, 780), QSize(1000, 700)}) {
                window.resize(size);
                QScrollBar* bar = wall->list()->verticalScrollBar();
                for (const int third : {0, 1}) {
                    bar->setValue(third * bar->maximum() / 3);
                    QElapsedTimer wait;
                    wait.start();
                    bench_support::runUntil([&] { return wait.elapsed() > 1500; });
                    settleFrames(&window);
                    window.grab().save(QDir(folder).filePath(QStringLiteral("wall-%1-%2x%3-%4-%5.png")
                                                                 .arg(count)
                                                                 .arg(size.width())
                                                                 .arg(size.height())
                                                                 .arg(dark ? "dark" : "light")
                                                                 .arg(third ? "down" : "top")));
                }
            }
        }
    }

    const double firstLoad = median(opens);
    const double plainLoad = median(plain);
    double longest = 0;
    for (const auto* holds : {&openHolds, &reloadHolds, &reactionHolds, &replyHolds, &scrollHolds})
        longest = std::max(longest, median(*holds));
    std::printf("%d notes on the wall (%zu shown), medians of %d runs (ms)\n", count, shown, runs);
    std::printf("                                 time   longest hold\n");
    std::printf("  plain list, fetched to painted %8.1f\n", plainLoad);
    std::printf("  open, to painted cards         %8.1f %8.1f   (%d cards built)\n", firstLoad, median(openHolds),
                builtAtOpen);
    std::printf("  reload, same notes             %8.1f %8.1f\n", median(reloads), median(reloadHolds));
    std::printf("  a reaction, to reloaded        %8.1f %8.1f   (%d card built)\n", median(reactions),
                median(reactionHolds), builtReaction);
    std::printf("  a reply, to reloaded           %8.1f %8.1f\n", median(replies), median(replyHolds));
    std::printf("  one screen scrolled            %8.1f %8.1f\n", median(scrolls), median(scrollHolds));
    std::printf("  one changed note, to painted   %8.1f\n", median(changes));
    std::printf(
        "RESULT %d notes: first load %.1f ms (goal <= 100), %.2fx the plain list's %.1f ms (goal <= 4); "
        "longest hold %.1f ms (goal <= 50); one change to painted %.1f ms (goal <= 16)\n",
        count, firstLoad, firstLoad / std::max(0.001, plainLoad), plainLoad, longest, median(changes));
    return 0;
}
