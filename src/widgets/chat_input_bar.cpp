/*
 * Builds a chat input row: an attach button, a ChatInputField that sizes itself to its text, a
 * microphone placed inside the field or beside it, and any send button the page adds. The field
 * turns keys into signals, and the bar maps them onto its own signals or onto its SentHistory.
 * SentHistory hands back texts for the field to show. With the microphone inside, the field keeps
 * trailing room for it, and the bar, as the field's event filter, places it again on each resize.
 */
#include "widgets/chat_input_bar.h"

#include "widgets/chinese_text_selection_controls.h"
#include "widgets/icons.h"
#include "widgets/snack_bar_host.h"
#include "widgets/theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>

// Beyond kMaxEntries the oldest entries are dropped. Resetting index_ and draft_ means the next Up
// starts again from the newest entry.
void SentHistory::record(const QString& text) {
    if (entries_.isEmpty() || entries_.last() != text) entries_ << text;
    while (entries_.size() > kMaxEntries) entries_.removeFirst();
    index_ = -1;
    draft_.clear();
}

// The first step saves the typed text as the draft and jumps to the newest entry; later steps walk
// back and stop at the oldest. With entries [a, b]: older("x") gives b, then a, then a again.
std::optional<QString> SentHistory::older(const QString& currentText) {
    if (entries_.isEmpty()) return std::nullopt;
    if (index_ == -1) {
        draft_ = currentText;
        index_ = int(entries_.size()) - 1;
    } else if (index_ > 0) {
        --index_;
    }
    return entries_.at(index_);
}

// Walks toward the newest entry; one step past it ends browsing and returns the saved draft.
// Continuing from index 0 of [a, b]: b, then "x", then nullopt because index_ is back at -1.
std::optional<QString> SentHistory::newer() {
    if (entries_.isEmpty() || index_ == -1) return std::nullopt;
    if (index_ < entries_.size() - 1) return entries_.at(++index_);
    index_ = -1;
    return draft_;
}

namespace {
// Right-hand viewport margin kept for the in-field microphone, also used to place it.
constexpr int kMicrophoneRoom = 34;
}  // namespace

ChatInputField::ChatInputField(int padding, QWidget* parent) : QPlainTextEdit(parent), padding_(padding) {
    // Tab moves focus instead of inserting a tab. Both scroll bars start off, and fitHeight turns
    // the vertical one on only past kMaxVisibleLines.
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    ChineseTextSelectionControls::install(this);
    // Every edit fits the height again; the direct call sizes the empty field before any edit.
    connect(document(), &QTextDocument::contentsChanged, this, &ChatInputField::fitHeight);
    fitHeight();
}

void ChatInputField::setText(const QString& text) {
    setPlainText(text);
    moveCursor(QTextCursor::End);
}

void ChatInputField::setTrailingRoom(int width) { setViewportMargins(0, 0, width, 0); }

// Plain Enter submits and inserts nothing; Shift+Enter inserts the newline itself. Up and Down
// with no modifier never reach the base class, so they browse history instead of moving the caret.
// With a modifier they go to the base class.
void ChatInputField::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !(event->modifiers() & Qt::ShiftModifier)) {
        Q_EMIT submitted();
        return;
    }
    if (enter) {
        textCursor().insertText(QStringLiteral("\n"));
        return;
    }
    if (event->key() == Qt::Key_Up && event->modifiers() == Qt::NoModifier) {
        Q_EMIT historyOlder();
        return;
    }
    if (event->key() == Qt::Key_Down && event->modifiers() == Qt::NoModifier) {
        Q_EMIT historyNewer();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// The base handler runs first, so focused is emitted once the field already has focus.
void ChatInputField::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    Q_EMIT focused();
}

// A width change can rewrap the text into more or fewer lines, so the height is fitted again.
void ChatInputField::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    fitHeight();
}

