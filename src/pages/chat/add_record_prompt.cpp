/*
 * Builds a plain entry dialog in code, with a text field capped at add_record_prompt::kMaxLength,
 * a counter, and OK and Cancel, then opens it over the window and waits for it to finish. Unlike
 * AddRecordDialog, it has no marks and no dictation, and it returns the field's text as typed,
 * without trimming or prefixing.
 */
#include "pages/chat/add_record_prompt.h"

#include "platform/owned_wait.h"
#include "widgets/chinese_text_selection_controls.h"
#include "widgets/text_limit.h"
#include "widgets/theme.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

QCoro::Task<std::optional<QString>> askForRecordText(QWidget* window, QString category) {
    // The QPointer tracks the dialog across the await, since the window that parents it may
    // destroy it first.
    QPointer dialog(new QDialog(window));
    dialog->setObjectName(QStringLiteral("addRecordDialog"));
    dialog->setWindowTitle(QStringLiteral("添加") + category);
    dialog->setAccessibleName(dialog->windowTitle());
    dialog->resize(380, 240);
    auto* layout = new QVBoxLayout(dialog);
    auto* field = new QPlainTextEdit(dialog);
    field->setObjectName(QStringLiteral("addRecordField"));
    field->setAccessibleName(QStringLiteral("内容"));
    field->setPlaceholderText(QStringLiteral("请输入") + category + QStringLiteral("内容（最多5000字）"));
    field->setTabChangesFocus(true);
    ChineseTextSelectionControls::install(field);
    layout->addWidget(field, 1);
    // The counter starts at "0/limit" before any edit; limitTextLength keeps it current
    // afterwards.
    auto* counter = new QLabel(QStringLiteral("0/%1").arg(add_record_prompt::kMaxLength), dialog);
    counter->setObjectName(QStringLiteral("addRecordCounter"));
    counter->setAlignment(Qt::AlignRight);
    counter->setStyleSheet(themedStyleSheet(QStringLiteral("color: @hint;")));
    layout->addWidget(counter);
    limitTextLength(field, add_record_prompt::kMaxLength, counter);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("addRecordCancel"));
    cancel->setAccessibleName(cancel->text());
    QPushButton* confirm = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("addRecordConfirm"));
    confirm->setAccessibleName(confirm->text());
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    layout->addWidget(buttons);
    field->setFocus();
    // open shows the dialog without blocking, so the coroutine suspends on finished instead of
    // running a nested event loop.
    dialog->open();
    // A dialog destroyed with its window ends this wait with OwnerGone.
    const int result = co_await untilSignal(dialog.data(), &QDialog::finished);
    // The field is a child of the dialog and is read before the scheduled deletion runs. Its text
    // is returned untrimmed, so an all-blank entry comes back as blanks when OK is pressed.
    const QString text = field->toPlainText();
    dialog->deleteLater();
    if (result != QDialog::Accepted) co_return std::nullopt;
    co_return text;
}
