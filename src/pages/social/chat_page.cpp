#include "pages/social/chat_page.h"

#include "models/display_text.h"
#include "pages/page_context.h"
#include "pages/social/chat_action_sheet.h"
#include "pages/social/chat_icons.h"
#include "pages/social/chat_message_row.h"
#include "pages/social/chat_message_view.h"
#include "pages/social/chat_picture_viewer.h"
#include "pages/social/private_messages.h"
#include "pages/social/report_dialog.h"
#include "platform/clock.h"
#include "platform/owned_wait.h"
#include "services/api/api_service.h"
#include "services/api_error.h"
#include "services/async.h"
#include "services/download_service.h"
#include "services/log_service.h"
#include "services/speech_service.h"
#include "widgets/avatar_url.h"
#include "widgets/chinese_text_selection_controls.h"
#include "widgets/friend_reminder_dialog.h"
#include "widgets/icons.h"
#include "widgets/navigator.h"
#include "widgets/network_image.h"
#include "widgets/progress_dialog.h"
#include "widgets/progress_ring.h"
#include "widgets/snack_bar_host.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QClipboard>
#include <QCoroSignal>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

using namespace std::chrono_literals;

namespace {

constexpr auto kPollInterval = 5s;
constexpr int kScrollDelaysMs[] = {0, 16, 80, 180, 320};
const ImagePickOptions kPictureLimits{1920, 1920, 85};

// A failure whose text is shown as it is, without the "Exception: " of other errors.
class PlainFailure : public std::runtime_error {
public:
    explicit PlainFailure(const QString& text) : std::runtime_error(text.toStdString()) {}
};

QString failureText(const std::exception& e) {
    if (dynamic_cast<const PlainFailure*>(&e) || dynamic_cast<const PickerError*>(&e) ||
        dynamic_cast<const DownloadError*>(&e))
        return QString::fromUtf8(e.what());
    return errorDisplayText(e);
}

// The stored file's id of an upload answer: file.id, else file_id.
std::optional<qint64> uploadedId(const Json& answer) {
    if (answer.is_object() && answer.contains("file") && answer.at("file").is_object())
        if (const auto id = json::lenientId(answer.at("file"), "id")) return id;
    return json::lenientId(answer, "file_id");
}

QCoro::Task<> markReadQuietly(ApiService& api, QList<qint64> ids) {
    try {
        co_await api.markMessagesAsRead(std::move(ids));
    } catch (const std::exception&) {
        // The next load sends them again while the backend still reports them unread.
    }
}

QToolButton* iconButton(const QString& name, const QString& label, const QIcon& icon, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAccessibleName(label);
    button->setToolTip(label);
    button->setIcon(icon);
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    // A round frame for hover and focus instead of the square focus rectangle.
    button->setStyleSheet(themedStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: 18px; padding: 6px; background: transparent;"
                       " outline: none; }"
                       "QToolButton:hover, QToolButton:focus { background: @backHover; }")));
    return button;
}

}  // namespace

