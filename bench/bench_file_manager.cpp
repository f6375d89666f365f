// The file manager with 5,000 stored files (a quarter of them pictures with small thumbnails), next
// to the plain way of showing the same entries (a QListWidget of icon and text items):
//   - the load, from pushing the page to the first painted list (the page's load includes its two
//     requests to the local backend and their parsing);
//   - one keystroke in the search field: the filter, the relayout and the paint;
//   - select-all in selection mode, painted;
//   - scrolling one screen through the rows once their thumbnails were fetched, painted.
//
//   bench_file_manager [--files N] [--runs N]
//
// Runs offscreen unless QT_QPA_PLATFORM says otherwise. Prints medians in milliseconds and the
// ratio of the page to the plain list.

#include "bench_timing.h"
#include "pages/files/file_entries.h"
#include "pages/files/file_manager_page.h"
#include "pages/files/file_rows.h"
#include "services/log_service.h"
#include "support/demo_world.h"
#include "support/ui/app_harness.h"
#include "widgets/navigator.h"
#include "widgets/network_image.h"

#include <QApplication>
#include <QBuffer>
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

Json makeFiles(int count) {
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
                         {"user_id", 1},
                         {"original_name", QStringLiteral("文件%1 report-%2.%3").arg(i).arg(i % 97).arg(kind[0])},
                         {"mime_type", kind[1]},
                         {"description", QStringLiteral("第 %1 份资料").arg(i)},
                         {"created_at", "2024-05-01 12:00:00"}});
    }
    return files;
}

struct Figures {
    double load = 0;
    double keystroke = 0;
    double selectAll = 0;
    double scroll = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setConsoleWriter([](const QString&) {});
    int count = 5000;
    int runs = 21;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--files")) count = args[i + 1].toInt();
        if (args[i] == QLatin1String("--runs")) runs = args[i + 1].toInt();
    }

    AppHarness harness(DemoWorld().issueToken(1));
    std::shared_ptr<DemoWorld> world = DemoWorld::install(harness.backend());
    const Json files = makeFiles(count);
    world->state()["files"] = files;
    const std::string body = thumbnailBody().toBase64().toStdString();
    Json bodies = Json::object();
    for (const Json& file : files) bodies[std::to_string(file.at("id").get<int>())] = body;
    world->state()["file_bodies"] = bodies;
    harness.start();
    QWidget& window = harness.root().window();
    window.resize(420, 780);
    if (!QTest::qWaitFor([&] { return harness.topPage() == QLatin1String("mainPage"); }, 20000)) {
        std::fprintf(stderr, "the home page did not open\n");
        return 1;
    }

    Figures page;
    FileManagerPage* manager = nullptr;
    page.load = timeMs([&] {
        manager = new FileManagerPage(harness.root().context());
        (void)harness.navigator().push(manager);
        (void)QTest::qWaitFor([&] { return !manager->isLoading() && manager->shownCount() == count; }, 60000);
        paintNow(&window);
    });
    auto* search = manager->findChild<QLineEdit*>(QStringLiteral("fileSearch"));
    std::vector<double> keys, selects, scrolls;
    for (int r = 0; r < runs; ++r)
        keys.push_back(timeMs([&] {
            search->setText(r % 2 ? QString() : QStringLiteral("report-1"));
            paintNow(&window);
        }));
    search->clear();
    manager->setSelectionMode(true);
    for (int r = 0; r < runs; ++r)
        selects.push_back(timeMs([&] {
            manager->toggleSelectAll();
            paintNow(&window);
        }));
    manager->setSelectionMode(false);
    auto* scroll = manager->findChild<QScrollArea*>(QStringLiteral("fileScroll"));
    QScrollBar* bar = scroll->verticalScrollBar();
    const int step = scroll->viewport()->height();
    // First pass: the thumbnails of the rows passed are fetched.
    for (int r = 0; r <= runs; ++r) {
        bar->setValue(r * step);
        paintNow(&window);
        QTest::qWait(20);
    }
    for (int r = 0; r <= runs; ++r) {
        for (FileRow* row : manager->rows()->visibleRows())
            (void)QTest::qWaitFor([&] { return !row->thumbnail()->isLoading(); }, 2000);
        bar->setValue(r * step);
    }
    bar->setValue(0);
    paintNow(&window);
    for (int r = 1; r <= runs; ++r)
        scrolls.push_back(timeMs([&] {
            bar->setValue(r * step);
            paintNow(&window);
        }));
    page.keystroke = median(keys);
    page.selectAll = median(selects);
    page.scroll = median(scrolls);

    // The plain list: the same entries, as icon and text items.
    Figures plain;
    QWidget listWindow;
    listWindow.resize(420, 780);
    auto* layout = new QVBoxLayout(&listWindow);
    auto* list = new QListWidget(&listWindow);
    list->setIconSize(QSize(112, 112));
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    layout->addWidget(list);
    listWindow.show();
    QPixmap thumb;
    thumb.loadFromData(QByteArray::fromBase64(QByteArray::fromStdString(body)));
    const QIcon icon(thumb);
    plain.load = timeMs([&] {
        const Json parsed = json::parse(json::dumpUtf8(files));
        for (const Json& file : parsed) {
            const QString text = file_entries::name(file, {}) + QStringLiteral("\n大小: ") +
                                 file_entries::formatFileSize(file_entries::bytes(file, "file_size")) +
                                 QStringLiteral("\n上传时间: ") + file_entries::text(file, "created_at");
            new QListWidgetItem(icon, text, list);
        }
        paintNow(&listWindow);
    });
    keys.clear();
    selects.clear();
    scrolls.clear();
    for (int r = 0; r < runs; ++r)
        keys.push_back(timeMs([&] {
            const QString lower = r % 2 ? QString() : QStringLiteral("report-1");
            for (int i = 0; i < list->count(); ++i)
                list->item(i)->setHidden(!file_entries::passes(files.at(size_t(i)), QStringLiteral("全部"), lower));
            paintNow(&listWindow);
        }));
    for (int r = 0; r < runs; ++r)
        selects.push_back(timeMs([&] {
            if (r % 2)
                list->clearSelection();
            else
                list->selectAll();
            paintNow(&listWindow);
        }));
    QScrollBar* listBar = list->verticalScrollBar();
    for (int r = 1; r <= runs; ++r)
        scrolls.push_back(timeMs([&] {
            listBar->setValue(r * list->viewport()->height());
            paintNow(&listWindow);
        }));
    plain.keystroke = median(keys);
    plain.selectAll = median(selects);
    plain.scroll = median(scrolls);

    std::printf("%d files, median of %d runs (ms)      page    plain   ratio\n", count, runs);
    std::printf("  load to the first painted list   %8.1f %8.1f   %5.2f\n", page.load, plain.load,
                page.load / plain.load);
    std::printf("  one keystroke in the search      %8.2f %8.2f   %5.2f\n", page.keystroke, plain.keystroke,
                page.keystroke / plain.keystroke);
    std::printf("  select all                       %8.2f %8.2f   %5.2f\n", page.selectAll, plain.selectAll,
                page.selectAll / plain.selectAll);
    std::printf("  scroll one screen, cached        %8.2f %8.2f   %5.2f\n", page.scroll, plain.scroll,
                page.scroll / plain.scroll);
    return 0;
}
