#include "support/fake_pickers.h"

#include <QFile>

QCoro::Task<std::optional<PickedFile>> FakeImagePicker::pickImage(ImageSource source, ImagePickOptions options) {
    calls.append({source, options});
    if (error) throw PickerError(*error);
    if (pictures.isEmpty()) co_return std::nullopt;
    co_return pictures.first();
}

QCoro::Task<QList<PickedFile>> FakeImagePicker::pickMultiImage(ImagePickOptions options) {
    calls.append({ImageSource::kGallery, options});
    if (error) throw PickerError(*error);
    co_return pictures;
}

QCoro::Task<std::optional<PickedFile>> FakeFilePicker::pickFile() {
    ++calls;
    if (error) throw PickerError(*error);
    co_return file;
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
    if (!files.isEmpty()) co_return files;
    co_return file ? QList<PickedFile>{*file} : QList<PickedFile>{};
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
