#include "pages/social/chat_page.h"

#include "async/async.h"
#include "pages/page_context.h"
#include "pages/social/chat_attachments.h"
#include "pages/social/chat_header.h"
#include "pages/social/chat_message_view.h"
#include "pages/social/chat_moderation.h"
#include "pages/social/friend_input_bar.h"
#include "pages/social/private_messages.h"
#include "platform/clock.h"
#include "services/api/api_service.h"
#include "services/log_service.h"
#include "widgets/attachment_sender.h"
#include "widgets/avatar_url.h"
#include "widgets/contrast.h"
#include "widgets/dictation_controller.h"
#include "widgets/icons.h"
#include "widgets/navigator.h"
#include "widgets/network_image.h"
#include "widgets/painted_look.h"
#include "widgets/progress_ring.h"
#include "widgets/scheme_style.h"
#include "widgets/snack_bar_host.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QCoroFuture>
#include <QEvent>
#include <QPainter>
#include <QFuture>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrentRun>

#include <chrono>
#include <tuple>
#include <utility>

using namespace std::chrono_literals;

namespace {

constexpr auto kPollInterval = 5s;
constexpr int kScrollDelaysMs[] = {0, 16, 80, 180, 320};

QCoro::Task<> markReadQuietly(ApiService& api, QList<qint64> ids) {
    try {
        co_await api.markMessagesAsRead(std::move(ids));
    } catch (const std::exception&) {
        // The next load sends them again while the backend still reports them unread.
    }
}

// Lets the values go on a pool thread: freeing a conversation of thousands of messages at once
// would hold the event loop as long as reading it did.
template <typename... T>
void releaseOnPool(T&&... values) {
    QThreadPool::globalInstance()->start(
        [held = std::make_tuple(std::forward<T>(values)...)]() mutable { held = decltype(held)(); });
}

// A press anywhere in the message area takes the focus from the field.
class FocusDropper : public QObject {
public:
    FocusDropper(QWidget* area, QWidget* field) : QObject(area), field_(field) { area->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) field_->clearFocus();
        return false;
    }

private:
    QWidget* field_;
};

}  // namespace

ChatPage::ChatPage(PageContext& context, qint64 friendId, QString friendName, QWidget* parent)
    : QWidget(parent), context_(context), friendId_(friendId), friendName_(std::move(friendName)) {
    setObjectName(QStringLiteral("chatPage"));
    // Its ground painted: a style sheet here would be polished into every message row, and a
    // palette of its own would be given back by the next polish.
    setAttribute(Qt::WA_OpaquePaintEvent);
    dictation_ = new DictationController(context_.clock, context_.snackBars, {.steps = true, .stale = {}}, this);
    moderation_ =
        new ChatModeration(context_, this, friendId_, friendName_, [this] { return findLatestIncomingMessageId(); });
    attachments_ = new ChatAttachments(context_, this, friendId_, [this] { return loadMessages(); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    header_ = new ChatHeader(context_.api, friendName_, this);
    connect(header_, &ChatHeader::backClicked, this, [this] { context_.navigator.pop(); });
    connect(header_, &ChatHeader::menuChosen, this,
            [this](const QString& v) { fireAndForget(handleTopMenuAction(v)); });
    layout->addWidget(header_);

    area_ = new QStackedWidget(this);
    area_->setObjectName(QStringLiteral("chatMessageArea"));
    auto* spinnerPage = new QWidget(area_);
    auto* spinner = new ProgressRing(getThemePrimaryColor(theme_), spinnerPage);
    spinner->setObjectName(QStringLiteral("chatLoading"));
    spinner->setFixedSize(36, 36);
    (new QVBoxLayout(spinnerPage))->addWidget(spinner, 0, Qt::AlignCenter);
    area_->addWidget(spinnerPage);
    empty_ = buildEmptyState();
    area_->addWidget(empty_);
    view_ = new ChatMessageView(context_.api, context_.clock, {themeColors(theme_), friendName_}, area_);
    connect(view_, &ChatMessageView::longPressed, this,
            [this](const Json& m, bool own) { fireAndForget(showMessageActionSheet(m, own)); });
    connect(view_, &ChatMessageView::pictureTapped, this,
            [this](const QString& url, std::optional<qint64> id, const QString& name) {
                fireAndForget(attachments_->showImageViewer(url, id, name));
            });
    connect(view_, &ChatMessageView::downloadRequested, this, [this](std::optional<qint64> id, const QString& name) {
        fireAndForget(attachments_->downloadMessageFile(id, name));
    });
    area_->addWidget(view_);
    layout->addWidget(area_, 1);

    input_ = new FriendInputBar(this);
    layout->addWidget(input_);
    dictation_->setInputBar(input_);
    new FocusDropper(area_, input_->field());
    connect(input_, &ChatInputBar::sendRequested, this, [this] { fireAndForget(sendMessage()); });
    connect(input_, &ChatInputBar::attachRequested, this,
            [this] { fireAndForget(attachments_->showAttachmentSheet()); });
    connect(input_->field()->document(), &QTextDocument::contentsChanged, this, &ChatPage::updateSendButton);
    connect(input_->field(), &ChatInputField::focused, this, [this] {
        QTimer::singleShot(250, this, [this] {
            if (input_->field()->hasFocus()) scheduleScrollToBottom(false);
        });
    });
    applyGround();
    // The desktop's scheme turned: the ground turns, and the rows built take their colours again
    // in place.
    whenSchemeTurns(this, [this](bool) {
        applyGround();
        for (ChatMessageRow* row : view_->rows()) row->followScheme();
    });
    applyTheme();
    showArea();

    fireAndForget(loadMessages());
    fireAndForget(getCurrentUserId());
    fireAndForget(dictation_->initialize());
    poll_ = context_.clock.createTimer(this);
    connect(poll_.get(), &ClockTimer::timeout, this, [this] { fireAndForget(loadMessages(true, true)); });
    poll_->start(kPollInterval, false);
}

ChatPage::~ChatPage() = default;

QWidget* ChatPage::buildEmptyState() {
    auto* empty = new QWidget(area_);
    empty->setObjectName(QStringLiteral("chatEmpty"));
    auto* layout = new QVBoxLayout(empty);
    layout->addStretch();
    auto* icon = new QLabel(empty);
    icon->setPixmap(icons::chatBubble(ui_colors::kEmptyStateIcon).pixmap(64, 64));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto* text = new QLabel(QStringLiteral("还没有消息\n快来打个招呼吧！"), empty);
    text->setObjectName(QStringLiteral("chatEmptyText"));
    text->setAlignment(Qt::AlignCenter);
    emptyText_ = text;
    layout->addWidget(text);
    layout->addStretch();
    return empty;
}

QColor ChatPage::ground() const { return schemeColors(QApplication::palette().color(QPalette::Window)).chatGround; }

void ChatPage::applyGround() {
    // The ground follows the desktop's scheme, as Qt's own widgets do.
    const QColor chatGround = ground();
    view_->setGround(chatGround);
    setTextLook(emptyText_, readableOn(ui_colors::kHint, {chatGround}, 4.5), 15);
    update();
}

void ChatPage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), ground()); }

