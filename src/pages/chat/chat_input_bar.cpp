/*
 * Holds the sent-text history and the input widgets. SentHistory keeps up to kMaxEntries texts and
 * a browsing index, which is -1 while not browsing. The field turns bare Up and Down into signals,
 * and the bar answers them by asking the history and putting the result into the field. The
 * field's height follows its document between one line and kMaxVisibleLines. The bar's setTheme
 * recolours the send button, the attach icon, the microphone and the field's style sheet together.
 */
#include "pages/chat/chat_input_bar.h"

#include "widgets/chinese_text_selection_controls.h"
#include "widgets/contrast.h"
#include "widgets/icons.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QTextBlock>
#include <QToolButton>

void SentHistory::record(const QString& text) {
    // Only a repeat of the last entry is skipped; the same text sent after another one is added
    // again.
    if (entries_.isEmpty() || entries_.last() != text) entries_ << text;
    while (entries_.size() > kMaxEntries) entries_.removeFirst();
    // Recording ends browsing: the index goes back to -1 and the saved draft is dropped.
    index_ = -1;
    draft_.clear();
}

std::optional<QString> SentHistory::older(const QString& currentText) {
    if (entries_.isEmpty()) return std::nullopt;
    if (index_ == -1) {
        // The first step back saves what is typed, so newer can restore it after passing the
        // newest entry.
        draft_ = currentText;
        index_ = int(entries_.size()) - 1;
    } else if (index_ > 0) {
        --index_;
    }
    return entries_.at(index_);
}

std::optional<QString> SentHistory::newer() {
    if (entries_.isEmpty() || index_ == -1) return std::nullopt;
    // For example, with three entries and index 1, newer shows entry 2; one more Down leaves
    // browsing and returns the draft.
    if (index_ < entries_.size() - 1) return entries_.at(++index_);
    index_ = -1;
    return draft_;
}

namespace {
// Width kept free at the field's right, used both as the viewport margin and for placing the
// microphone button.
constexpr int kMicrophoneRoom = 34;

// The round send button on the theme's gradient.
class SendButton : public QToolButton {
public:
    explicit SendButton(QWidget* parent) : QToolButton(parent) {
        setFixedSize(40, 40);
        setIcon(icons::send(Qt::white));
        setIconSize(QSize(20, 20));
        setCursor(Qt::PointingHandCursor);
    }
    void setTheme(const QString& theme) {
        theme_ = theme;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(themeGradient(theme_, QRectF(rect())));
        painter.drawEllipse(rect());
        // The icon is centred in the 40 pixel circle and shifted one pixel right: (40 - 20) / 2 +
        // 1 = 11.
        const QRect iconRect((width() - 20) / 2 + 1, (height() - 20) / 2, 20, 20);
        icon().paint(&painter, iconRect);
    }

private:
    QString theme_;
};
}  // namespace

ChatInputField::ChatInputField(QWidget* parent) : QTextEdit(parent) {
    setObjectName(QStringLiteral("messageInput"));
    setAccessibleName(QStringLiteral("输入消息"));
    setPlaceholderText(QStringLiteral("输入消息..."));
    // Plain text only, so pasted formatting is dropped.
    setAcceptRichText(false);
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLineWrapMode(QTextEdit::WidgetWidth);
    QFont font = this->font();
    font.setPixelSize(16);
    setFont(font);
    document()->setDocumentMargin(6);
    // The right margin keeps the text from running under the microphone, a child of the field
    // placed in resizeEvent.
    setViewportMargins(0, 0, kMicrophoneRoom, 0);
    ChineseTextSelectionControls::install(this);
    microphone_ = new QToolButton(this);
    microphone_->setObjectName(QStringLiteral("microphoneButton"));
    microphone_->setAccessibleName(QStringLiteral("语音输入"));
    microphone_->setToolTip(QStringLiteral("语音输入"));
    microphone_->setAutoRaise(true);
    microphone_->setIconSize(QSize(22, 22));
    microphone_->setCursor(Qt::PointingHandCursor);
    // Every edit re-fits the height; the first call sizes the empty field to one line.
    connect(document(), &QTextDocument::contentsChanged, this, &ChatInputField::fitHeight);
    fitHeight();
}

void ChatInputField::setText(const QString& text) {
    setPlainText(text);
    // The cursor goes to the end, so a recalled text can be typed on at once.
    moveCursor(QTextCursor::End);
}

void ChatInputField::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter without Shift only emits submitted and inserts nothing; the text stays in the field.
    if (enter && !(event->modifiers() & Qt::ShiftModifier)) {
        Q_EMIT submitted();
        return;
    }
    if (enter) {
        // Shift+Enter inserts the break itself instead of passing the key on.
        textCursor().insertText(QStringLiteral("\n"));
        return;
    }
    // Only a bare Up or Down browses, even inside a multi-line text; with a modifier the key goes
    // to QTextEdit as usual.
    if (event->key() == Qt::Key_Up && event->modifiers() == Qt::NoModifier) {
        Q_EMIT historyOlder();
        return;
    }
    if (event->key() == Qt::Key_Down && event->modifiers() == Qt::NoModifier) {
        Q_EMIT historyNewer();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void ChatInputField::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    const QRect inside = contentsRect();
    // A 32 pixel button, centred vertically and placed 2 pixels in from the reserved room's left
    // edge.
    microphone_->setGeometry(inside.right() - kMicrophoneRoom + 2, inside.top() + (inside.height() - 32) / 2, 32, 32);
    fitHeight();
}

