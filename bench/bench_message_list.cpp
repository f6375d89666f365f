// The assistant chat's message list with 2,000 bubbles of mixed length, next to the plain way of
// showing the same texts (word-wrapped labels in a scroll area):
//   - appending one more message, laid out and painted;
//   - a drag-resize: the window made wider and narrower 10 px at a time, each step laid out and
//     painted (p90 and the longest step).
// The same drag-resize of a window holding an empty scroll area is Qt's own floor: each step
// gets a new backing store of the new size and paints all of it.
// Every step counts the paint events of the list's viewport; a step that painted nothing is void
// and left out (and counted). Run it on xcb too: QT_QPA_PLATFORM=xcb under a display.
//
//   bench_message_list [--messages N] [--runs N]
//
// Runs offscreen unless QT_QPA_PLATFORM says otherwise. Prints medians in milliseconds and the
// ratio of the list to the plain labels; TOVIMO_BENCH_PICTURE=FILE also saves the list as drawn.

#include "bench_args.h"
#include "bench_timing.h"
#include "pages/chat/message_bubble.h"
#include "pages/chat/message_list.h"
#include "paint_counter.h"
#include "services/log_service.h"
#include "services/speech_service.h"
#include "support/ui/app_harness.h"
#include "widgets/app_style.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

QString textFor(int i) {
    static const QStringList pieces{
        QStringLiteral("好的"),
        QStringLiteral("明天早上八点提醒我开会"),
        QStringLiteral("已为你记录：周三下午和设计组过一遍新版首页，会后把意见整理成文档发给大家。"),
        QStringLiteral(
            "当然可以。这是你本周的安排：\n周一 需求评审\n周二 写周报\n周三 和设计组过首页\n周四 发布\n周五 复盘"),
    };
    QString text = pieces.at(i % pieces.size());
    if (i % 7 == 0) text = text.repeated(6);  // now and then a long answer, cut to three lines
    return text;
}

ChatMessage messageFor(int i) {
    ChatMessage m;
    m.text = textFor(i);
    m.isUser = i % 2 == 0;
    return m;
}

// Until the window system has shown the window: before that nothing paints.
bool showExposed(QWidget* window) {
    window->show();
    return QTest::qWaitForWindowExposed(window, 10000);
}

