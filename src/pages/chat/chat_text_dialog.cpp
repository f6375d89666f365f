/*
 * Builds the read-only text dialog and opens it without blocking. The view shows the text capped
 * at kMaxDialogChars, while the copy button copies the full text it captured. The view's ground
 * and text colours come from the dialog's palette and are applied again on each palette change.
 */
#include "pages/chat/chat_text_dialog.h"

#include "models/display_text.h"
#include "widgets/chinese_text_selection_controls.h"
#include "widgets/contrast.h"
#include "widgets/page_owned.h"
#include "widgets/snack_bar_host.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {
constexpr qsizetype kMaxDialogChars = 200000;
}  // namespace

ChatTextDialog::ChatTextDialog(Kind kind, const QString& text, SnackBarHost& snackBars, QWidget* parent)
    : QDialog(parent), kind_(kind) {
    const bool full = kind == Kind::kFullText;
    // The object name and title follow the kind, so each dialog can be told apart by name.
    setObjectName(full ? QStringLiteral("fullTextDialog") : QStringLiteral("textSelectionDialog"));
    setWindowTitle(full ? QStringLiteral("完整内容") : QStringLiteral("选择文字"));
    setAccessibleName(windowTitle());
    resize(420, 360);
    auto* layout = new QVBoxLayout(this);
    view_ = new QPlainTextEdit(this);
    view_->setObjectName(QStringLiteral("dialogText"));
    view_->setAccessibleName(windowTitle());
    view_->setReadOnly(true);
    view_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Long enough for any real answer; "复制全部" copies the whole text all the same.
    view_->setPlainText(cappedForDisplay(text, kMaxDialogChars));
    QFont font = view_->font();
    font.setPixelSize(full ? 15 : 14);
    view_->setFont(font);
    applyScheme();
    ChineseTextSelectionControls::install(view_);
    layout->addWidget(view_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* copy = new QPushButton(QStringLiteral("复制全部"), this);
    copy->setObjectName(QStringLiteral("copyAllButton"));
    copy->setAccessibleName(copy->text());
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAccessibleName(close->text());
    buttons->addWidget(copy);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // The snack bar host may be gone by the time the button is pressed, so it is held through a
    // QPointer.
    QPointer<SnackBarHost> snacks(&snackBars);
    connect(copy, &QPushButton::clicked, this, [this, text, snacks] {
        // The captured original goes to the clipboard, not the capped text in the view.
        QApplication::clipboard()->setText(text);
        accept();
        if (snacks) snacks->showMessage(QStringLiteral("已复制全部内容"), 1s);
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

ChatTextDialog* ChatTextDialog::show(Kind kind, const QString& text, SnackBarHost& snackBars, QWidget* parent) {
    // It is parented to the parent's window so it stands over the whole window; with no parent it
    // has none.
    auto* dialog = new ChatTextDialog(kind, text, snackBars, parent ? parent->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // It stands on the window but goes with what opened it (a bubble of the chat page).
    closeWithPage(dialog, parent);
    dialog->open();
    return dialog;
}

QString ChatTextDialog::text() const { return view_->toPlainText(); }

void ChatTextDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // The scheme changed (the desktop went dark, or back): text and ground change together.
    if (event->type() == QEvent::PaletteChange) applyScheme();
}

void ChatTextDialog::applyScheme() {
    const QColor ground = palette().color(QPalette::Base);
    QPalette own = view_->palette();
    // The view's ground is the dialog's Base colour, so a changed scheme recolours it.
    own.setColor(QPalette::Base, ground);
    // The whole text: white on a dark ground, near-black on a light one.
    if (kind_ == Kind::kFullText)
        own.setColor(QPalette::Text, isDarkGround(ground) ? QColor(Qt::white) : ui_colors::kBodyText);
    else
        own.setColor(QPalette::Text, palette().color(QPalette::Text));
    view_->setPalette(own);
}
