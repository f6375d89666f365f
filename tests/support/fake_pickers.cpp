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

QCoro::Task<bool> RecordingShareSheet::shareFile(QString path, QString text) {
    QFile file(path);
    QByteArray content;
    if (file.open(QIODevice::ReadOnly)) content = file.readAll();
    shared.append({path, text, content});
    if (error) throw PickerError(*error);
    co_return accept;
}
