#pragma once
// Pictures and files the user chooses, and handing a file on (the share sheet). Small interfaces,
// so pages never open a platform dialog themselves and tests put fakes in their place.
//
// Every call returns when the user has decided; a cancel is an empty answer, never an error.
// A failure (no camera, an unreadable picture) throws PickerError with a text fit for the user.

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <utility>

// A file on this machine: its full path and the name to show or send. A picture of a pick that
// could not be prepared has no path and says why in `failure`.
struct PickedFile {
    QString path;
    QString name;
    QString failure = {};
};

// Takes the pictures that could not be prepared out of a pick; answers their failures in order.
inline QStringList takePickFailures(QList<PickedFile>& picked) {
    QStringList failures;
    for (const PickedFile& file : std::as_const(picked))
        if (!file.failure.isEmpty()) failures << file.failure;
    picked.removeIf([](const PickedFile& file) { return !file.failure.isEmpty(); });
    return failures;
}

enum class ImageSource { kCamera, kGallery };

// Limits of a picked picture. A picture larger than the box is scaled down into it, keeping its
// aspect ratio; 0 leaves that side unlimited. quality (1-100) applies to JPEG copies. No limit on
// either side at quality 100 asks for the gallery's pictures as they are (type, EXIF, animation).
struct ImagePickOptions {
    int maxWidth = 0;
    int maxHeight = 0;
    int quality = 100;
    // How many pictures pickMultiImage may offer to choose at most; 0: any number.
    int maxCount = 0;
};

class PickerError : public std::runtime_error {
public:
    explicit PickerError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};

class ImagePicker {
public:
    virtual ~ImagePicker() = default;
    // One picture from the camera or the gallery, as a re-encoded copy in a private temporary
    // folder (upright by its EXIF orientation, within the options' limits); nullopt when cancelled.
    virtual QCoro::Task<std::optional<PickedFile>> pickImage(ImageSource source, ImagePickOptions options) = 0;
    // Any number of gallery pictures, in the order chosen, as copies like pickImage's; empty when
    // cancelled. A picture that cannot be prepared (unreadable, too large to decode) comes in its
    // place with its failure, and the others come all the same.
    virtual QCoro::Task<QList<PickedFile>> pickMultiImage(ImagePickOptions options) = 0;
    // The caller is done with a picked file: a copy this picker made is removed; the user's own
    // files are never touched.
    virtual void release(const PickedFile& file) { (void)file; }
};

class FilePicker {
public:
    virtual ~FilePicker() = default;
    // One file of any type, as it lies on disk; nullopt when cancelled.
    virtual QCoro::Task<std::optional<PickedFile>> pickFile() = 0;
    // Any number of files of any type, in the order chosen; empty when cancelled. By default the
    // one file of pickFile.
    virtual QCoro::Task<QList<PickedFile>> pickFiles();
};

class ShareSheet {
public:
    virtual ~ShareSheet() = default;
    // Offers the file to the user, with a short text naming what it is. True once the user took
    // it (on a desktop: saved it where they chose), false when they declined. Throws PickerError
    // when it could not be handed on.
    virtual QCoro::Task<bool> shareFile(QString path, QString text) = 0;
    // Offers several files at once, as one choice. By default one file goes to shareFile; more
    // throw PickerError unless the platform overrides this.
    virtual QCoro::Task<bool> shareFiles(QStringList paths, QString text);
    // The folder the last accepted shareFiles saved into, where the platform knows it.
    virtual QString savedFolder() const { return {}; }
};
