/*
 * Supplies the attachment entries and a helper that lists any entries as buttons in a bottom sheet
 * and awaits the key of the one clicked.
 */
#include "widgets/chat_action_sheet.h"

#include "widgets/bottom_sheet.h"
#include "widgets/chat_icons.h"
#include "widgets/icons.h"
#include "widgets/page_owned.h"
#include "widgets/theme.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

QList<SheetEntry> attachmentSheetEntries() {
    return {
        {QStringLiteral("camera"), QStringLiteral("拍照"), icons::camera(ui_colors::kInfo)},
        {QStringLiteral("gallery"), QStringLiteral("选择图片"), chat_icons::photos(ui_colors::kPositive)},
        {QStringLiteral("file"), QStringLiteral("选择文件"), chat_icons::paperclip(ui_colors::kWarning)},
    };
}

QCoro::Task<QString> chooseFromSheet(QWidget* host, QList<SheetEntry> entries, QWidget* page) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("chatActionSheet"));
    content->setStyleSheet(
        themedStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 12px 20px; border: none;"
                                        " font-size: 15px; background: transparent; }"
                                        "QPushButton:hover, QPushButton:focus { background: @menuHover; }")));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->setSpacing(0);
    // Held in a QPointer because the sheet deletes itself once closed; each button's lambda checks
    // it before calling finish.
    QPointer sheet(new BottomSheet(host, content));
    for (const SheetEntry& entry : entries) {
        auto* button = new QPushButton(entry.icon, entry.text, content);
        button->setObjectName(QStringLiteral("sheetEntry_") + entry.key);
        button->setAccessibleName(entry.text);
        button->setIconSize(QSize(24, 24));
        button->setCursor(Qt::PointingHandCursor);
        // The sheet is the connection's context, so the connection ends with the sheet; only the
        // first finish counts, later clicks do nothing.
        QObject::connect(button, &QPushButton::clicked, sheet, [sheet, key = entry.key] {
            if (sheet) sheet->finish(key);
        });
        layout->addWidget(button);
    }
    // With a page, the sheet is tied to it through closeWithPage; ending that way yields no key,
    // like a dismissal.
    if (page) closeWithPage(sheet, page);
    sheet->open();
    const QVariant chosen = co_await sheet->result();
    // The invalid QVariant of a dismissal converts to an empty string, so the caller gets "" for
    // no choice.
    co_return chosen.toString();
}