ChatPage::ChatPage(PageContext& context, qint64 friendId, QString friendName, QWidget* parent)
    : QWidget(parent), context_(context), friendId_(friendId), friendName_(std::move(friendName)) {
    setObjectName(QStringLiteral("chatPage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(themedStyleSheet(QStringLiteral("#chatPage { background: @chatBackground; }")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildHeader(layout);

    area_ = new QStackedWidget(this);
    area_->setObjectName(QStringLiteral("chatMessageArea"));
    auto* spinnerPage = new QWidget(area_);
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    spinner_ = new ProgressRing(getThemePrimaryColor(theme_), spinnerPage);
    spinner_->setObjectName(QStringLiteral("chatLoading"));
    spinner_->setFixedSize(36, 36);
    spinnerLayout->addWidget(spinner_, 0, Qt::AlignCenter);
    area_->addWidget(spinnerPage);

    empty_ = new QWidget(area_);
    empty_->setObjectName(QStringLiteral("chatEmpty"));
    auto* emptyLayout = new QVBoxLayout(empty_);
    emptyLayout->addStretch();
    auto* emptyIcon = new QLabel(empty_);
    emptyIcon->setPixmap(icons::chatBubble(ui_colors::kEmptyStateIcon).pixmap(64, 64));
    emptyIcon->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(emptyIcon);
    auto* emptyText = new QLabel(QStringLiteral("还没有消息\n快来打个招呼吧！"), empty_);
    emptyText->setObjectName(QStringLiteral("chatEmptyText"));
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setStyleSheet(themedStyleSheet(QStringLiteral("color: @hint; font-size: 15px;")));
    emptyLayout->addWidget(emptyText);
    emptyLayout->addStretch();
    area_->addWidget(empty_);

    view_ = new ChatMessageView(context_.api, context_.clock, {themeColors(theme_), friendName_}, area_);
    connect(view_, &ChatMessageView::longPressed, this,
            [this](const Json& m, bool own) { fireAndForget(showMessageActionSheet(m, own)); });
    connect(view_, &ChatMessageView::pictureTapped, this,
            [this](const QString& url, std::optional<qint64> id, const QString& name) {
                fireAndForget(showImageViewer(url, id, name));
            });
    connect(view_, &ChatMessageView::downloadRequested, this,
            [this](std::optional<qint64> id, const QString& name) { fireAndForget(downloadMessageFile(id, name)); });
    area_->addWidget(view_);
    area_->installEventFilter(this);
    layout->addWidget(area_, 1);

    speech_ = new SpeechService(context_.clock, this);
    buildInputBar(layout);
    showArea();

    fireAndForget(loadMessages());
    fireAndForget(getCurrentUserId());
    fireAndForget(initializeSpeech());
    poll_ = context_.clock.createTimer(this);
    connect(poll_.get(), &ClockTimer::timeout, this, [this] { fireAndForget(loadMessages(true, true)); });
    poll_->start(kPollInterval, false);
}

// Stops a running dictation.
ChatPage::~ChatPage() { speech_->dispose(); }

void ChatPage::buildHeader(QVBoxLayout* layout) {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("chatTitleBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(themedStyleSheet(
        QStringLiteral("#chatTitleBar { background: white; border-bottom: 1px solid @surfaceGrey; }")));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 6, 8, 6);
    row->setSpacing(8);
    QToolButton* back = iconButton(
        QStringLiteral("chatBackButton"), QStringLiteral("返回"), icons::arrowBack(ui_colors::kIconStrong), bar);
    connect(back, &QToolButton::clicked, this, [this] { context_.navigator.pop(); });
    row->addWidget(back);

    headerAvatar_ = new NetworkImage(context_.api.http(), bar);
    headerAvatar_->setObjectName(QStringLiteral("chatFriendAvatar"));
    headerAvatar_->setFixedSize(36, 36);
    headerAvatar_->setCircular(true);
    headerInitial_ = new QLabel(friendName_.isEmpty() ? QStringLiteral("?") : friendName_.left(1));
    headerInitial_->setTextFormat(Qt::PlainText);
    headerInitial_->setAlignment(Qt::AlignCenter);
    headerAvatar_->setFallback(headerInitial_);
    row->addWidget(headerAvatar_);

    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    auto* name = new QLabel(cappedForDisplay(friendName_, 100), bar);
    name->setObjectName(QStringLiteral("chatFriendName"));
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(themedStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700; color: @nearBlack;")));
    names->addWidget(name);
    auto* online = new QLabel(QStringLiteral("在线"), bar);
    online->setObjectName(QStringLiteral("chatOnline"));
    online->setStyleSheet(themedStyleSheet(QStringLiteral("font-size: 12px; color: @positive;")));
    names->addWidget(online);
    row->addLayout(names, 1);

    menuButton_ = iconButton(QStringLiteral("chatMenuButton"),
                                            QStringLiteral("更多"), icons::moreDots(ui_colors::kIconStrong), bar);
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(menuButton_);
    menu->setObjectName(QStringLiteral("chatTopMenu"));
    const struct {
        const char* value;
        QString text;
        QIcon icon;
    } entries[] = {
        {"reminder", QStringLiteral("设置提醒"), chat_icons::alarmAdd(ui_colors::kWarning)},
         {"report", QStringLiteral("举报最近消息"), chat_icons::flag(ui_colors::kWarning)},
          {"block", QStringLiteral("拉黑对方"), chat_icons::block(ui_colors::kAlert)},
         };
    for (const auto& entry : entries) {
        QAction* action = menu->addAction(entry.icon, entry.text);
        action->setObjectName(QStringLiteral("chatMenu_") + QLatin1String(entry.value));
        connect(action, &QAction::triggered, this,
                [this, value = QString::fromLatin1(entry.value)] { fireAndForget(handleTopMenuAction(value)); });
    }
    menuButton_->setMenu(menu);
    row->addWidget(menuButton_);
    layout->addWidget(bar);
    applyTheme();
}

void ChatPage::buildInputBar(QVBoxLayout* layout) {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("chatInputBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(
        themedStyleSheet(QStringLiteral("#chatInputBar { background: white; border-top: 1px solid @surfaceGrey; }")));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    QToolButton* attach = iconButton(
        QStringLiteral("chatAttachButton"), QStringLiteral("发送图片或文件"), icons::plus(ui_colors::kIcon), bar);
    connect(attach, &QToolButton::clicked, this, [this] { fireAndForget(showAttachmentSheet()); });
    row->addWidget(attach, 0, Qt::AlignBottom);

    input_ = new QPlainTextEdit(bar);
    input_->setObjectName(QStringLiteral("chatInput"));
    input_->setAccessibleName(QStringLiteral("消息"));
    input_->setPlaceholderText(QStringLiteral("说点什么..."));
    input_->setTabChangesFocus(true);
    input_->setStyleSheet(
        themedStyleSheet(QStringLiteral("QPlainTextEdit { background: @inputFill; border-radius: 18px;"
                                         " padding: 6px 12px; font-size: 15px; border: none; }")));
    input_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    input_->installEventFilter(this);
    ChineseTextSelectionControls::install(input_);
    // The field grows with its text, up to a few lines; only then does it scroll, with a bar.
    const auto fitInput = [this] {
        constexpr int kMaxLines = 5;
        const int lines = int(input_->document()->size().height());
        input_->setVerticalScrollBarPolicy(lines > kMaxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        // The padding (12) and the document's margins (8) around the lines.
        input_->setFixedHeight(20 + std::clamp(lines, 1, kMaxLines) * input_->fontMetrics().lineSpacing());
    };
    connect(input_->document(), &QTextDocument::contentsChanged, this, [this, fitInput] {
        fitInput();
        updateSendButton();
    });
    fitInput();
    row->addWidget(input_, 1);
    micButton_ = iconButton(QStringLiteral("chatMicButton"),
                                           QStringLiteral("语音输入"), icons::microphone(ui_colors::kHint, false), bar);
    connect(micButton_, &QToolButton::clicked, this, [this] { fireAndForget(toggleSpeechRecognition()); });
    row->addWidget(micButton_, 0, Qt::AlignBottom);

    sendButton_ = new QPushButton(bar);
    sendButton_->setObjectName(QStringLiteral("chatSendButton"));
    sendButton_->setAccessibleName(QStringLiteral("发送"));
    sendButton_->setToolTip(QStringLiteral("发送"));
    sendButton_->setFixedSize(44, 44);
    sendButton_->setIcon(icons::send(Qt::white));
    sendButton_->setIconSize(QSize(20, 20));
    sendButton_->setCursor(Qt::PointingHandCursor);
    sendSpinner_ = new ProgressRing(Qt::white, sendButton_);
    sendSpinner_->setObjectName(QStringLiteral("chatSendSpinner"));
    sendSpinner_->setGeometry(12, 12, 20, 20);
    sendSpinner_->hide();
    connect(sendButton_, &QPushButton::clicked, this, [this] { fireAndForget(sendMessage()); });
    row->addWidget(sendButton_, 0, Qt::AlignBottom);
    layout->addWidget(bar);
    updateSendButton();
}

bool ChatPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == input_) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Enter sends; Shift+Enter starts a new line.
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                !(key->modifiers() & Qt::ShiftModifier)) {
                fireAndForget(sendMessage());
                return true;
            }
        } else if (event->type() == QEvent::FocusIn) {
            QTimer::singleShot(250, this, [this] {
                if (input_->hasFocus()) scheduleScrollToBottom(false);
            });
        }
    } else if (watched == area_ && event->type() == QEvent::MouseButtonPress) {
        input_->clearFocus();
    }
    return QWidget::eventFilter(watched, event);
}

