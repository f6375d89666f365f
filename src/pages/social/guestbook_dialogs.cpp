/*
 * Builds the guestbook's dialogs. ReplyDialog collects a reply, with emoji tiles appended at the
 * end of the text, and emits sendRequested; whoever sends it switches setSending on and off.
 * buildReactionPicker makes a sheet with one round option per reaction type in the config and
 * calls back with the chosen key. NotePictureViewer is a frameless modal laid over the parent's
 * whole window, with one slide per URL made on first visit. It moves by arrow keys or a sideways
 * swipe of an unzoomed picture and asks for downloads by signal.
 */
#include "pages/social/guestbook_dialogs.h"

#include "pages/files/image_viewer_page.h"
#include "pages/page_context.h"
#include "pages/social/flow_layout.h"
#include "pages/social/social_widgets.h"
#include "widgets/chat_icons.h"
#include "widgets/chinese_text_selection_controls.h"
#include "widgets/painted_look.h"
#include "widgets/saving_guard.h"
#include "widgets/snack_bar_host.h"
#include "widgets/theme.h"
#include "widgets/zoom_image_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A swipe past this share of the width moves to the neighbour.
constexpr double kSwipeShare = 0.18;

}  // namespace

const QStringList& quickReplyEmojis() {
    // Built once, on the first call. The 18 entries, in order, become tiles replyEmoji_0 to
    // replyEmoji_17.
    static const QStringList emojis = {
        QStringLiteral("😊"), QStringLiteral("😂"), QStringLiteral("❤️"), QStringLiteral("👍"),    QStringLiteral("🎉"),
        QStringLiteral("😍"), QStringLiteral("😢"), QStringLiteral("😮"),      QStringLiteral("🤔"), QStringLiteral("👏"),
        QStringLiteral("🙏"), QStringLiteral("💪"), QStringLiteral("🔥"),      QStringLiteral("✨"),    QStringLiteral("🌟"),
        QStringLiteral("💯"), QStringLiteral("🎈"), QStringLiteral("🌈")};
    return emojis;
}

// ---- reply ----

ReplyDialog::ReplyDialog(bool dark, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("replyDialog"));
    setWindowTitle(QStringLiteral("回复留言"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("回复留言"), this);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
    layout->addWidget(title);

    field_ = new QPlainTextEdit(this);
    field_->setObjectName(QStringLiteral("replyField"));
    field_->setAccessibleName(QStringLiteral("回复内容"));
    field_->setPlaceholderText(QStringLiteral("说点什么吧..."));
    // Three lines of text plus 18 px for the padding and border of the style sheet.
    field_->setFixedHeight(field_->fontMetrics().lineSpacing() * 3 + 18);
    field_->setStyleSheet(themedStyleSheet(
        dark ? QStringLiteral(
                   "QPlainTextEdit { color: white; background: @darkInputFill; border: 1px solid @darkInputBorder;"
                   " border-radius: 6px; padding: 4px; }")
             : QStringLiteral("QPlainTextEdit { color: @nearBlack; background: white; border: 1px solid @inputBorder;"
                              " border-radius: 6px; padding: 4px; }")));
    // The placeholder's colour is set by palette per scheme, since the style sheet above does not
    // set it.
    QPalette palette = field_->palette();
    palette.setColor(QPalette::PlaceholderText, dark ? ui_colors::kHairline : ui_colors::kHint);
    field_->setPalette(palette);
    ChineseTextSelectionControls::install(field_);
    layout->addWidget(field_);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("replyEmojis"));
    scroll->setFixedHeight(120);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent; setWidget gives it to the scroll area.
    auto* tiles = new QWidget;
    auto* flow = new FlowLayout(tiles, 8);
    int n = 0;
    for (const QString& emoji : quickReplyEmojis()) {
        auto* tile = new QPushButton(emoji, tiles);
        tile->setObjectName(QStringLiteral("replyEmoji_") + QString::number(n++));
        tile->setAccessibleName(emoji);
        tile->setFixedSize(40, 40);
        tile->setCursor(Qt::PointingHandCursor);
        tile->setStyleSheet(themedStyleSheet(QStringLiteral(
            "QPushButton { background: @inputFill; color: @nearBlack; border: none; border-radius: 8px; font-size: 20px;"
            " padding: 0; }"
            " QPushButton:hover { background: @surfaceGrey; }")));
        connect(tile, &QPushButton::clicked, this, [this, emoji] { appendEmoji(emoji); });
        flow->addWidget(tile);
    }
    scroll->setWidget(tiles);
    layout->addWidget(scroll);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cancel_ = new QPushButton(QStringLiteral("取消"), this);
    cancel_->setObjectName(QStringLiteral("replyCancel"));
    cancel_->setAccessibleName(QStringLiteral("取消"));
    send_ = new QPushButton(QStringLiteral("发送"), this);
    send_->setObjectName(QStringLiteral("replySend"));
    send_->setAccessibleName(QStringLiteral("发送"));
    buttons->addWidget(cancel_);
    buttons->addWidget(send_);
    layout->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &ReplyDialog::reject);
    // Sending never closes the dialog; it only emits the trimmed text. Empty text, or a send
    // already under way, does nothing.
    connect(send_, &QPushButton::clicked, this, [this] {
        const QString text = field_->toPlainText().trimmed();
        if (text.isEmpty() || isSending()) return;
        Q_EMIT sendRequested(text);
    });
    field_->setFocus();
    // Inside the window it was opened from, whatever its emoji row would ask for: the tiles wrap.
    int width = 380;
    // Example: in a window 300 px wide the dialog is min(380, 268) = 268 px; in one 200 px wide,
    // 168 is raised to the floor of 240.
    if (parent) width = std::min(width, parent->window()->width() - 32);
    resize(std::max(width, 240), sizeHint().height());
}