void ChatPage::updateSendButton() { input_->updateSendButton(sending_, themeColors(theme_)); }

void ChatPage::applyTheme() {
    header_->setPrimary(getThemePrimaryColor(theme_));
    updateSendButton();
}

void ChatPage::showArea() {
    if (loading_)
        area_->setCurrentIndex(0);
    else if (messages_->empty())
        area_->setCurrentWidget(empty_);
    else
        area_->setCurrentWidget(view_);
}

QList<ChatMessageRow*> ChatPage::rows() const { return view_->rows(); }

QCoro::Task<> ChatPage::loadMessages(bool scrollToBottom, bool silent) {
    QPointer self(this);
    const quint64 number = ++loadsStarted_;
    if (!silent) {
        loading_ = true;
        showArea();
    }
    try {
        Json list = co_await context_.api.getConversation(friendId_);
        if (!self) co_return;
        // Read on a pool thread: a poll of thousands of messages never holds the event loop.
        // The reading comes back by pointer and is moved out, so no copy of it stays in the future
        // to be freed on the event loop.
        QFuture<std::shared_ptr<private_messages::Reading>> reading =
            QtConcurrent::run([list = std::move(list), shown = view_->shownMessages(), applied = appliedSignature_,
                               friendId = friendId_, userId = currentUserId_]() mutable {
                return std::make_shared<private_messages::Reading>(private_messages::readConversation(
                    std::move(list), std::move(shown), std::move(applied), friendId, userId));
            });
        private_messages::Reading answer = std::move(*co_await reading);
        if (!self) {
            releaseOnPool(std::move(answer));
            co_return;
        }
        // A poll started before a send may answer after it: never go back to its older list.
        if (number < loadApplied_) {
            releaseOnPool(std::move(answer));
            if (!silent && loading_) {
                loading_ = false;
                showArea();
            }
            Q_EMIT conversationLoaded();
            co_return;
        }
        loadApplied_ = number;
        const bool changed = answer.signature != appliedSignature_;
        const std::optional<QString> avatar = answer.avatar ? *answer.avatar : friendAvatar_;
        const bool avatarChanged = avatar != friendAvatar_;
        // The list replaced, when it is, goes with the answer.
        std::shared_ptr<const Json> replaced;
        if (changed || avatarChanged) {
            if (changed) {
                // Worked out against another list than the one shown now: compared again here.
                if (!answer.messages || answer.shown != view_->shownMessages())
                    private_messages::compareConversation(answer, view_->shownMessages());
                // Unchanged messages keep their rows; only changed and new ones in sight are built.
                view_->setMessages(answer.messages, answer.diff);
                replaced = std::exchange(messages_, answer.list);
                appliedSignature_ = std::move(answer.signature);
            }
            if (avatarChanged || !header_->avatar()->url().isValid()) {
                friendAvatar_ = avatar;
                const auto url = getFullAvatarUrl(friendAvatar_, context_.api.apiBaseUrl());
                header_->avatar()->setUrl(url ? QUrl(*url) : QUrl());
            }
        }
        if (!silent) loading_ = false;
        if (changed || avatarChanged || !silent) showArea();
        if (scrollToBottom && (!silent || changed)) scheduleScrollToBottom(!silent);
        if (!answer.unread.isEmpty()) fireAndForget(markReadQuietly(context_.api, answer.unread));
        releaseOnPool(std::move(answer), std::move(replaced));
    } catch (const std::exception& e) {
        if (!self) co_return;
        if (!silent) {
            loading_ = false;
            showArea();
            context_.snackBars.showMessage(QStringLiteral("加载失败: ") + attachmentFailureText(e));
        }
    }
    Q_EMIT conversationLoaded();
}

