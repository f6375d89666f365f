// The file manager with many stored files (a quarter of them pictures with small thumbnails), next
// to the plain way of showing the same entries (a QListWidget of icon and text items):
//   - the load, from pushing the page to the first painted list (the page's load includes its two
//     requests to the local backend and their parsing), and the longest hold of the UI thread in it;
//   - a reload that brings the same files back, and one that brings one renamed file: the longest
//     hold, and the rows' own step (the list handed to the rows and painted);
//   - one keystroke in the search field: the filter and the paint;
//   - scrolling one screen through the rows once their thumbnails were fetched, painted.
//
//   bench_file_manager [--files N] [--runs N]
//
// Runs offscreen unless QT_QPA_PLATFORM says otherwise. Prints medians in milliseconds, the
// ratio of the page to the plain list, and a RESULT line against the goals.

#include "bench_args.h"
#include "app/app_shell.h"
#include "async/async.h"
#include "bench_timing.h"
#include "hold_probe.h"
#include "pages/files/file_entries.h"
#include "pages/files/file_manager_page.h"
#include "pages/files/file_rows.h"
#include "pages/files/image_viewer_page.h"
#include "services/log_service.h"
#include "support/demo_world.h"
#include "support/local_backend.h"
#include "support/ui/app_harness.h"
#include "widgets/app_style.h"
#include "widgets/navigator.h"
#include "widgets/network_image.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

QByteArray thumbnailBody() {
    QImage image(112, 112, QImage::Format_RGB32);
    image.fill(QColor(0x66, 0x99, 0xCC));
    QPainter(&image).fillRect(0, 70, 112, 42, QColor(0x44, 0x88, 0x44));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 80);
    return bytes;
}

// The list as the backend answers it (file_path and file_size filled in).
Json makeFiles(int count, qsizetype bodySize) {
    static const char* kinds[][2] = {{"jpg", "image/jpeg"},
                                     {"pdf", "application/pdf"},
                                     {"txt", "text/plain"},
                                     {"zip", "application/zip"},
                                     {"mp3", "audio/mpeg"},
                                     {"xlsx", "application/vnd.ms-excel"},
                                     {"bin", "application/octet-stream"},
                                     {"png", "image/png"}};
    Json files = Json::array();
    for (int i = 1; i <= count; ++i) {
        const auto* kind = kinds[i % 8];
        files.push_back({{"id", i},
                         {"original_name", QStringLiteral("文件%1 report-%2.%3").arg(i).arg(i % 97).arg(kind[0])},
                         {"mime_type", kind[1]},
                         {"description", QStringLiteral("第 %1 份资料").arg(i)},
                         {"file_path", QStringLiteral("/api/file/%1/download").arg(i)},
                         {"file_size", bodySize},
                         {"created_at", "2024-05-01 12:00:00"}});
    }
    return files;
}

