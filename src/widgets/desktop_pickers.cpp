/*
 * Implements the desktop image picker, file picker and share sheet on Qt file dialogs and the
 * camera capture dialog. Each one opens a dialog window-modal through runFileDialog and awaits the
 * answer. Pictures are re-encoded only when the options limit size or quality. The work runs on a
 * pool thread under one mutex, and each copy goes into its own numbered sub-folder of the picker's
 * temporary folder. release() deletes only files found in such a sub-folder. Sharing copies files
 * through QSaveFile, or under free names, and records the folder it saved to.
 */
#include "widgets/desktop_pickers.h"

#include "async/owned_wait.h"
#include "async/pool_work.h"
#include "platform/private_files.h"
#include "services/download_service.h"
#include "widgets/camera_capture_dialog.h"
#include "widgets/qt_camera_source.h"

#include <QApplication>
#include <QCoroSignal>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QMutex>
#include <QPointer>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QtConcurrentRun>

#include <memory>

namespace {

QWidget* dialogParent(const DialogParent& parent) {
    // The callable may be empty, or may return null. Either way the active window is used, which
    // can itself be null.
    QWidget* widget = parent ? parent() : nullptr;
    return widget ? widget : QApplication::activeWindow();
}

QString pictureFilter() {
    QStringList patterns;
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    // Every format Qt can read becomes a glob, so the formats png and jpg give "图片 (*.png *.jpg)".
    for (const QByteArray& format : formats) patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return QStringLiteral("图片 (%1)").arg(patterns.join(QLatin1Char(' ')));
}

// Opens the dialog window-modal and waits for the user's answer; the dialog goes afterwards.
QCoro::Task<QStringList> runFileDialog(QFileDialog* raw) {
    QPointer<QFileDialog> dialog(raw);
    // Gone afterwards, however the wait ends; a dialog destroyed with its window ends it (OwnerGone).
    // Watched as a QObject: when the wait ends in its destroyed signal it is no QFileDialog any more.
    const auto done = qScopeGuard([object = QPointer<QObject>(raw)] {
        // Deferred deletion keeps the dialog alive while selectedFiles() is still read below.
        if (object) object->deleteLater();
    });
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    const int result = co_await untilSignal(static_cast<QDialog*>(raw), &QDialog::finished);
    // A rejected or otherwise unaccepted dialog yields an empty list, which every caller treats as
    // a cancel.
    if (result != QDialog::Accepted) co_return {};
    co_return dialog->selectedFiles();
}

}  // namespace

static bool unlimited(const ImagePickOptions& options) {
    // With no box at all and full quality, a picture needs no copy. Callers then hand out the
    // user's own file.
    return options.maxWidth <= 0 && options.maxHeight <= 0 && options.quality >= 100;
}

