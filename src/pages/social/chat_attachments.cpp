/*
 * The object is parented to the chat page and owns an AttachmentSender for it. showAttachmentSheet
 * maps the sheet's key to the camera, gallery or file path; each path picks, builds an
 * AttachmentSender::Plan of progress texts and a deliver callback that posts the uploaded id as a
 * private message to friendId_, awaits the upload, reloads the chat through reload_ and reports on
 * the page's snack bar. Because the page, and this object with it, can close while a coroutine is
 * suspended, each await is followed by a QPointer check, and the deliver callbacks capture no
 * pointer to this object.
 */
#include "pages/social/chat_attachments.h"

#include "pages/page_context.h"
#include "pages/social/chat_picture_viewer.h"
#include "services/api/api_service.h"
#include "services/download_service.h"
#include "services/log_service.h"
#include "widgets/attachment_sender.h"
#include "widgets/chat_action_sheet.h"
#include "widgets/progress_dialog.h"
#include "widgets/page_owned.h"
#include "widgets/snack_bar_host.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

ChatAttachments::ChatAttachments(PageContext& context, QWidget* page, qint64 friendId,
                                 std::function<QCoro::Task<>()> reload)
    : QObject(page), context_(context), page_(page), friendId_(friendId), reload_(std::move(reload)),
      sender_(new AttachmentSender(context.api, context.imagePicker, context.filePicker, page)) {}

QCoro::Task<> ChatAttachments::showAttachmentSheet() {
    QPointer self(this);
    const QList<SheetEntry> entries = attachmentSheetEntries();
    // The sheet is shown over the whole window; a dismissed sheet yields an empty key, which
    // matches none of the branches below.
    const QString choice = co_await chooseFromSheet(page_->window(), entries, page_);
    if (!self) co_return;
    if (choice == QLatin1String("camera"))
        co_await pickAndSendImage(ImageSource::kCamera);
    else if (choice == QLatin1String("gallery"))
        co_await pickAndSendImage(ImageSource::kGallery);
    else if (choice == QLatin1String("file"))
        co_await pickAndSendFile();
}

namespace {
// The message that carries an upload; it holds no pointer to the page, which may close meanwhile.
QCoro::Task<> sendCarrier(ApiService& api, qint64 friendId, QString text, qint64 fileId, QString type) {
    co_await api.sendPrivateMessage(text, friendId, fileId, type);
}
}  // namespace

QCoro::Task<> ChatAttachments::pickAndSendImage(ImageSource source) {
    QPointer self(this);
    SnackBarHost& snacks = context_.snackBars;
    const bool camera = source == ImageSource::kCamera;
    QList<PickedFile> pictures;
    int picked = 0;
    try {
        pictures = co_await sender_->pickPictures(source);
        picked = int(pictures.size());
        // A picture that could not be prepared says so; the others go on.
        for (const QString& failure : takePickFailures(pictures)) {
            print(QStringLiteral("❌ [选择图片失败] ") + failure);
            if (self) snacks.showMessage(QStringLiteral("选择图片失败: ") + failure);
        }
        // picked is counted before takePickFailures runs, so an empty list with picked above zero
        // means every picture failed; those failures were already reported, and the cancel log is
        // skipped.
        if (pictures.isEmpty() && picked > 0) co_return;
        if (pictures.isEmpty()) {
            print(camera ? QStringLiteral("⚠️ 用户取消了拍照")
                         : QStringLiteral("⚠️ 用户取消了图片选择"));
            co_return;
        }
        print(camera ? QStringLiteral("📷 [拍照] 路径: ") + pictures.first().path
                     : QStringLiteral("📷 [选择图片] 数量: ") + QString::number(pictures.size()));
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ [选择图片失败] ") + attachmentFailureText(e));
        if (self) snacks.showMessage(QStringLiteral("选择图片失败: ") + attachmentFailureText(e));
        co_return;
    }
    if (!self) co_return;

    const int total = int(pictures.size());
    AttachmentSender::Plan plan;
    plan.title = QStringLiteral("📤 上传图片");
    // The camera yields one picture; the gallery text carries the count, e.g. "准备上传 3 张图片...".
    plan.preparing = camera ? QStringLiteral("准备上传图片...") : QStringLiteral("准备上传 %1 张图片...").arg(total);
    // i is zero-based: i = 0 of 3 reads "第 1/3".
    plan.uploading = [camera](int i, int count, const PickedFile& picture) {
        if (camera) return QStringLiteral("正在上传图片...");
        print(QStringLiteral("📷 [上传图片] 路径: ") + picture.path);
        return QStringLiteral("正在上传第 %1/%2 张图片...").arg(i + 1).arg(count);
    };
    plan.description = QStringLiteral("私聊图片");
    // The picker's copies go once uploaded.
    plan.removeCopies = true;
    // A camera picture without an id fails; one of several is left out and counted.
    if (camera) plan.noIdText = QStringLiteral("图片上传失败：无法获取文件ID");
    // The callback holds the api by reference and the friend id and camera flag by value; the
    // progress dialog arrives as a QPointer because it may already be gone.
    plan.deliver = [&api = context_.api, friendId = friendId_, camera](const PickedFile&, qint64 id, const Json&,
                                                                       QPointer<ProgressDialog> dialog) {
        if (camera && dialog) dialog->setStatus(QStringLiteral("正在发送消息..."));
        return sendCarrier(api, friendId, QStringLiteral("发送了图片"), id, QStringLiteral("image"));
    };
    AttachmentSender::Outcome outcome;
    try {
        outcome = co_await sender_->send(pictures, plan);
    } catch (const std::exception& e) {
        if (self)
            snacks.showMessage(QStringLiteral("❌ 图片发送失败: ") + attachmentFailureText(e),
                               SnackBarHost::Tone::kError);
        co_return;
    }
    if (!self) co_return;
    // The conversation is reloaded before the result is shown, and self is checked again because
    // the page may close during the reload.
    co_await reload_();
    if (!self) co_return;
    // picked includes pictures that failed before upload: 3 picked with 1 failing to prepare and 2
    // delivered shows "部分图片发送失败 (2/3)". The camera always reports the single success text.
    const int sent = outcome.delivered();
    if (camera)
        snacks.showMessage(QStringLiteral("✅ 图片发送成功"));
    else if (sent < picked)
        snacks.showMessage(QStringLiteral("部分图片发送失败 (%1/%2)").arg(sent).arg(picked));
    else
        snacks.showMessage(QStringLiteral("✅ 已成功发送 %1 张图片").arg(sent));
}

