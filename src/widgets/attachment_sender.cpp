/*
 * Picks files through the image and file pickers and uploads them one at a time, steered by a
 * Plan. The Plan can ask for a description, show a progress dialog that can be cancelled, judge
 * each answer, require a file id and run a delivery step. Each file's result goes into the
 * Outcome, and the dialog is closed on every way out of the transfer.
 */
#include "widgets/attachment_sender.h"

#include "services/api/api_service.h"
#include "services/api_error.h"
#include "services/download_service.h"
#include "widgets/progress_dialog.h"

#include <QFile>
#include <QScopeGuard>
#include <QWidget>

#include <memory>

// The attachment, picker and download errors carry text meant for display and are shown as they
// are; every other error goes through errorDisplayText().
QString attachmentFailureText(const std::exception& e) {
    if (dynamic_cast<const AttachmentError*>(&e) || dynamic_cast<const PickerError*>(&e) ||
        dynamic_cast<const DownloadError*>(&e))
        return QString::fromUtf8(e.what());
    return errorDisplayText(e);
}

// Example: {"file":{"id":7}} gives 7, and {"file_id":9} gives 9. A "file" object without an id
// falls through to "file_id".
std::optional<qint64> uploadedFileId(const Json& answer) {
    if (answer.is_object() && answer.contains("file") && answer.at("file").is_object())
        if (const auto id = json::lenientId(answer.at("file"), "id")) return id;
    return json::lenientId(answer, "file_id");
}

// Each file's delivered flag counts as 0 or 1.
int AttachmentSender::Outcome::delivered() const {
    int count = 0;
    for (const FileOutcome& file : files) count += file.delivered;
    return count;
}

AttachmentSender::AttachmentSender(ApiService& api, ImagePicker& images, FilePicker& files, QWidget* page)
    : QObject(page), api_(api), images_(images), files_(files), page_(page) {}

QCoro::Task<QList<PickedFile>> AttachmentSender::pickPictures(ImageSource source) {
    // Only the gallery allows several pictures; any other source gives one picture, or an empty
    // list when none is taken.
    if (source == ImageSource::kGallery) co_return co_await images_.pickMultiImage(kPictureLimits);
    const std::optional<PickedFile> photo = co_await images_.pickImage(source, kPictureLimits);
    co_return photo ? QList<PickedFile>{*photo} : QList<PickedFile>{};
}

QCoro::Task<QList<PickedFile>> AttachmentSender::pickFile() {
    const std::optional<PickedFile> file = co_await files_.pickFile();
    co_return file ? QList<PickedFile>{*file} : QList<PickedFile>{};
}

QCoro::Task<QList<PickedFile>> AttachmentSender::pickFiles() { co_return co_await files_.pickFiles(); }

QCoro::Task<AttachmentSender::Outcome> AttachmentSender::send(QList<PickedFile> files, Plan plan) {
    // The transfer goes on when the page closes meanwhile: nothing of this object is used after
    // the first wait.
    QPointer self(this);
    ApiService& api = api_;
    Outcome outcome;
    const auto removeCopies = qScopeGuard([files, remove = plan.removeCopies] {
        if (remove)
            for (const PickedFile& file : files) QFile::remove(file.path);
    });
    QString description = plan.description;
    if (plan.askDescription) {
        const std::optional<QString> asked = co_await plan.askDescription();
        if (!self || !asked) co_return outcome;
        description = *asked;
    }
    QWidget* window = page_->window();
    const int total = int(files.size());
    QPointer<ProgressDialog> dialog;
    if (!plan.title.isEmpty()) {
        dialog = new ProgressDialog(window, plan.title, plan.cancellable);
        dialog->setStatus(plan.preparing);
        dialog->open();
    }
    // The flag lives in a shared_ptr, so the dialog's slot and this coroutine share it whichever
    // of them lasts longer.
    auto cancelled = std::make_shared<bool>(false);
    if (dialog)
        connect(dialog.data(), &ProgressDialog::cancelRequested, dialog.data(), [cancelled] { *cancelled = true; });
    // The dialog goes however the transfer ends, also when the page closed meanwhile.
    auto closeDialog = [dialog] {
        if (dialog) dialog->finish();
    };
    try {
        for (int i = 0; i < total; ++i) {
            // Cancelling is checked only between files; an upload that is already running
            // completes.
            if (*cancelled) break;
            const PickedFile& file = files.at(i);
            if (dialog && plan.uploading) dialog->setStatus(plan.uploading(i, total, file));
            ApiService::UploadProgress progress;
            if (dialog)
                progress = [dialog, i, total](qint64 done, qint64 size) {
                    if (dialog && size > 0)
                        dialog->setProgress(double(i) / total + double(done) / double(size) / total);
                };
            const QString path = file.path;
            Json answer;
            try {
                answer = co_await api.uploadFile(path, description, progress);
            } catch (const ApiError& e) {
                // A refusal inside a 200 answer is an answer, not a failed request.
                if (!plan.refusalSkipsFile || e.status() != 200) throw;
            }
            if (plan.removeCopies) QFile::remove(path);
            const bool accepted = !plan.accepts || plan.accepts(answer);
            FileOutcome result{file, accepted ? uploadedFileId(answer) : std::nullopt, false};
            // With noIdText set, a file left without an id stops the whole transfer. Without it,
            // the file is recorded with no id.
            if (!result.id && !plan.noIdText.isEmpty()) throw AttachmentError(plan.noIdText);
            if (result.id && plan.deliver) {
                co_await plan.deliver(file, *result.id, answer, dialog);
                result.delivered = true;
            }
            outcome.files << result;
        }
    } catch (...) {
        closeDialog();
        throw;
    }
    outcome.cancelled = *cancelled;
    closeDialog();
    co_return outcome;
}
