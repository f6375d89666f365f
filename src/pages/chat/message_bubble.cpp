/*
 * Builds one chat row: a round avatar beside a bubble, on the right for the user's messages and on
 * the left for the assistant's. chooseBubbleContent sorts a message into one of five kinds, and
 * buildContent puts the matching widget (picture, file card, clamped text or a CategoryTaskList)
 * into the painted frame. The frame's event filter turns presses into taps, long presses and
 * context menus. Those open the text dialogs, and a tap opens the full text only when it lands on
 * the preview area that buildPreviewText records. setCurrentUser, refreshList and moveEvent pass
 * the user and refreshes on to a category list when the bubble holds one.
 */
#include "pages/chat/message_bubble.h"

#include "models/display_text.h"
#include "pages/chat/category_task_list.h"
#include "pages/chat/chat_text_dialog.h"
#include "pages/chat/clamped_text.h"
#include "pages/chat/task_list_widget.h"
#include "pages/page_context.h"
#include "platform/clock.h"
#include "services/api/api_service.h"
#include "services/log_service.h"
#include "widgets/avatar_url.h"
#include "widgets/icons.h"
#include "widgets/navigator.h"
#include "widgets/network_image.h"
#include "widgets/painted_look.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextLayout>
#include <QVBoxLayout>

#include <exception>

namespace {

// Side of the user's bare avatar and of any avatar showing a picture; setPicture switches to it as
// soon as an address is set.
constexpr int kAvatarSide = 30;
// The assistant's default avatar (no picture) is a little larger than a picture.
constexpr int kDefaultAssistantSide = 40;
// Fixed width of a bubble picture; it is also the height until the image has loaded and reported
// its size.
constexpr int kPictureWidth = 200;

// The bubble's ground: every corner round but the lower one on the sender's side.
class BubbleFrame : public QWidget {
public:
    // isUser picks the fill colour and which lower corner gets the small radius.
    BubbleFrame(bool isUser, QWidget* parent) : QWidget(parent), isUser_(isUser) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(isUser_ ? ui_colors::kBubbleMine : ui_colors::kBubbleAssistant);
        const QRectF r = rect();
        // Worked example: a user bubble gets bl = 20 and br = 4, so its lower-right corner, on the
        // sender's side, is nearly square. An assistant bubble swaps them, so its lower-left
        // corner is nearly square.
        const qreal big = 20, small = 4;
        const qreal bl = isUser_ ? big : small, br = isUser_ ? small : big;
        QPainterPath path;
        // The outline runs clockwise from the top edge. Each arcTo rectangle is twice its radius,
        // and a negative sweep turns clockwise in Qt's angles, so the top-right arc goes from 90°
        // (top) to 0° (right).
        path.moveTo(r.left() + big, r.top());
        path.lineTo(r.right() - big, r.top());
        path.arcTo(QRectF(r.right() - 2 * big, r.top(), 2 * big, 2 * big), 90, -90);
        path.lineTo(r.right(), r.bottom() - br);
        path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
        path.lineTo(r.left() + bl, r.bottom());
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
        path.lineTo(r.left(), r.top() + big);
        path.arcTo(QRectF(r.left(), r.top(), 2 * big, 2 * big), 180, -90);
        painter.drawPath(path);
    }

private:
    bool isUser_;
};

