/*
 * Runs the assistant chat page: a top bar with menu, unread badge and new-chat button, the message
 * list, a thinking row, the quick buttons and the input bar, stacked over a ground that is a theme
 * colour, a custom colour or a network picture with a veil. currentUser_ drives the input bar's
 * theme, the list's user and the background, and applyUser pushes it to all three. Sent text or
 * files go to the API; every answer passes through handleAssistantResponse, which appends the
 * reply, reports detected plans, hands detected reminders to the system and, when asked, opens the
 * security-code dialog.
 */
#include "pages/chat/main_chat_page.h"

#include "async/async.h"
#include "pages/chat/assistant_input_bar.h"
#include "pages/chat/chat_attachment_flow.h"
#include "pages/chat/message_list.h"
#include "pages/chat/quick_button_area.h"
#include "pages/chat/reminder_dialogs.h"
#include "pages/chat/reminder_hand_off.h"
#include "pages/chat/security_code_dialog.h"
#include "pages/page_context.h"
#include "platform/clock.h"
#include "platform/key_value_store.h"
#include "services/api/api_service.h"
#include "services/api_error.h"
#include "services/log_service.h"
#include "services/siri_shortcut_service.h"
#include "services/speech_service.h"
#include "widgets/avatar_url.h"
#include "widgets/contrast.h"
#include "widgets/dictation_controller.h"
#include "widgets/icons.h"
#include "widgets/network_image.h"
#include "widgets/progress_ring.h"
#include "widgets/slim_top_bar.h"
#include "widgets/snack_bar_host.h"
#include "widgets/theme.h"
#include "widgets/unread_badge.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