// Lays out what the step left and lets the event loop paint it, as the next frame would. Only a
// step the loop has not painted is painted here: a second paint would time a frame no user sees.
void settle(QAbstractScrollArea* area, const PaintCounter* paints = nullptr) {
    const int before = paints ? paints->count : 0;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents();
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    if (!paints || paints->count == before) area->viewport()->repaint();
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

struct Figures {
    double append = 0;
    double resizeP90 = 0;
    double resizeMax = 0;
    int voidSteps = 0;
};

// Appends `runs` messages one at a time, then drags the window's edge from 420 to 1000 px and
// back, 10 px a step. Only steps that painted count.
Figures measure(QWidget& window, QScrollArea* area, const std::function<void(int)>& append, int first, int runs) {
    // The scroll area's own filter takes the viewport's paint events; its content widget's are seen.
    PaintCounter paints(area->widget());
    Figures f;
    const auto painted = [&](const std::function<void()>& step, std::vector<double>& into) {
        const int before = paints.count;
        const double ms = timeMs(step);
        if (paints.count > before)
            into.push_back(ms);
        else
            ++f.voidSteps;
    };
    std::vector<double> appends, resizes;
    for (int r = 0; r < runs; ++r)
        painted(
            [&] {
                append(first + r);
                settle(area, &paints);
            },
            appends);
    for (int width = 430; width <= 1000; width += 10)
        painted(
            [&] {
                window.resize(width, 780);
                settle(area, &paints);
            },
            resizes);
    for (int width = 990; width >= 420; width -= 10)
        painted(
            [&] {
                window.resize(width, 780);
                settle(area, &paints);
            },
            resizes);
    f.append = median(appends);
    f.resizeP90 = percentile(resizes, 0.9);
    f.resizeMax = resizes.empty() ? 0 : *std::max_element(resizes.begin(), resizes.end());
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setConsoleWriter([](const QString&) {});
    // The application's own style sheet, as every window of it has.
    applyApplicationStyle(false);
    const QStringList args = app.arguments();
    const int count = bench_support::intArgument(args, "--messages", 2000);
    const int runs = bench_support::intArgument(args, "--runs", 30);

    AppHarness harness(QStringLiteral("bench-token"));
    PageContext& context = harness.root().context();
    SpeechService speech(harness.clock());
    BubbleEnvironment environment{context, speech, [](const QString&) {}, [](const QString&) {}};
    User user;
    user.id = 1;

    QWidget listWindow;
    listWindow.resize(420, 780);
    auto* listLayout = new QVBoxLayout(&listWindow);
    auto* list = new MessageList(environment, &listWindow);
    // On the default theme's colour, as the home page gives it its ground.
    list->setGround(themeChatBackgroundColor(std::nullopt));
    listLayout->addWidget(list);
    if (!showExposed(&listWindow)) return 1;
    QElapsedTimer fill;
    fill.start();
    for (int i = 0; i < count; ++i) list->append(messageFor(i), user);
    settle(list);
    const double listFill = double(fill.nsecsElapsed()) / 1e6;
    const Figures bubbles = measure(
        listWindow, list, [&](int i) { list->append(messageFor(i), user); }, count, runs);

    QWidget labelWindow;
    labelWindow.resize(420, 780);
    auto* labelLayout = new QVBoxLayout(&labelWindow);
    auto* area = new QScrollArea(&labelWindow);
    area->setWidgetResizable(true);
    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    area->setWidget(column);
    labelLayout->addWidget(area);
    auto addLabel = [&](int i) {
        auto* label = new QLabel(textFor(i), column);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        columnLayout->addWidget(label);
    };
    if (!showExposed(&labelWindow)) return 1;
    fill.restart();
    for (int i = 0; i < count; ++i) addLabel(i);
    settle(area);
    const double labelFill = double(fill.nsecsElapsed()) / 1e6;
    const Figures labels = measure(labelWindow, area, addLabel, count, runs);

    QWidget emptyWindow;
    emptyWindow.resize(420, 780);
    auto* emptyLayout = new QVBoxLayout(&emptyWindow);
    auto* emptyArea = new QScrollArea(&emptyWindow);
    emptyArea->setWidgetResizable(true);
    emptyArea->setWidget(new QWidget);
    emptyLayout->addWidget(emptyArea);
    if (!showExposed(&emptyWindow)) return 1;
    settle(emptyArea);
    const Figures empty = measure(
        emptyWindow, emptyArea, [&](int) { emptyArea->widget()->update(); }, 0, runs);

    if (qEnvironmentVariableIsSet("TOVIMO_BENCH_PICTURE")) {
        listWindow.grab().save(qEnvironmentVariable("TOVIMO_BENCH_PICTURE"));
        int placed = 0;
        for (MessageBubble* b : list->bubbles()) placed += b->x() >= 0;
        std::printf("bubbles in sight: %d\n", placed);
    }
    std::printf("%d messages on %s, painted steps only (ms)  bubbles   labels   ratio\n", count,
                qPrintable(QGuiApplication::platformName()));
    std::printf("  fill the list                           %8.1f %8.1f   %5.2f\n", listFill, labelFill,
                listFill / labelFill);
    std::printf("  append one, median of %2d (goal 4 ms)   %8.2f %8.2f   %5.2f\n", runs, bubbles.append, labels.append,
                bubbles.append / labels.append);
    std::printf("  drag-resize step, p90 (goal 12 ms)      %8.2f %8.2f   %5.2f\n", bubbles.resizeP90, labels.resizeP90,
                bubbles.resizeP90 / labels.resizeP90);
    std::printf("  drag-resize step, longest (goal 16 ms)  %8.2f %8.2f   %5.2f\n", bubbles.resizeMax, labels.resizeMax,
                bubbles.resizeMax / labels.resizeMax);
    std::printf("  steps void for want of a paint          %8d %8d\n", bubbles.voidSteps, labels.voidSteps);
    std::printf("an empty scroll area, the same drag-resize: p90 %.2f ms, longest %.2f ms (Qt's own floor)\n",
                empty.resizeP90, empty.resizeMax);
    std::printf(
        "RESULT append %.2f ms (goal 4 ms) drag-resize p90 %.2f ms (goal 12 ms) longest %.2f ms (goal 16 ms)"
        " void steps %d; empty window's drag-resize p90 %.2f ms, longest %.2f ms\n",
        bubbles.append, bubbles.resizeP90, bubbles.resizeMax, bubbles.voidSteps, empty.resizeP90, empty.resizeMax);
    return 0;
}
