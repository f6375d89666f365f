/*
 * Test pickers and a share sheet. Every call is recorded first, then a set error is thrown, and
 * otherwise the answer the test put in is returned. Shared files are read at the moment of
 * sharing, so later changes to them do not show in what was recorded.
 */
#include "support/fake_pickers.h"

#include <QFile>

QCoro::Task<std::optional<PickedFile>> FakeImagePicker::pickImage(ImageSource source, ImagePickOptions options) {
    calls.append({source, options});
    if (error) throw PickerError(*error);
    // Only the first picture answers a single pick; an empty list reads as cancelled.
    if (pictures.isEmpty()) co_return std::nullopt;
    const PickedFile first = pictures.first();
    co_return first;
}

QCoro::Task<QList<PickedFile>> FakeImagePicker::pickMultiImage(ImagePickOptions options) {
    calls.append({ImageSource::kGallery, options});
    if (error) throw PickerError(*error);
    // Answered as copies: GCC 12 moves a member named in co_return, which would empty it.
    const QList<PickedFile> chosen = pictures;
    // Without prepare, or with nothing chosen, the pictures are answered as set; otherwise
    // prepare's result is awaited and answered.
    if (!prepare || chosen.isEmpty()) co_return chosen;
    QCoro::Task<QList<PickedFile>> copies = prepare(chosen, options);
    co_return co_await std::move(copies);
}

QCoro::Task<std::optional<PickedFile>> FakeFilePicker::pickFile() {
    ++calls;
    if (error) throw PickerError(*error);
    const std::optional<PickedFile> chosen = file;
    co_return chosen;
}

namespace {
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}  // namespace

QCoro::Task<QList<PickedFile>> FakeFilePicker::pickFiles() {
    ++calls;
    if (error) throw PickerError(*error);
    // files wins when it is non-empty; otherwise a set file gives a one-item list; otherwise the
    // list is empty.
    const QList<PickedFile> chosen = !files.isEmpty() ? files : file ? QList<PickedFile>{*file} : QList<PickedFile>{};
    co_return chosen;
}

QCoro::Task<bool> RecordingShareSheet::shareFile(QString path, QString text) {
    shared.append({path, text, contentOf(path)});
    if (error) throw PickerError(*error);
    co_return accept;
}

QCoro::Task<bool> RecordingShareSheet::shareFiles(QStringList paths, QString text) {
    batches.append(paths);
    for (const QString& path : paths) shared.append({path, text, contentOf(path)});
    if (error) throw PickerError(*error);
    co_return accept;
}