void ChatPage::updateSendButton() {
    const bool enabled = !sending_ && !input_->toPlainText().trimmed().isEmpty();
    sendButton_->setEnabled(enabled);
    const ThemeColors colors = themeColors(theme_);
    sendButton_->setStyleSheet(
        enabled ? QStringLiteral("QPushButton { border-radius: 22px; border: none; background: qlineargradient(x1:0, "
                                 "y1:0, x2:1, y2:1, stop:0 %1, stop:1 %2); }")
                                     .arg(colors.gradientStart.name(), colors.gradientEnd.name())
                : themedStyleSheet(
                      QStringLiteral("QPushButton { border-radius: 22px; border: none; background: @hairline; }")));
    if (enabled) {
        auto* shadow = new QGraphicsDropShadowEffect(sendButton_);
        QColor glow = colors.primary;
        glow.setAlphaF(0.3);
        shadow->setColor(glow);
        shadow->setBlurRadius(8);
        shadow->setOffset(0, 2);
        sendButton_->setGraphicsEffect(shadow);
    } else {
        sendButton_->setGraphicsEffect(nullptr);
    }
    sendButton_->setIcon(sending_ ? QIcon() : icons::send(Qt::white));
    sendSpinner_->setVisible(sending_);
}

void ChatPage::applyTheme() {
    const QColor primary = getThemePrimaryColor(theme_);
    if (headerInitial_)
        headerInitial_->setStyleSheet(
            QStringLiteral("background: %1; color: white; border-radius: 18px; font-weight: 600;").arg(primary.name()));
}