// A round avatar: a coloured circle with an icon, covered by the picture once it has loaded.
// Without a picture it has its own side.
class AvatarCircle : public QWidget {
public:
    // bareSide is the side used while no picture is set. The circle ignores the mouse, so presses
    // fall through to the bubble widget beneath it.
    AvatarCircle(QColor ground, QPixmap icon, int bareSide, QWidget* parent)
        : QWidget(parent), ground_(std::move(ground)), icon_(std::move(icon)), bareSide_(bareSide) {
        setFixedSize(bareSide_, bareSide_);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // A missing address and an empty one count the same. An unchanged address returns at once, so
    // repeated calls (as from setCurrentUser) do not reload the image. Otherwise the old image is
    // deleted before the new one is made.
    void setPicture(const std::optional<QString>& address, ApiService& api) {
        if (address.value_or(QString()) == address_) return;
        address_ = address.value_or(QString());
        delete image_;
        image_ = nullptr;
        // Example: the assistant's default circle is 40 wide; given a picture address it shrinks
        // to 30, and clearing the address brings back 40.
        const int side = address_.isEmpty() ? bareSide_ : kAvatarSide;
        setFixedSize(side, side);
        if (address_.isEmpty()) return;
        image_ = new NetworkImage(api.http(), this);
        image_->setObjectName(QStringLiteral("avatarImage"));
        image_->setCircular(true);
        image_->setRingColor(Qt::white);
        // Set after setFixedSize, so rect() is already the new side and the picture fills the
        // whole circle.
        image_->setGeometry(rect());
        image_->setUrl(QUrl(address_));
        image_->show();
    }
    QString address() const { return address_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ground_);
        painter.drawEllipse(rect());
        // Centres the icon by its device-independent size, so a high-DPI pixmap is not pushed off
        // centre. A 20-pixel icon in a 30 circle sits at offset 5.
        const QSize side = icon_.deviceIndependentSize().toSize();
        painter.drawPixmap((width() - side.width()) / 2, (height() - side.height()) / 2, icon_);
    }

private:
    QColor ground_;
    QPixmap icon_;
    int bareSide_;
    QString address_;
    NetworkImage* image_ = nullptr;
};

// An assistant avatar value: an absolute address, a server path completed against the base,
// or none for the default avatar.
std::optional<QString> assistantAvatarAddress(const std::optional<QString>& value, const QString& base) {
    if (!value || value->isEmpty()) return std::nullopt;
    if (value->startsWith(QLatin1String("http"))) return value;
    if (value->startsWith(QLatin1Char('/'))) return getFullAvatarUrl(value, base);
    return std::nullopt;
}

}  // namespace

// The checks run in order, and the first that holds wins. A non-empty image address makes a
// picture. A file name makes a file card only when imageUrl is absent altogether, so an empty but
// present imageUrl falls through to the later checks. The empty-list case needs emptyList and
// addAction both true and a sub-category name. Otherwise the text is tested for a list heading,
// and anything else becomes preview text.
BubbleContent chooseBubbleContent(const ChatMessage& message) {
    if (message.imageUrl && !message.imageUrl->isEmpty()) return {BubbleContentKind::kPicture, {}};
    if (message.fileName && !message.fileName->isEmpty() && !message.imageUrl)
        return {BubbleContentKind::kFileCard, {}};
    if (message.emptyList.value_or(false) && message.addAction.value_or(false) && message.subcategoryName)
        return {BubbleContentKind::kEmptyListWithAdd, {}};
    // Unicode properties: "\s" then also matches the ideographic space of Chinese text.
    static const QRegularExpression listPattern(QStringLiteral("(未完成|当前)(.+?)（共\\s*(\\d+)\\s*[个项条]）"),
                                                QRegularExpression::UseUnicodePropertiesOption);
    // The pattern may match anywhere in the text. Example: "当前工作（共 3 项）" matches, the lazy group
    // captures "工作", and the bubble becomes a category list for "工作". The parentheses are
    // full-width, so ASCII "(共3项)" does not match.
    const QRegularExpressionMatch match = listPattern.match(message.text);
    if (match.hasMatch()) return {BubbleContentKind::kCategoryList, match.captured(2).trimmed()};
    return {BubbleContentKind::kPreviewText, {}};
}

// Counts lines as newlines plus one; the preview clamps at 3 lines. "a\nb\nc" gives 3 and shows no
// link unless it is longer than 150 UTF-16 units; "a\nb\nc\nd" gives 4 and shows the link.
bool shouldShowFullTextLink(const QString& text) { return text.count(QLatin1Char('\n')) + 1 > 3 || text.size() > 150; }

