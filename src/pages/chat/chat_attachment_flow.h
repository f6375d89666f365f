#pragma once
// The assistant chat's pictures and files: the "添加" sheet (拍照, 选择图片, 选择文件), one
// description asked for a whole pick, and each upload of the kit's attachment sender followed by
// a chat message that carries it (MainChatPage::sendMessageWithFile). Uploads and sends run one
// after the other; a failed pick or upload request ends the batch with its snack bar.

#include "platform/media_pickers.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <optional>

struct PageContext;
class AttachmentSender;
class MainChatPage;

class ChatAttachmentFlow : public QObject {
    Q_OBJECT
public:
    static inline const QString kPictureDescription = QStringLiteral("聊天中发送的图片");
    static inline const QString kFileDescription = QStringLiteral("聊天中发送的文件");

    ChatAttachmentFlow(PageContext& context, MainChatPage* page);

    QCoro::Task<> showAttachmentSheet();
    // Completes when every chosen item has been handled or the failure shown.
    QCoro::Task<> pickImage(ImageSource source);
    QCoro::Task<> pickFile();
    // The text entered, trimmed (possibly empty), or nothing when the user cancelled.
    QCoro::Task<std::optional<QString>> showDescriptionDialog(QString title);

private:
    PageContext& context_;
    QPointer<MainChatPage> page_;
    AttachmentSender* sender_ = nullptr;
};
