#pragma once
// The chat kit's attachment sender, for both chats: picks pictures (re-encoded within the
// limits of a chat picture) or files, may ask for a description, uploads them one after the
// other, under one progress dialog unless the plan has no title, each followed by the page's
// own delivery (the message that carries it), and answers what became of every file. Failures
// throw with a text for the user (attachmentFailureText); a cancelled pick is an empty list,
// never an error.

#include "models/json.h"
#include "platform/media_pickers.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <stdexcept>

class ApiService;
class ProgressDialog;
class QWidget;

// A failure whose text is shown as it is, without the "Exception: " of other errors.
class AttachmentError : public std::runtime_error {
public:
    explicit AttachmentError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// The text of a pick, upload, delivery or download failure as the chats show it.
QString attachmentFailureText(const std::exception& error);

// The stored file's id of an upload answer: file.id, else file_id.
std::optional<qint64> uploadedFileId(const Json& answer);

class AttachmentSender : public QObject {
    Q_OBJECT
public:
    static inline const ImagePickOptions kPictureLimits{1920, 1920, 85};

    struct Plan {
        QString title;      // the dialog's title; empty: no dialog, and uploads report no progress
        QString preparing;  // its first status
        std::function<QString(int index, int total, const PickedFile&)> uploading;  // per file
        // Asked once before the uploads; nullopt stops before anything is sent. Unset: `description`.
        std::function<QCoro::Task<std::optional<QString>>()> askDescription;
        QString description;
        // Set: an answer without a file id fails the whole batch with this text. Empty: that
        // file is left undelivered and the next one goes.
        QString noIdText;
        bool cancellable = false;  // a "取消" button stops before the next file
        // A refusal inside a 200 answer (success false) leaves that file undelivered and the
        // next one goes; otherwise it fails the batch like any failed upload.
        bool refusalSkipsFile = false;
        // Set: an answer it refuses is left undelivered like one without an id.
        std::function<bool(const Json& answer)> accepts;
        // After each upload, with its whole answer, inside the dialog (whose status it may set; null
        // when the plan has no title).
        std::function<QCoro::Task<>(const PickedFile& file, qint64 id, const Json& answer,
                                    QPointer<ProgressDialog> dialog)>
            deliver;
        // The files are the picker's re-encoded copies: each is removed once uploaded, and the
        // rest however the batch ends.
        bool removeCopies = false;
    };

    struct FileOutcome {
        PickedFile file;
        std::optional<qint64> id;
        bool delivered = false;
    };
    struct Outcome {
        QList<FileOutcome> files;
        bool cancelled = false;
        int delivered() const;
    };

    AttachmentSender(ApiService& api, ImagePicker& images, FilePicker& files, QWidget* page);

    // A picture from the camera (none or one) or any number from the gallery. Throws PickerError;
    // a gallery picture that could not be prepared comes with its failure (takePickFailures).
    QCoro::Task<QList<PickedFile>> pickPictures(ImageSource source);
    // One file; none when cancelled. Throws PickerError.
    QCoro::Task<QList<PickedFile>> pickFile();
    // Any number of files, in the order chosen; none when cancelled. Throws PickerError.
    QCoro::Task<QList<PickedFile>> pickFiles();
    // Uploads and delivers the files in order; throws on the first failure, the dialog gone.
    QCoro::Task<Outcome> send(QList<PickedFile> files, Plan plan);

private:
    ApiService& api_;
    ImagePicker& images_;
    FilePicker& files_;
    QWidget* page_;
};