MainChatPage::MainChatPage(PageContext& context, User user, qint64 unreadCount, std::function<void()> openDrawer,
                           QWidget* parent)
    : QWidget(parent), context_(context), givenUser_(user), currentUser_(std::move(user)) {
    setObjectName(QStringLiteral("mainChatPage"));
    dictation_ =
        new DictationController(context_.clock, context_.snackBars,
                                {.stale = QStringLiteral("🎤 [MainChatPage] 忽略过期的语音回调, 会话: ")}, this);
    // The bubbles' callbacks hold the page through a QPointer and do nothing once it is gone;
    // list_ is created further down, and these run only after construction.
    bubbles_ = std::make_unique<BubbleEnvironment>(BubbleEnvironment{context_, dictation_->speech(),
                                                                     [self = QPointer(this)](const QString& category) {
                                                                         if (self) self->list_->refreshLists(category);
                                                                     },
                                                                     [self = QPointer(this)](const QString& text) {
                                                                         if (self) self->showReminderDialog(text);
                                                                     }});

    backgroundImage_ = new NetworkImage(context_.api.http(), this);
    backgroundImage_->setObjectName(QStringLiteral("chatBackgroundImage"));
    backgroundImage_->hide();
    veil_ = new QWidget(this);
    veil_->setObjectName(QStringLiteral("chatBackgroundVeil"));
    veil_->setAttribute(Qt::WA_StyledBackground);
    veil_->setStyleSheet(themedStyleSheet(QStringLiteral("#chatBackgroundVeil { background: @chatBackgroundVeil; }")));
    veil_->hide();
    // The veil appears only when a picture has loaded and the background is still a picture, so a
    // load that finishes after a switch to a colour stays bare.
    connect(backgroundImage_, &NetworkImage::loaded, veil_, [this] { veil_->setVisible(background_.isImage()); });
    // On failure the veil goes and the theme colour painted by paintGround shows through.
    connect(backgroundImage_, &NetworkImage::failed, this, [this](const QString& error) {
        veil_->hide();
        print(QStringLiteral("❌ [背景图片] 加载失败: ") + error);
    });

    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("chatContent"));
    auto* layout = new QVBoxLayout(content_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new SlimTopBar(icons::moreDots(ui_colors::kInkLabel), QStringLiteral("打开菜单"), std::move(openDrawer),
                               content_);
    bar_ = bar;
    bar->leadingButton()->setObjectName(QStringLiteral("menuButton"));
    badge_ = new UnreadBadge(bar);
    badge_->setObjectName(QStringLiteral("menuBadge"));
    // The badge sits second in the bar's row; the stretch added after it pushes the new-chat
    // button to the row's end.
    bar->row()->insertWidget(1, badge_);
    bar->row()->addStretch(1);
    auto* newChat = new QToolButton(bar);
    newChat->setObjectName(QStringLiteral("newChatButton"));
    newChat->setToolTip(QStringLiteral("新对话"));
    newChat->setAccessibleName(QStringLiteral("新对话"));
    newChat->setAutoRaise(true);
    newChat_ = newChat;
    // Its icon comes from applyBarColors, which picks a colour against the current ground.
    newChat->setIconSize(QSize(20, 20));
    bar->row()->addWidget(newChat);
    connect(newChat, &QToolButton::clicked, this, &MainChatPage::startNewConversation);
    layout->addWidget(bar);

    list_ = new MessageList(*bubbles_, content_);
    layout->addWidget(list_, 1);

    thinkingRow_ = new QWidget(content_);
    thinkingRow_->setObjectName(QStringLiteral("thinkingRow"));
    auto* thinking = new QHBoxLayout(thinkingRow_);
    thinking->setContentsMargins(16, 4, 16, 4);
    auto* spinner = new ProgressRing(brand::kSeed, thinkingRow_);
    spinner->setFixedSize(16, 16);
    thinking->addWidget(spinner);
    auto* thinkingText = new QLabel(QStringLiteral("AI 正在思考..."), thinkingRow_);
    thinkingText->setObjectName(QStringLiteral("thinkingText"));
    thinkingText->setStyleSheet(themedStyleSheet(QStringLiteral("color: @subtleText;")));
    thinking->addWidget(thinkingText);
    thinking->addStretch(1);
    thinkingRow_->hide();
    layout->addWidget(thinkingRow_);

    // The order of addWidget calls sets the stacking in the column: the quick buttons land between
    // the thinking row and the input bar.
    showQuickButtonArea();

    input_ = new AssistantInputBar(content_);
    layout->addWidget(input_);
    dictation_->setInputBar(input_);
    connect(input_, &ChatInputBar::sendRequested, this, [this] { fireAndForget(sendMessage()); });
    attachments_ = new ChatAttachmentFlow(context_, this);
    connect(input_, &ChatInputBar::attachRequested, this, &MainChatPage::openAttachmentSheet);
    // Tapping the list takes focus from the field, which can close a soft keyboard.
    connect(list_, &MessageList::tapped, input_->field(), [this] { input_->field()->clearFocus(); });

    setUnreadCount(unreadCount);
    // Needs input_, list_, bar_, newChat_ and the background widgets, so it comes after all of
    // them are built.
    applyUser();

    // The avatar key is mirrored before the first bubble reads it, so a fresh install shows the
    // configured assistant avatar at once.
    loadAiAvatarFromServer();
    addWelcomeMessage();
    // Runs in the background; on success the fetched user replaces currentUser_ and is applied
    // again.
    fireAndForget(refreshUserProfile());
    loadChatBackgroundFromStorage();
    fireAndForget(dictation_->initialize());
    donateSiriShortcut();
    loadQuickButtonData();
}

MainChatPage::~MainChatPage() = default;

bool MainChatPage::isListening() const { return dictation_->isListening(); }

SpeechService& MainChatPage::speechService() const { return dictation_->speech(); }

// ---- start ----

void MainChatPage::addWelcomeMessage() {
    ChatMessage welcome;
    welcome.text = kWelcomeText;
    welcome.isUser = false;
    welcome.time = context_.clock.now().toLocalTime();
    appendMessage(std::move(welcome));
}

QCoro::Task<> MainChatPage::refreshUserProfile() {
    QPointer self(this);
    std::exception_ptr failure;
    std::optional<User> fetched;
    try {
        fetched = co_await context_.api.getUserProfile();
    } catch (const OwnerGone&) {
        // OwnerGone is passed on; any other failure is only logged below and the user shown stays
        // as it was.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        print(QStringLiteral("刷新用户资料失败: ") + errorDisplayText(failure));
        co_return;
    }
    currentUser_ = *fetched;
    applyUser();
}