// Every enumerator is listed, so a compiler can warn when a new kind is added. kGeneric breaks out
// to the plain "文件" label.
QString fileTypeLabel(FileKind kind) {
    switch (kind) {
        case FileKind::kImage:
            return QStringLiteral("图片文件");
        case FileKind::kVideo:
            return QStringLiteral("视频文件");
        case FileKind::kAudio:
            return QStringLiteral("音频文件");
        case FileKind::kPdf:
            return QStringLiteral("PDF文档");
        case FileKind::kDocument:
            return QStringLiteral("Word文档");
        case FileKind::kTable:
            return QStringLiteral("Excel表格");
        case FileKind::kSlides:
            return QStringLiteral("PPT演示文稿");
        case FileKind::kArchive:
            return QStringLiteral("压缩文件");
        case FileKind::kText:
            return QStringLiteral("文本文件");
        case FileKind::kGeneric:
            break;
    }
    return QStringLiteral("文件");
}

// A user row is stretch, frame, avatar, which pushes it right; an assistant row is avatar, frame,
// stretch. The bottom margin of 12 spaces consecutive bubbles.
MessageBubble::MessageBubble(const BubbleEnvironment& environment, ChatMessage message, User currentUser,
                             QWidget* parent)
    : QWidget(parent), env_(environment), message_(std::move(message)), user_(std::move(currentUser)) {
    setObjectName(message_.isUser ? QStringLiteral("userBubble") : QStringLiteral("assistantBubble"));
    setAccessibleName(message_.text);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 12);
    row->setSpacing(8);
    frame_ = new BubbleFrame(message_.isUser, this);
    frame_->setObjectName(QStringLiteral("bubbleFrame"));
    // Presses on the frame reach eventFilter, which handles taps, long presses and context menus
    // for the whole bubble.
    frame_->installEventFilter(this);
    auto* inner = new QVBoxLayout(frame_);
    inner->setContentsMargins(14, 10, 14, 10);
    if (message_.isUser) {
        row->addStretch(1);
        row->addWidget(frame_, 0, Qt::AlignTop);
        auto* avatar =
            new AvatarCircle(ui_colors::kHairline,
                             iconPixmap(
                                 QStringLiteral("person"), [] { return icons::personOutline(Qt::gray); }, 20),
                             kAvatarSide, this);
        avatar->setObjectName(QStringLiteral("userAvatar"));
        avatar_ = avatar;
        row->addWidget(avatar_, 0, Qt::AlignTop);
        updateUserAvatar();
    } else {
        auto* avatar =
            new AvatarCircle(ui_colors::kBubbleMine,
                             iconPixmap(
                                 QStringLiteral("psychology"), [] { return icons::psychology(Qt::white); }, 20),
                             kDefaultAssistantSide, this);
        avatar->setObjectName(QStringLiteral("assistantAvatar"));
        // The assistant's avatar comes from the session cache for this user's id. With no usable
        // address the circle keeps its 40-pixel default.
        avatar->setPicture(
            assistantAvatarAddress(env_.context.sessionCaches.assistantAvatar(user_.id), env_.context.api.apiBaseUrl()),
            env_.context.api);
        avatar_ = avatar;
        row->addWidget(avatar_, 0, Qt::AlignTop);
        row->addWidget(frame_, 0, Qt::AlignTop);
        row->addStretch(1);
    }
    // The bubble takes what the row leaves it; its text wraps inside.
    row->setStretch(row->indexOf(frame_), 0);
    // Comes last because the content is added to frame_'s inner layout, which must already exist.
    buildContent();
}

MessageBubble::~MessageBubble() = default;

// Only a user bubble shows the user's avatar, so only it is updated; the assistant's avatar is
// left alone. A category list also gets the new user.
void MessageBubble::setCurrentUser(const User& user) {
    user_ = user;
    if (message_.isUser) updateUserAvatar();
    if (auto* list = qobject_cast<CategoryTaskList*>(contentWidget_)) list->setUser(user_);
}

