/*
 * Drives the chat's attachment choices. The sheet's choice leads to a picture or file pick; the
 * pick goes to the AttachmentSender with a plan, and each upload it hands to the plan's deliver
 * step becomes a chat message sent through the page. planFor fills the plan's description prompt
 * and acceptance test, and each pick adds its own deliver step. The flow keeps guards to itself
 * and the page because every step awaits, and either may be gone when it resumes. Afterwards a
 * snack bar reports a shortfall or a multiple success, and a thrown std::exception ends the batch
 * with its failure text, logged and shown.
 */
#include "pages/chat/chat_attachment_flow.h"

#include "pages/chat/description_dialog.h"
#include "pages/chat/main_chat_page.h"
#include "pages/page_context.h"
#include "services/api/api_request.h"
#include "services/api/api_service.h"
#include "services/log_service.h"
#include "widgets/attachment_sender.h"
#include "widgets/chat_action_sheet.h"
#include "widgets/snack_bar_host.h"

namespace {

// An upload is sent only when its answer says success is true and describes the stored file.
bool isStoredFile(const Json& answer) {
    // The success flag alone is not enough: the answer must also carry "file" as a JSON object.
    return successIsTrue(answer) && answer.contains("file") && answer.at("file").is_object();
}

// A missing key gives an empty string instead of failing, so a stored file without a name or mime
// type still goes on to its message.
QString fileText(const Json& file, const char* key) {
    return file.contains(key) ? json::text(file.at(key)) : QString();
}

// The messages that carry an upload; they hold the page only through a guard, as it may close
// meanwhile.
QCoro::Task<> sendPicture(ApiService& api, QPointer<MainChatPage> page, qint64 id, Json answer) {
    // The page may have closed while the upload ran; then nothing is sent.
    if (!page) co_return;
    // Every argument a local: GCC 12 miscompiles temporaries built inside a co_await.
    const QString text = QStringLiteral("发送了图片");
    // The stored path becomes a protected URL through the API, and the message carries that
    // address as its picture, with no file name or type.
    const std::optional<QString> address = api.buildProtectedFileUrl(fileText(answer.at("file"), "file_path"));
    const std::optional<QString> none;
    co_await page->sendMessageWithFile(text, id, address, none, none);
}

QCoro::Task<> sendFile(QPointer<MainChatPage> page, qint64 id, Json answer) {
    if (!page) co_return;
    const Json& file = answer.at("file");
    // An absent original name gives an empty name, so the text becomes "发送了文件: " with nothing
    // after it.
    const std::optional<QString> name = fileText(file, "original_name");
    const QString text = QStringLiteral("发送了文件: ") + *name;
    const std::optional<QString> mimeType = fileText(file, "mime_type");
    const std::optional<QString> noPicture;
    // A file goes as name and mime type with no picture address, the reverse of sendPicture.
    co_await page->sendMessageWithFile(text, id, noPicture, name, mimeType);
}

// One description for the whole pick; an empty one gives the fallback.
QCoro::Task<std::optional<QString>> askDescription(QPointer<ChatAttachmentFlow> flow, QString title, QString fallback) {
    // The flow may have gone while the pick was open; that counts as no description, the same as a
    // cancel.
    if (!flow) co_return std::nullopt;
    const std::optional<QString> entered = co_await flow->showDescriptionDialog(title);
    // A cancel stays nullopt, which is distinct from an empty entry.
    if (!entered) co_return std::nullopt;
    co_return entered->isEmpty() ? fallback : *entered;
}

// The plan both picks share: no progress dialog, refusals counted as not sent.
AttachmentSender::Plan planFor(ChatAttachmentFlow* flow, QString title, QString fallback) {
    AttachmentSender::Plan plan;
    // The lambda holds the flow through a QPointer and copies the title and fallback, so it may
    // run after this call has returned and even after the flow is gone.
    plan.askDescription = [flow = QPointer(flow), title, fallback] { return askDescription(flow, title, fallback); };
    plan.refusalSkipsFile = true;
    plan.accepts = isStoredFile;
    return plan;
}

}  // namespace

// The flow is a child of the page and is deleted with it.
ChatAttachmentFlow::ChatAttachmentFlow(PageContext& context, MainChatPage* page)
    : QObject(page), context_(context), page_(page),
      sender_(new AttachmentSender(context.api, context.imagePicker, context.filePicker, page)) {}

