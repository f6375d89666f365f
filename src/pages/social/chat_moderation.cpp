/*
 * Runs the chat's moderation and text actions for one friend: the per-message action sheet, the
 * full-text dialog, report, reminder and block confirmation, and the routing of the header's menu.
 * The object is a child of the page. Each coroutine holds a QPointer to it and checks it after
 * awaits, since the page may be gone by then. Every dialog is tied to the page through
 * closeWithPage. latestIncoming_ supplies the message id that the top menu's report uses.
 */
#include "pages/social/chat_moderation.h"

#include "async/owned_wait.h"
#include "pages/page_context.h"
#include "pages/social/private_messages.h"
#include "pages/social/report_dialog.h"
#include "services/api/api_service.h"
#include "services/api_error.h"
#include "widgets/chat_action_sheet.h"
#include "widgets/chat_icons.h"
#include "widgets/chinese_text_selection_controls.h"
#include "widgets/friend_reminder_dialog.h"
#include "widgets/navigator.h"
#include "widgets/page_owned.h"
#include "widgets/snack_bar_host.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>

using namespace std::chrono_literals;

ChatModeration::ChatModeration(PageContext& context, QWidget* page, qint64 friendId, QString friendName,
                               std::function<std::optional<qint64>()> latestIncoming)
    : QObject(page), context_(context), page_(page), friendId_(friendId), friendName_(std::move(friendName)),
      latestIncoming_(std::move(latestIncoming)) {}

void ChatModeration::copyToClipboard(const QString& text) {
    // Called for the sheet's copy entry and for the full-text dialog's copy button.
    QApplication::clipboard()->setText(text);
    // From the full-text dialog the message shows in that dialog's window.
    QWidget* from = QApplication::activeModalWidget();
    SnackBarHost::of(from ? from : page_, context_.snackBars).showMessage(QStringLiteral("已复制到剪贴板"), 1s);
}

QCoro::Task<> ChatModeration::showMessageActionSheet(Json message, bool mine) {
    // The coroutine keeps its copies of message and text across awaits; self turns null if the
    // page, and with it this object, is destroyed meanwhile.
    QPointer self(this);
    const QString type = private_messages::messageType(message);
    const QString text = json::has(message, "content") ? json::text(message.at("content")) : QString();
    const std::optional<qint64> id = json::lenientId(message, "id");
    QList<SheetEntry> entries;
    // E.g. an own image message with an id offers only report and cancel; a friend's text message
    // offers copy, full text, report, block and cancel.
    if (type == QLatin1String("text") && !text.isEmpty()) {
        entries << SheetEntry{QStringLiteral("copy"), QStringLiteral("复制文本"),
                              chat_icons::copy(ui_colors::kIconStrong)};
        entries << SheetEntry{QStringLiteral("fullText"), QStringLiteral("查看全文"),
                              chat_icons::text(ui_colors::kIconStrong)};
    }
    if (id)
        entries << SheetEntry{QStringLiteral("report"), QStringLiteral("举报此消息"),
                              chat_icons::flag(ui_colors::kWarning)};
    if (!mine)
        entries << SheetEntry{QStringLiteral("block"), QStringLiteral("拉黑对方"),
                              chat_icons::block(ui_colors::kAlert)};
    entries << SheetEntry{QStringLiteral("cancel"), QStringLiteral("取消"), chat_icons::close(ui_colors::kIconStrong)};
    const QString choice = co_await chooseFromSheet(page_->window(), entries, page_);
    if (!self) co_return;
    // Dereferencing id for report holds, since that entry exists only when an id was found.
    // Cancel, or any other choice, does nothing.
    if (choice == QLatin1String("copy"))
        copyToClipboard(text);
    else if (choice == QLatin1String("fullText"))
        co_await showTextSelectionMenu(text);
    else if (choice == QLatin1String("report"))
        co_await showReportDialog(*id);
    else if (choice == QLatin1String("block"))
        co_await confirmBlockFriend();
}