// An empty-list bubble returns the sub-category name as given, untrimmed. A styled list returns
// the trimmed name captured from the text. Other kinds return an empty string.
QString MessageBubble::listCategory() const {
    if (content_.kind == BubbleContentKind::kEmptyListWithAdd) return message_.subcategoryName.value_or(QString());
    if (content_.kind == BubbleContentKind::kCategoryList) return content_.category;
    return {};
}

// Does nothing unless the content is a CategoryTaskList.
void MessageBubble::refreshList() {
    if (auto* list = qobject_cast<CategoryTaskList*>(contentWidget_)) list->showCurrent();
}

void MessageBubble::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // Placed near the sight again: its list shows what changed meanwhile.
    if (!isParked())
        if (auto* list = qobject_cast<CategoryTaskList*>(contentWidget_)) list->showPending();
}

// setPicture compares addresses, so calling this with an unchanged avatar costs no reload.
void MessageBubble::updateUserAvatar() {
    static_cast<AvatarCircle*>(avatar_)->setPicture(getFullAvatarUrl(user_.avatarUrl, env_.context.api.apiBaseUrl()),
                                                    env_.context.api);
}

// Deletes any earlier content so the bubble can be rebuilt. previewArea_ is cleared because it may
// have been inside that content; buildPreviewText sets it again when text is shown. The "暂无" block
// only logs the flags.
void MessageBubble::buildContent() {
    delete contentWidget_;
    previewArea_ = nullptr;
    content_ = chooseBubbleContent(message_);
    if (message_.text.contains(QStringLiteral("暂无"))) {
        print(QStringLiteral("🔍 [DEBUG] 检测到包含\"暂无\"的消息"));
        print(QStringLiteral("  - text: ") + message_.text);
        print(QStringLiteral("  - emptyList: ") +
              (message_.emptyList ? (*message_.emptyList ? QStringLiteral("true") : QStringLiteral("false"))
                                  : QStringLiteral("null")));
        print(QStringLiteral("  - addAction: ") +
              (message_.addAction ? (*message_.addAction ? QStringLiteral("true") : QStringLiteral("false"))
                                  : QStringLiteral("null")));
        print(QStringLiteral("  - subcategoryName: ") + message_.subcategoryName.value_or(QStringLiteral("null")));
    }
    switch (content_.kind) {
        case BubbleContentKind::kPicture:
            contentWidget_ = buildPicture();
            break;
        case BubbleContentKind::kFileCard:
            contentWidget_ = buildFileCard();
            break;
        case BubbleContentKind::kEmptyListWithAdd:
            print(QStringLiteral("✅ [DEBUG] 显示空列表添加按钮"));
            contentWidget_ = buildEmptyListWithAddButton();
            break;
        case BubbleContentKind::kCategoryList:
            print(QStringLiteral("🎨 [DEBUG] 检测到列表: 类别=") + content_.category);
            print(QStringLiteral("📝 [DEBUG] 消息内容: ") + message_.text.left(50) + QStringLiteral("..."));
            contentWidget_ = buildStyledTaskList(content_.category);
            break;
        case BubbleContentKind::kPreviewText:
            contentWidget_ = buildPreviewText(message_.text);
            break;
    }
    // The new widget is created without a parent, so it is reparented to the frame here and added
    // to the frame's column.
    contentWidget_->setParent(frame_);
    frame_->layout()->addWidget(contentWidget_);
}

