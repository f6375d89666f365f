#pragma once
// The desktop's pickers and share sheet: Qt's file dialogs and the camera's capture dialog,
// opened window-modal with open(). Without a camera the camera source fails with a clear error.

#include "platform/media_pickers.h"
#include "widgets/capture_source.h"

#include <QImage>
#include <QTemporaryDir>

#include <functional>

class QFileDialog;
class QWidget;

// Reads the picture at sourcePath at the size it is kept at, turns it upright by its EXIF
// orientation, scales it into the options' box and writes it into folder (JPEG at the options'
// quality, PNG when it has transparency). Throws PickerError when it cannot be read (one too large
// to decode says so) or written.
PickedFile reencodePicture(const QString& sourcePath, const ImagePickOptions& options, const QString& folder);
// The same for a picture already read (and upright): scaled into the box and written into folder
// as baseName with the suffix of its format.
PickedFile reencodeImage(QImage image, const QString& baseName, const ImagePickOptions& options, const QString& folder);
// reencodePicture for several pictures, one after the other on a pool thread, so the event loop turns
// meanwhile; the copies come in the order of the sources. A picture that fails comes in its place
// with the failure's text and no path, and the next one goes on. Anything else the work throws
// reaches the awaiter as it was thrown, and the copies made before it are removed.
QCoro::Task<QList<PickedFile>> reencodePictures(QStringList sources, ImagePickOptions options, QString folder);

// The window the dialogs belong to; the active window when none is given.
using DialogParent = std::function<QWidget*()>;

class DesktopImagePicker : public ImagePicker {
public:
    // The camera comes from cameras, made when a picture is asked for; by default Qt Multimedia's.
    explicit DesktopImagePicker(DialogParent parent = {}, CaptureSourceFactory cameras = {});
    QCoro::Task<std::optional<PickedFile>> pickImage(ImageSource source, ImagePickOptions options) override;
    QCoro::Task<QList<PickedFile>> pickMultiImage(ImagePickOptions options) override;
    void release(const PickedFile& file) override;

    // Where the copies go: private to this user (0700), removed with the picker.
    QString copiesFolder() const { return copies_.path(); }

private:
    QCoro::Task<QStringList> choosePictures(bool several);
    QCoro::Task<std::optional<PickedFile>> takePhoto(ImagePickOptions options);

    DialogParent parent_;
    CaptureSourceFactory cameras_;
    QTemporaryDir copies_;
};

class DesktopFilePicker : public FilePicker {
public:
    explicit DesktopFilePicker(DialogParent parent = {});
    QCoro::Task<std::optional<PickedFile>> pickFile() override;
    QCoro::Task<QList<PickedFile>> pickFiles() override;

private:
    QCoro::Task<QStringList> choose(bool several);

    DialogParent parent_;
};

// Sharing on a desktop is saving: a save dialog proposes the file's name in the downloads folder;
// several files go into a folder the user chooses under their names, without a leading dot, and
// numbered ("report (1).pdf") where a file or link of that name is there already.
class DesktopShareSheet : public ShareSheet {
public:
    explicit DesktopShareSheet(DialogParent parent = {});
    QCoro::Task<bool> shareFile(QString path, QString text) override;
    QCoro::Task<bool> shareFiles(QStringList paths, QString text) override;
    QString savedFolder() const override { return savedFolder_; }

private:
    DialogParent parent_;
    QString savedFolder_;
};

// Copies source to target through a QSaveFile, so a failed copy leaves target as it was.
void saveCopy(const QString& source, const QString& target);
