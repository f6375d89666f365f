/*
 * Builds one message row of the chat: the sender's round avatar, a painted bubble holding text, a
 * picture or a file card, and below it the time and, on the user's own rows, a read mark. The
 * constructor lays everything out for the friend's side and then calls applyLook. applyLook flips
 * direction and alignment by mine_, sets the bubble and the initial, adds or drops the read mark,
 * and ends in applyInk, which recolours every label recorded through tinted from the current
 * palette. An event filter on the bubble turns a 500 ms left hold or a right click into
 * longPressed, and a short left click on the picture into pictureTapped.
 */
#include "pages/social/chat_message_row.h"

#include "models/display_text.h"
#include "models/file_kind.h"
#include "pages/social/private_messages.h"
#include "services/api/api_service.h"
#include "widgets/avatar_url.h"
#include "widgets/chat_icons.h"
#include "widgets/contrast.h"
#include "widgets/icons.h"
#include "widgets/network_image.h"
#include "widgets/painted_look.h"
#include "widgets/scheme_style.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kAvatarSize = 36;
// Pictures are fixed to a square of this side, whatever their own proportions.
constexpr int kPictureSize = 200;

// The bubble: rounded 18, the corner beside the avatar 4; own bubbles on the theme gradient.
class Bubble : public QWidget {
public:
    explicit Bubble(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("chatBubble"));
        // Long text wraps inside this width rather than widening the row.
        setMaximumWidth(520);
    }
    // Called from applyLook each time the side or theme changes; update() repaints with the new
    // fill.
    void setLook(bool mine, const ThemeColors& colors) {
        mine_ = mine;
        colors_ = colors;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset by half a pixel so that the 1 px outline of the friend's bubble lies wholly inside
        // the widget and is not clipped at its edges.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        constexpr double big = 18, small = 4;
        // Only the bottom corner on the avatar's side is small. Own rows have the avatar on the
        // right, so there bl is 18 and br is 4; on friend rows it is the reverse.
        const double bl = mine_ ? big : small, br = mine_ ? small : big;
        QPainterPath path;
        // The path runs clockwise from the end of the top-left corner: top-right, bottom-right,
        // bottom-left, then top-left. Each arc sweeps -90 degrees from where the last edge ended,
        // and an arc's box is twice its radius, e.g. 36×36 for a radius of 18.
        path.moveTo(r.left() + big, r.top());
        path.arcTo(QRectF(r.right() - 2 * big, r.top(), 2 * big, 2 * big), 90, -90);
        path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
        path.arcTo(QRectF(r.left(), r.top(), 2 * big, 2 * big), 180, -90);
        path.closeSubpath();
        // Own bubbles have no outline. The friend's get the outline colour over the scheme's
        // surface, which is read from the application palette at paint time, so a scheme change
        // shows on the next repaint.
        p.setPen(mine_ ? Qt::NoPen : QPen(ui_colors::kBubbleOutline));
        if (mine_)
            p.setBrush(diagonalGradient(r, colors_.gradientStart, colors_.gradientEnd));
        else
            p.setBrush(schemeColors(QApplication::palette().color(QPalette::Window)).surface);
        p.drawPath(path);
    }

private:
    bool mine_ = false;
    ThemeColors colors_;
};

// A line below the bubble, on the chat's ground: its colour, deepened where it would not read.
QColor metaColor(const QColor& wanted) {
    // The ground is read from the current palette on each call, so a later applyInk picks up a
    // scheme change; 4.5 is the contrast passed to readableOn.
    return readableOn(wanted, {schemeColors(QApplication::palette().color(QPalette::Window)).chatGround}, 4.5);
}