void MainChatPage::loadChatBackgroundFromStorage() {
    try {
        // A failed read is logged and leaves customBackground_ as it was; the background is
        // applied either way.
        customBackground_ = context_.settings.getString(QStringLiteral("chat_background"));
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ [MainChatPage] 加载本地背景失败: ") + QString::fromUtf8(e.what()));
    }
    applyBackground();
}

void MainChatPage::loadAiAvatarFromServer() {
    // Without a user id there is no key, so nothing is stored or removed.
    if (!currentUser_.id) return;
    try {
        const QString key = QStringLiteral("sorvela_avatar_") + QString::number(*currentUser_.id);
        const QString avatar = currentUser_.aiAvatarUrl.value_or(QString());
        if (!avatar.isEmpty()) {
            context_.settings.setString(key, avatar);
            print(QStringLiteral("✅ 从服务器加载AI头像: ") + avatar);
        } else {
            // An empty or missing avatar address removes the key, so an old address never lingers
            // for this user.
            context_.settings.remove(key);
            print(QStringLiteral("🧹 当前用户未设置AI头像，已清理本地缓存"));
        }
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ 加载AI头像失败: ") + QString::fromUtf8(e.what()));
    }
}

void MainChatPage::donateSiriShortcut() {
    // An instance of its own that only donates: the home view's keeps the platform's calls.
    auto* shortcuts = new SiriShortcutService(nullptr, SiriShortcutService::kDonatesOnly, this);
    fireAndForget(shortcuts->donateVoiceRecordShortcut());
}

void MainChatPage::loadQuickButtonData() { quickButtons_->loadAll(); }

void MainChatPage::showQuickButtonArea() {
    // Created here as well as added, so loadQuickButtonData and startNewConversation rely on the
    // constructor having called this first.
    quickButtons_ = new QuickButtonArea(context_, content_);
    static_cast<QVBoxLayout*>(content_->layout())->addWidget(quickButtons_);
    connect(quickButtons_, &QuickButtonArea::stateChanged, this,
            [this](QuickButtonState state) { quickButtonState_ = state; });
    connect(quickButtons_, &QuickButtonArea::sendRequested, this,
            [this](const QString& name) { fireAndForget(sendMessage(name)); });
    connect(quickButtons_, &QuickButtonArea::reminderRequested, this, [this] { showReminderDialog(); });
}

void MainChatPage::openAttachmentSheet() { fireAndForget(attachments_->showAttachmentSheet()); }

QCoro::Task<> MainChatPage::presentSecurityDialog(ChatResponse response) {
    // The resumed answer is applied as any chat answer, while the page is still there.
    auto apply = [](QPointer<MainChatPage> page, ChatResponse resumed) -> QCoro::Task<> {
        if (page) co_await page->handleAssistantResponse(std::move(resumed));
    };
    SecurityCodeFlow flow{
        context_.api, context_.snackBars, window(),
        [apply, page = QPointer(this)](ChatResponse resumed) { return apply(page, std::move(resumed)); }, this};
    co_await ::presentSecurityDialog(std::move(flow), std::move(response));
}

void MainChatPage::showReminderDialog(std::optional<QString> prefilledContent) {
    ReminderDialogs::of(context_, this)->showReminderDialog(std::move(prefilledContent));
}

// ---- the bar, the list and the user ----

void MainChatPage::setUnreadCount(qint64 count) {
    unreadCount_ = count;
    badge_->setCount(count);
}

QString MainChatPage::badgeText() const { return badge_->isHidden() ? QString() : badge_->text(); }

QList<ChatMessage> MainChatPage::messages() const { return list_->messages(); }

void MainChatPage::setUser(User user) {
    // Only a new id or theme counts; a user that differs in other fields alone changes nothing
    // here.
    if (user.id == givenUser_.id && user.theme == givenUser_.theme) return;
    const bool themeChanged = user.theme != givenUser_.theme;
    givenUser_ = user;
    currentUser_ = std::move(user);
    // A new theme shows the user's own background or the theme's colour.
    if (themeChanged) customBackground_.reset();
    applyUser();
}

void MainChatPage::applyUser() {
    input_->setTheme(currentUser_.theme);
    list_->setCurrentUser(currentUser_);
    applyBackground();
}

