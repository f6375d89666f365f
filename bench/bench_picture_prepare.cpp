// Preparing a 4000×3000 photo for a chat upload, as the pickers do: turned upright by its EXIF
// orientation, scaled into 1920 by 1920 and written as JPEG at quality 85. Side by side in one
// run: the same work on the UI thread, where it holds the event loop for all of its time, and on
// a pool thread awaited through QCoro, with the longest the UI thread then went without turning
// its event loop (a 0 ms timer's longest gap).
//
//   bench_picture_prepare [--runs N]

#include "bench_args.h"
#include "bench_timing.h"
#include "event_loop_run.h"
#include "hold_probe.h"
#include "widgets/desktop_pickers.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

namespace {

const ImagePickOptions kChatPicture{1920, 1920, 85};

// A photo-like picture (gradients and grain, so the codec has work to do), stored on its side
// with the EXIF orientation that turns it upright.
QString writePhoto(const QString& path) {
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 4000, 3000);
    sky.setColorAt(0, QColor(40, 90, 170));
    sky.setColorAt(1, QColor(240, 170, 90));
    painter.fillRect(image.rect(), sky);
    QRandomGenerator grain(7);
    for (int i = 0; i < 4000; ++i) {
        painter.setPen(QColor::fromRgb(grain.generate()));
        painter.drawEllipse(QPoint(grain.bounded(4000), grain.bounded(3000)), grain.bounded(5, 60),
                            grain.bounded(5, 60));
    }
    painter.end();
    QImageWriter writer(path, "jpeg");
    writer.setQuality(92);
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    if (!writer.write(image)) std::fprintf(stderr, "cannot write %s\n", qPrintable(writer.errorString()));
    return path;
}

void removeCopies(const QString& folder) {
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = bench_support::intArgument(app.arguments(), "--runs", 9);

    QTemporaryDir dir;
    const QString photo = writePhoto(dir.filePath(QStringLiteral("photo.jpg")));
    const QString copies = dir.filePath(QStringLiteral("copies"));
    removeCopies(copies);
    const QSize made = QImage(reencodePicture(photo, kChatPicture, copies).path).size();
    std::printf("a %dx%d photo on its side becomes %dx%d\n", 4000, 3000, made.width(), made.height());

    std::vector<double> onUi, offUi, stalls;
    HoldProbe probe;
    for (int i = 0; i < runs; ++i) {
        removeCopies(copies);
        onUi.push_back(timeMs([&] { reencodePicture(photo, kChatPicture, copies); }));
        removeCopies(copies);
        double ms = 0;
        probe.start();
        ms = timeMs([&] { bench_support::runInLoop(reencodePictures({photo}, kChatPicture, copies)); });
        stalls.push_back(probe.stop());
        offUi.push_back(ms);
        std::printf("run %d: on the UI thread %.1f ms, on a pool thread %.1f ms with a longest stall of %.2f ms\n",
                    i + 1, onUi.back(), offUi.back(), stalls.back());
    }
    const double on = median(onUi);
    const double off = median(offUi);
    const double stall = *std::max_element(stalls.begin(), stalls.end());
    std::printf("medians of %d: on the UI thread %.1f ms (the event loop held all of it), on a pool thread %.1f ms\n",
                runs, on, off);
    std::printf(
        "RESULT prepare a 4000x3000 photo: %.1f ms on a pool thread, %.2fx the UI thread's %.1f ms; "
        "longest UI-thread stall %.2f ms (goal < 16 ms)\n",
        off, on > 0 ? off / on : 0, on, stall);
    return 0;
}
