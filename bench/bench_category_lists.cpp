// Completing one item of a category list in a long conversation: by default 2,000 bubbles, 100
// of them showing the list of 工作, over the local backend, next to a plain list of the same
// entries.
//   - complete one item: the request, the reload of the list and the redraw, until painted;
//   - the redraw alone: from the reload's answer to the painted lists, with the number of task
//     rows built for it (the changed item's, in each list that shows it, and no other);
//   - the longest hold of the UI thread while completing (the longest gap between two turns of
//     the event loop);
//   - the same reload answered with the same items: what it builds (nothing);
//   - opening the chat at that size: the window with the conversation shown, to painted, and
//     what building its bubbles one by one costs, as a conversation grows;
//   - the plain baseline: a QListView over a QStringListModel of the conversation's texts, one
//     row removed and painted, and the view opened and painted.
//
//   bench_category_lists [--messages N] [--lists N] [--runs N]
//
// Runs offscreen unless QT_QPA_PLATFORM says otherwise. Prints medians in milliseconds.

#include "bench_args.h"
#include "bench_timing.h"
#include "event_loop_run.h"
#include "hold_probe.h"
#include "pages/chat/category_task_list.h"
#include "pages/chat/message_bubble.h"
#include "pages/chat/message_list.h"
#include "services/category_lists.h"
#include "services/log_service.h"
#include "services/speech_service.h"
#include "support/ui/app_harness.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const QString kWork = QStringLiteral("工作");
const QString kListText = QStringLiteral("未完成工作（共3个）：\n1. 写周报\n2. 准备周一例会\n3. 紧急 修复登录");
constexpr int kTasks = 5;

ChatMessage messageFor(int i, int every) {
    ChatMessage m;
    m.isUser = i % 2 == 0;
    if (i % every == every - 1) {
        m.isUser = false;
        m.text = kListText;
    } else {
        m.text = i % 3 ? QStringLiteral("好的，已记下：明天早上八点提醒我开会") : QStringLiteral("今天想记录什么？");
    }
    return m;
}

// The tasks from `first` on: with 1, all of them; with 2, the first one completed.
Json tasks(int first) {
    Json out = Json::array();
    for (int i = first; i <= kTasks; ++i)
        out.push_back({{"id", i}, {"title", QStringLiteral("任务 %1").arg(i)}, {"status", "pending"}});
    return out;
}

void settle(QWidget* window) { paintNow(window); }

