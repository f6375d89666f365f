// A scroll through a one-to-one chat of 200 picture messages, each a 6000×4000 photo served by
// the local backend, side by side with the same chat of 200 text messages: the longest the UI
// thread went without turning its event loop (a 0 ms timer's longest gap) while the list is
// scrolled from the newest message to the oldest and back, and the resident memory (VmRSS) it
// took, at its highest and at the end.
//
//   bench_picture_scroll [--rows N] [--step PX] [--runs N]
//
// Each step scrolls by `--step` pixels (a third of the window's height unless told) and lets the
// event loop run for 16 ms, as a wheel or a fling would; at the top and at the bottom it waits
// until every picture in sight has come. The pictures are one photo served under N addresses, so
// each is fetched, kept on disk and decoded for itself. The local backend with its demo world runs
// in a child process (this program started again with --child-backend), so its building and
// encrypting of the answers is not counted as the client's.
//
// TOVIMO_BENCH_PICTURE=FILE saves the window as drawn at the end of the picture run.

#include "bench_args.h"
#include "child_backend.h"
#include "hold_probe.h"
#include "pages/social/chat_message_row.h"
#include "pages/social/chat_message_view.h"
#include "pages/social/chat_page.h"
#include "support/demo_world.h"
#include "support/ui/app_harness.h"
#include "widgets/app_style.h"
#include "widgets/network_image.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr QSize kPhoto(6000, 4000);

// A photo-like picture: gradients and grain, so the codec has work to do.
QByteArray photoJpeg() {
    QImage image(kPhoto, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, kPhoto.width(), kPhoto.height());
    sky.setColorAt(0, QColor(40, 90, 170));
    sky.setColorAt(1, QColor(240, 170, 90));
    painter.fillRect(image.rect(), sky);
    QRandomGenerator grain(7);
    for (int i = 0; i < 6000; ++i) {
        painter.setPen(QColor::fromRgb(grain.generate()));
        painter.drawEllipse(QPoint(grain.bounded(kPhoto.width()), grain.bounded(kPhoto.height())),
                            grain.bounded(5, 80), grain.bounded(5, 80));
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(85);
    writer.write(image);
    return bytes;
}

Json message(qint64 id, bool picture) {
    const bool mine = id % 2 == 0;
    Json out = {{"id", id},
                {"sender_id", mine ? 1 : 2},
                {"receiver_id", mine ? 2 : 1},
                {"is_read", 1},
                {"created_at", "2024-05-01 07:00:00"}};
    if (picture) {
        out["content"] = "发送了图片";
        out["message_type"] = "image";
        out["file_id"] = id;
        out["image_info"] = {{"path", QStringLiteral("/uploads/photos/%1.jpg").arg(id).toStdString()},
                             {"filename", QStringLiteral("%1.jpg").arg(id).toStdString()}};
    } else {
        out["content"] = QStringLiteral("第 %1 条消息：晚上一起吃饭吗？").arg(id).toStdString();
        out["message_type"] = "text";
        out["file_id"] = nullptr;
    }
    return out;
}

// The child: the photo under every address of /ai/uploads/photos/, and its size printed;
//   seed N pictures|texts    the conversation with 小明 is N such messages
int childBackend(int argc, char** argv) {
    return bench_support::runChildBackend(
        argc, argv,
        [](DemoWorld& world, const QList<QByteArray>& words) {
            if (words.value(0) != "seed") return;
            Json& messages = world.state()["messages"];
            messages = Json::array();
            const bool pictures = words.value(2) == "pictures";
            for (qint64 id = 1, count = words.value(1).toLongLong(); id <= count; ++id)
                messages.push_back(message(id, pictures));
        },
        [](LocalBackend& backend) {
            const QByteArray photo = photoJpeg();
            backend.script(QStringLiteral("GET"), QStringLiteral("/ai/uploads/photos/{name}"),
                           ScriptedAnswer::raw(200, photo, "image/jpeg"));
            return QStringList{QStringLiteral("PHOTO %1").arg(photo.size())};
        });
}

using bench_support::BackendProcess;
using bench_support::runUntil;

void runFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    runUntil([&] { return clock.elapsed() >= ms; }, ms + 1000);
}

// Resident memory now and at its highest, in MiB.
struct Memory {
    double now = 0;
    double peak = 0;
};

Memory memory() {
    QFile status(QStringLiteral("/proc/self/status"));
    Memory m;
    if (!status.open(QIODevice::ReadOnly)) return m;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const auto kib = [&] { return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024; };
        if (line.startsWith("VmRSS:")) m.now = kib();
        if (line.startsWith("VmHWM:")) m.peak = kib();
    }
    return m;
}

// Every picture of a row in sight has come (or failed).
bool pictureInSightSettled(ChatPage* page) {
    const QWidget* viewport = page->messageView()->viewport();
    for (ChatMessageRow* row : page->rows()) {
        if (!row || !row->isVisible()) continue;
        for (NetworkImage* image : row->findChildren<NetworkImage*>(QStringLiteral("chatPicture"))) {
            const QRect at(image->mapTo(viewport, QPoint(0, 0)), image->size());
            if (at.intersects(viewport->rect()) && image->isLoading()) return false;
        }
    }
    return true;
}

struct Figures {
    double open = 0;
    double holdDown = 0;   // oldest first: from the newest message up to the oldest
    double holdBack = 0;   // and back down
    double rssBefore = 0;
    double rssHighest = 0;  // the highest VmRSS seen at a step
    double rssEnd = 0;
    double hwm = 0;
    int steps = 0;
    int shown = 0;  // pictures shown at the end of each way, summed
    bool settled = true;
};

