// Conversations of 500, 1,000, 2,000 and 5,000 messages (the endpoint's cap) in the one-to-one chat,
// side by side: the first load (fetched, shown and scrolled to the newest message) and its time
// per message, a poll that changes nothing, a poll that brings one new message, and a scroll by
// one screen. Each load and poll fetches and parses the whole conversation from the local
// backend, as the page does. Linear growth keeps the time per message flat across the sizes.
//
//   bench_chat_conversation [--runs N] [--messages N[,N...]]
//
// Every poll also reports the longest the UI thread went without turning its event loop (a 0 ms
// timer's longest gap), which is the hitch a user would see, and counts the paints of the list:
// a poll that changed the list but painted nothing is void. The cold open is the first open of
// each size, the others are medians.
//
// The local backend with its demo world runs in a child process (this program started again
// with --child-backend), so its building and encrypting of the answers is not counted as the
// client's. The parent tells it on its standard input what the conversation holds.
//
// TOVIMO_BENCH_PICTURE=FILE also saves the window as drawn once the last size opened.

#include "bench_args.h"
#include "child_backend.h"
#include "event_loop_run.h"
#include "hold_probe.h"
#include "pages/social/chat_message_view.h"
#include "pages/social/chat_page.h"
#include "paint_counter.h"
#include "support/demo_world.h"
#include "support/ui/app_harness.h"
#include "support/widgets_made.h"
#include "widgets/app_style.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int kCap = 5000;  // the conversation endpoint's limit

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

Json message(qint64 id) {
    // Every other message is the user's own.
    const bool mine = id % 2 == 0;
    return {{"id", id},
            {"sender_id", mine ? 1 : 2},
            {"receiver_id", mine ? 2 : 1},
            {"content", QStringLiteral("第 %1 条消息：晚上一起吃饭吗？").arg(id).toStdString()},
            {"message_type", "text"},
            {"file_id", nullptr},
            {"is_read", 1},
            {"created_at", "2024-05-01 07:00:00"}};
}

// The child's commands:
//   seed N       the conversation with 小明 is messages 1 to N
//   append ID    one more message; at the endpoint's cap the oldest leaves
int childBackend(int argc, char** argv) {
    return bench_support::runChildBackend(argc, argv, [](DemoWorld& world, const QList<QByteArray>& words) {
        Json& messages = world.state()["messages"];
        if (words.value(0) == "seed") {
            messages = Json::array();
            for (qint64 id = 1, count = words.value(1).toLongLong(); id <= count; ++id) messages.push_back(message(id));
        } else if (words.value(0) == "append") {
            if (messages.size() >= size_t(kCap)) messages.erase(messages.begin());
            messages.push_back(message(words.value(1).toLongLong()));
        }
    });
}

using bench_support::BackendProcess;
using bench_support::runUntil;

// Lets the window lay out and paint what changed.
void settleFrames(QWidget* window) {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    window->repaint();
}

struct Figures {
    int messages = 0;
    double coldLoad = 0;
    double firstLoad = 0;
    double holdSame = 0;
    double holdAppended = 0;
    int voidPolls = 0;
    int rowsAtOpen = 0;
    double unchanged = 0;
    double appended = 0;
    int unchangedRows = 0;
    int appendedRows = 0;
    double scrollStep = 0;
    int liveRows = 0;
};

