// The task list sheet with 1,000 and 10,000 work tasks (a quarter completed, some marked), side
// by side with a plain list of the same entries (a QListWidget of the titles, fetched through the
// same endpoint): for each flow the time to the painted result, the longest the UI thread went
// without turning its event loop (bench/hold_probe.h), and the task rows the flow built:
//   - the load to the first painted rows (the request, the filter, the urgency sort, the rows);
//   - a switch of the filter (未完成 to 全部);
//   - one drag step: the pointer moved with a row's handle held, the drop line shown;
//   - a drop: the first row to sixth place under 全部, which numbers every shown task into the
//     pending changes;
//   - one change: a mark ticked on one row, painted;
//   - completing an item: the request, the reload and the rows shown again;
//   - scrolling one screen.
//
//   bench_task_list_sheet [--tasks 1000,10000] [--runs 5]
//
// The local backend with its demo world runs in a child process (this program started again with
// --child-backend), so its building and encrypting of the answers is not the client's time. Runs
// offscreen unless QT_QPA_PLATFORM says otherwise; TOVIMO_BENCH_PICTURE=FILE saves the sheet as
// drawn after the last load.

#include "bench_args.h"
#include "async/async.h"
#include "bench_timing.h"
#include "child_backend.h"
#include "hold_probe.h"
#include "pages/chat/task_item.h"
#include "pages/chat/task_list_widget.h"
#include "services/api/api_service.h"
#include "services/log_service.h"
#include "support/demo_world.h"
#include "support/ui/app_harness.h"
#include "support/widgets_made.h"
#include "widgets/app_style.h"
#include "widgets/lazy_row_list.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace {

Json tasks(int count) {
    Json list = Json::array();
    for (int i = 0; i < count; ++i) {
        QString title = QStringLiteral("任务 %1：整理本周的会议纪要并发给大家").arg(i);
        if (i % 10 == 0) title.prepend(QStringLiteral("紧急"));
        if (i % 7 == 0) title.prepend(QStringLiteral("重要"));
        list.push_back({{"id", i + 1},
                        {"title", title},
                        {"content", nullptr},
                        {"status", i % 4 == 0 ? "completed" : "pending"},
                        {"sort_order", 0},
                        {"created_at", "2025-03-08T09:05:00"},
                        {"completed_at", i % 4 == 0 ? Json("2025-03-09 10:00:00") : Json()}});
    }
    return list;
}

// The child's command: "seed N" makes the work tasks N fresh tasks.
int childBackend(int argc, char** argv) {
    setConsoleWriter([](const QString&) {});
    return bench_support::runChildBackend(argc, argv, [](DemoWorld& world, const QList<QByteArray>& words) {
        if (words.value(0) == "seed") world.state()["work_tasks"] = tasks(words.value(1).toInt());
    });
}

using bench_support::BackendProcess;
using bench_support::runUntil;

// One flow: its time to the painted result, the longest hold of the UI thread and the rows built.
struct Step {
    double ms = 0;
    double hold = 0;
    int rows = 0;
};

struct Flow {
    std::vector<double> ms, holds, rows;
    void add(const Step& s) {
        ms.push_back(s.ms);
        holds.push_back(s.hold);
        rows.push_back(s.rows);
    }
    double medianMs() const { return median(ms); }
    double longestHold() const { return holds.empty() ? 0 : *std::max_element(holds.begin(), holds.end()); }
    double medianRows() const { return median(rows); }
};

// Times a flow that `start` begins and that is over once `done` holds, painted; the probe runs
// across it, so work the flow leaves to the event loop counts too.
Step timeFlow(QWidget* window, const std::function<void()>& start, const std::function<bool()>& done) {
    WidgetsMade<TaskItem> made;
    HoldProbe probe;
    QElapsedTimer timer;
    bool started = false;
    probe.start();
    timer.start();
    QTimer::singleShot(0, [&] {
        start();
        started = true;
    });
    runUntil([&] { return started && done(); });
    paintNow(window);
    Step step;
    step.ms = timer.nsecsElapsed() / 1e6;
    QCoreApplication::processEvents();
    step.hold = probe.stop();
    step.rows = made.count();
    return step;
}

// A step done at once, as one event would do it.
Step timeStep(QWidget* window, const std::function<void()>& act) {
    return timeFlow(window, act, [] { return true; });
}