PickedFile reencodePicture(const QString& sourcePath, const ImagePickOptions& options, const QString& folder) {
    QImageReader reader(sourcePath);
    reader.setAutoTransform(true);
    const QString name = QFileInfo(sourcePath).fileName();
    // Decoded at the size it is kept at: a photo far larger than the box is never held whole.
    const QSize stored = reader.size();
    if (stored.isValid() && (options.maxWidth > 0 || options.maxHeight > 0)) {
        // The box as the picture is stored, before its EXIF orientation turns it upright.
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        const int boxWidth = turned ? options.maxHeight : options.maxWidth;
        const int boxHeight = turned ? options.maxWidth : options.maxHeight;
        // An unset side of the box takes the stored size. For example, 4000×3000 stored with
        // maxWidth 1000 and maxHeight 0 gives a box of 1000×3000 and a decode at 1000×750. If
        // turned, the box is 4000×1000, the decode is 1333×1000, and the picture is 1000×1333 once
        // upright.
        const QSize box(boxWidth > 0 ? boxWidth : stored.width(), boxHeight > 0 ? boxHeight : stored.height());
        if (stored.width() > box.width() || stored.height() > box.height())
            reader.setScaledSize(stored.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        // What the reader had to hold: the kept size where the format decodes scaled, else all.
        const QSize wanted = reader.scaledSize().isValid() && reader.supportsOption(QImageIOHandler::ScaledSize)
                                 ? reader.scaledSize()
                                 : stored;
        // The estimate is four bytes per pixel, compared with the reader's allocation limit in
        // megabytes. For example, 20000×20000 needs 1.6 GB and gets the "too large" message
        // instead of the reader's generic error.
        if (wanted.isValid() && qint64(wanted.width()) * wanted.height() * 4 >
                                    qint64(QImageReader::allocationLimit()) * 1024 * 1024)
            throw PickerError(QStringLiteral("图片太大，无法读取 %1 (%2×%3)")
                                  .arg(name)
                                  .arg(stored.width())
                                  .arg(stored.height()));
        throw PickerError(QStringLiteral("无法读取图片 %1: %2").arg(name, reader.errorString()));
    }
    return reencodeImage(std::move(image), QFileInfo(sourcePath).completeBaseName(), options, folder);
}

PickedFile reencodeImage(QImage image, const QString& baseName, const ImagePickOptions& options,
                         const QString& folder) {
    // A limit of 0 or less means that side is not limited, so it takes the image's own size.
    const int maxWidth = options.maxWidth > 0 ? options.maxWidth : image.width();
    const int maxHeight = options.maxHeight > 0 ? options.maxHeight : image.height();
    // This scales again after a scaled decode, because formats that cannot decode scaled arrive at
    // full size.
    if (image.width() > maxWidth || image.height() > maxHeight)
        image = image.scaled(maxWidth, maxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);

    // Only images with an alpha channel stay PNG, so transparency survives. Everything else
    // becomes JPEG.
    const bool png = image.hasAlphaChannel();
    const QString suffix = png ? QStringLiteral("png") : QStringLiteral("jpg");
    const QString copyName = (baseName.isEmpty() ? QStringLiteral("image") : baseName) + QLatin1Char('.') + suffix;
    // Each copy in its own numbered sub-folder keeps the chosen name and never collides.
    QDir dir(folder);
    int n = 0;
    while (dir.exists(QString::number(n))) ++n;
    if (!private_files::makeFolder(dir.filePath(QString::number(n))))
        throw PickerError(QStringLiteral("无法保存图片副本: %1").arg(copyName));
    const QString target = dir.filePath(QString::number(n) + QLatin1Char('/') + copyName);

    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw PickerError(QStringLiteral("无法保存图片副本: %1").arg(out.errorString()));
    QImageWriter writer(&out, png ? "png" : "jpeg");
    // Quality is clamped to 1..100 and applies only to JPEG.
    if (!png) writer.setQuality(std::clamp(options.quality, 1, 100));
    if (png) image = image.convertToFormat(QImage::Format_ARGB32);
    if (!writer.write(image)) {
        // Cancelling leaves nothing at target, so no half-written copy remains.
        out.cancelWriting();
        throw PickerError(QStringLiteral("无法保存图片副本: %1").arg(writer.errorString()));
    }
    if (!out.commit()) throw PickerError(QStringLiteral("无法保存图片副本: %1").arg(out.errorString()));
    // Permissions are narrowed only after commit, once the final file exists.
    private_files::restrict(target);
    return PickedFile{target, copyName};
}

QCoro::Task<QList<PickedFile>> reencodePictures(QStringList sources, ImagePickOptions options, QString folder) {
    QFuture<QList<PickedFile>> work = QtConcurrent::run([sources, options, folder] {
        // Two picks prepared at once would number their copies' folders alike.
        static QMutex oneAtATime;
        // Holding one mutex across the whole batch keeps the search for a free folder number and
        // the folder's creation together.
        const QMutexLocker lock(&oneAtATime);
        QList<PickedFile> copies;
        try {
            for (const QString& source : sources) {
                try {
                    copies << reencodePicture(source, options, folder);
                } catch (const PickerError& e) {
                    // A picture that fails leaves an entry with no path and the failure text, so
                    // the list stays in step with sources.
                    copies << PickedFile{{}, QFileInfo(source).fileName(), e.text()};
                }
            }
        } catch (...) {
            // Only entries with a path are real files. Failure entries are skipped.
            for (const PickedFile& copy : copies)
                if (!copy.path.isEmpty()) QFile::remove(copy.path);
            throw;
        }
        return copies;
    });
    co_return co_await awaitPooled(std::move(work));
}

DesktopImagePicker::DesktopImagePicker(DialogParent parent, CaptureSourceFactory cameras)
    : parent_(std::move(parent)), cameras_(std::move(cameras)) {
    // Without a factory, each photo request gets a fresh Qt Multimedia source.
    if (!cameras_) cameras_ = [] { return std::make_unique<QtCameraSource>(); };
}

QCoro::Task<QStringList> DesktopImagePicker::choosePictures(bool several) {
    auto* dialog = new QFileDialog(dialogParent(parent_), QStringLiteral("选择图片"));
    dialog->setFileMode(several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setNameFilter(pictureFilter());
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    co_return co_await runFileDialog(dialog);
}

QCoro::Task<std::optional<PickedFile>> DesktopImagePicker::pickImage(ImageSource source, ImagePickOptions options) {
    if (source == ImageSource::kCamera) co_return co_await takePhoto(options);
    const QStringList chosen = co_await choosePictures(false);
    if (chosen.isEmpty()) co_return std::nullopt;
    // Options with no limit return the chosen file itself rather than a copy.
    if (unlimited(options)) co_return PickedFile{chosen.first(), QFileInfo(chosen.first()).fileName()};
    // copies_ is checked only here, where a copy is about to be made, so unlimited picks work even
    // without a temporary folder.
    if (!copies_.isValid()) throw PickerError(QStringLiteral("无法创建临时文件夹"));
    // Only the first path is sent, even though the list cannot hold more than one with
    // ExistingFile.
    const QStringList first = chosen.mid(0, 1);
    const QString folder = copies_.path();
    const QList<PickedFile> copies = co_await reencodePictures(first, options, folder);
    // One picture asked for: its failure is the pick's.
    if (!copies.first().failure.isEmpty()) throw PickerError(copies.first().failure);
    co_return copies.first();
}

QCoro::Task<std::optional<PickedFile>> DesktopImagePicker::takePhoto(ImagePickOptions options) {
    std::unique_ptr<CaptureSource> camera = cameras_();
    // The check runs before any dialog opens, so a device without a camera fails at once.
    if (!camera || camera->cameras().isEmpty()) throw PickerError(QStringLiteral("此设备没有可用的相机"));
    QWidget* parent = dialogParent(parent_);
    const std::optional<QImage> photo = co_await CameraCaptureDialog::takePicture(std::move(camera), parent);
    if (!photo) co_return std::nullopt;
    if (!copies_.isValid()) throw PickerError(QStringLiteral("无法创建临时文件夹"));
    // A camera picture is opaque whatever format its frames come in: always a JPEG.
    const QString name =
        QStringLiteral("IMG_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    // Converting to RGB32 drops any alpha channel, so reencodeImage always writes a JPEG here.
    co_return reencodeImage(photo->convertToFormat(QImage::Format_RGB32), name, options, copies_.path());
}

QCoro::Task<QList<PickedFile>> DesktopImagePicker::pickMultiImage(ImagePickOptions options) {
    const QStringList chosen = co_await choosePictures(true);
    QList<PickedFile> picked;
    if (chosen.isEmpty()) co_return picked;
    if (unlimited(options)) {
        for (const QString& path : chosen) picked << PickedFile{path, QFileInfo(path).fileName()};
        co_return picked;
    }
    if (!copies_.isValid()) throw PickerError(QStringLiteral("无法创建临时文件夹"));
    const QString folder = copies_.path();
    // Unlike pickImage, failed pictures come back as entries with failure text, and the rest are
    // still returned.
    co_return co_await reencodePictures(chosen, options, folder);
}

void DesktopImagePicker::release(const PickedFile& file) {
    if (!copies_.isValid()) return;
    const QFileInfo copy(file.path);
    // Only what lies in a numbered folder of our own copies: never a file the user picked.
    const QDir folder = copy.absoluteDir();
    // The file's folder must sit directly inside copies_. For example, copies/2/a.jpg passes,
    // while a picked original or copies/a.jpg does not.
    if (QFileInfo(folder.absolutePath()).dir().absolutePath() != QDir(copies_.path()).absolutePath()) return;
    QFile::remove(copy.absoluteFilePath());
    // rmdir removes the numbered folder only when it is empty.
    QDir(copies_.path()).rmdir(folder.dirName());
}

DesktopFilePicker::DesktopFilePicker(DialogParent parent) : parent_(std::move(parent)) {}

QCoro::Task<QStringList> DesktopFilePicker::choose(bool several) {
    auto* dialog = new QFileDialog(dialogParent(parent_), QStringLiteral("选择文件"));
    dialog->setFileMode(several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setDirectory(QDir::homePath());
    co_return co_await runFileDialog(dialog);
}

QCoro::Task<std::optional<PickedFile>> DesktopFilePicker::pickFile() {
    const QStringList chosen = co_await choose(false);
    if (chosen.isEmpty()) co_return std::nullopt;
    co_return PickedFile{chosen.first(), QFileInfo(chosen.first()).fileName()};
}

QCoro::Task<QList<PickedFile>> DesktopFilePicker::pickFiles() {
    QList<PickedFile> picked;
    // A cancelled dialog gives an empty list, so the result is empty.
    for (const QString& path : co_await choose(true)) picked << PickedFile{path, QFileInfo(path).fileName()};
    co_return picked;
}

void saveCopy(const QString& source, const QString& target) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) throw PickerError(QStringLiteral("无法读取文件: %1").arg(in.errorString()));
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) throw PickerError(QStringLiteral("无法保存文件: %1").arg(out.errorString()));
    QByteArray chunk;
    // Reading in 1 MiB chunks keeps large files out of memory. An empty read ends the loop on both
    // end-of-file and error, so the error is checked after the loop.
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        // A short write counts as a failure.
        if (out.write(chunk) != chunk.size()) {
            out.cancelWriting();
            throw PickerError(QStringLiteral("无法保存文件: %1").arg(out.errorString()));
        }
    }
    if (in.error() != QFileDevice::NoError) {
        out.cancelWriting();
        throw PickerError(QStringLiteral("无法读取文件: %1").arg(in.errorString()));
    }
    if (!out.commit()) throw PickerError(QStringLiteral("无法保存文件: %1").arg(out.errorString()));
}