// The plain text layout counts the document's height in lines, wrapped ones included. The field
// grows up to a few of them; only then does it scroll, with a bar.
void ChatInputField::fitHeight() {
    const int lines = int(document()->size().height());
    setVerticalScrollBarPolicy(lines > kMaxVisibleLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    const int chrome = padding_ + 2 * frameWidth() + int(2 * document()->documentMargin());
    // Example: padding 8, frame 1 and document margin 4 give a chrome of 18. With a line spacing
    // of 20, three lines give 78, and seven lines clamp to five, giving 118 with the bar. The
    // guard skips setFixedHeight once height and minimum match, so the resize that follows
    // settles.
    const int height = chrome + std::clamp(lines, 1, kMaxVisibleLines) * fontMetrics().lineSpacing();
    if (height != this->height() || minimumHeight() != height) setFixedHeight(height);
}

ChatInputBar::ChatInputBar(const ChatInputLook& look, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chatInputBar"));
    SnackBarHost::keepClearOf(this);
    row_ = new QHBoxLayout(this);
    row_->setSpacing(8);
    attach_ = new QToolButton(this);
    attach_->setObjectName(look.attachName);
    attach_->setToolTip(look.attachLabel);
    attach_->setAccessibleName(look.attachLabel);
    attach_->setAutoRaise(true);
    attach_->setIconSize(QSize(24, 24));
    attach_->setCursor(Qt::PointingHandCursor);
    row_->addWidget(attach_, 0, Qt::AlignBottom);

    field_ = new ChatInputField(look.fieldPadding, this);
    field_->setObjectName(look.fieldName);
    field_->setAccessibleName(look.fieldLabel);
    field_->setPlaceholderText(look.placeholder);
    row_->addWidget(field_, 1, Qt::AlignBottom);

    // Inside the field, the button is the field's child and floats over the reserved margin;
    // beside it, it is one more item of the row.
    microphone_ = new QToolButton(look.microphoneInField ? static_cast<QWidget*>(field_) : this);
    microphone_->setObjectName(look.microphoneName);
    microphone_->setAccessibleName(QStringLiteral("语音输入"));
    microphone_->setToolTip(QStringLiteral("语音输入"));
    microphone_->setAutoRaise(true);
    microphone_->setCursor(Qt::PointingHandCursor);
    if (look.microphoneInField) {
        microphone_->setIconSize(QSize(22, 22));
        field_->setTrailingRoom(kMicrophoneRoom);
        // The bar filters the field's events only in this case, to follow its resizes.
        field_->installEventFilter(this);
    } else {
        microphone_->setIconSize(QSize(24, 24));
        row_->addWidget(microphone_, 0, Qt::AlignBottom);
    }

    connect(attach_, &QToolButton::clicked, this, &ChatInputBar::attachRequested);
    connect(field_, &ChatInputField::submitted, this, &ChatInputBar::sendRequested);
    connect(microphone_, &QToolButton::clicked, this, &ChatInputBar::microphoneClicked);
    // The current text goes along so the first Up keeps it as the draft.
    connect(field_, &ChatInputField::historyOlder, this, [this] { browse(history_.older(field_->text())); });
    connect(field_, &ChatInputField::historyNewer, this, [this] { browse(history_.newer()); });
    // Stores the colours and, through setListening, gives the microphone its first icon.
    setMicrophoneColors(ui_colors::kHint, ui_colors::kAlert);
}

void ChatInputBar::setSendButton(QAbstractButton* button) {
    row_->addWidget(button, 0, Qt::AlignBottom);
    connect(button, &QAbstractButton::clicked, this, &ChatInputBar::sendRequested);
}

void ChatInputBar::browse(std::optional<QString> text) {
    // nullopt leaves the field as it is, for example Down while not browsing.
    if (text) field_->setText(*text);
}

void ChatInputBar::setListening(bool listening) {
    listening_ = listening;
    microphone_->setIcon(icons::microphone(listening ? recording_ : idle_, listening));
    // The dynamic property lets style sheets tell the listening state apart.
    microphone_->setProperty("listening", listening);
}

void ChatInputBar::setMicrophoneColors(const QColor& idle, const QColor& recording) {
    idle_ = idle;
    recording_ = recording;
    // Applies the current state again so the icon takes the new colours at once.
    setListening(listening_);
}

bool ChatInputBar::eventFilter(QObject* watched, QEvent* event) {
    // The microphone inside the field keeps to its right end.
    if (watched == field_ && event->type() == QEvent::Resize) {
        const QRect inside = field_->contentsRect();
        // Example: contents from x 0 to 299, top 0 and 40 high put the 32 px button at x 267, y 4.
        microphone_->setGeometry(inside.right() - kMicrophoneRoom + 2, inside.top() + (inside.height() - 32) / 2, 32,
                                 32);
    }
    // The event is never consumed, so the field still handles its own resize.
    return QWidget::eventFilter(watched, event);
}