// Shows a 200-by-200 picture that takes its own height once loaded, with a hidden "failed" panel
// handed to it as fallback. A caption follows unless the text is empty or exactly "发送了图片".
QWidget* MessageBubble::buildPicture() {
    auto* box = new QWidget;
    box->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* picture = new NetworkImage(env_.context.api.http(), box);
    picture->setObjectName(QStringLiteral("bubblePicture"));
    picture->setCornerRadius(8);
    picture->setRingColor(message_.isUser ? Qt::white : ui_colors::kBubbleMine);
    picture->setFixedSize(kPictureWidth, kPictureWidth);

    auto* failed = new QWidget;
    failed->setObjectName(QStringLiteral("pictureFailed"));
    failed->setAttribute(Qt::WA_StyledBackground);
    failed->setStyleSheet(
        themedStyleSheet(QStringLiteral("#pictureFailed { background: @hairline; border-radius: 8px; }")));
    auto* failedColumn = new QVBoxLayout(failed);
    failedColumn->addStretch(1);
    auto* brokenIcon = new QLabel(failed);
    brokenIcon->setPixmap(iconPixmap(
        QStringLiteral("broken"), [] { return icons::brokenImage(Qt::gray); }, 48));
    brokenIcon->setAlignment(Qt::AlignCenter);
    failedColumn->addWidget(brokenIcon);
    auto* failedText = new QLabel(QStringLiteral("图片加载失败"), failed);
    failedText->setObjectName(QStringLiteral("pictureFailedText"));
    failedText->setAlignment(Qt::AlignCenter);
    failedText->setStyleSheet(themedStyleSheet(QStringLiteral("color: @subtleText;")));
    failedColumn->addWidget(failedText);
    failedColumn->addStretch(1);
    picture->setFallback(failed);
    failed->hide();

    connect(picture, &NetworkImage::loaded, picture, [picture] {
        // Its own proportions at 200 wide, within bounds so a strip or a tower stays readable.
        const QSize size = picture->imageSize();
        // The width check avoids dividing by zero. Example: 800×400 gives 200·400/800 = 100;
        // 100×1000 gives 2000, which is clamped to 400; 1000×50 gives 10, which is raised to 40.
        if (size.width() > 0)
            picture->setFixedHeight(std::clamp(kPictureWidth * size.height() / size.width(), 40, 400));
    });
    connect(picture, &NetworkImage::failed, picture,
            [](const QString& error) { print(QStringLiteral("❌ [图片] 加载失败: ") + error); });
    picture->setUrl(QUrl(*message_.imageUrl));
    column->addWidget(picture);
    if (!message_.text.isEmpty() && message_.text != QStringLiteral("发送了图片"))
        column->addWidget(buildPreviewText(message_.text));
    return box;
}

// fileName is dereferenced without a check; chooseBubbleContent only picks this kind when it is
// present. Colours follow the sender's side.
QWidget* MessageBubble::buildFileCard() {
    const bool user = message_.isUser;
    auto* card = new RoundedPanel(8);
    card->setObjectName(QStringLiteral("fileCard"));
    card->setLook(user ? ui_colors::kOnAccentSoft : ui_colors::kHeaderFill,
                  user ? ui_colors::kOnAccentBorder : ui_colors::kHairline);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    const FileKind kind = fileKindOf(message_.mimeType);
    const QColor iconColor = user ? QColor(Qt::white) : ui_colors::kInfoStrong;
    auto* icon = new QLabel(card);
    icon->setObjectName(QStringLiteral("fileIcon"));
    // The cache key holds the kind number and the sender flag, so each pair gets its own tinted
    // pixmap.
    icon->setPixmap(iconPixmap(
        QStringLiteral("file-%1-%2").arg(int(kind)).arg(user),
        [&] { return icons::fileDocument(iconColor, fileKindMark(kind)); }, 40));
    row->addWidget(icon);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* name = new ClampedText(*message_.fileName, 2, pixelFont(15, QFont::Medium),
                                 user ? QColor(Qt::white) : ui_colors::kBodyText, card);
    name->setObjectName(QStringLiteral("fileName"));
    column->addWidget(name);
    auto* label = new QLabel(fileTypeLabel(kind), card);
    label->setObjectName(QStringLiteral("fileTypeLabel"));
    setTextLook(label, user ? ui_colors::kOnAccentMuted : ui_colors::kSubtleText, 12);
    column->addWidget(label);
    row->addLayout(column, 1);
    return card;
}