void ChatPage::showArea() {
    if (loading_)
        area_->setCurrentIndex(0);
    else if (messages_.empty())
        area_->setCurrentWidget(empty_);
    else
        area_->setCurrentWidget(view_);
}

QList<ChatMessageRow*> ChatPage::rows() const { return view_->rows(); }

void ChatPage::applyMessages(Json list) {
    // Unchanged messages keep their rows; only changed and new ones in sight are built.
    view_->setMessages(list);
    messages_ = std::move(list);
}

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
        // A poll started before a send may answer after it: never go back to its older list.
        if (number < loadApplied_) {
            if (!silent && loading_) {
                loading_ = false;
                showArea();
            }
            co_return;
        }
        loadApplied_ = number;
        QString signature = private_messages::signature(list);
        const bool changed = signature != appliedSignature_;
        const auto found = private_messages::friendAvatar(list, friendId_);
        const std::optional<QString> avatar = found ? *found : friendAvatar_;
        const bool avatarChanged = avatar != friendAvatar_;
        const QList<qint64> unread =
            currentUserId_ ? private_messages::unreadIds(list, *currentUserId_) : QList<qint64>();
        if (changed || avatarChanged) {
            if (changed) {
                applyMessages(std::move(list));
                appliedSignature_ = std::move(signature);
            }
            if (avatarChanged || !headerAvatar_->url().isValid()) {
                friendAvatar_ = avatar;
                const auto url = getFullAvatarUrl(friendAvatar_, context_.api.apiBaseUrl());
                headerAvatar_->setUrl(url ? QUrl(*url) : QUrl());
            }
            if (!silent) loading_ = false;
            showArea();
        } else if (!silent) {
            loading_ = false;
            showArea();
        }
        if (scrollToBottom && (!silent || changed)) scheduleScrollToBottom(!silent);
        if (!unread.isEmpty()) markRead(unread);
    } catch (const std::exception& e) {
        if (!self || silent) co_return;
        loading_ = false;
        showArea();
        context_.snackBars.showMessage(QStringLiteral("加载失败: ") + failureText(e));
    }
}

void ChatPage::markRead(QList<qint64> ids) { fireAndForget(markReadQuietly(context_.api, std::move(ids))); }

QCoro::Task<> ChatPage::getCurrentUserId() {
    QPointer self(this);
    try {
        const User user = co_await context_.api.getUserProfile();
        if (!self) co_return;
        currentUserId_ = user.id;
        theme_ = user.theme;
        print(QStringLiteral("🎨 [ChatPage] 获取用户主题: ") + user.theme);
        applyTheme();
        updateSendButton();
        // Own messages move to the right and take the theme's colours, in place.
        view_->setOwner(currentUserId_, {themeColors(theme_), friendName_});
    } catch (const std::exception& e) {
        print(QStringLiteral("获取用户ID失败: ") + failureText(e));
    }
}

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
    const QString chosen = text && !text->trimmed().isEmpty() ? *text : input_->toPlainText();
    const QString trimmed = chosen.trimmed();
    if (trimmed.isEmpty() || sending_) co_return;
    // Set before the first wait, so a second press while this one waits sends nothing.
    sending_ = true;
    updateSendButton();
    QPointer self(this);
    if (listening_) {
        co_await speech_->stopListening();
        if (!self) co_return;
        setListening(false);
    }
    try {
        co_await context_.api.sendPrivateMessage(trimmed, friendId_);
        if (!self) co_return;
        input_->clear();
        recognizedText_.clear();
        co_await loadMessages(false);
        if (!self) co_return;
        scheduleScrollToBottom(true);
    } catch (const std::exception& e) {
        if (self) context_.snackBars.showMessage(QStringLiteral("发送失败: ") + failureText(e), SnackBarHost::Tone::kError);
    }
    if (!self) co_return;
    sending_ = false;
    updateSendButton();
}