QCoro::Task<> ChatModeration::showTextSelectionMenu(QString text) {
    QPointer self(this);
    // Held by QPointer because the dialog can be destroyed while it is awaited.
    QPointer dialog(new QDialog(page_->window()));
    dialog->setObjectName(QStringLiteral("textActionsDialog"));
    dialog->setWindowTitle(QStringLiteral("文本操作"));
    dialog->setModal(true);
    dialog->resize(420, 320);
    closeWithPage(dialog, page_);
    auto* layout = new QVBoxLayout(dialog);
    auto* title = new QLabel(QStringLiteral("文本操作"), dialog);
    title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 600;"));
    layout->addWidget(title);
    auto* view = new QPlainTextEdit(text, dialog);
    view->setObjectName(QStringLiteral("textActionsText"));
    view->setAccessibleName(QStringLiteral("消息全文"));
    view->setReadOnly(true);
    view->setStyleSheet(QStringLiteral("font-size: 14px;"));
    ChineseTextSelectionControls::install(view);
    layout->addWidget(view, 1);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* copy = buttons->addButton(QStringLiteral("复制"), QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("textActionsCopy"));
    copy->setAccessibleName(QStringLiteral("复制"));
    QPushButton* close = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("textActionsClose"));
    close->setAccessibleName(QStringLiteral("关闭"));
    layout->addWidget(buttons);
    connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    // Copy closes the dialog as accepted; the copying itself happens after it finishes.
    connect(copy, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->open();
    const int result = co_await untilSignal(dialog.data(), &QDialog::finished);
    if (dialog) dialog->deleteLater();
    // The text is copied only if this object still exists.
    if (self && result == QDialog::Accepted) copyToClipboard(text);
}

QCoro::Task<> ChatModeration::showReportDialog(qint64 messageId) {
    // "private_message" is the kind of report this dialog files for the given message id.
    auto* dialog = new ReportDialog(context_.api, context_.snackBars, QStringLiteral("举报私信"),
                                    QStringLiteral("private_message"), messageId, page_->window());
    closeWithPage(dialog, page_);
    co_await dialog->run();
}

QCoro::Task<> ChatModeration::confirmBlockFriend() {
    QPointer self(this);
    QPointer box(
        new QMessageBox(QMessageBox::NoIcon, QStringLiteral("拉黑对方"),
                        QStringLiteral("确认将 ") + friendName_ + QStringLiteral(" 拉黑吗？拉黑后将无法继续正常互动。"),
                        QMessageBox::NoButton, page_->window()));
    box->setObjectName(QStringLiteral("blockConfirmDialog"));
    // Plain text, so the friend's name shows exactly as written.
    box->setTextFormat(Qt::PlainText);
    QPushButton* cancel = box->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("blockCancel"));
    cancel->setAccessibleName(QStringLiteral("取消"));
    QPushButton* confirm = box->addButton(QStringLiteral("确认拉黑"), QMessageBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("blockConfirm"));
    confirm->setAccessibleName(QStringLiteral("确认拉黑"));
    confirm->setProperty("destructive", true);
    box->setDefaultButton(confirm);
    closeWithPage(box, page_);
    box->open();
    co_await untilSignal(box.data(), &QDialog::finished);
    if (!box) co_return;
    // Closing by any means other than the confirm button counts as no.
    const bool yes = box->clickedButton() == confirm;
    box->deleteLater();
    if (!self || !yes) co_return;
    try {
        co_await context_.api.blockUser(friendId_);
        if (!self) co_return;
        context_.snackBars.showMessage(QStringLiteral("已拉黑 ") + friendName_);
        // This page closes, whatever page may have come over it meanwhile.
        context_.navigator.remove(page_, true);
    } catch (const std::exception& e) {
        // A failure only shows a message, and the page stays open.
        if (self) context_.snackBars.showMessage(QStringLiteral("拉黑失败: ") + errorDisplayText(e));
    }
}

QCoro::Task<> ChatModeration::showReminderDialog() {
    auto* dialog = new FriendReminderDialog(context_.api, context_.snackBars, context_.clock, friendId_, friendName_,
                                            page_->window());
    closeWithPage(dialog, page_);
    co_await dialog->run();
}

QCoro::Task<> ChatModeration::handleTopMenuAction(QString value) {
    if (value == QLatin1String("reminder")) {
        co_await showReminderDialog();
    } else if (value == QLatin1String("report")) {
        // The top menu reports the latest message from the friend, as the page's callback gives
        // it. With none, the user is told to long-press a message instead.
        const std::optional<qint64> id = latestIncoming_();
        if (!id) {
            context_.snackBars.showMessage(QStringLiteral("请先长按一条对方发来的消息进行举报"));
            co_return;
        }
        co_await showReportDialog(*id);
    } else if (value == QLatin1String("block")) {
        co_await confirmBlockFriend();
    }
}
