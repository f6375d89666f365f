// The friends tab with many friends (500 by default), each with a conversation, against the local
// backend in a child process (this program started again with --child-backend), so the backend's
// building and encrypting of the answers is not counted as the client's. Side by side in one run:
//   - opening the social centre to the first painted cards, and beside it a plain list of the same
//     entries: the same three requests through the same client, merged, in a QListWidget, painted
//     (and the same without the requests: parsed bodies, merged, in a QListWidget);
//   - the longest hold of the UI thread (the longest gap between two turns of its event loop) in
//     each flow: open, a reload that brings the same friends, the return from a chat that brings a
//     new unread count and last message, accepting a request, one keystroke in the search field,
//     the search itself, scrolling one screen;
//   - one change to one friend to the painted list.
//
//   bench_friends_page [--friends N] [--runs N]
//
// Runs offscreen unless QT_QPA_PLATFORM says otherwise. Times are medians, holds the longest of
// all runs, in milliseconds.

#include "bench_args.h"
#include "async/async.h"
#include "child_backend.h"
#include "bench_timing.h"
#include "event_loop_run.h"
#include "hold_probe.h"
#include "pages/social/friends_page.h"
#include "pages/social/record_row_list.h"
#include "pages/social/social_center_page.h"
#include "pages/social/social_records.h"
#include "services/api/api_service.h"
#include "services/log_service.h"
#include "support/demo_world.h"
#include "support/local_backend.h"
#include "support/ui/app_harness.h"
#include "widgets/app_style.h"
#include "widgets/bottom_sheet.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr const char* kFriendsPath = "/ai/api/social/friends/list";
constexpr const char* kRequestsPath = "/ai/api/social/friends/requests";
constexpr const char* kConversationsPath = "/ai/api/social/messages/conversations";

struct Lists {
    Json friends = Json::array();
    Json conversations = Json::array();
    Json requests = Json::array();
};

Lists seeded(int count) {
    Lists lists;
    for (int i = 0; i < count; ++i) {
        const qint64 id = 100 + i;
        lists.friends.push_back({{"friend_id", id},
                                 {"friend_username", QStringLiteral("好友%1").arg(i + 1)},
                                 {"friend_avatar", nullptr}});
        lists.conversations.push_back({{"friend_id", id},
                                       {"unread_count", i % 4},
                                       {"last_message", QStringLiteral("晚上一起吃饭吗？%1").arg(i)},
                                       {"last_message_time", "2024-05-01 18:02:00"}});
    }
    lists.requests.push_back({{"id", 9001}, {"username", "新朋友"}, {"requested_at", "2024-05-01 09:00:00"}});
    return lists;
}

// The child: the local backend answering the friends' three lists as told on its standard input,
// one command a line, each answered with "ok" once done:
//   seed N          N friends with a conversation each and one open request
//   chat K          the conversation of friend K: read, with a new last message
//   accept          the request's user becomes the first friend; no request is open
int childBackend(int argc, char** argv) {
    Lists lists;
    bool scripted = false;
    Json users = Json::array();
    for (int i = 0; i < 20; ++i)
        users.push_back({{"id", 20000 + i}, {"username", QStringLiteral("小%1").arg(i)}, {"friendship_status", "none"}});
    return bench_support::runChildBackend(
        argc, argv, [&](LocalBackend& backend, DemoWorld&, const QList<QByteArray>& words) {
            if (!scripted) {
                backend.script("GET", "/ai/api/social/users/search",
                               ScriptedAnswer::json({{"success", true}, {"users", users}}));
                backend.script("POST", "/ai/api/social/friends/accept", ScriptedAnswer::json({{"success", true}}));
                scripted = true;
            }
            if (words.value(0) == "seed") {
                lists = seeded(words.value(1).toInt());
            } else if (words.value(0) == "chat") {
                Json& summary = lists.conversations[size_t(words.value(1).toInt())];
                summary["unread_count"] = 0;
                summary["last_message"] = "好的，明天见";
            } else if (words.value(0) == "accept") {
                lists.friends.insert(lists.friends.begin(),
                                     Json::object({{"friend_id", 9001}, {"friend_username", "新朋友"}}));
                lists.requests = Json::array();
            }
            backend.script("GET", kFriendsPath, ScriptedAnswer::json({{"success", true}, {"friends", lists.friends}}));
            backend.script("GET", kRequestsPath,
                           ScriptedAnswer::json({{"success", true}, {"requests", lists.requests}}));
            backend.script("GET", kConversationsPath,
                           ScriptedAnswer::json({{"success", true}, {"conversations", lists.conversations}}));
        });
}

double longest(const QList<double>& values) {
    return values.isEmpty() ? 0 : *std::max_element(values.begin(), values.end());
}

double medianOf(QList<double> values) { return median(std::vector<double>(values.begin(), values.end())); }

struct Figures {
    QList<double> open, plain, plainParsed, change, scroll;
    QList<double> holdOpen, holdReload, holdChat, holdAccept, holdKey, holdSearch, holdScroll;
    int cardsAtOpen = 0, cardsReload = 0, cardsChat = 0, cardsAccept = 0;
};