// ---- dictation ----

QCoro::Task<> ChatPage::initializeSpeech() {
    QPointer self(this);
    const bool ready = co_await speech_->initialize();
    if (!self) co_return;
    print(ready ? QStringLiteral("✅ 语音识别初始化成功") : QStringLiteral("❌ 语音识别初始化失败"));
}

void ChatPage::setListening(bool listening) {
    listening_ = listening;
    micButton_->setIcon(listening ? icons::microphone(ui_colors::kAlert, true)
                                  : icons::microphone(ui_colors::kHint, false));
}

QCoro::Task<> ChatPage::toggleSpeechRecognition() {
    if (listening_)
        co_await stopListening();
    else
        co_await startListening();
}

QCoro::Task<> ChatPage::startListening() {
    QPointer self(this);
    if (speech_->isListening()) {
        co_await speech_->stopListening();
        if (!self) co_return;
    }
    const int attempt = ++voiceAttempt_;
    print(QStringLiteral("🎤 [开始录音] 新会话 ID = ") + QString::number(attempt));
    setListening(true);
    recognizedText_.clear();
    auto onResult = [self, attempt](const QString& words) {
        if (!self || self->voiceAttempt_ != attempt) return;
        self->recognizedText_ = words;
        self->input_->setPlainText(words);
        self->input_->moveCursor(QTextCursor::End);
        print(QStringLiteral("🎤 [语音识别] 识别文本: \"") + words + QLatin1Char('"'));
    };
    auto onDone = [self, attempt] {
        if (!self || self->voiceAttempt_ != attempt) return;
        self->setListening(false);
        print(QStringLiteral("🎤 语音识别自动结束 (会话ID=") + QString::number(attempt) + QLatin1Char(')'));
    };
    auto onError = [self, attempt](const QString& message) {
        if (!self || self->voiceAttempt_ != attempt) return;
        self->setListening(false);
        self->context_.snackBars.showMessage(QStringLiteral("语音识别错误: ") + message);
    };
    co_await speech_->startListening(onResult, onDone, onError);
}

QCoro::Task<> ChatPage::stopListening() {
    QPointer self(this);
    co_await speech_->stopListening();
    if (!self) co_return;
    setListening(false);
    print(QStringLiteral("🎤 停止语音识别，保留文字在输入框"));
}

// ---- pictures and files ----

QCoro::Task<> ChatPage::showAttachmentSheet() {
    QPointer self(this);
    const QList<SheetEntry> entries{
        {QStringLiteral("camera"), QStringLiteral("拍照"), icons::camera(ui_colors::kInfo)},
         {QStringLiteral("gallery"), QStringLiteral("选择图片"), chat_icons::photos(ui_colors::kPositive)},
          {QStringLiteral("file"), QStringLiteral("选择文件"), chat_icons::paperclip(ui_colors::kWarning)},
         };
    const QString choice = co_await chooseFromSheet(window(), entries);
    if (!self) co_return;
    if (choice == QLatin1String("camera"))
        co_await pickAndSendImage(ImageSource::kCamera);
    else if (choice == QLatin1String("gallery"))
        co_await pickAndSendImage(ImageSource::kGallery);
    else if (choice == QLatin1String("file"))
        co_await pickAndSendFile();
}

QCoro::Task<qint64> ChatPage::uploadForId(PickedFile file, QString description, QString noIdText,
                                          QPointer<ProgressDialog> dialog, double base, double share) {
    auto progress = [dialog, base, share](qint64 sent, qint64 total) {
        if (dialog && total > 0) dialog->setProgress(base + double(sent) / double(total) * share);
    };
    const Json answer = co_await context_.api.uploadFile(file.path, description, progress);
    const std::optional<qint64> id = uploadedId(answer);
    if (!id) throw PlainFailure(noIdText);
    co_return *id;
}