// Runs the event loop until done() holds, with the hold probe on; gives the longest hold.
double holdUntil(const std::function<bool()>& done) {
    HoldProbe probe;
    probe.start();
    (void)QTest::qWaitFor(done, 120000);
    return probe.stop();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setConsoleWriter([](const QString&) {});
    const QStringList args = app.arguments();
    const int count = bench_support::intArgument(args, "--files", 5000);
    const int runs = bench_support::intArgument(args, "--runs", 21);

    AppHarness harness(DemoWorld().issueToken(1));
    std::shared_ptr<DemoWorld> world = DemoWorld::install(harness.backend());
    const QByteArray body = thumbnailBody();
    Json files = makeFiles(count, body.size());
    const Json stats = {{"success", true},
                        {"stats", {{"total_files", count}, {"total_size", count * body.size()}, {"today_uploads", 0}}}};
    // The answers made once: the in-process backend then only sends them.
    harness.backend().script("GET", "/ai/api/files", ScriptedAnswer::json(200, files));
    harness.backend().script("GET", "/ai/api/file/stats", ScriptedAnswer::json(200, stats));
    harness.backend().script("GET", "/ai/api/file/{id}/download", ScriptedAnswer::raw(200, body, "image/jpeg"));
    harness.start();
    QWidget& window = harness.root().window();
    window.resize(420, 780);
    if (!QTest::qWaitFor([&] { return harness.topPage() == QLatin1String("mainPage"); }, 20000)) {
        std::fprintf(stderr, "the home page did not open\n");
        return 1;
    }

    // ---- the page ----
    FileManagerPage* manager = nullptr;
    double loadHold = 0;
    const double load = timeMs([&] {
        manager = new FileManagerPage(harness.root().context());
        (void)harness.navigator().push(manager);
        loadHold = holdUntil([&] { return !manager->isLoading() && manager->shownCount() == count; });
        paintNow(&window);
    });
    FileRowList* rows = manager->rows();

    const auto reloadHold = [&] {
        fireAndForget(manager->loadData());
        const double hold = holdUntil([&] { return !manager->isLoading(); });
        paintNow(&window);
        return hold;
    };
    std::vector<double> sameHolds, renameHolds, keyHolds, keys, changes, scrolls;
    for (int r = 0; r < std::min(runs, 7); ++r) sameHolds.push_back(reloadHold());
    for (int r = 0; r < std::min(runs, 7); ++r) {
        files[2]["original_name"] = QStringLiteral("改名 %1.pdf").arg(r).toStdString();
        harness.backend().script("GET", "/ai/api/files", ScriptedAnswer::json(200, files));
        renameHolds.push_back(reloadHold());
    }
    // One change to one entry, from the list handed to the rows to the painted result.
    std::vector<int> all(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) all[size_t(i)] = i;
    for (int r = 0; r < runs; ++r) {
        Json next = rows->files()->files();
        next[3]["original_name"] = QStringLiteral("又改名 %1.pdf").arg(r).toStdString();
        changes.push_back(timeMs([&] {
            rows->files()->setFiles(std::move(next), all);
            paintNow(&window);
        }));
    }

    auto* search = manager->findChild<QLineEdit*>(QStringLiteral("fileSearch"));
    for (int r = 0; r < runs; ++r)
        keys.push_back(timeMs([&] {
            search->setText(r % 2 ? QString() : QStringLiteral("report-1"));
            paintNow(&window);
        }));
    search->clear();
    paintNow(&window);

    auto* scroll = manager->findChild<QScrollArea*>(QStringLiteral("fileScroll"));
    QScrollBar* bar = scroll->verticalScrollBar();
    const int step = scroll->viewport()->height();
    // First pass: the thumbnails of the rows passed are fetched.
    for (int r = 0; r <= runs; ++r) {
        bar->setValue(r * step);
        paintNow(&window);
        (void)QTest::qWaitFor(
            [&] {
                const auto [first, last] = rows->rowsInSight();
                for (int i = first; i < last; ++i)
                    if (rows->look(i).thumbnail == FileThumbnails::State::kLoading) return false;
                return true;
            },
            5000);
    }
    bar->setValue(0);
    paintNow(&window);
    for (int r = 1; r <= runs; ++r)
        scrolls.push_back(timeMs([&] {
            bar->setValue(r * step);
            paintNow(&window);
        }));

    // ---- the plain list: the same entries, as icon and text items ----
    QWidget listWindow;
    listWindow.resize(420, 780);
    auto* layout = new QVBoxLayout(&listWindow);
    auto* list = new QListWidget(&listWindow);
    list->setIconSize(QSize(112, 112));
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    layout->addWidget(list);
    listWindow.show();
    QPixmap thumb;
    thumb.loadFromData(body);
    const QIcon icon(thumb);
    const QByteArray text = json::dumpUtf8(files);
    const double plainLoad = timeMs([&] {
        const Json parsed = json::parse(text);
        for (const Json& file : parsed) {
            const QString line = file_entries::name(file, {}) + QStringLiteral("\n大小: ") +
                                 file_entries::formatFileSize(file_entries::bytes(file, "file_size")) +
                                 QStringLiteral("\n上传时间: ") + file_entries::text(file, "created_at");
            new QListWidgetItem(icon, line, list);
        }
        paintNow(&listWindow);
    });
    std::vector<double> plainKeys, plainScrolls;
    for (int r = 0; r < runs; ++r)
        plainKeys.push_back(timeMs([&] {
            const QString lower = r % 2 ? QString() : QStringLiteral("report-1");
            for (int i = 0; i < list->count(); ++i)
                list->item(i)->setHidden(!file_entries::passes(files.at(size_t(i)), QStringLiteral("全部"), lower));
            paintNow(&listWindow);
        }));
    QScrollBar* listBar = list->verticalScrollBar();
    for (int r = 1; r <= runs; ++r)
        plainScrolls.push_back(timeMs([&] {
            listBar->setValue(r * list->viewport()->height());
            paintNow(&listWindow);
        }));

    const double key = median(keys);
    const double scrolled = median(scrolls);
    const double change = median(changes);
    const double same = *std::max_element(sameHolds.begin(), sameHolds.end());
    const double renamed = *std::max_element(renameHolds.begin(), renameHolds.end());
    std::printf("%d files, medians of %d runs (ms)            page    plain   ratio\n", count, runs);
    std::printf("  load to the first painted list       %8.1f %8.1f   %5.2f\n", load, plainLoad, load / plainLoad);
    std::printf("  one keystroke in the search          %8.2f %8.2f   %5.2f\n", key, median(plainKeys),
                key / median(plainKeys));
    std::printf("  scroll one screen, cached            %8.2f %8.2f   %5.2f\n", scrolled, median(plainScrolls),
                scrolled / median(plainScrolls));
    std::printf("  one changed file handed in, painted  %8.2f\n", change);
    std::printf("longest hold of the UI thread (ms)\n");
    std::printf("  load %.1f, reload of the same files %.1f, reload with one renamed %.1f,\n", loadHold, same,
                renamed);
    std::printf("  a keystroke %.1f, scrolling one screen %.1f (both held in one step)\n", key, scrolled);
    const double longest = std::max({loadHold, same, renamed, key, scrolled});
    std::printf("RESULT files=%d load=%.1fms (goal <=100) load/plain=%.2f (goal <=4) longest_hold=%.1fms (goal <=50) "
                "change=%.2fms (goal <=16)\n",
                count, load, load / plainLoad, longest, change);

    // With TOVIMO_PICTURES set: the page and the viewer at both sizes, light and dark, as PNGs.
    const QString folder = qEnvironmentVariable("TOVIMO_PICTURES");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        listWindow.hide();
        bar->setValue(0);
        for (const bool dark : {false, true}) {
            QApplication::setPalette(shellPalette(dark));
            applyApplicationStyle(dark);
            for (const QSize size : {QSize(420, 780), QSize(1000, 700)}) {
                window.resize(size);
                paintNow(&window);
                (void)QTest::qWaitFor(
                    [&] {
                        paintNow(&window);
                        const auto [first, last] = rows->rowsInSight();
                        for (int i = first; i < last; ++i)
                            if (rows->look(i).thumbnail == FileThumbnails::State::kLoading) return false;
                        return true;
                    },
                    5000);
                const QString name = QStringLiteral("files-%1x%2-%3").arg(size.width()).arg(size.height()).arg(dark ? "dark" : "light");
                window.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
                manager->setSelectionMode(true);
                manager->toggleSelectAll();
                paintNow(&window);
                window.grab().save(QDir(folder).filePath(name + QStringLiteral("-selecting.png")));
                manager->setSelectionMode(false);
                Json images = Json::array();
                for (int i = 0; i < manager->shownCount() && images.size() < 3; ++i)
                    if (file_entries::isImage(manager->shownFile(i))) images.push_back(manager->shownFile(i));
                auto* viewer = new ImageViewerPage(harness.root().context(), images, 0);
                (void)harness.navigator().push(viewer);
                (void)QTest::qWaitFor([&] { return viewer->currentSlide() && viewer->currentSlide()->loader()->hasImage(); }, 5000);
                paintNow(&window);
                window.grab().save(QDir(folder).filePath(name + QStringLiteral("-viewer.png")));
                harness.navigator().pop();
                (void)QTest::qWaitFor([&] { return harness.navigator().currentPage() == manager; }, 5000);
            }
        }
    }
    return 0;
}