void ChatInputField::fitHeight() {
    const QFontMetrics metrics(font());
    // Both frame borders and both document margins; for example a 1 pixel frame and a margin of 6
    // give 14.
    const int frame = 2 * frameWidth() + int(2 * document()->documentMargin());
    const int oneLine = metrics.lineSpacing() + frame;
    const int cap = metrics.lineSpacing() * kMaxVisibleLines + frame;
    // The document is laid out at the viewport width first, so its height reflects the real
    // wrapping.
    document()->setTextWidth(viewport()->width());
    const int wanted = int(document()->size().height()) + 2 * frameWidth();
    // Past the cap the height stops growing and the vertical scroll bar, set to appear as needed,
    // takes over.
    const int height = std::clamp(wanted, oneLine, cap);
    // The height is set only when it changes, which avoids a resize and another fitHeight for
    // every keystroke.
    if (height != this->height()) setFixedHeight(height);
}

ChatInputBar::ChatInputBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chatInputBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 12);
    row->setSpacing(8);
    attach_ = new QToolButton(this);
    attach_->setObjectName(QStringLiteral("attachButton"));
    attach_->setToolTip(QStringLiteral("添加"));
    attach_->setAccessibleName(QStringLiteral("添加"));
    attach_->setAutoRaise(true);
    attach_->setIcon(icons::plus(ui_colors::kAttachIcon));
    attach_->setIconSize(QSize(24, 24));
    row->addWidget(attach_, 0, Qt::AlignBottom);
    field_ = new ChatInputField(this);
    field_->setStyleSheet(themedStyleSheet(
        QStringLiteral("QTextEdit { background: white; border: 1px solid @inputBorder; border-radius: 18px; }")));
    row->addWidget(field_, 1, Qt::AlignBottom);
    auto* send = new SendButton(this);
    send->setObjectName(QStringLiteral("sendButton"));
    send->setAccessibleName(QStringLiteral("发送"));
    send->setToolTip(QStringLiteral("发送"));
    send_ = send;
    row->addWidget(send_, 0, Qt::AlignBottom);

    connect(attach_, &QToolButton::clicked, this, &ChatInputBar::attachRequested);
    connect(send_, &QToolButton::clicked, this, &ChatInputBar::sendRequested);
    connect(field_, &ChatInputField::submitted, this, &ChatInputBar::sendRequested);
    connect(field_->microphone(), &QToolButton::clicked, this, &ChatInputBar::microphoneClicked);
    // Up passes the current text so the history can keep it as the draft.
    connect(field_, &ChatInputField::historyOlder, this, [this] { browse(history_.older(field_->text())); });
    connect(field_, &ChatInputField::historyNewer, this, [this] { browse(history_.newer()); });
    // Starts with the microphone idle and the light theme.
    setListening(false);
    setTheme(QStringLiteral("light"));
}

void ChatInputBar::browse(std::optional<QString> text) {
    // nullopt leaves the field as it is.
    if (text) field_->setText(*text);
}

void ChatInputBar::setListening(bool listening) {
    QToolButton* mic = field_->microphone();
    const bool dark = theme_ == QLatin1String("dark");
    // On the dark field the usual grey falls under 3:1.
    const QColor idle = dark ? iconColorOn(ui_colors::kDarkInputFill) : ui_colors::kSubtleText;
    mic->setIcon(icons::microphone(listening ? ui_colors::kRecording : idle, listening));
    mic->setProperty("listening", listening);
}

void ChatInputBar::setTheme(const QString& theme) {
    theme_ = theme;
    // send_ is made as a SendButton in the constructor, so the cast holds.
    static_cast<SendButton*>(send_)->setTheme(theme);
    const bool dark = theme == QLatin1String("dark");
    attach_->setIcon(icons::plus(dark ? iconColorOn(themeChatBackgroundColor(theme)) : ui_colors::kAttachIcon));
    // The listening state is read back from the button's property, so the new idle colour applies
    // without changing that state.
    setListening(field_->microphone()->property("listening").toBool());
    field_->setStyleSheet(
        dark
        ? themedStyleSheet(QStringLiteral("QTextEdit { background: @darkInputFill; color: white; border: 1px solid "
                                                "@darkInputBorder; border-radius: 18px; }"))
        : themedStyleSheet(QStringLiteral("QTextEdit { background: white; color: @bodyText; border: 1px "
                                                "solid @inputBorder; border-radius: 18px; }")));
}