QCoro::Task<> ChatPage::pickAndSendImage(ImageSource source) {
    QPointer self(this);
    ApiService& api = context_.api;
    SnackBarHost& snacks = context_.snackBars;
    const bool camera = source == ImageSource::kCamera;
    QList<PickedFile> pictures;
    try {
        if (camera) {
            const std::optional<PickedFile> photo = co_await context_.imagePicker.pickImage(source, kPictureLimits);
            if (!photo) {
                print(QStringLiteral("⚠️ 用户取消了拍照"));
                co_return;
            }
            print(QStringLiteral("📷 [拍照] 路径: ") + photo->path);
            pictures << *photo;
        } else {
            pictures = co_await context_.imagePicker.pickMultiImage(kPictureLimits);
            if (pictures.isEmpty()) {
                print(QStringLiteral("⚠️ 用户取消了图片选择"));
                co_return;
            }
            print(QStringLiteral("📷 [选择图片] 数量: ") + QString::number(pictures.size()));
        }
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ [选择图片失败] ") + failureText(e));
        if (self) snacks.showMessage(QStringLiteral("选择图片失败: ") + failureText(e));
        co_return;
    }
    if (!self) co_return;

    const int total = int(pictures.size());
    QPointer dialog(new ProgressDialog(window(), QStringLiteral("📤 上传图片")));
    dialog->setStatus(camera ? QStringLiteral("准备上传图片...") : QStringLiteral("准备上传 %1 张图片...").arg(total));
    dialog->open();
    // The dialog goes however the transfer ends, also when the page closed meanwhile.
    auto closeDialog = [dialog] {
        if (dialog) dialog->finish();
    };
    int sent = 0;
    try {
        if (camera) dialog->setStatus(QStringLiteral("正在上传图片..."));
        for (int i = 0; i < total; ++i) {
            const PickedFile& picture = pictures.at(i);
            if (!camera) {
                if (dialog) dialog->setStatus(QStringLiteral("正在上传第 %1/%2 张图片...").arg(i + 1).arg(total));
                print(QStringLiteral("📷 [上传图片] 路径: ") + picture.path);
            }
            std::optional<qint64> id;
            if (camera) {
                id = co_await uploadForId(
                    picture, QStringLiteral("私聊图片"), QStringLiteral("图片上传失败：无法获取文件ID"), dialog, 0, 1);
            } else {
                const auto progress = [dialog, i, total](qint64 done, qint64 size) {
                    if (dialog && size > 0)
                        dialog->setProgress(double(i) / total + double(done) / double(size) / total);
                };
                const Json answer = co_await api.uploadFile(picture.path, QStringLiteral("私聊图片"), progress);
                id = uploadedId(answer);
                if (!id) continue;  // counts as not sent
            }
            if (camera && dialog) dialog->setStatus(QStringLiteral("正在发送消息..."));
            co_await api.sendPrivateMessage(QStringLiteral("发送了图片"), friendId_, *id, QStringLiteral("image"));
            ++sent;
        }
    } catch (const std::exception& e) {
        closeDialog();
        if (self) snacks.showMessage(QStringLiteral("❌ 图片发送失败: ") + failureText(e), SnackBarHost::Tone::kError);
        co_return;
    }
    closeDialog();
    if (!self) co_return;
    co_await loadMessages();
    if (!self) co_return;
    if (camera)
        snacks.showMessage(QStringLiteral("✅ 图片发送成功"));
    else if (sent < total)
        snacks.showMessage(QStringLiteral("部分图片发送失败 (%1/%2)").arg(sent).arg(total));
    else
        snacks.showMessage(QStringLiteral("✅ 已成功发送 %1 张图片").arg(sent));
}

