/*
 * Gives the single-file defaults: pickFiles wraps pickFile's one answer in a list, and shareFiles
 * hands exactly one path to shareFile.
 */
#include "platform/media_pickers.h"

QCoro::Task<QList<PickedFile>> FilePicker::pickFiles() {
    QList<PickedFile> picked;
    if (std::optional<PickedFile> file = co_await pickFile()) picked << *file;
    co_return picked;
}

QCoro::Task<bool> ShareSheet::shareFiles(QStringList paths, QString text) {
    if (paths.size() != 1) throw PickerError(QStringLiteral("无法一次分享多个文件"));
    co_return co_await shareFile(paths.first(), text);
}