// The area and the link ignore the mouse, so presses reach the frame's event filter. A tap inside
// the area, link included, opens the full text. The body is clamped to 3 lines, matching
// shouldShowFullTextLink.
QWidget* MessageBubble::buildPreviewText(const QString& text) {
    auto* area = new QWidget;
    area->setObjectName(QStringLiteral("previewText"));
    area->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* body =
        new ClampedText(text, 3, pixelFont(15), message_.isUser ? QColor(Qt::white) : ui_colors::kBodyText, area);
    body->setObjectName(QStringLiteral("messageText"));
    column->addWidget(body);
    if (shouldShowFullTextLink(text)) {
        auto* link = new QLabel(QStringLiteral("查看完整内容"), area);
        link->setObjectName(QStringLiteral("fullTextLink"));
        setTextLook(link, message_.isUser ? ui_colors::kOnAccentLink : ui_colors::kLink, 13, QFont::Medium);
        link->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(link);
    }
    // Recorded so eventFilter can tell a tap on the text from a tap elsewhere in the bubble.
    previewArea_ = area;
    return area;
}

QWidget* MessageBubble::buildEmptyListWithAddButton() {
    // The sub-category's name as the answer gives it, untrimmed.
    return new CategoryTaskList(env_, message_, user_, CategoryTaskList::Kind::kEmptyListWithAdd,
                                message_.subcategoryName.value_or(QString()));
}

QWidget* MessageBubble::buildStyledTaskList(const QString& category) {
    return new CategoryTaskList(env_, message_, user_, CategoryTaskList::Kind::kStyledList, category);
}

// Only events on the frame are handled here, and returning true consumes them. Non-left buttons
// pass through. A press sets the flags and starts the long-press timer. A release stops it and
// opens the full text only for a short tap on the preview area. A context menu cancels the press
// and opens the selection menu at once.
bool MessageBubble::eventFilter(QObject* watched, QEvent* event) {
    if (watched != frame_) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) return false;
            pressed_ = true;
            longPressed_ = false;
            // The timer is created on the first press and reused for later ones.
            if (!pressTimer_) {
                pressTimer_ = env_.context.clock.createTimer(this);
                connect(pressTimer_.get(), &ClockTimer::timeout, this, [this] {
                    // Stops if the press has already ended, and marks the long press so the
                    // release does not also open the full-text dialog.
                    if (!pressed_) return;
                    longPressed_ = true;
                    showTextSelectionMenu(env_.context, this, message_.text);
                });
            }
            pressTimer_->start(kLongPress, true);
            Q_EMIT pressed();
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton || !pressed_) return false;
            pressed_ = false;
            if (pressTimer_) pressTimer_->stop();
            if (longPressed_) return true;
            // A tap on the text opens the whole of it, short or cut.
            if (previewArea_ &&
                previewArea_->rect().contains(previewArea_->mapFrom(frame_, mouse->position().toPoint())))
                showFullTextDialog(env_.context, this, message_.text);
            return true;
        }
        case QEvent::ContextMenu:
            pressed_ = false;
            if (pressTimer_) pressTimer_->stop();
            showTextSelectionMenu(env_.context, this, message_.text);
            return true;
        default:
            return false;
    }
}

// Hosts the sheet on the navigator's window, passes owner and onChanged along, and returns the
// sheet's result.
QCoro::Task<bool> MessageBubble::showTaskEditSheet(PageContext& context, QString category,
                                                   std::optional<QString> theme, std::function<void()> onChanged,
                                                   QWidget* owner) {
    QWidget* host = context.navigator.window();
    co_return co_await showTaskListSheet(context, host, std::move(category), std::move(theme), std::move(onChanged),
                                         owner);
}

// The selection menu and the full-text view below are the same dialog and differ only in the kind
// passed.
void MessageBubble::showTextSelectionMenu(PageContext& context, QWidget* parent, const QString& text) {
    ChatTextDialog::show(ChatTextDialog::Kind::kSelection, text, context.snackBars, parent);
}

void MessageBubble::showFullTextDialog(PageContext& context, QWidget* parent, const QString& text) {
    ChatTextDialog::show(ChatTextDialog::Kind::kFullText, text, context.snackBars, parent);
}