void MainChatPage::applyBackground() {
    const ChatBackground next = resolveChatBackground(customBackground_, currentUser_);
    // A picture loads again when its path changes or while no valid address has been set yet, as
    // on the first call.
    const bool imageChanged = next.imagePath != background_.imagePath || !backgroundImage_->url().isValid();
    background_ = next;
    if (background_.isImage()) {
        if (imageChanged) {
            // The veil stays hidden until the new picture's loaded signal.
            veil_->hide();
            const std::optional<QString> address = getFullAvatarUrl(background_.imagePath, context_.api.apiBaseUrl());
            // A path that gives no full address sets an empty URL.
            backgroundImage_->setUrl(QUrl(address.value_or(QString())));
        }
        backgroundImage_->show();
    } else {
        backgroundImage_->hide();
        veil_->hide();
    }
    applyBarColors();
    // On a colour the list paints the same ground itself; a picture shows through it.
    QColor listGround;
    if (!background_.isImage()) {
        // The ground is painted into one pixel to read back the colour actually shown: the
        // background colour composited over the theme colour, even when it is translucent.
        QImage ground(1, 1, QImage::Format_ARGB32);
        QPainter painter(&ground);
        paintGround(painter, ground.rect());
        painter.end();
        listGround = ground.pixelColor(0, 0);
    }
    // On a picture listGround stays an invalid QColor.
    list_->setGround(listGround);
    update();
}

void MainChatPage::applyBarColors() {
    // Over a picture the bar gets a veil of the theme's own ground, so its icons read whatever
    // the picture holds; on a colour the icons take the colour's side.
    const QColor themeGround = themeChatBackgroundColor(currentUser_.theme);
    QColor ground = background_.isImage() ? themeGround : background_.color;
    QColor veil = Qt::transparent;
    if (background_.isImage()) {
        // For example a dark theme ground gives a veil of 0x1C1C1E at alpha 170; its opaque form
        // is the colour the icons are chosen against.
        veil = isDarkGround(themeGround) ? QColor(0x1C, 0x1C, 0x1E, 170) : QColor(0xFF, 0xFF, 0xFF, 190);
        ground = veil;
        ground.setAlpha(255);
    }
    bar_->setGround(ground, veil);
    const QColor icon = iconColorOn(ground);
    bar_->leadingButton()->setIcon(icons::moreDots(icon));
    newChat_->setIcon(icons::plus(icon));
}

void MainChatPage::paintGround(QPainter& painter, const QRect& rect) const {
    // The theme's colour is always the ground: a picture that does not load leaves it showing.
    painter.fillRect(rect, themeChatBackgroundColor(currentUser_.theme));
    // A colour background is painted over the theme colour, so a translucent colour blends with
    // it.
    if (!background_.isImage()) painter.fillRect(rect, background_.color);
}

void MainChatPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintGround(painter, rect());
}

void MainChatPage::resizeEvent(QResizeEvent*) {
    // The picture, the veil and the content share the page's rect; creation order stacks the
    // content on top.
    backgroundImage_->setGeometry(rect());
    veil_->setGeometry(rect());
    content_->setGeometry(rect());
}

void MainChatPage::appendMessage(ChatMessage message) { list_->append(std::move(message), currentUser_); }

void MainChatPage::startNewConversation() {
    list_->clear();
    addWelcomeMessage();
    quickButtonState_ = QuickButtonState::kVisible;
    // Both the cached state and the area are set, so the page's copy matches what the area shows.
    quickButtons_->setState(QuickButtonState::kVisible);
}

void MainChatPage::setLoading(bool loading) {
    isLoading_ = loading;
    thinkingRow_->setVisible(loading);
}

void MainChatPage::showSnackBar(const QString& text) { context_.snackBars.showMessage(text); }

void MainChatPage::scheduleScrollToBottom() { list_->scheduleScrollToBottom(); }

// ---- sending and answers ----

