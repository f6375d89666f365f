#pragma once
// The chat's lists of actions in a bottom sheet: the attachment sheet and the message actions.

#include <QCoroTask>
#include <QIcon>
#include <QList>
#include <QString>

class QWidget;

struct SheetEntry {
    QString key;  // what chooseFromSheet yields; the entry's objectName is "sheetEntry_" + key
    QString text;
    QIcon icon;
};

// The attachment sheet of both chats: "拍照" (key camera), "选择图片" (gallery), "选择文件" (file).
QList<SheetEntry> attachmentSheetEntries();

// Shows the entries in a bottom sheet over host and yields the chosen key, or "" when the sheet
// was dismissed (a click outside, Escape) or went with `page` (see closeWithPage).
QCoro::Task<QString> chooseFromSheet(QWidget* host, QList<SheetEntry> entries, QWidget* page = nullptr);