std::optional<Figures> measure(BackendProcess& backend, const BackendConfig& config, int count, int runs) {
    if (!backend.command("seed " + QByteArray::number(count))) return std::nullopt;
    AppHarness app(config, DemoWorld().issueToken(1));
    app.start();
    if (!runUntil([&] { return app.topPage() == QStringLiteral("mainPage"); }, 20000)) return std::nullopt;

    Figures f;
    f.messages = count;
    QElapsedTimer timer;
    ChatPage* page = nullptr;
    // The chat is opened several times; the polls and the scroll run on the last one.
    QList<double> loads;
    std::unique_ptr<WidgetsMade<ChatMessageRow>> rowsMade;
    for (int open = 0; open < runs; ++open) {
        if (page) {
            app.navigator().pop();
            if (!runUntil([&] { return app.topPage() == QStringLiteral("mainPage"); })) return std::nullopt;
            // The closed page is freed before the clock starts, not inside the next open or poll.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        rowsMade = std::make_unique<WidgetsMade<ChatMessageRow>>();
        timer.restart();
        (void)app.root().openChat(DemoWorld::kReplyingFriendId, QStringLiteral("小明"));
        const bool shown = runUntil([&] {
            page = qobject_cast<ChatPage*>(app.navigator().currentPage());
            if (!page || page->isLoading() || !page->currentUserId() || page->rows().isEmpty()) return false;
            const QScrollBar* bar = page->messageView()->verticalScrollBar();
            return bar->maximum() > 0 && bar->value() == bar->maximum();
        });
        if (!shown || page->messageView()->messageCount() != count) return std::nullopt;
        settleFrames(page->window());
        loads << timer.nsecsElapsed() / 1e6;
    }
    f.coldLoad = loads.first();
    f.firstLoad = median(loads);
    f.rowsAtOpen = rowsMade->count();
    if (qEnvironmentVariableIsSet("TOVIMO_BENCH_PICTURE"))
        page->window()->grab().save(qEnvironmentVariable("TOVIMO_BENCH_PICTURE"));

    // One silent poll, as the 5 s timer starts it, until its answer is applied and painted.
    HoldProbe probe;
    // The scroll area's own filter takes the viewport's paint events; its content widget's are seen.
    PaintCounter paints(page->messageView()->widget());
    double hold = 0;
    const auto poll = [&] {
        timer.restart();
        probe.start();
        bench_support::runInLoop(page->loadMessages(true, true));
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        hold = probe.stop();
        const double ms = timer.nsecsElapsed() / 1e6;
        settleFrames(page->window());
        return ms;
    };
    QList<double> holdsSame, holdsAppended;
    QList<double> unchanged, appended;
    for (int run = 0; run < runs; ++run) {
        int before = rowsMade->count();
        unchanged << poll();
        holdsSame << hold;
        f.unchangedRows += rowsMade->count() - before;

        // At the endpoint's cap the oldest message leaves as the new one comes.
        if (!backend.command("append " + QByteArray::number(count + 1 + run))) return std::nullopt;
        before = rowsMade->count();
        const int paintsBefore = paints.count;
        appended << poll();
        holdsAppended << hold;
        if (paints.count == paintsBefore) ++f.voidPolls;
        f.appendedRows += rowsMade->count() - before;
    }
    f.holdSame = *std::max_element(holdsSame.begin(), holdsSame.end());
    f.holdAppended = *std::max_element(holdsAppended.begin(), holdsAppended.end());
    f.unchanged = median(unchanged);
    f.appended = median(appended);
    f.unchangedRows /= runs;
    f.appendedRows /= runs;

    // Scrolling up a screen at a time, laid out and painted.
    QScrollBar* bar = page->messageView()->verticalScrollBar();
    QList<double> steps;
    for (int step = 0; step < 40 && bar->value() > 0; ++step) {
        timer.restart();
        bar->setValue(bar->value() - bar->pageStep());
        page->messageView()->viewport()->repaint();
        steps << timer.nsecsElapsed() / 1e6;
    }
    f.scrollStep = median(steps);
    f.liveRows = int(page->rows().size());
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--child-backend") == 0) return childBackend(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    // The application's own style sheet, as every window of it has.
    applyApplicationStyle(false);
    const QStringList args = app.arguments();
    const int runs = bench_support::intArgument(args, "--runs", 9);
    const QList<int> sizes = bench_support::sizesArgument(args, "--messages", {500, 1000, 2000, 5000});

    BackendProcess backend;
    const std::optional<BackendConfig> config = backend.start();
    if (!config) {
        std::fprintf(stderr, "the local backend did not start\n");
        return 1;
    }
    // The first chat opened in a process also pays for fonts and styles: not counted.
    (void)measure(backend, *config, 50, 1);
    QList<Figures> all;
    for (int size : std::as_const(sizes)) {
        const std::optional<Figures> f = measure(backend, *config, size, runs);
        if (!f) {
            std::fprintf(stderr, "the chat did not open with %d messages\n", size);
            return 1;
        }
        all << *f;
    }
    std::printf("one-to-one chat, median of %d opens and of %d polls each\n", runs, runs);
    std::printf("%9s %11s %12s %10s %14s %14s %12s\n", "messages", "first load", "per message", "rows built",
                "poll, same", "poll, +1", "scroll step");
    for (const Figures& f : std::as_const(all))
        std::printf("%9d %8.1f ms %9.1f us %10d %8.1f ms/%d %8.1f ms/%d %9.2f ms\n", f.messages, f.firstLoad,
                    f.firstLoad * 1000 / f.messages, f.rowsAtOpen, f.unchanged, f.unchangedRows, f.appended,
                    f.appendedRows, f.scrollStep);
    std::printf("(poll columns: time / rows built per poll; rows alive after scrolling: %d)\n", all.last().liveRows);
    std::printf("%9s %11s %18s %18s %10s\n", "messages", "cold open", "longest hold, same", "longest hold, +1",
                "void polls");
    for (const Figures& f : std::as_const(all))
        std::printf("%9d %8.1f ms %15.2f ms %15.2f ms %10d\n", f.messages, f.coldLoad, f.holdSame, f.holdAppended,
                    f.voidPolls);
    const Figures& small = all.first();
    const Figures& big = all.last();
    const double perSmall = small.firstLoad / small.messages, perBig = big.firstLoad / big.messages;
    std::printf(
        "RESULT cold open of %d messages %.1f ms (goal 250 ms); a poll's longest hold of the UI thread %.2f ms "
        "unchanged, %.2f ms with one new (goal 8 ms)\n",
        big.messages, big.coldLoad, big.holdSame, big.holdAppended);
    std::printf(
        "RESULT first load of %d messages %.1f ms (goal well under 1 s); time per message, %d against %d: "
        "%.2fx (1.00x is linear); first load %.2fx for %.1fx the messages\n",
        big.messages, big.firstLoad, big.messages, small.messages, perBig / perSmall, big.firstLoad / small.firstLoad,
        double(big.messages) / small.messages);
    return 0;
}