QCoro::Task<> MainChatPage::sendMessage(std::optional<QString> given) {
    QPointer self(this);
    QString text;
    // Text is taken from the first non-blank of: the given text, the typed field, the dictated
    // text; it is trimmed only after the choice.
    if (given && !given->trimmed().isEmpty())
        text = *given;
    else if (!input_->field()->text().trimmed().isEmpty())
        text = input_->field()->text();
    else
        text = dictation_->text();
    text = text.trimmed();
    if (text.isEmpty()) co_return;

    // Recorded before sending, so the history keeps the text even when the send fails.
    input_->history().record(text);
    // Dictation is finished first, before the field and the dictated text are cleared.
    co_await dictation_->finish();
    if (!self) co_return;
    // Cleared now, not when the answer comes, so what is typed meanwhile is kept.
    input_->field()->clear();
    dictation_->clearText();

    ChatMessage mine;
    mine.text = text;
    mine.isUser = true;
    mine.time = context_.clock.now().toLocalTime();
    appendMessage(std::move(mine));
    setLoading(true);
    scheduleScrollToBottom();

    std::exception_ptr failure;
    std::optional<ChatResponse> answer;
    try {
        answer = co_await context_.api.sendMessage(text);
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        setLoading(false);
        showSnackBar(QStringLiteral("发送失败: ") + errorDisplayText(failure));
        // The text is not lost: it goes back unless something new was typed meanwhile.
        if (input_->field()->text().isEmpty()) input_->field()->setText(text);
        co_return;
    }
    co_await handleAssistantResponse(std::move(*answer));
}

QCoro::Task<> MainChatPage::sendMessageWithFile(QString message, qint64 fileId, std::optional<QString> imageUrl,
                                                std::optional<QString> fileName, std::optional<QString> mimeType) {
    QPointer self(this);
    // No entry in the sent-text history, and the quick buttons stay as they are.
    ChatMessage mine;
    mine.text = message;
    mine.isUser = true;
    mine.time = context_.clock.now().toLocalTime();
    mine.imageUrl = std::move(imageUrl);
    mine.fileName = std::move(fileName);
    mine.mimeType = std::move(mimeType);
    appendMessage(std::move(mine));
    setLoading(true);
    scheduleScrollToBottom();

    std::exception_ptr failure;
    try {
        // handleAssistantResponse is awaited inside the try, so a failure there also ends in the
        // "发送失败" snack bar.
        ChatResponse answer = co_await context_.api.sendMessage(message, fileId);
        if (!self) co_return;
        co_await handleAssistantResponse(std::move(answer));
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // A successful send or a page that is gone ends here without touching the loading row.
    if (!self || !failure) co_return;
    setLoading(false);
    showSnackBar(QStringLiteral("发送失败: ") + errorDisplayText(failure));
}

QCoro::Task<> MainChatPage::handleAssistantResponse(ChatResponse response) {
    QPointer self(this);
    // An empty reply adds no bubble; the plans, reminders and verification below are still
    // handled.
    if (!response.response.isEmpty()) {
        ChatMessage answer;
        answer.text = response.response;
        answer.isUser = false;
        answer.time = context_.clock.now().toLocalTime();
        answer.emptyList = response.emptyList;
        answer.subcategoryName = response.subcategoryName;
        answer.addAction = response.addAction;
        appendMessage(std::move(answer));
    }
    setLoading(false);
    if (response.detectedPlans && !response.detectedPlans->isEmpty())
        showSnackBar(QStringLiteral("已自动添加 ") + QString::number(response.detectedPlans->size()) +
                     QStringLiteral(" 个工作计划"));
    if (response.detectedReminders && !response.detectedReminders->isEmpty()) {
        SnackBarHost* snacks = &context_.snackBars;
        ReminderHandOff handOff{context_.settings, context_.deviceReminders, context_.reminderScheduler,
                                [snacks](const QString& text) { snacks->showMessage(text); }};
        // Not awaited: the reminder sync runs on while the answer's remaining steps go ahead.
        fireAndForget(syncRemindersToSystem(std::move(handOff), *response.detectedReminders));
    }
    scheduleScrollToBottom();
    if (response.needsVerification) {
        // Awaited last, after the scroll is scheduled, so the answer is already on screen when the
        // dialog opens.
        co_await presentSecurityDialog(std::move(response));
        if (!self) co_return;
    }
}