QCoro::Task<> ChatAttachmentFlow::showAttachmentSheet() {
    // Each resume after an await checks this guard before touching members.
    QPointer self(this);
    const QList<SheetEntry> entries = attachmentSheetEntries();
    // The sheet is closed by the choice, before the entry's action starts.
    const QString choice = co_await chooseFromSheet(page_->window(), entries, page_);
    // Any choice other than the three names starts nothing.
    if (!self) co_return;
    if (choice == QLatin1String("camera"))
        co_await pickImage(ImageSource::kCamera);
    else if (choice == QLatin1String("gallery"))
        co_await pickImage(ImageSource::kGallery);
    else if (choice == QLatin1String("file"))
        co_await pickFile();
}

QCoro::Task<std::optional<QString>> ChatAttachmentFlow::showDescriptionDialog(QString title) {
    // Without a page the dialog is not shown, and the result reads the same as a cancel.
    if (!page_) co_return std::nullopt;
    QWidget* parent = page_;
    co_return co_await DescriptionDialog::ask(parent, title);
}

QCoro::Task<> ChatAttachmentFlow::pickImage(ImageSource source) {
    QPointer self(this);
    SnackBarHost& snacks = context_.snackBars;
    // Taken before the awaits so the summary at the end can treat the camera apart.
    const bool camera = source == ImageSource::kCamera;
    try {
        QList<PickedFile> pictures = co_await sender_->pickPictures(source);
        if (!self) co_return;
        // Counted before takePickFailures, so pictures that failed to prepare count against the
        // total: for example 3 picked, 1 failed and 2 uploaded shows 部分图片上传失败 (2/3).
        const int picked = int(pictures.size());
        // A picture that could not be prepared says so; the others go on.
        for (const QString& failure : takePickFailures(pictures)) {
            print(QStringLiteral("❌ [选择图片失败] ") + failure);
            snacks.showMessage(QStringLiteral("选择图片失败: ") + failure);
        }
        if (pictures.isEmpty()) co_return;
        AttachmentSender::Plan plan = planFor(this, QStringLiteral("图片描述"), kPictureDescription);
        plan.removeCopies = true;
        // The lambda takes the api by reference and the page by QPointer; the picked file and
        // progress dialog it is given go unused.
        plan.deliver = [&api = context_.api, page = page_](const PickedFile&, qint64 id, const Json& answer,
                                                           QPointer<ProgressDialog>) {
            return sendPicture(api, page, id, answer);
        };
        const AttachmentSender::Outcome outcome = co_await sender_->send(pictures, plan);
        // Nothing was uploaded when the description was cancelled.
        if (!self || outcome.files.isEmpty()) co_return;
        const int sent = outcome.delivered();
        // After the camera only a total failure is reported. A gallery pick reports any shortfall
        // as sent/picked and success only for two or more, so a single picture sent shows nothing.
        if (camera) {
            if (sent == 0) snacks.showMessage(QStringLiteral("图片上传失败"));
        } else if (sent < picked) {
            snacks.showMessage(QStringLiteral("部分图片上传失败 (%1/%2)").arg(sent).arg(picked));
        } else if (sent >= 2) {
            snacks.showMessage(QStringLiteral("已成功上传 %1 张图片").arg(sent));
        }
    } catch (const std::exception& e) {
        // The failure is logged even when the flow is gone; the snack bar is used only while it
        // lives.
        print(QStringLiteral("❌ [选择图片失败] ") + attachmentFailureText(e));
        if (self) snacks.showMessage(QStringLiteral("选择图片失败: ") + attachmentFailureText(e));
    }
}

QCoro::Task<> ChatAttachmentFlow::pickFile() {
    QPointer self(this);
    SnackBarHost& snacks = context_.snackBars;
    try {
        const QList<PickedFile> files = co_await sender_->pickFiles();
        if (!self || files.isEmpty()) co_return;
        AttachmentSender::Plan plan = planFor(this, QStringLiteral("文件描述"), kFileDescription);
        plan.deliver = [page = page_](const PickedFile&, qint64 id, const Json& answer, QPointer<ProgressDialog>) {
            return sendFile(page, id, answer);
        };
        const AttachmentSender::Outcome outcome = co_await sender_->send(files, plan);
        if (!self || outcome.files.isEmpty()) co_return;
        const int sent = outcome.delivered();
        // Unlike pictures there is no failure step, so the total is simply the number of files
        // picked.
        const int picked = int(files.size());
        if (sent < picked)
            snacks.showMessage(QStringLiteral("部分文件上传失败 (%1/%2)").arg(sent).arg(picked));
        else if (sent >= 2)
            snacks.showMessage(QStringLiteral("已成功上传 %1 个文件").arg(sent));
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ [选择文件失败] ") + attachmentFailureText(e));
        if (self) snacks.showMessage(QStringLiteral("选择文件失败: ") + attachmentFailureText(e));
    }
}