QCoro::Task<> ChatPage::pickAndSendFile() {
    QPointer self(this);
    SnackBarHost& snacks = context_.snackBars;
    std::optional<PickedFile> file;
    try {
        file = co_await context_.filePicker.pickFile();
    } catch (const std::exception& e) {
        print(QStringLiteral("❌ 选择文件失败: ") + failureText(e));
        if (self) snacks.showMessage(QStringLiteral("选择文件失败: ") + failureText(e));
        co_return;
    }
    if (!file) {
        print(QStringLiteral("⚠️ 用户取消了文件选择"));
        co_return;
    }
    if (!self) co_return;
    QPointer dialog(new ProgressDialog(window(), QStringLiteral("📤 上传文件")));
    dialog->setStatus(QStringLiteral("准备上传文件..."));
    dialog->open();
    dialog->setStatus(QStringLiteral("正在上传: ") + file->name);
    try {
        const qint64 id = co_await uploadForId(
            *file, QStringLiteral("私聊文件"), QStringLiteral("文件上传失败：无法获取文件ID"), dialog, 0, 1);
        if (dialog) dialog->setStatus(QStringLiteral("正在发送消息..."));
        co_await context_.api.sendPrivateMessage(QStringLiteral("发送了文件: ") + file->name, friendId_, id,
                                                                QStringLiteral("file"));
    } catch (const std::exception& e) {
        if (dialog) dialog->finish();
        if (self) snacks.showMessage(QStringLiteral("❌ 文件发送失败: ") + failureText(e), SnackBarHost::Tone::kError);
        co_return;
    }
    if (dialog) dialog->finish();
    if (!self) co_return;
    co_await loadMessages();
    if (self) snacks.showMessage(QStringLiteral("✅ 文件发送成功"));
}

QCoro::Task<> ChatPage::downloadMessageFile(std::optional<qint64> fileId, QString name) {
    QPointer self(this);
    SnackBarHost& snacks = context_.snackBars;
    if (!fileId) {
        snacks.showMessage(QStringLiteral("文件ID无效"));
        co_return;
    }
    QPointer<ProgressDialog> dialog;
    try {
        if (!context_.api.token()) throw DownloadError(QStringLiteral("未登录"));
        dialog = new ProgressDialog(window());
        dialog->setStatus(QStringLiteral("正在下载..."));
        dialog->setProgress(0);
        dialog->open();
        const auto progress = [dialog](qint64 received, qint64 total) {
            if (dialog && total > 0) dialog->setProgress(double(received) / double(total));
        };
        const QString path = co_await context_.downloads.downloadStoredFile(*fileId, name, progress);
        if (dialog) dialog->finish();
        if (!self) co_return;
        const QString text = QStringLiteral("保存文件: ") + name;
        co_await context_.share.shareFile(path, text);
    } catch (const std::exception& e) {
        if (dialog) dialog->finish();
        if (self) snacks.showMessage(QStringLiteral("下载失败: ") + failureText(e));
    }
}

QCoro::Task<> ChatPage::showImageViewer(QString url, std::optional<qint64> fileId, QString name) {
    QPointer self(this);
    auto* viewer = new ChatPictureViewer(context_.api, QUrl(url), window());
    const bool download = co_await viewer->run();
    if (!self) co_return;
    if (download && fileId) co_await downloadMessageFile(fileId, name);
}

// ---- message actions, report, block, top menu ----

void ChatPage::copyToClipboard(const QString& text) {
    QApplication::clipboard()->setText(text);
    context_.snackBars.showMessage(QStringLiteral("已复制到剪贴板"), 1s);
}

QCoro::Task<> ChatPage::showMessageActionSheet(Json message, bool mine) {
    QPointer self(this);
    const QString type = private_messages::messageType(message);
    const QString text = json::has(message, "content") ? json::text(message.at("content")) : QString();
    const std::optional<qint64> id = json::lenientId(message, "id");
    QList<SheetEntry> entries;
    if (type == QLatin1String("text") && !text.isEmpty()) {
        entries << SheetEntry{QStringLiteral("copy"), QStringLiteral("复制文本"),
                                                                     chat_icons::copy(ui_colors::kIconStrong)};
        entries << SheetEntry{QStringLiteral("fullText"), QStringLiteral("查看全文"),
                                                                         chat_icons::text(ui_colors::kIconStrong)};
    }
    if (id)
        entries << SheetEntry{QStringLiteral("report"), QStringLiteral("举报此消息"),
                                                                       chat_icons::flag(ui_colors::kWarning)};
    if (!mine)
        entries << SheetEntry{QStringLiteral("block"), QStringLiteral("拉黑对方"),
                                                                      chat_icons::block(ui_colors::kAlert)};
    entries << SheetEntry{QStringLiteral("cancel"), QStringLiteral("取消"), chat_icons::close(ui_colors::kIconStrong)};
    const QString choice = co_await chooseFromSheet(window(), entries);
    if (!self) co_return;
    if (choice == QLatin1String("copy"))
        copyToClipboard(text);
    else if (choice == QLatin1String("fullText"))
        co_await showTextSelectionMenu(text);
    else if (choice == QLatin1String("report"))
        co_await showReportDialog(*id);
    else if (choice == QLatin1String("block"))
        co_await confirmBlockFriend();
}

