#pragma once
// Pickers and a share sheet that answer what the test put in, and remember what they were asked.

#include "platform/media_pickers.h"

#include <QList>
#include <QPair>

#include <functional>
#include <optional>

class FakeImagePicker : public ImagePicker {
public:
    QCoro::Task<std::optional<PickedFile>> pickImage(ImageSource source, ImagePickOptions options) override;
    QCoro::Task<QList<PickedFile>> pickMultiImage(ImagePickOptions options) override;
    void release(const PickedFile& file) override { released << file.path; }

    // The next answer: these pictures (empty = cancelled), or a failure with this text.
    QList<PickedFile> pictures;
    std::optional<QString> error;
    // Set: the pictures go through it with the options before they are answered, as a platform's
    // picker makes its copies (a UI test hands in the real re-encoding).
    std::function<QCoro::Task<QList<PickedFile>>(QList<PickedFile>, ImagePickOptions)> prepare;
    // The calls: the source (gallery for pickMultiImage) and the options.
    QList<QPair<ImageSource, ImagePickOptions>> calls;
    // The paths the caller said it was done with, in order.
    QStringList released;
};

class FakeFilePicker : public FilePicker {
public:
    QCoro::Task<std::optional<PickedFile>> pickFile() override;
    // The files when some are given, else the one file (or none).
    QCoro::Task<QList<PickedFile>> pickFiles() override;

    std::optional<PickedFile> file;  // nullopt = cancelled
    QList<PickedFile> files;
    std::optional<QString> error;
    int calls = 0;
};

class RecordingShareSheet : public ShareSheet {
public:
    QCoro::Task<bool> shareFile(QString path, QString text) override;
    // Each file is recorded as shared with the text; the paths of each call go to batches.
    QCoro::Task<bool> shareFiles(QStringList paths, QString text) override;

    struct Shared {
        QString path;
        QString text;
        QByteArray content;  // the file as it was when shared
    };
    QList<Shared> shared;
    QList<QStringList> batches;
    bool accept = true;
    std::optional<QString> error;
};