QCoro::Task<> ChatAttachments::pickAndSendFile() {
    QPointer self(this);
    SnackBarHost& snacks = context_.snackBars;
    QList<PickedFile> files;
    try {
        files = co_await sender_->pickFile();
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ 选择文件失败: ") + attachmentFailureText(e));
        if (self) snacks.showMessage(QStringLiteral("选择文件失败: ") + attachmentFailureText(e));
        co_return;
    }
    // An empty list means the picker was cancelled.
    if (files.isEmpty()) {
        print(QStringLiteral("⚠️ 用户取消了文件选择"));
        co_return;
    }
    if (!self) co_return;
    AttachmentSender::Plan plan;
    plan.title = QStringLiteral("📤 上传文件");
    plan.preparing = QStringLiteral("准备上传文件...");
    plan.uploading = [](int, int, const PickedFile& file) { return QStringLiteral("正在上传: ") + file.name; };
    plan.description = QStringLiteral("私聊文件");
    plan.noIdText = QStringLiteral("文件上传失败：无法获取文件ID");
    plan.deliver = [&api = context_.api, friendId = friendId_](const PickedFile& file, qint64 id, const Json&,
                                                               QPointer<ProgressDialog> dialog) {
        if (dialog) dialog->setStatus(QStringLiteral("正在发送消息..."));
        return sendCarrier(api, friendId, QStringLiteral("发送了文件: ") + file.name, id, QStringLiteral("file"));
    };
    try {
        // The outcome is not read; any upload that does not throw ends in the success message.
        co_await sender_->send(files, plan);
    } catch (const std::exception& e) {
        if (self)
            snacks.showMessage(QStringLiteral("❌ 文件发送失败: ") + attachmentFailureText(e),
                               SnackBarHost::Tone::kError);
        co_return;
    }
    if (!self) co_return;
    co_await reload_();
    if (self) snacks.showMessage(QStringLiteral("✅ 文件发送成功"));
}

QCoro::Task<> ChatAttachments::downloadMessageFile(std::optional<qint64> fileId, QString name) {
    QPointer self(this);
    SnackBarHost& snacks = context_.snackBars;
    // Without an id there is nothing to download, and no dialog opens.
    if (!fileId) {
        snacks.showMessage(QStringLiteral("文件ID无效"));
        co_return;
    }
    QPointer<ProgressDialog> dialog;
    try {
        // A missing token goes through the same catch as a failed download, so it is shown under
        // the download-failure text.
        if (!context_.api.token()) throw DownloadError(QStringLiteral("未登录"));
        dialog = new ProgressDialog(page_->window());
        // The dialog is tied to the page, so it closes if the page goes.
        closeWithPage(dialog, page_);
        dialog->setStatus(QStringLiteral("正在下载..."));
        dialog->setProgress(0);
        dialog->open();
        // Unknown or zero totals are skipped; 512 of 2048 bytes sets 0.25.
        const auto progress = [dialog](qint64 received, qint64 total) {
            if (dialog && total > 0) dialog->setProgress(double(received) / double(total));
        };
        const QString path = co_await context_.downloads.downloadStoredFile(*fileId, name, progress);
        // The dialog is finished before sharing, so it is not left open over the share step.
        if (dialog) dialog->finish();
        if (!self) co_return;
        const QString text = QStringLiteral("保存文件: ") + name;
        co_await context_.share.shareFile(path, text);
    } catch (const std::exception& e) {
        if (dialog) dialog->finish();
        if (self) snacks.showMessage(QStringLiteral("下载失败: ") + attachmentFailureText(e));
    }
}

// The viewer's run yields whether a download was asked for; it happens only when the message has a
// file id.
QCoro::Task<> ChatAttachments::showImageViewer(QString url, std::optional<qint64> fileId, QString name) {
    QPointer self(this);
    auto* viewer = new ChatPictureViewer(context_.api, QUrl(url), page_->window());
    closeWithPage(viewer, page_);
    const bool download = co_await viewer->run();
    if (!self) co_return;
    if (download && fileId) co_await downloadMessageFile(fileId, name);
}