void ReplyDialog::appendEmoji(const QString& emoji) {
    // A fresh cursor at the end of the document, so an emoji is always appended after the text,
    // wherever the caret is.
    QTextCursor cursor(field_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(emoji);
}

ReplyDialog::~ReplyDialog() = default;

void ReplyDialog::setSending(bool sending) {
    // The field's read-only state follows every call; the guard is made or dropped only when the
    // state changes.
    field_->setReadOnly(sending);
    if (sending == isSending()) return;
    if (sending)
        sending_ = std::make_unique<SavingGuard>(this, send_, QList<QWidget*>{cancel_}, QStringLiteral("发送中..."));
    else
        sending_.reset();
}

// ---- reactions ----

QWidget* buildReactionPicker(const Json& config, const std::function<void(const QString& type)>& chosen) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("reactionPickerSheet"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 20, 20, 24);
    layout->setSpacing(16);
    auto* title = new QLabel(QStringLiteral("选择表情回应"), content);
    // The sheet's panel is white in either scheme: its text is the kit's ink.
    setTextLook(title, ui_colors::kInk, 17, QFont::Bold);
    layout->addWidget(title);
    // A config that is not an object, or has no reaction_types, gives a sheet with just its title.
    const Json types = config.is_object() ? config.value("reaction_types", Json()) : Json();
    if (types.is_object() && !types.empty()) {
        auto* options = new QWidget(content);
        auto* flow = new FlowLayout(options, 20);
        for (const auto& [type, emoji] : types.items()) {
            const QString key = QString::fromStdString(type);
            // A type whose value is not a string shows its key instead.
            const QString shown = emoji.is_string() ? json::text(emoji) : key;
            auto* button = new PressableFrame(options);
            button->setObjectName(QStringLiteral("reactionOption_") + key);
            button->setAccessibleName(shown);
            button->setFixedSize(60, 60);
            button->setAttribute(Qt::WA_StyledBackground);
            button->setStyleSheet(themedStyleSheet(QStringLiteral(
                "PressableFrame { background: @surfaceGrey; border-radius: 30px; } PressableFrame:focus { border: 1px solid @accent; }")));
            auto* row = new QVBoxLayout(button);
            row->setContentsMargins(0, 0, 0, 0);
            auto* label = new QLabel(shown.left(16), button);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignCenter);
            label->setStyleSheet(QStringLiteral("font-size: 28px; background: transparent;"));
            row->addWidget(label);
            // chosen is copied into the lambda, so the option still works after the caller's
            // function object has gone.
            button->onClick = [chosen, key] { chosen(key); };
            flow->addWidget(button);
        }
        layout->addWidget(options);
    }
    return content;
}

// ---- pictures ----

NotePictureViewer::NotePictureViewer(PageContext& context, QStringList urls, int index, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog), context_(context), urls_(std::move(urls)) {
    setObjectName(QStringLiteral("notePictureViewer"));
    setModal(true);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    slides_ = new QStackedWidget(this);
    // One empty holder per URL and a matching null in made_; slideAt fills each holder on first
    // visit.
    for (int i = 0; i < urls_.size(); ++i) {
        auto* holder = new QWidget(slides_);
        auto* layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        slides_->addWidget(holder);
        made_.append(nullptr);
    }
    counter_ = new QLabel(this);
    counter_->setObjectName(QStringLiteral("noteViewerCounter"));
    counter_->setAlignment(Qt::AlignCenter);
    counter_->setStyleSheet(
        QStringLiteral("color: white; font-size: 16px; font-weight: 600;"
                       " background: rgba(0, 0, 0, 110); border-radius: 12px; padding: 3px 12px;"));
    auto* close = socialIconButton(QStringLiteral("noteViewerClose"), QStringLiteral("关闭"),
                                   chat_icons::close(Qt::white), this, 28);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    close_ = close;
    auto* download = socialIconButton(QStringLiteral("noteViewerDownload"), QStringLiteral("下载图片"),
                                      chat_icons::download(ui_colors::kNearBlack), this, 26);
    download->setAutoRaise(false);
    download->setFixedSize(52, 52);
    download->setStyleSheet(QStringLiteral("QToolButton { background: white; border: none; border-radius: 26px; }"));
    connect(download, &QToolButton::clicked, this, [this] {
        // The index is checked before the signal goes out, so an empty list asks for nothing.
        if (index_ >= 0 && index_ < urls_.size()) Q_EMIT downloadRequested(urls_[index_]);
    });
    download_ = download;
    // Its own messages ("正在下载图片...") stand above the button, never over it.
    SnackBarHost::keepClearOf(download);
    // Run before host_ is set, so its resizeEvent only places the controls; cover then sets the
    // real geometry.
    goTo(index);
    // The page's own, covering the page's whole window.
    if (parent) {
        host_ = parent->window();
        host_->installEventFilter(this);
    }
    cover();
}