QCoro::Task<> ChatPage::getCurrentUserId() {
    QPointer self(this);
    try {
        const User user = co_await context_.api.getUserProfile();
        if (!self) co_return;
        currentUserId_ = user.id;
        theme_ = user.theme;
        print(QStringLiteral("🎨 [ChatPage] 获取用户主题: ") + user.theme);
        applyTheme();
        // Own messages move to the right and take the theme's colours, in place.
        view_->setOwner(currentUserId_, {themeColors(theme_), friendName_});
    } catch (const std::exception& e) {
        print(QStringLiteral("获取用户ID失败: ") + attachmentFailureText(e));
    }
}

// Retried over the next frames, so rows measured late still end in sight; a newer request
// replaces the older one.
void ChatPage::scheduleScrollToBottom(bool animate) {
    const int token = ++scrollRequests_;
    bool first = true;
    for (int delay : kScrollDelaysMs) {
        const bool animated = first && animate;
        first = false;
        QTimer::singleShot(delay, this, [this, token, animated] {
            if (token != scrollRequests_) return;
            // After the next frame, so the rows just added have their size.
            QTimer::singleShot(0, this, [this, token, animated] {
                if (token == scrollRequests_) view_->scrollToBottom(animated);
            });
        });
    }
}

QCoro::Task<> ChatPage::sendMessage(std::optional<QString> text) {
    // What the field shows is what is sent, edits after a dictation included.
    const QString chosen = text && !text->trimmed().isEmpty() ? *text : input_->field()->text();
    const QString trimmed = chosen.trimmed();
    if (trimmed.isEmpty() || sending_) co_return;
    // Set before the first wait, so a second press while this one waits sends nothing.
    sending_ = true;
    updateSendButton();
    input_->history().record(trimmed);
    QPointer self(this);
    co_await dictation_->finish();
    if (!self) co_return;
    try {
        co_await context_.api.sendPrivateMessage(trimmed, friendId_);
        if (!self) co_return;
        input_->field()->clear();
        dictation_->clearText();
        co_await loadMessages(false);
        if (!self) co_return;
        scheduleScrollToBottom(true);
    } catch (const std::exception& e) {
        if (self)
            context_.snackBars.showMessage(QStringLiteral("发送失败: ") + attachmentFailureText(e),
                                           SnackBarHost::Tone::kError);
    }
    if (!self) co_return;
    sending_ = false;
    updateSendButton();
}

QCoro::Task<> ChatPage::showMessageActionSheet(Json message, bool mine) {
    co_await moderation_->showMessageActionSheet(std::move(message), mine);
}

QCoro::Task<> ChatPage::handleTopMenuAction(QString value) {
    co_await moderation_->handleTopMenuAction(std::move(value));
}

std::optional<qint64> ChatPage::findLatestIncomingMessageId() const {
    return private_messages::latestIncomingId(*messages_, friendId_);
}

bool ChatPage::isListening() const { return dictation_->isListening(); }

int ChatPage::voiceAttempt() const { return dictation_->session(); }

QCoro::Task<> ChatPage::toggleSpeechRecognition() { co_await dictation_->toggle(); }
