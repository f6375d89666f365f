// The task list sheet with 1,000 work tasks, next to the plain way of showing the same texts
// (one label per task in a scroll area):
//   - the load to the first painted list: the request, the filter, the urgency sort, the rows;
//   - a drag of the first row to the end under 全部, which numbers all 1,000 into the pending
//     changes and makes the rows afresh, painted;
//   - a switch of the filter (全部 to 未完成 and back), painted.
//
//   bench_task_list_sheet [--tasks N] [--runs N]
//
// Runs offscreen unless QT_QPA_PLATFORM says otherwise. Prints medians in milliseconds and the
// ratio of the sheet to the plain labels.

#include "bench_timing.h"
#include "pages/chat/task_list_widget.h"
#include "services/log_service.h"
#include "support/ui/app_harness.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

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

void paint(QWidget* window) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents();
    window->repaint();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setConsoleWriter([](const QString&) {});
    int count = 1000;
    int runs = 9;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--tasks")) count = args[i + 1].toInt();
        if (args[i] == QLatin1String("--runs")) runs = args[i + 1].toInt();
    }

    AppHarness harness(QStringLiteral("bench-token"));
    harness.backend().script("GET", "/ai/api/work-tasks", ScriptedAnswer::json({{"tasks", tasks(count)}}));
    PageContext& context = harness.root().context();

    std::vector<double> loads, drags, switches;
    for (int r = 0; r < runs; ++r) {
        QWidget window;
        window.resize(420, 780);
        auto* layout = new QVBoxLayout(&window);
        window.show();
        TaskListWidget* list = nullptr;
        loads.push_back(timeMs([&] {
            list = new TaskListWidget(context, QStringLiteral("工作"), std::nullopt, &window);
            layout->addWidget(list);
            while (list->isLoading()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            paint(&window);
        }));
        list->setFilter(TaskListModel::Filter::kAll);
        paint(&window);
        drags.push_back(timeMs([&] {
            list->reorder(0, int(list->model().filteredPlans().size()));
            paint(&window);
        }));
        if (list->model().pendingChanges().size() != qsizetype(count)) std::printf("drag did not number every task\n");
        switches.push_back(timeMs([&] {
                               list->setFilter(TaskListModel::Filter::kPending);
                               paint(&window);
                               list->setFilter(TaskListModel::Filter::kAll);
                               paint(&window);
                           }) /
                           2);
    }

    // The same texts as plain labels, made and painted.
    std::vector<double> labels;
    const Json all = tasks(count);
    for (int r = 0; r < runs; ++r) {
        QWidget window;
        window.resize(420, 780);
        auto* layout = new QVBoxLayout(&window);
        window.show();
        labels.push_back(timeMs([&] {
            auto* area = new QScrollArea(&window);
            area->setWidgetResizable(true);
            auto* column = new QWidget;
            auto* columnLayout = new QVBoxLayout(column);
            for (const Json& item : all) {
                auto* label = new QLabel(json::text(item.at("title")), column);
                label->setTextFormat(Qt::PlainText);
                label->setWordWrap(true);
                columnLayout->addWidget(label);
            }
            area->setWidget(column);
            layout->addWidget(area);
            paint(&window);
        }));
    }

    const double load = median(loads), drag = median(drags), change = median(switches), plain = median(labels);
    std::printf("%d tasks, median of %d runs (ms)      sheet   labels   ratio\n", count, runs);
    std::printf("  load to the first painted list     %8.1f %8.1f   %5.2f\n", load, plain, load / plain);
    std::printf("  drag renumbering every task        %8.1f %8.1f   %5.2f\n", drag, plain, drag / plain);
    std::printf("  filter switch                      %8.1f %8.1f   %5.2f\n", change, plain, change / plain);
    std::printf("RESULT load %.1f ms drag %.1f ms filter %.1f ms (labels %.1f ms)\n", load, drag, change, plain);
    return 0;
}
