#pragma once
// The one-to-one chat's pictures and files: the "+" sheet (拍照, 选择图片, 选择文件) over the
// kit's attachment sender, each upload sent as a message to the friend; downloads of a message's
// file and the picture viewer.

#include "platform/media_pickers.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

struct PageContext;
class AttachmentSender;

class ChatAttachments : public QObject {
    Q_OBJECT
public:
    // `reload` loads the conversation again once something was sent.
    ChatAttachments(PageContext& context, QWidget* page, qint64 friendId, std::function<QCoro::Task<>()> reload);

    QCoro::Task<> showAttachmentSheet();
    QCoro::Task<> pickAndSendImage(ImageSource source);
    QCoro::Task<> pickAndSendFile();
    QCoro::Task<> downloadMessageFile(std::optional<qint64> fileId, QString name);
    QCoro::Task<> showImageViewer(QString url, std::optional<qint64> fileId, QString name);

private:
    PageContext& context_;
    QWidget* page_;
    qint64 friendId_;
    std::function<QCoro::Task<>()> reload_;
    AttachmentSender* sender_ = nullptr;
};