// The plain way: a QListWidget of name and last message, in a window of the page's size.
struct PlainWindow : QWidget {
    QListWidget* list = nullptr;
    PlainWindow() {
        resize(420, 780);
        auto* layout = new QVBoxLayout(this);
        list = new QListWidget(this);
        layout->addWidget(list);
        show();
    }
    void fill(const Json& merged) {
        for (const Json& entry : merged)
            new QListWidgetItem(social::friendNameOf(entry, {}) + QLatin1Char('\n') +
                                    json::lenientString(entry, "last_message", QString()),
                                list);
    }
};

// The three lists through the same client, merged, one item a friend.
QCoro::Task<> fillPlainList(ApiService& api, PlainWindow& plain) {
    Json friends = co_await api.getFriendsList();
    const Json requests = co_await api.getFriendRequests();
    const Json conversations = co_await api.getConversations();
    plain.fill(social::mergeFriends(std::move(friends), conversations));
    (void)requests;
}

bool measure(bench_support::BackendProcess& backend, const BackendConfig& config, int count, Figures& f) {
    if (!backend.command("seed " + QByteArray::number(count))) return false;
    AppHarness app(config, DemoWorld().issueToken(1));
    app.start();
    QWidget& window = app.root().window();
    window.resize(420, 780);
    if (!bench_support::runUntil([&] { return app.topPage() == QLatin1String("mainPage"); })) return false;
    HoldProbe probe;
    QElapsedTimer timer;

    // Opening to the first painted cards.
    FriendsPage* page = nullptr;
    probe.start();
    timer.start();
    (void)app.root().openSocialCenter();
    const bool opened = bench_support::runUntil([&] {
        auto* centre = qobject_cast<SocialCenterPage*>(app.navigator().currentPage());
        page = centre ? centre->friendsPage() : nullptr;
        return page && !page->isLoading() && page->friendList()->rowCount() == count &&
               page->friendList()->builtRow(0) && page->friendList()->builtRow(0)->isVisible();
    });
    if (!opened) return false;
    paintNow(&window);
    f.open << timer.nsecsElapsed() / 1e6;
    f.holdOpen << probe.stop();
    RecordRowList* list = page->friendList();
    f.cardsAtOpen = list->rowsBuilt();
    if (qEnvironmentVariableIsSet("TOVIMO_BENCH_PICTURE"))
        window.grab().save(qEnvironmentVariable("TOVIMO_BENCH_PICTURE"));

    // The plain list of the same entries, in a window of the same size: fetched as the page
    // fetches them, and from bodies already read.
    {
        PlainWindow plain;
        timer.restart();
        bench_support::runInLoop(fillPlainList(app.services().api(), plain));
        paintNow(&plain);
        f.plain << timer.nsecsElapsed() / 1e6;
    }
    {
        const Lists lists = seeded(count);
        const QByteArray friendsBody = json::dumpUtf8(lists.friends), summaries = json::dumpUtf8(lists.conversations);
        PlainWindow plain;
        timer.restart();
        plain.fill(social::mergeFriends(json::parse(friendsBody), json::parse(summaries)));
        paintNow(&plain);
        f.plainParsed << timer.nsecsElapsed() / 1e6;
    }

    // A reload that brings the same friends.
    int before = list->rowsBuilt();
    probe.start();
    bench_support::runInLoop(page->loadFriends());
    paintNow(&window);
    f.holdReload << probe.stop();
    f.cardsReload = list->rowsBuilt() - before;

    // Back from a chat with the second friend: read, with a new last message.
    if (!backend.command("chat 1")) return false;
    before = list->rowsBuilt();
    {
        bool done = false;
        auto chat = [&]() -> QCoro::Task<> {
            co_await page->openChat(list->records().at(1));
            done = true;
        };
        fireAndForget(chat());
        if (!bench_support::runUntil([&] { return app.topPage() == QLatin1String("chatPage"); })) return false;
        probe.start();
        app.navigator().pop();
        if (!bench_support::runUntil([&] { return done; })) return false;
        paintNow(&window);
        f.holdChat << probe.stop();
    }
    f.cardsChat = list->rowsBuilt() - before;

    // One change to one friend, to the painted list.
    {
        Json changed = Json::array();
        for (const Json& entry : list->records()) changed.push_back(entry);
        changed[2]["unread_count"] = 42;
        f.change << timeMs([&] {
            list->setRecords(changed);
            paintNow(&window);
        });
    }

    // Accepting the open request from its sheet.
    if (!backend.command("accept")) return false;
    before = list->rowsBuilt();
    fireAndForget(page->showFriendRequests());
    BottomSheet* sheet = nullptr;
    if (!bench_support::runUntil([&] {
            sheet = window.findChild<BottomSheet*>();
            return sheet && sheet->isVisible() && sheet->findChild<QToolButton*>(QStringLiteral("acceptRequest"));
        }))
        return false;
    probe.start();
    QTest::mouseClick(sheet->findChild<QToolButton*>(QStringLiteral("acceptRequest")), Qt::LeftButton);
    if (!bench_support::runUntil([&] { return !page->isLoading() && list->rowCount() == count + 1; })) return false;
    paintNow(&window);
    f.holdAccept << probe.stop();
    f.cardsAccept = list->rowsBuilt() - before;

    // One keystroke in the search field, then the search.
    fireAndForget(page->showAddFriendDialog());
    QLineEdit* field = nullptr;
    if (!bench_support::runUntil([&] {
            field = page->findChild<QLineEdit*>(QStringLiteral("friendSearchField"));
            return field && field->isVisible();
        }))
        return false;
    probe.start();
    QTest::keyClick(field, Qt::Key_A);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    f.holdKey << probe.stop();
    auto* flow = qobject_cast<QDialog*>(field->window());
    probe.start();
    QTest::mouseClick(flow->findChild<QPushButton*>(QStringLiteral("addFriendSearch")), Qt::LeftButton);
    if (!bench_support::runUntil([&] { return flow->objectName() == QLatin1String("searchResultsDialog"); })) return false;
    paintNow(flow);
    f.holdSearch << probe.stop();
    flow->reject();

    // Scrolling one screen down, laid out and painted.
    QScrollBar* bar = list->verticalScrollBar();
    for (int step = 0; step < 10 && bar->value() < bar->maximum(); ++step) {
        probe.start();
        timer.restart();
        bar->setValue(bar->value() + bar->pageStep());
        list->viewport()->repaint();
        for (int i = 0; i < 2; ++i) QCoreApplication::processEvents();
        f.scroll << timer.nsecsElapsed() / 1e6;
        f.holdScroll << probe.stop();
        if (qEnvironmentVariableIsSet("TOVIMO_BENCH_STEPS"))
            std::fprintf(stderr, "scroll step %d: %.1f ms, hold %.1f ms\n", step, f.scroll.last(), f.holdScroll.last());
    }
    app.navigator().pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--child-backend") == 0) return childBackend(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    applyApplicationStyle(false);
    setConsoleWriter([](const QString&) {});
    const QStringList args = app.arguments();
    const int count = bench_support::intArgument(args, "--friends", 500);
    const int runs = bench_support::intArgument(args, "--runs", 5);
    bench_support::BackendProcess backend;
    const std::optional<BackendConfig> config = backend.start();
    if (!config) {
        std::fprintf(stderr, "the local backend did not start\n");
        return 1;
    }
    // The first page of a process also pays for fonts and styles: not counted.
    Figures warm;
    if (!measure(backend, *config, 20, warm)) {
        std::fprintf(stderr, "the friends tab did not open\n");
        return 1;
    }
    Figures f;
    for (int run = 0; run < runs; ++run)
        if (!measure(backend, *config, count, f)) {
            std::fprintf(stderr, "the friends tab did not open with %d friends\n", count);
            return 1;
        }
    const double open = medianOf(f.open), plain = medianOf(f.plain);
    std::printf("%d friends with a conversation each, %d runs (ms; holds: the longest of all runs)\n", count, runs);
    std::printf("  open to the first painted cards      %8.1f   (%d cards made)\n", open, f.cardsAtOpen);
    std::printf("  plain list, same requests            %8.1f\n", plain);
    std::printf("  plain list, bodies already read      %8.1f\n", medianOf(f.plainParsed));
    std::printf("  one change to one friend, painted    %8.2f\n", medianOf(f.change));
    std::printf("  scrolling one screen, painted        %8.2f\n", medianOf(f.scroll));
    std::printf("  longest hold: open                   %8.1f\n", longest(f.holdOpen));
    std::printf("  longest hold: reload, same friends   %8.1f   (%d cards made)\n", longest(f.holdReload),
                f.cardsReload);
    std::printf("  longest hold: back from a chat       %8.1f   (%d cards made)\n", longest(f.holdChat), f.cardsChat);
    std::printf("  longest hold: accepting a request    %8.1f   (%d cards made)\n", longest(f.holdAccept),
                f.cardsAccept);
    std::printf("  longest hold: one search keystroke   %8.1f\n", longest(f.holdKey));
    std::printf("  longest hold: the search             %8.1f\n", longest(f.holdSearch));
    std::printf("  longest hold: scrolling one screen   %8.1f\n", longest(f.holdScroll));
    const double holds = std::max({longest(f.holdOpen), longest(f.holdReload), longest(f.holdChat),
                                   longest(f.holdAccept), longest(f.holdKey), longest(f.holdSearch),
                                   longest(f.holdScroll)});
    std::printf("RESULT %d friends: open %.1f ms (goal 100 ms), %.2fx a plain list (goal 4x); longest hold %.1f ms "
                "(goal 50 ms); one change painted %.2f ms (goal 16 ms)\n",
                count, open, open / plain, holds, medianOf(f.change));
    return 0;
}
