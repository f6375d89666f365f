// Completing one item of a category list in a long conversation: 2,000 bubbles, 100 of them
// showing the list of 工作, over the local backend.
//   - complete one item: the request, the reload of the list and the redraw, until painted;
//   - the redraw alone, which touches the 100 bubbles of 工作 and no other;
//   - next to it, what building all 2,000 bubbles anew costs (a page that rebuilds every bubble
//     on each change).
//
//   bench_category_lists [--messages N] [--lists N] [--runs N]
//
// Runs offscreen unless QT_QPA_PLATFORM says otherwise. Prints medians in milliseconds and the
// ratio of the redraw to the rebuild of every bubble.

#include "bench_timing.h"
#include "event_loop_run.h"
#include "pages/chat/category_task_list.h"
#include "pages/chat/message_bubble.h"
#include "pages/chat/message_list.h"
#include "services/category_lists.h"
#include "services/log_service.h"
#include "services/speech_service.h"
#include "support/ui/app_harness.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const QString kWork = QStringLiteral("工作");
const QString kListText = QStringLiteral("未完成工作（共3个）：\n1. 写周报\n2. 准备周一例会\n3. 紧急 修复登录");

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

Json tasks(int count) {
    Json out = Json::array();
    for (int i = 1; i <= count; ++i)
        out.push_back({{"id", i}, {"title", QStringLiteral("任务 %1").arg(i)}, {"status", "pending"}});
    return out;
}

void settle(MessageList* list) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
    list->viewport()->repaint();
}

// Marks the lists on screen; those drawn again afterwards carry no mark.
void markLists(MessageList* list) {
    for (MessageBubble* bubble : list->bubbles())
        if (auto* shown = bubble->findChild<CategoryTaskList*>()) shown->setProperty("benchSeen", true);
}
int unmarkedLists(MessageList* list) {
    int count = 0;
    for (MessageBubble* bubble : list->bubbles())
        if (auto* shown = bubble->findChild<CategoryTaskList*>(); shown && !shown->property("benchSeen").toBool())
            ++count;
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setConsoleWriter([](const QString&) {});
    int count = 2000;
    int lists = 100;
    int runs = 15;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--messages")) count = args[i + 1].toInt();
        if (args[i] == QLatin1String("--lists")) lists = args[i + 1].toInt();
        if (args[i] == QLatin1String("--runs")) runs = args[i + 1].toInt();
    }
    const int every = std::max(1, count / std::max(1, lists));

    AppHarness harness(QStringLiteral("bench-token"));
    if (!harness.backendStarted()) {
        std::fprintf(stderr, "the local backend did not start\n");
        return 1;
    }
    LocalBackend& backend = harness.backend();
    backend.script("GET", QStringLiteral("/ai/api/work-tasks"), ScriptedAnswer::json(tasks(5)));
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

    QWidget window;
    window.resize(420, 780);
    auto* layout = new QVBoxLayout(&window);
    list = new MessageList(environment, &window);
    layout->addWidget(list);
    window.show();
    auto fill = [&] {
        for (int i = 0; i < count; ++i) list->append(messageFor(i, every), user);
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        settle(list);
    };
    fill();
    CategoryLists& categoryLists = *context.sessionCaches.categoryLists();
    const QString key = CategoryLists::cacheKey(user.id, kWork);
    if (!QTest::qWaitFor([&] { return categoryLists.hasCachedList(key); }, 20000)) {
        std::fprintf(stderr, "the list of 工作 did not load\n");
        return 1;
    }
    settle(list);

    // What a completion from a bubble does after "确定": the request, the reload, the redraw.
    auto complete = [&] {
        bench_support::runInLoop(context.api.updateWorkTask(1));
        (void)bench_support::runInLoop(categoryLists.refresh(user.id, kWork));
        environment.onListChanged(kWork);
        settle(list);
    };
    std::vector<double> completes, redraws, rebuilds;
    int redrawn = 0;
    for (int r = 0; r < runs; ++r) {
        markLists(list);
        completes.push_back(timeMs(complete));
        redrawn = unmarkedLists(list);
    }
    for (int r = 0; r < runs; ++r)
        redraws.push_back(timeMs([&] {
            list->refreshLists(kWork);
            settle(list);
        }));
    for (int r = 0; r < std::max(3, runs / 3); ++r)
        rebuilds.push_back(timeMs([&] {
            list->clear();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            fill();
        }));

    const double complete_ = median(completes), redraw = median(redraws), rebuild = median(rebuilds);
    std::printf("%d messages, %d showing 工作, median of %d runs (ms)\n", count, count / every, runs);
    std::printf("  complete one item (request, reload, redraw)   %8.2f\n", complete_);
    std::printf("  redraw the lists of 工作 (%d bubbles drawn)   %8.2f\n", redrawn, redraw);
    std::printf("  rebuild every bubble                          %8.2f\n", rebuild);
    std::printf("  redraw / rebuild                              %8.3f\n", redraw / rebuild);
    std::printf("RESULT complete %.2f ms, redraw %.2f ms of %d bubbles (%.3fx a rebuild of all %d)\n", complete_,
                redraw, redrawn, redraw / rebuild, count);
    return 0;
}
