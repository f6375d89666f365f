// The friends tab with 500 friends, each with a conversation, over the local backend:
//   - the merge of the friends with their conversation summaries, alone;
//   - the first paint: from opening the social centre to the painted list of 500 cards (the
//     three requests, their parsing, the merge and the cards);
//   - next to it, the plain way of showing the same entries: a QListWidget of name and message.
//
//   bench_friends_page [--friends N] [--runs N]
//
// Runs offscreen unless QT_QPA_PLATFORM says otherwise. Prints medians in milliseconds.

#include "bench_timing.h"
#include "pages/social/friends_page.h"
#include "pages/social/social_center_page.h"
#include "pages/social/social_records.h"
#include "services/log_service.h"
#include "support/demo_world.h"
#include "support/ui/app_harness.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setConsoleWriter([](const QString&) {});
    int count = 500;
    int runs = 21;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--friends")) count = args[i + 1].toInt();
        if (args[i] == QLatin1String("--runs")) runs = args[i + 1].toInt();
    }

    Json friends = Json::array(), conversations = Json::array();
    for (int i = 0; i < count; ++i) {
        const qint64 id = 100 + i;
        friends.push_back(
            {{"friend_id", id}, {"friend_username", QStringLiteral("好友%1").arg(i + 1)}, {"friend_avatar", nullptr}});
        conversations.push_back({{"friend_id", id},
                                 {"unread_count", i % 4},
                                 {"last_message", QStringLiteral("晚上一起吃饭吗？%1").arg(i)},
                                 {"last_message_time", "2024-05-01 18:02:00"}});
    }
    std::vector<double> merges;
    for (int r = 0; r < runs; ++r)
        merges.push_back(timeMs([&] { (void)social::mergeFriends(friends, conversations); }));

    AppHarness harness(DemoWorld().issueToken(1));
    std::shared_ptr<DemoWorld> world = DemoWorld::install(harness.backend());
    harness.backend().script("GET", "/ai/api/social/friends/list",
                             ScriptedAnswer::json({{"success", true}, {"friends", friends}}));
    harness.backend().script("GET", "/ai/api/social/messages/conversations",
                             ScriptedAnswer::json({{"success", true}, {"conversations", conversations}}));
    harness.start();
    QWidget& window = harness.root().window();
    window.resize(420, 780);
    if (!QTest::qWaitFor([&] { return harness.topPage() == QLatin1String("mainPage"); }, 20000)) {
        std::fprintf(stderr, "the home page did not open\n");
        return 1;
    }
    FriendsPage* page = nullptr;
    const double first = timeMs([&] {
        (void)harness.root().openSocialCenter();
        (void)QTest::qWaitFor([&] { return harness.topPage() == QLatin1String("socialCenterPage"); }, 20000);
        page = qobject_cast<SocialCenterPage*>(harness.navigator().currentPage())->friendsPage();
        (void)QTest::qWaitFor([&] { return !page->isLoading() && page->friends().size() == size_t(count); }, 60000);
        paintNow(&window);
    });
    if (!page || page->friends().size() != size_t(count)) {
        std::fprintf(stderr, "the friends did not load\n");
        return 1;
    }

    QWidget listWindow;
    listWindow.resize(420, 780);
    auto* layout = new QVBoxLayout(&listWindow);
    auto* list = new QListWidget(&listWindow);
    layout->addWidget(list);
    listWindow.show();
    const QByteArray body = json::dumpUtf8(friends), summaries = json::dumpUtf8(conversations);
    const double plain = timeMs([&] {
        const Json merged = social::mergeFriends(json::parse(body), json::parse(summaries));
        for (const Json& entry : merged)
            new QListWidgetItem(social::friendNameOf(entry, {}) + QLatin1Char('\n') + json::text(entry["last_message"]),
                                list);
        paintNow(&listWindow);
    });

    std::printf("%d friends with a conversation each (ms)\n", count);
    std::printf("  merge, median of %d runs            %8.2f\n", runs, median(merges));
    std::printf("  first paint of the page             %8.1f\n", first);
    std::printf("  plain list of the same entries      %8.1f\n", plain);
    std::printf("RESULT merge %.2f ms; first paint %.1f ms, %.2fx a plain list (%.1f ms)\n", median(merges), first,
                first / plain, plain);
    return 0;
}