QString NotePictureViewer::counterText() const {
    // A single picture, or none, gets an empty counter, which goTo also hides.
    if (urls_.size() < 2) return {};
    return QStringLiteral("%1 / %2").arg(index_ + 1).arg(urls_.size());
}

ViewerSlide* NotePictureViewer::slideAt(int index) {
    if (index < 0 || index >= urls_.size()) return nullptr;
    if (!made_[index]) {
        QWidget* holder = slides_->widget(index);
        // Zoomable up to three times the size at which the picture covers the screen.
        made_[index] = new ViewerSlide(context_, urls_[index], holder, 3.0);
        holder->layout()->addWidget(made_[index]);
        // The view is filtered so eventFilter can read swipes on it.
        made_[index]->view()->installEventFilter(this);
    }
    return made_[index];
}

// QList::value gives nullptr for an index out of range, as for index_ before the first goTo.
ViewerSlide* NotePictureViewer::currentSlide() const { return made_.value(index_); }

void NotePictureViewer::goTo(int index) {
    if (urls_.isEmpty()) return;
    // Clamped, so going past either end stays on the end picture. Example: with 3 URLs, goTo(3)
    // shows index 2.
    const int target = std::clamp(index, 0, int(urls_.size()) - 1);
    // The slide being left returns to its fitted zoom; staying on the same slide keeps its zoom.
    if (ViewerSlide* old = currentSlide(); old && target != index_) old->view()->resetZoom();
    index_ = target;
    slideAt(index_);
    slides_->setCurrentIndex(index_);
    counter_->setText(counterText());
    counter_->setVisible(urls_.size() >= 2);
    counter_->adjustSize();
    // The counter's size may have changed with its text, so the controls are placed again;
    // resizeEvent ignores its argument.
    resizeEvent(nullptr);
}

void NotePictureViewer::cover() {
    // A dialog is a window of its own, so the host's top-left is taken in global coordinates.
    if (host_) setGeometry(QRect(host_->mapToGlobal(QPoint(0, 0)), host_->size()));
}

bool NotePictureViewer::eventFilter(QObject* watched, QEvent* event) {
    // Re-covering does not end the filtering: the event still reaches the host.
    if (watched == host_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) cover();
    auto* view = qobject_cast<ZoomImageView*>(watched);
    if (!view) return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        pressed_ = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        pressAt_ = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
    } else if (event->type() == QEvent::MouseButtonRelease && pressed_) {
        pressed_ = false;
        // A fitted picture swipes sideways; a zoomed one was panned.
        const int dx = static_cast<QMouseEvent*>(event)->globalPosition().toPoint().x() - pressAt_.x();
        // Example: in a viewer 1000 px wide, a drag longer than 180 px turns the page; dragging
        // left goes to the next picture. The 1.0001 allows for rounding in a fitted zoom.
        if (view->zoom() <= 1.0001 && std::abs(dx) > kSwipeShare * std::max(1, width())) {
            goTo(index_ + (dx < 0 ? 1 : -1));
            // The release is consumed, so the view does not also treat it as the end of a pan.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void NotePictureViewer::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Left:
            goTo(index_ - 1);
            return;
        case Qt::Key_Right:
            goTo(index_ + 1);
            return;
        default:
            // Every other key, Escape among them, gets QDialog's usual handling.
            QDialog::keyPressEvent(event);
    }
}

void NotePictureViewer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ui_colors::kPictureBackdrop);
}

void NotePictureViewer::resizeEvent(QResizeEvent*) {
    // The slides fill the whole viewer, so the close button, counter and download button are
    // raised above them after each placing.
    slides_->setGeometry(rect());
    close_->move(width() - close_->sizeHint().width() - 12, 12);
    counter_->move((width() - counter_->width()) / 2, 18);
    download_->move(width() - download_->width() - 24, height() - download_->height() - 24);
    close_->raise();
    counter_->raise();
    download_->raise();
}