DesktopShareSheet::DesktopShareSheet(DialogParent parent) : parent_(std::move(parent)) {}

QCoro::Task<bool> DesktopShareSheet::shareFile(QString path, QString text) {
    const QString name = QFileInfo(path).fileName();
    auto* dialog = new QFileDialog(dialogParent(parent_), text);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    dialog->selectFile(name);
    const QStringList chosen = co_await runFileDialog(dialog);
    if (chosen.isEmpty()) co_return false;
    // saveCopy throws on failure, so savedFolder_ changes only after a successful save.
    saveCopy(path, chosen.first());
    savedFolder_ = QFileInfo(chosen.first()).absolutePath();
    co_return true;
}

QCoro::Task<bool> DesktopShareSheet::shareFiles(QStringList paths, QString text) {
    // A single file takes the save dialog, so the user can rename it.
    if (paths.size() == 1) co_return co_await shareFile(paths.first(), text);
    auto* dialog = new QFileDialog(dialogParent(parent_), text);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    const QStringList chosen = co_await runFileDialog(dialog);
    if (chosen.isEmpty()) co_return false;
    const QString folder = chosen.first();
    for (const QString& path : paths) {
        // Nothing there is replaced or followed, and no hidden start file of the user's is made.
        QString name = QFileInfo(path).fileName();
        while (name.startsWith(QLatin1Char('.'))) name.remove(0, 1);
        if (name.isEmpty()) name = QStringLiteral("file");
        // An empty return means the copy failed. Files copied before it stay in the folder, and
        // the error names the intended path.
        if (DownloadService::copyToFreeName(path, folder, name).isEmpty())
            throw PickerError(QStringLiteral("无法保存文件: %1").arg(QDir(folder).filePath(name)));
    }
    // The folder is recorded only once every file has been copied.
    savedFolder_ = folder;
    co_return true;
}