// Text goes through cappedForDisplay and is shown as plain text, so markup in a message appears
// literally. The colour is fixed here, unlike the labels made through tinted.
QLabel* styledLabel(const QString& text, const QColor& color, int px, QWidget* parent) {
    auto* label = new QLabel(cappedForDisplay(text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    setTextLook(label, color, px);
    return label;
}

}  // namespace

ChatMessageRow::ChatMessageRow(ApiService& api, Json message, bool mine, const ChatRowStyle& style,
                               const QDateTime& now, QWidget* parent)
    : QWidget(parent), message_(std::move(message)), mine_(mine), style_(style) {
    setObjectName(QStringLiteral("chatMessageRow"));
    // Laid out for the friend's side; own rows run right to left.
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(12, 6, 12, 6);
    row_->setSpacing(8);
    // avatar creates initial_, which applyLook at the end of the constructor needs, so it must run
    // first.
    QWidget* face = avatar(api);

    column_ = new QVBoxLayout;
    column_->setSpacing(4);
    bubble_ = new Bubble(this);
    auto* inner = new QVBoxLayout(bubble_);
    inner->setContentsMargins(14, 10, 14, 10);
    // buildContent runs before the event filters below are installed on the bubble's children, so
    // every content widget it creates gets one.
    inner->addWidget(buildContent(api));
    column_->addWidget(bubble_);

    meta_ = new QHBoxLayout;
    meta_->setSpacing(6);
    // A time of another type is left out: the message still shows.
    const std::optional<QString> createdAt =
        message_.is_object() && message_.contains("created_at") && message_.at("created_at").is_string()
            ? std::optional(message_.at("created_at").get<QString>())
            : std::nullopt;
    // createdAt may be empty and is handed to formatTime as it is; now comes from the caller.
    time_ = styledLabel(private_messages::formatTime(createdAt, now), metaColor(ui_colors::kHint), 11, this);
    time_->setWordWrap(false);
    time_->setObjectName(QStringLiteral("chatMessageTime"));
    meta_->addWidget(time_);
    column_->addLayout(meta_);

    // On the friend's side the order is avatar, column, stretch. With RightToLeft set in
    // applyLook, the stretch ends up on the left and pushes the message to the right.
    row_->addWidget(face, 0, Qt::AlignTop);
    row_->addLayout(column_);
    row_->addStretch(1);

    // Press and hold, or a right click, on the bubble opens the message's actions.
    hold_ = new QTimer(this);
    hold_->setSingleShot(true);
    // Single shot, so one press fires longPressed at most once.
    hold_->setInterval(500);
    connect(hold_, &QTimer::timeout, this, [this] { Q_EMIT longPressed(message_, mine_); });
    bubble_->installEventFilter(this);
    // The filter goes on every widget already inside the bubble, since a press on a label or
    // picture reaches that child and not the bubble.
    for (QWidget* child : bubble_->findChildren<QWidget*>()) child->installEventFilter(this);
    applyLook();
}

// Nothing is rebuilt; only applyLook runs again with the new side and style.
void ChatMessageRow::setOwner(bool mine, const ChatRowStyle& style) {
    mine_ = mine;
    style_ = style;
    applyLook();
}

void ChatMessageRow::applyLook() {
    const Qt::Alignment side = mine_ ? Qt::AlignRight : Qt::AlignLeft;
    row_->setDirection(mine_ ? QBoxLayout::RightToLeft : QBoxLayout::LeftToRight);
    column_->setAlignment(bubble_, side);
    column_->setAlignment(meta_, side);
    static_cast<Bubble*>(bubble_)->setLook(mine_, style_.colors);

    // An empty friend name shows "?"; otherwise left(1) takes the first character, e.g. the first
    // character of a Chinese name.
    const QString friendInitial = style_.friendName.isEmpty() ? QStringLiteral("?") : style_.friendName.left(1);
    initial_->setText(mine_ ? QStringLiteral("M") : friendInitial);
    initial_->setFill(style_.colors.primary);
    // Large, so that it reads at 3:1 on the theme's colour; the ink where white does not.
    setTextLook(initial_, textColorOn(style_.colors.primary, true), 19, QFont::Bold);

    // Only the user's own messages carry "已读" or "未读".
    if (mine_ && !readMark_) {
        // The mark is made once and kept. Its read state, is_read checked against 1 through
        // private_messages::isId, is stored as a property so that applyInk can choose its colour
        // later without reading the message again.
        const bool read = private_messages::isId(message_, "is_read", 1);
        readMark_ = styledLabel(read ? QStringLiteral("已读") : QStringLiteral("未读"), ui_colors::kHint, 11, this);
        readMark_->setWordWrap(false);
        readMark_->setObjectName(QStringLiteral("chatReadMark"));
        readMark_->setProperty("read", read);
        meta_->addWidget(readMark_);
    } else if (!mine_ && readMark_) {
        // A row that turns to the friend's side loses its mark; readMark_ is reset so that turning
        // back creates it again.
        delete readMark_;
        readMark_ = nullptr;
    }
    // Runs last because it colours the labels set up above, including a newly made read mark.
    applyInk();
}

void ChatMessageRow::followScheme() { applyInk(); }

void ChatMessageRow::applyInk() {
    const SchemeColors scheme = schemeColors(QApplication::palette().color(QPalette::Window));
    // Own text takes the best text colour over both ends of the gradient. The friend's text takes
    // the scheme's text colour in a dark scheme and near-black in a light one.
    const QColor textColor = mine_ ? bestTextOn({style_.colors.gradientStart, style_.colors.gradientEnd})
                             : scheme.dark ? scheme.text
                                           : ui_colors::kNearBlack;
    // Each recorded label keeps its own opacity on the shared colour. The file card's "点击下载" uses
    // 0.7, so in a light scheme it is near-black at 70 %.
    for (const Tinted& t : std::as_const(tinted_)) {
        QColor color = textColor;
        color.setAlphaF(t.alpha);
        setTextLook(t.label, color, t.px);
    }
    // Only file messages have a card. Its icon's kind is read back from the fileKind property set
    // when the card was built.
    if (card_) {
        card_->setLook(mine_ ? ui_colors::kOnAccentSoft : scheme.dark ? ui_colors::kDarkInputFill : ui_colors::kInputFill);
        const QColor accent = mine_ ? QColor(Qt::white) : ui_colors::kInfo;
        fileIcon_->setPixmap(
            icons::fileDocument(accent, fileKindMark(FileKind(fileIcon_->property("fileKind").toInt())))
                .pixmap(32, 32));
        download_->setIcon(chat_icons::download(accent));
    }
    setTextLook(time_, metaColor(ui_colors::kHint), 11);
    if (readMark_)
        setTextLook(readMark_, metaColor(readMark_->property("read").toBool() ? ui_colors::kInfo : ui_colors::kHint),
                    11);
    // The friend's bubble is painted in the scheme's surface.
    bubble_->update();
}

QWidget* ChatMessageRow::avatar(ApiService& api) {
    auto* image = new NetworkImage(api.http(), this);
    image->setObjectName(QStringLiteral("chatRowAvatar"));
    image->setFixedSize(kAvatarSize, kAvatarSize);
    image->setCircular(true);
    initial_ = new CircleLabel;
    initial_->setTextFormat(Qt::PlainText);
    // The initial starts white at the font's own pixel size; applyLook then sets it to 19 px bold
    // on the theme colour.
    setTextLook(initial_, Qt::white, QFontInfo(initial_->font()).pixelSize(), QFont::DemiBold);
    initial_->setAlignment(Qt::AlignCenter);
    image->setFallback(initial_);
    // A sender_avatar_url that is not a string counts as none. getFullAvatarUrl joins it with the
    // API's base URL, and an empty result gives an empty QUrl, so the initial shows.
    const auto url =
        getFullAvatarUrl(json::has(message_, "sender_avatar_url") && message_.at("sender_avatar_url").is_string()
                             ? std::optional(message_.at("sender_avatar_url").get<QString>())
                             : std::nullopt,
                         api.apiBaseUrl());
    image->setUrl(url ? QUrl(*url) : QUrl());
    return image;
}

// Only records the label and does not colour it. The colour comes from applyInk, which the
// constructor reaches through applyLook.
QLabel* ChatMessageRow::tinted(const QString& text, int px, double alpha, QWidget* parent) {
    auto* label = new QLabel(cappedForDisplay(text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    tinted_.append({label, px, alpha});
    return label;
}

QWidget* ChatMessageRow::plainText(bool selectable) {
    // A message without content gives an empty label; otherwise the content goes through
    // json::text.
    const QString content = json::has(message_, "content") ? json::text(message_.at("content")) : QString();
    auto* label = tinted(content, 15, 1.0, bubble_);
    label->setObjectName(QStringLiteral("chatMessageText"));
    if (selectable) {
        // Only text messages get selectable text.
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        label->setContextMenuPolicy(Qt::NoContextMenu);  // the right click is the message's long press
    }
    return label;
}

QWidget* ChatMessageRow::buildContent(ApiService& api) {
    const QString type = private_messages::messageType(message_);
    const bool hasInfo = message_.contains("image_info") && message_.at("image_info").is_object();
    if (type == QLatin1String("text")) return plainText(true);
    // Any other type, and an image or file message without an image_info object, shows its content
    // as plain, non-selectable text, e.g. an image message whose image_info is null.
    if (!hasInfo || (type != QLatin1String("image") && type != QLatin1String("file"))) return plainText(false);

    const Json& info = message_.at("image_info");
    const std::optional<qint64> fileId = private_messages::fileId(message_);
    auto* box = new QWidget(bubble_);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    const QString content = json::has(message_, "content") ? json::text(message_.at("content")) : QString();
    // The message's content sits above the picture or the card.
    layout->addWidget(tinted(content, 14, 1.0, box));

    if (type == QLatin1String("image")) {
        QString path =
            info.contains("path") && info.at("path").is_string() ? info.at("path").get<QString>() : QString();
        // A path that already starts with http is used as given. Any other path, including an
        // empty one, goes through buildProtectedFileUrl.
        const QString url = path.startsWith(QLatin1String("http")) ? path : api.buildProtectedFileUrl(path);
        const QString name = info.contains("filename") && info.at("filename").is_string()
                                 ? info.at("filename").get<QString>()
                                 : QStringLiteral("图片");
        auto* picture = new NetworkImage(api.http(), box);
        picture->setObjectName(QStringLiteral("chatPicture"));
        picture->setAccessibleName(QStringLiteral("查看图片"));
        picture->setFixedSize(kPictureSize, kPictureSize);
        picture->setCursor(Qt::PointingHandCursor);
        auto* broken = new QLabel;
        broken->setObjectName(QStringLiteral("chatPictureBroken"));
        broken->setAlignment(Qt::AlignCenter);
        broken->setPixmap(icons::brokenImage(ui_colors::kHint).pixmap(48, 48));
        broken->setStyleSheet(themedStyleSheet(QStringLiteral("background: @surfaceGrey; border-radius: 8px;")));
        picture->setFallback(broken);
        picture->setUrl(QUrl(url));
        // The URL and the name are stored on the widget because eventFilter reads them back when
        // the picture is tapped.
        picture->setProperty("pictureUrl", url);
        picture->installEventFilter(this);
        picture->setProperty("fileName", name);
        layout->addWidget(picture);
        return box;
    }

    const QString name = info.contains("filename") && info.at("filename").is_string()
                             ? info.at("filename").get<QString>()
                             : QStringLiteral("未知文件");
    card_ = new RoundedPanel(8, box);
    card_->setObjectName(QStringLiteral("chatFileCard"));
    auto* cardRow = new QHBoxLayout(card_);
    cardRow->setContentsMargins(12, 12, 12, 12);
    cardRow->setSpacing(10);
    fileIcon_ = new QLabel(card_);
    fileIcon_->setObjectName(QStringLiteral("chatFileIcon"));
    // The kind is kept as an int property so that applyInk can redraw the icon in the side's
    // accent later.
    fileIcon_->setProperty("fileKind", int(fileKindByName(name)));
    cardRow->addWidget(fileIcon_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* nameLabel = tinted(name, 14, 1.0, card_);
    nameLabel->setObjectName(QStringLiteral("chatFileName"));
    nameLabel->setMaximumWidth(220);
    // Caps the name at two lines plus 8 px.
    nameLabel->setMaximumHeight(nameLabel->fontMetrics().lineSpacing() * 2 + 8);
    texts->addWidget(nameLabel);
    texts->addWidget(tinted(QStringLiteral("点击下载"), 12, 0.7, card_));
    cardRow->addLayout(texts, 1);
    download_ = new QToolButton(card_);
    download_->setObjectName(QStringLiteral("chatFileDownload"));
    download_->setAccessibleName(QStringLiteral("下载文件"));
    download_->setToolTip(QStringLiteral("下载文件"));
    download_->setIconSize(QSize(22, 22));
    download_->setAutoRaise(true);
    // fileId and name are captured by value, so a click emits what was known when the card was
    // built; fileId may be empty.
    connect(download_, &QToolButton::clicked, this, [this, fileId, name] { Q_EMIT downloadRequested(fileId, name); });
    cardRow->addWidget(download_);
    layout->addWidget(card_);
    return box;
}

bool ChatMessageRow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            // Only a left press starts the hold; unless it is stopped, the timer emits longPressed
            // after 500 ms.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) hold_->start();
            break;
        case QEvent::MouseButtonRelease: {
            // An inactive timer at release means it already fired, so this was a hold and no tap
            // follows. A short click stops the timer before it fires.
            const bool held = !hold_->isActive();
            hold_->stop();
            auto* widget = qobject_cast<QWidget*>(watched);
            // Only a short left click on the picture emits pictureTapped, with the URL and name
            // stored on it and the message's file id.
            if (!held && widget && widget->objectName() == QLatin1String("chatPicture") &&
                static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                Q_EMIT pictureTapped(widget->property("pictureUrl").toString(), private_messages::fileId(message_),
                                     widget->property("fileName").toString());
            break;
        }
        case QEvent::MouseMove:
            // A move with the left button no longer down cancels a pending hold; moving while
            // still holding does not.
            if (hold_->isActive() && (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton) == 0) hold_->stop();
            break;
        case QEvent::ContextMenu:
            // A right click, or a menu key, emits longPressed at once and is consumed, so no child
            // shows its own context menu.
            Q_EMIT longPressed(message_, mine_);
            return true;
        default:
            break;
    }
    // Presses and releases are not consumed, so text selection in the labels still works.
    return QWidget::eventFilter(watched, event);
}