QList<QWidget*> taskRows(MessageList* list) {
    QList<QWidget*> out;
    for (MessageBubble* bubble : list->bubbles())
        if (auto* shown = bubble->findChild<CategoryTaskList*>())
            out << shown->findChildren<QWidget*>(QStringLiteral("taskRow"));
    return out;
}
// Marks the task rows on screen; the rows built afterwards carry no mark.
void markRows(MessageList* list) {
    for (QWidget* row : taskRows(list)) row->setProperty("benchSeen", true);
}
int unmarkedRows(MessageList* list) {
    const QList<QWidget*> rows = taskRows(list);
    return int(std::count_if(rows.begin(), rows.end(), [](QWidget* row) { return !row->property("benchSeen").toBool(); }));
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setConsoleWriter([](const QString&) {});
    const QStringList args = app.arguments();
    const int count = bench_support::intArgument(args, "--messages", 2000);
    const int lists = bench_support::intArgument(args, "--lists", 100);
    const int runs = bench_support::intArgument(args, "--runs", 15);
    const int every = std::max(1, count / lists);
    const int shownLists = count / every;

    AppHarness harness(QStringLiteral("bench-token"));
    if (!harness.backendStarted()) {
        std::fprintf(stderr, "the local backend did not start\n");
        return 1;
    }
    LocalBackend& backend = harness.backend();
    // The first load gives all the tasks; then each completion's reload alternately lacks the
    // first one and has it again, so that every run changes one item.
    backend.scriptOnce("GET", QStringLiteral("/ai/api/work-tasks"), ScriptedAnswer::json(tasks(1)));
    for (int r = 0; r < runs; ++r)
        backend.scriptOnce("GET", QStringLiteral("/ai/api/work-tasks"), ScriptedAnswer::json(tasks(r % 2 ? 1 : 2)));
    backend.script("GET", QStringLiteral("/ai/api/work-tasks"), ScriptedAnswer::json(tasks((runs - 1) % 2 ? 1 : 2)));
    backend.script("POST", QStringLiteral("/ai/api/work-task/update"), ScriptedAnswer::json(Json{{"success", true}}));
    PageContext& context = harness.root().context();
    (void)runTask(context.api.loadSavedToken());
    SpeechService speech(harness.clock());
    MessageList* list = nullptr;
    BubbleEnvironment environment{context, speech, [&](const QString& category) { list->refreshLists(category); },
                                  [](const QString&) {}};
    User user;
    user.id = 1;
    // The lists belong to the signed-in user's session, made with a home page.
    const std::unique_ptr<QWidget> home(harness.root().createHomePage(user));
    CategoryLists& categoryLists = *context.sessionCaches.categoryLists();
    const QString key = CategoryLists::cacheKey(user.id, kWork);

    // The reload's answer reaches the bench first (it connected before any bubble), then the
    // lists; the redraw is from there to the painted window.
    QElapsedTimer sinceAnswer;
    QObject::connect(&categoryLists, &CategoryLists::loadFinished, &categoryLists,
                     [&](const QString& finished) {
                         if (finished == key) sinceAnswer.start();
                     });

    // Opening: the conversation's bubbles built one by one as it grows, then the window shown.
    QWidget window;
    window.resize(420, 780);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    list = new MessageList(environment, &window);
    layout->addWidget(list);
    const double build = timeMs([&] {
        for (int i = 0; i < count; ++i) list->append(messageFor(i, every), user);
    });
    if (!QTest::qWaitFor([&] { return categoryLists.hasCachedList(key); }, 20000)) {
        std::fprintf(stderr, "the list of 工作 did not load\n");
        return 1;
    }
    const double open = timeMs([&] {
        window.show();
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        settle(&window);
    });
    settle(&window);

    // What a completion from a bubble does after "确定": the request, the reload, the redraw.
    std::vector<double> completes, redraws, holds;
    int rowsPerRun = 0;
    HoldProbe probe;
    for (int r = 0; r < runs; ++r) {
        markRows(list);
        double redraw = 0;
        probe.start();
        completes.push_back(timeMs([&] {
            bench_support::runInLoop(context.api.updateWorkTask(1));
            (void)bench_support::runInLoop(categoryLists.refresh(user.id, kWork));
            environment.onListChanged(kWork);
            settle(&window);
            redraw = double(sinceAnswer.nsecsElapsed()) / 1e6;
        }));
        holds.push_back(probe.stop());
        redraws.push_back(redraw);
        rowsPerRun = std::max(rowsPerRun, unmarkedRows(list));
    }
    // The same items again: a reload that changes nothing.
    markRows(list);
    std::vector<double> sames;
    for (int r = 0; r < std::max(3, runs / 3); ++r) {
        (void)bench_support::runInLoop(categoryLists.refresh(user.id, kWork));
        sames.push_back(double(sinceAnswer.nsecsElapsed()) / 1e6);
        environment.onListChanged(kWork);
        settle(&window);
    }
    const int rowsForSame = unmarkedRows(list);

    // The plain baseline: the conversation's texts in a QListView.
    QStringList texts;
    for (int i = 0; i < count; ++i) texts << messageFor(i, every).text;
    std::vector<double> plainOpens, plainRemoves;
    for (int r = 0; r < std::max(3, runs / 3); ++r) {
        QStringListModel model(texts);
        QListView view;
        view.resize(420, 780);
        view.setWordWrap(true);
        view.setModel(&model);
        plainOpens.push_back(timeMs([&] {
            view.show();
            view.scrollToBottom();
            settle(&view);
        }));
        for (int k = 0; k < 3; ++k)
            plainRemoves.push_back(timeMs([&] {
                model.removeRows(count - 2 - k, 1);
                settle(&view);
            }));
    }

    const double complete = median(completes), redraw = median(redraws), hold = *std::max_element(holds.begin(), holds.end());
    std::printf("%d messages, %d showing 工作 (%d tasks each), median of %d runs (ms)\n", count, shownLists, kTasks, runs);
    std::printf("  complete one item (request, reload, redraw)     %8.2f\n", complete);
    std::printf("  the redraw: the reload's answer to painted      %8.2f   goal <= 16\n", redraw);
    std::printf("  task rows built per completion                  %8d   (%d lists)\n", rowsPerRun, shownLists);
    std::printf("  longest UI hold while completing (median, max)  %8.2f   %.2f   goal <= 50\n", median(holds), hold);
    std::printf("  the same items again: answer to lists taken     %8.2f   rows built %d\n", median(sames), rowsForSame);
    std::printf("  open: the chat shown, to painted                %8.2f\n", open);
    std::printf("  build the %d bubbles one by one                %8.2f\n", count, build);
    std::printf("  plain list: one row removed, painted            %8.2f\n", median(plainRemoves));
    std::printf("  plain list: opened, painted                     %8.2f\n", median(plainOpens));
    std::printf("RESULT complete %.2f ms, redraw %.2f ms (goal 16), hold %.2f ms (goal 50), %d rows built for %d lists; "
                "open %.2f ms (plain %.2f ms)\n",
                complete, redraw, hold, rowsPerRun, shownLists, open, median(plainOpens));
    return 0;
}