QCoro::Task<> ChatPage::showTextSelectionMenu(QString text) {
    QPointer self(this);
    QPointer dialog(new QDialog(window()));
    dialog->setObjectName(QStringLiteral("textActionsDialog"));
    dialog->setWindowTitle(QStringLiteral("文本操作"));
    dialog->setModal(true);
    dialog->resize(420, 320);
    auto* layout = new QVBoxLayout(dialog);
    auto* title = new QLabel(QStringLiteral("文本操作"), dialog);
    title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 600;"));
    layout->addWidget(title);
    auto* view = new QPlainTextEdit(text, dialog);
    view->setObjectName(QStringLiteral("textActionsText"));
    view->setAccessibleName(QStringLiteral("消息全文"));
    view->setReadOnly(true);
    view->setStyleSheet(QStringLiteral("font-size: 14px;"));
    ChineseTextSelectionControls::install(view);
    layout->addWidget(view, 1);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* copy = buttons->addButton(QStringLiteral("复制"), QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("textActionsCopy"));
    copy->setAccessibleName(QStringLiteral("复制"));
    QPushButton* close = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("textActionsClose"));
    close->setAccessibleName(QStringLiteral("关闭"));
    layout->addWidget(buttons);
    connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(copy, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->open();
    const int result = co_await untilSignal(dialog.data(), &QDialog::finished);
    if (dialog) dialog->deleteLater();
    if (self && result == QDialog::Accepted) copyToClipboard(text);
}

QCoro::Task<> ChatPage::showReportDialog(qint64 messageId) {
    auto* dialog = new ReportDialog(context_.api, context_.snackBars,
                                    QStringLiteral("举报私信"), QStringLiteral("private_message"), messageId, window());
    co_await dialog->run();
}

QCoro::Task<> ChatPage::confirmBlockFriend() {
    QPointer self(this);
    QPointer box(new QMessageBox(QMessageBox::NoIcon,
                                 QStringLiteral("拉黑对方"),
                                                QStringLiteral("确认将 ") + friendName_ +
                                                               QStringLiteral(" 拉黑吗？拉黑后将无法继续正常互动。"),
                                                                              QMessageBox::NoButton, window()));
    box->setObjectName(QStringLiteral("blockConfirmDialog"));
    box->setTextFormat(Qt::PlainText);
    QPushButton* cancel = box->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("blockCancel"));
    cancel->setAccessibleName(QStringLiteral("取消"));
    QPushButton* confirm = box->addButton(QStringLiteral("确认拉黑"), QMessageBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("blockConfirm"));
    confirm->setAccessibleName(QStringLiteral("确认拉黑"));
    box->setDefaultButton(cancel);
    box->open();
    co_await untilSignal(box.data(), &QDialog::finished);
    if (!box) co_return;
    const bool yes = box->clickedButton() == confirm;
    box->deleteLater();
    if (!self || !yes) co_return;
    try {
        co_await context_.api.blockUser(friendId_);
        if (!self) co_return;
        context_.snackBars.showMessage(QStringLiteral("已拉黑 ") + friendName_);
        // This page closes, whatever page may have come over it meanwhile.
        context_.navigator.remove(this, true);
    } catch (const std::exception& e) {
        if (self) context_.snackBars.showMessage(QStringLiteral("拉黑失败: ") + errorDisplayText(e));
    }
}

std::optional<qint64> ChatPage::findLatestIncomingMessageId() const {
    return private_messages::latestIncomingId(messages_, friendId_);
}

QCoro::Task<> ChatPage::showReminderDialog() {
    auto* dialog =
        new FriendReminderDialog(context_.api, context_.snackBars, context_.clock, friendId_, friendName_, window());
    co_await dialog->run();
}

QCoro::Task<> ChatPage::handleTopMenuAction(QString value) {
    if (value == QLatin1String("reminder")) {
        co_await showReminderDialog();
    } else if (value == QLatin1String("report")) {
        const std::optional<qint64> id = findLatestIncomingMessageId();
        if (!id) {
            context_.snackBars.showMessage(QStringLiteral("请先长按一条对方发来的消息进行举报"));
            co_return;
        }
        co_await showReportDialog(*id);
    } else if (value == QLatin1String("block")) {
        co_await confirmBlockFriend();
    }
}