struct Figures {
    int tasks = 0;
    Flow load, filter, dragStep, drop, change, complete, scroll;
    Flow plainLoad, plainFilter, plainDrag, plainChange, plainComplete, plainScroll;
    int rowsAlive = 0;
};

QString titleOf(const Json& item) { return json::lenientString(item, "title", QString()); }

void fillPlain(QListWidget* list, const Json& items, bool pendingOnly) {
    list->clear();
    for (const Json& item : items)
        if (!pendingOnly || json::lenientString(item, "status", QString()) != QLatin1String("completed"))
            list->addItem(titleOf(item));
}

std::optional<Figures> measure(BackendProcess& backend, const BackendConfig& config, int count, int runs) {
    AppHarness harness(config, DemoWorld().issueToken(1));
    harness.start();
    if (!runUntil([&] { return harness.topPage() == QStringLiteral("mainPage"); }, 20000)) return std::nullopt;
    PageContext& context = harness.root().context();
    // The first request of a client pays for its TLS set-up: made before the clock runs.
    if (!backend.command("seed 1")) return std::nullopt;
    bool warm = false;
    fireAndForget([](ApiService& api, bool& warm) -> QCoro::Task<> {
        (void)co_await api.getWorkTasks();
        warm = true;
    }(context.api, warm));
    if (!runUntil([&] { return warm; }, 20000)) return std::nullopt;
    Figures f;
    f.tasks = count;
    for (int run = 0; run < runs; ++run) {
        if (!backend.command("seed " + QByteArray::number(count))) return std::nullopt;
        {
            QWidget window;
            window.resize(420, 780);
            auto* layout = new QVBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);
            window.show();
            TaskListWidget* list = nullptr;
            f.load.add(timeFlow(
                &window,
                [&] {
                    list = new TaskListWidget(context, QStringLiteral("工作"), std::nullopt, &window);
                    layout->addWidget(list);
                },
                [&] { return list && !list->isLoading(); }));
            if (run == runs - 1 && qEnvironmentVariableIsSet("TOVIMO_BENCH_PICTURE"))
                window.grab().save(qEnvironmentVariable("TOVIMO_BENCH_PICTURE"));

            f.filter.add(timeStep(&window, [&] { list->setFilter(TaskListModel::Filter::kAll); }));

            // One step of a drag: the handle of the second row held and moved by 30 px.
            TaskItem* held = list->rowAt(1);
            if (!held) return std::nullopt;
            QWidget* handle = held->dragHandle();
            const QPoint at = handle->rect().center();
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), handle->mapToGlobal(QPointF(at)), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(handle, &press);
            int dy = 10;
            f.dragStep.add(timeStep(&window, [&] {
                const QPoint to = at + QPoint(0, dy += 20);
                QMouseEvent move(QEvent::MouseMove, QPointF(to), handle->mapToGlobal(QPointF(to)), Qt::NoButton,
                                 Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(handle, &move);
            }));
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), handle->mapToGlobal(QPointF(at)),
                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(handle, &release);
            QCoreApplication::processEvents();

            f.drop.add(timeStep(&window, [&] { list->reorder(0, 6); }));
            if (list->model().pendingChanges().size() != qsizetype(count))
                std::printf("the drop did not number every task\n");

            f.change.add(timeStep(&window, [&] {
                list->rowAt(2)->findChild<QAbstractButton*>(QStringLiteral("urgentMark"))->click();
            }));

            TaskItem* open = nullptr;
            for (int i = 0; i < 20 && !open; ++i)
                if (TaskItem* row = list->rowAt(i); row && !task_text::isCompleted(*row->task())) open = row;
            const int completedBefore = list->model().count(TaskListModel::Filter::kCompleted);
            f.complete.add(timeFlow(
                &window, [&] { open->findChild<QAbstractButton*>(QStringLiteral("taskToggle"))->click(); },
                [&] {
                    return !list->isLoading() &&
                           list->model().count(TaskListModel::Filter::kCompleted) == completedBefore + 1;
                }));

            QScrollBar* bar = list->rowList()->verticalScrollBar();
            for (int step = 0; step < 10; ++step)
                f.scroll.add(timeStep(&window, [&] { bar->setValue(bar->value() + bar->pageStep()); }));
            f.rowsAlive = int(list->rows().size());
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // The plain list of the same entries.
        if (!backend.command("seed " + QByteArray::number(count))) return std::nullopt;
        {
            QWidget window;
            window.resize(420, 780);
            auto* layout = new QVBoxLayout(&window);
            window.show();
            QListWidget* plain = nullptr;
            Json items;
            bool loaded = false;
            const auto fetch = [&] {
                loaded = false;
                fireAndForget([](ApiService& api, Json& items, bool& loaded) -> QCoro::Task<> {
                    items = co_await api.getWorkTasks();
                    loaded = true;
                }(context.api, items, loaded));
            };
            f.plainLoad.add(timeFlow(
                &window,
                [&] {
                    plain = new QListWidget(&window);
                    layout->addWidget(plain);
                    fetch();
                },
                [&] {
                    if (!loaded) return false;
                    fillPlain(plain, items, true);
                    return true;
                }));
            f.plainFilter.add(timeStep(&window, [&] { fillPlain(plain, items, false); }));
            f.plainDrag.add(timeStep(&window, [&] { plain->insertItem(6, plain->takeItem(0)); }));
            f.plainChange.add(timeStep(&window, [&] { plain->item(2)->setText(QStringLiteral("紧急") + plain->item(2)->text()); }));
            f.plainComplete.add(timeFlow(&window, fetch, [&] {
                if (!loaded) return false;
                fillPlain(plain, items, false);
                return true;
            }));
            QScrollBar* bar = plain->verticalScrollBar();
            for (int step = 0; step < 10; ++step)
                f.plainScroll.add(timeStep(&window, [&] { bar->setValue(bar->value() + bar->pageStep()); }));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return f;
}

void line(const char* name, const Flow& sheet, const Flow& plain) {
    std::printf("  %-34s %8.1f %8.1f %9.1f %8.1f %6.1f   %5.2f\n", name, sheet.medianMs(), plain.medianMs(),
                sheet.longestHold(), plain.longestHold(), sheet.medianRows(),
                plain.medianMs() > 0 ? sheet.medianMs() / plain.medianMs() : 0);
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--child-backend") == 0) return childBackend(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    setConsoleWriter([](const QString&) {});
    // The application's own style sheet, as every window of it has.
    applyApplicationStyle(false);
    const QStringList args = app.arguments();
    const int runs = bench_support::intArgument(args, "--runs", 5);
    const QList<int> sizes = bench_support::sizesArgument(args, "--tasks", {1000, 10000});

    BackendProcess backend;
    const std::optional<BackendConfig> config = backend.start();
    if (!config) {
        std::fprintf(stderr, "the local backend did not start\n");
        return 1;
    }
    // The first sheet of a process also pays for fonts and styles: not counted.
    (void)measure(backend, *config, 20, 1);
    QList<Figures> all;
    for (const int size : std::as_const(sizes)) {
        const std::optional<Figures> f = measure(backend, *config, size, runs);
        if (!f) {
            std::fprintf(stderr, "the sheet did not open with %d tasks\n", size);
            return 1;
        }
        all << *f;
    }
    for (const Figures& f : std::as_const(all)) {
        std::printf("%d tasks, median of %d runs (ms); longest hold of the UI thread over the runs (ms)\n", f.tasks,
                    runs);
        std::printf("  %-34s %8s %8s %9s %8s %6s   %5s\n", "", "sheet", "plain", "hold", "plain", "rows", "ratio");
        line("load to the first painted rows", f.load, f.plainLoad);
        line("filter switch 未完成 to 全部", f.filter, f.plainFilter);
        line("one drag step (pointer moved)", f.dragStep, f.plainDrag);
        line("drop, numbering every task", f.drop, f.plainDrag);
        line("one change (a mark), painted", f.change, f.plainChange);
        line("completing an item, reloaded", f.complete, f.plainComplete);
        line("scrolling one screen", f.scroll, f.plainScroll);
        std::printf("  (rows: task rows built by the flow; rows alive after scrolling: %d)\n", f.rowsAlive);
    }
    for (const Figures& f : std::as_const(all)) {
        double hold = 0;
        for (const Flow* flow : {&f.load, &f.filter, &f.dragStep, &f.drop, &f.change, &f.complete, &f.scroll})
            hold = std::max(hold, flow->longestHold());
        std::printf(
            "RESULT %d tasks: load %.1f ms, %.2fx the plain list (goals 100 ms, 4x); longest hold %.1f ms (goal 50 ms); "
            "one change %.1f ms (goal 16 ms)\n",
            f.tasks, f.load.medianMs(), f.load.medianMs() / std::max(0.001, f.plainLoad.medianMs()), hold,
            f.change.medianMs());
    }
    return 0;
}