std::optional<Figures> measure(BackendProcess& backend, const BackendConfig& config, int rows, bool pictures,
                               int step) {
    if (!backend.command("seed " + QByteArray::number(rows) + (pictures ? " pictures" : " texts"))) return std::nullopt;
    Figures f;
    f.rssBefore = memory().now;
    AppHarness app(config, DemoWorld().issueToken(1));
    app.start();
    app.root().window().resize(420, 780);
    if (!runUntil([&] { return app.topPage() == QStringLiteral("mainPage"); }, 20000)) return std::nullopt;
    QElapsedTimer timer;
    timer.start();
    (void)app.root().openChat(DemoWorld::kReplyingFriendId, QStringLiteral("小明"));
    ChatPage* page = nullptr;
    const bool shown = runUntil(
        [&] {
            page = qobject_cast<ChatPage*>(app.navigator().currentPage());
            if (!page || page->isLoading() || page->rows().isEmpty()) return false;
            const QScrollBar* bar = page->messageView()->verticalScrollBar();
            return bar->maximum() > 0 && bar->value() == bar->maximum();
        },
        60000);
    if (!shown || page->messageView()->messageCount() != rows) return std::nullopt;
    f.open = timer.nsecsElapsed() / 1e6;
    QScrollBar* bar = page->messageView()->verticalScrollBar();
    const int by = step > 0 ? step : page->messageView()->viewport()->height() / 3;

    HoldProbe probe;
    const auto scroll = [&](int direction) {
        probe.start();
        for (int i = 0; i < 10000; ++i) {
            const int before = bar->value();
            bar->setValue(before + direction * by);
            runFor(16);
            f.rssHighest = std::max(f.rssHighest, memory().now);
            ++f.steps;
            if (bar->value() == before && (direction < 0 ? bar->value() == 0 : bar->value() == bar->maximum()))
                break;
        }
        // What is in sight comes in; nothing waits for the rows passed on the way.
        f.settled = runUntil([&] { return pictureInSightSettled(page); }, 120000) && f.settled;
        runFor(100);
        const double hold = probe.stop();
        for (ChatMessageRow* row : page->rows())
            if (row)
                for (NetworkImage* image : row->findChildren<NetworkImage*>(QStringLiteral("chatPicture")))
                    f.shown += image->hasImage() ? 1 : 0;
        return hold;
    };
    f.holdDown = scroll(-1);
    f.holdBack = scroll(1);
    const Memory end = memory();
    f.rssEnd = end.now;
    f.rssHighest = std::max(f.rssHighest, end.now);
    f.hwm = end.peak;
    if (pictures && qEnvironmentVariableIsSet("TOVIMO_BENCH_PICTURE"))
        page->window()->grab().save(qEnvironmentVariable("TOVIMO_BENCH_PICTURE"));
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--child-backend") == 0) return childBackend(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    applyApplicationStyle(false);
    const QStringList args = app.arguments();
    const int rows = bench_support::intArgument(args, "--rows", 200);
    const int step = bench_support::intArgument(args, "--step", 0);
    const int runs = bench_support::intArgument(args, "--runs", 1);

    BackendProcess backend;
    const std::optional<BackendConfig> config = backend.start();
    if (!config) {
        std::fprintf(stderr, "the local backend did not start\n");
        return 1;
    }
    std::printf("%d rows, each picture a %dx%d JPEG of %.1f MiB\n", rows, kPhoto.width(), kPhoto.height(),
                backend.said(QStringLiteral("PHOTO")).toDouble() / 1048576.0);
    // The first chat opened in a process also pays for fonts and styles: not counted.
    (void)measure(backend, *config, 20, false, step);
    std::printf("%-9s %9s %13s %13s %11s %13s %11s %11s %7s\n", "list", "open", "hold, up", "hold, back", "RSS before",
                "RSS highest", "RSS end", "VmHWM", "shown");
    double worstHold = 0, worstGrowth = 0;
    for (int run = 0; run < runs; ++run) {
        const std::optional<Figures> texts = measure(backend, *config, rows, false, step);
        const std::optional<Figures> photos = measure(backend, *config, rows, true, step);
        if (!texts || !photos) {
            std::fprintf(stderr, "the chat did not open with %d rows\n", rows);
            return 1;
        }
        for (const auto& [name, f] : {std::pair{"texts", *texts}, std::pair{"pictures", *photos}})
            std::printf("%-9s %6.0f ms %10.1f ms %10.1f ms %7.0f MiB %9.0f MiB %7.0f MiB %7.0f MiB %7d%s\n", name, f.open,
                        f.holdDown, f.holdBack, f.rssBefore, f.rssHighest, f.rssEnd, f.hwm, f.shown,
                        f.settled ? "" : " (not all pictures in sight came)");
        worstHold = std::max({worstHold, photos->holdDown, photos->holdBack});
        // Against the list without pictures, each from where it began.
        worstGrowth = std::max(worstGrowth, (photos->rssHighest - photos->rssBefore) - (texts->rssHighest - texts->rssBefore));
        std::printf("          longest hold %.1f ms beside %.1f ms without pictures; resident memory grew by %.0f MiB "
                    "beside %.0f MiB\n",
                    std::max(photos->holdDown, photos->holdBack), std::max(texts->holdDown, texts->holdBack),
                    photos->rssHighest - photos->rssBefore, texts->rssHighest - texts->rssBefore);
    }
    std::printf("RESULT scroll through %d rows of %dx%d photos: longest hold of the UI thread %.1f ms (goal 50 ms); "
                "%.0f MiB more resident memory than the list without pictures (goal 200 MiB)\n",
                rows, kPhoto.width(), kPhoto.height(), worstHold, worstGrowth);
    return 0;
}
