// The guestbook wall with 500 notes, each with two pictures, three kinds of reactions and three
// replies, over the local backend:
//   - the first load, from opening the social centre to the painted wall;
//   - a reload after one reaction (the request of the list, its parsing, the redraw, painted):
//     the cards of the 499 unchanged notes are kept;
//   - next to it, a reload in which every note changed, so that all 500 cards are built anew,
//     which is what a wall that rebuilt every card on each reload would pay.
//
//   bench_guestbook [--notes N] [--runs N]
//
// Runs offscreen unless QT_QPA_PLATFORM says otherwise. Prints medians in milliseconds.

#include "bench_timing.h"
#include "pages/social/guestbook_page.h"
#include "pages/social/social_center_page.h"
#include "services/log_service.h"
#include "support/demo_world.h"
#include "support/run_task.h"
#include "support/ui/app_harness.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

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

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setConsoleWriter([](const QString&) {});
    int count = 500;
    int runs = 9;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--notes")) count = args[i + 1].toInt();
        if (args[i] == QLatin1String("--runs")) runs = args[i + 1].toInt();
    }

    AppHarness harness(DemoWorld().issueToken(1));
    std::shared_ptr<DemoWorld> world = DemoWorld::install(harness.backend());
    world->state()["notes"] = makeNotes(count);
    harness.start();
    QWidget& window = harness.root().window();
    window.resize(420, 780);
    if (!QTest::qWaitFor([&] { return harness.topPage() == QLatin1String("mainPage"); }, 20000)) {
        std::fprintf(stderr, "the home page did not open\n");
        return 1;
    }

    GuestbookPage* wall = nullptr;
    const double first = timeMs([&] {
        (void)harness.root().openSocialCenter();
        (void)QTest::qWaitFor([&] { return harness.topPage() == QLatin1String("socialCenterPage"); }, 20000);
        auto* centre = qobject_cast<SocialCenterPage*>(harness.navigator().currentPage());
        centre->selectTab(1);
        wall = centre->wallPage();
        (void)QTest::qWaitFor([&] { return !wall->isLoading() && wall->notes().size() == size_t(count); }, 60000);
        paintNow(&window);
    });
    if (!wall || wall->notes().size() != size_t(count)) {
        std::fprintf(stderr, "the wall did not load\n");
        return 1;
    }

    std::vector<double> one, all;
    int builtOne = 0, builtAll = 0;
    Json& notes = world->state()["notes"];
    for (int r = 0; r < runs; ++r) {
        // One more reaction on one note.
        Json& note = notes[size_t((r * 37 % count) * 4)];
        note["reactions"]["like"]["count"] = note["reactions"]["like"]["count"].get<int>() + 1;
        int before = wall->cardsBuilt();
        one.push_back(timeMs([&] {
            runTask(wall->loadMessages());
            paintNow(&window);
        }));
        builtOne = wall->cardsBuilt() - before;
        // Every note changed.
        for (Json& each : notes) each["content"] = json::text(each["content"]) + QStringLiteral("。");
        before = wall->cardsBuilt();
        all.push_back(timeMs([&] {
            runTask(wall->loadMessages());
            paintNow(&window);
        }));
        builtAll = wall->cardsBuilt() - before;
    }

    std::printf("%d notes, median of %d runs (ms)\n", count, runs);
    std::printf("  first load, opened to painted          %8.1f\n", first);
    std::printf("  reload after one reaction (%3d built)  %8.1f\n", builtOne, median(one));
    std::printf("  reload with every note changed (%d built) %8.1f\n", builtAll, median(all));
    std::printf(
        "RESULT reload after one reaction %.1f ms, %.3fx a reload that builds all %d cards (%.1f ms); "
        "first load %.1f ms\n",
        median(one), median(one) / median(all), count, median(all), first);
    return 0;
}
