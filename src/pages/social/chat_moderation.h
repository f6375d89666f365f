#pragma once
// The one-to-one chat's message actions and top menu: copy, the whole text, report a message,
// block the friend (which closes the page), a reminder for the friend.

#include "models/json.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

struct PageContext;

class ChatModeration : public QObject {
    Q_OBJECT
public:
    // `page` is closed once the friend is blocked; `latestIncoming` names the message the top
    // menu reports.
    ChatModeration(PageContext& context, QWidget* page, qint64 friendId, QString friendName,
                   std::function<std::optional<qint64>()> latestIncoming);

    QCoro::Task<> showMessageActionSheet(Json message, bool mine);
    QCoro::Task<> handleTopMenuAction(QString value);

private:
    QCoro::Task<> showTextSelectionMenu(QString text);
    QCoro::Task<> showReportDialog(qint64 messageId);
    QCoro::Task<> confirmBlockFriend();
    QCoro::Task<> showReminderDialog();
    void copyToClipboard(const QString& text);

    PageContext& context_;
    QWidget* page_;
    qint64 friendId_;
    QString friendName_;
    std::function<std::optional<qint64>()> latestIncoming_;
};
