// A conversation at the endpoint's cap (5,000 messages) in the one-to-one chat: the first load,
// which builds every row, next to a poll that changes nothing (no row built, no relayout) and a
// poll that brings one new message (one row appended). Each poll fetches and parses the whole
// conversation from the local backend, as the page does.
//
//   bench_chat_conversation [--runs N] [--messages N]

#include "pages/chat_scene.h"
#include "support/run_task.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

namespace {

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
             {"message_type", "text"}, {"file_id", nullptr}, {"is_read", 1}, {"created_at", "2024-05-01 07:00:00"}};
}

// Lets the window lay out and paint what changed.
void settleFrames() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    int runs = 9;
    const QStringList args = app.arguments();
    if (const qsizetype i = args.indexOf(QStringLiteral("--runs")); i >= 0 && i + 1 < args.size())
        runs = std::max(1, args.at(i + 1).toInt());
    int kMessages = 5000;  // the conversation endpoint's cap
    if (const qsizetype i = args.indexOf(QStringLiteral("--messages")); i >= 0 && i + 1 < args.size())
        kMessages = std::max(1, args.at(i + 1).toInt());

    ChatScene scene;
    Json list = Json::array();
    for (qint64 id = 1; id <= kMessages; ++id) list.push_back(message(id));
    scene.messages() = list;

    QElapsedTimer timer;
    timer.start();
    ChatPage* page = scene.open(DemoWorld::kReplyingFriendId, QStringLiteral("小明"), 600000);
    if (!page || page->rows().size() != kMessages) {
        std::fprintf(stderr, "the chat did not open with %d rows\n", kMessages);
        return 1;
    }
    settleFrames();
    const double firstLoad = timer.nsecsElapsed() / 1e6;

    QList<double> unchanged, appended;
    int unchangedRows = 0, appendedRows = 0;
    for (int run = 0; run < runs; ++run) {
        int before = page->rowsBuilt();
        timer.restart();
        (void)runTask(page->loadMessages(true, true));
        settleFrames();
        unchanged << timer.nsecsElapsed() / 1e6;
        unchangedRows += page->rowsBuilt() - before;

        scene.messages().push_back(message(kMessages + 1 + run));
        before = page->rowsBuilt();
        timer.restart();
        (void)runTask(page->loadMessages(true, true));
        settleFrames();
        appended << timer.nsecsElapsed() / 1e6;
        appendedRows += page->rowsBuilt() - before;
    }
    const double still = median(unchanged), grown = median(appended);
    std::printf("conversation of %d messages, median of %d polls\n", kMessages, runs);
    std::printf("  first load (every row built):  %8.1f ms\n", firstLoad);
    std::printf("  poll, nothing changed:         %8.1f ms  rows built per poll: %d  (%.3fx the first load)\n", still,
                unchangedRows / runs, still / firstLoad);
    std::printf("  poll, one new message:         %8.1f ms  rows built per poll: %d  (%.3fx the first load)\n", grown,
                appendedRows / runs, grown / firstLoad);
    return 0;
}
