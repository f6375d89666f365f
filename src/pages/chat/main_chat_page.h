#pragma once
// The conversation with the assistant, first page of the home page: the bar with the drawer
// button, its unread badge and "新对话"; the bubbles over the chat background; the thinking
// row; the input bar with speech input. Sends texts, shows answers, hands detected reminders on.

#include "models/chat_message.h"
#include "models/chat_response.h"
#include "models/user.h"
#include "pages/chat/chat_background.h"
#include "pages/chat/message_bubble.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

struct PageContext;
class AssistantInputBar;
class ChatAttachmentFlow;
class DictationController;
class MessageList;
class NetworkImage;
class QPainter;
class QToolButton;
class QuickButtonArea;
class SlimTopBar;
class SpeechService;
class UnreadBadge;

class MainChatPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString kWelcomeText = QStringLiteral("今天想记录什么？我来帮你整理对话、提醒计划和密友协作。");

    MainChatPage(PageContext& context, User user, qint64 unreadCount, std::function<void()> openDrawer,
                 QWidget* parent = nullptr);
    ~MainChatPage() override;

    // The home page hands changed arguments to the page it shows, which keeps its state.
    void setUser(User user);
    void setUnreadCount(qint64 count);

    // Sends the given text when it is not blank, else the field's, else the last dictated text.
    // Completes when the answer has been handled or the failure shown.
    QCoro::Task<> sendMessage(std::optional<QString> text = std::nullopt);
    QCoro::Task<> handleAssistantResponse(ChatResponse response);
    // Shows the user's bubble of an uploaded file (a picture when imageUrl is given) and sends the
    // message that carries it; a failed send is shown, never thrown.
    QCoro::Task<> sendMessageWithFile(QString message, qint64 fileId, std::optional<QString> imageUrl,
                                      std::optional<QString> fileName = std::nullopt,
                                      std::optional<QString> mimeType = std::nullopt);
    ChatAttachmentFlow* attachments() const { return attachments_; }

    const User& user() const { return currentUser_; }
    qint64 unreadCount() const { return unreadCount_; }
    // What the badge on the menu button shows; empty when it is hidden.
    QString badgeText() const;
    QList<ChatMessage> messages() const;
    MessageList* messageList() const { return list_; }
    AssistantInputBar* inputBar() const { return input_; }
    bool isLoading() const { return isLoading_; }
    bool isListening() const;
    QuickButtonState quickButtonState() const { return quickButtonState_; }
    QuickButtonArea* quickButtons() const { return quickButtons_; }
    ChatBackground background() const { return background_; }
    SpeechService& speechService() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void paintGround(QPainter& painter, const QRect& rect) const;
    void addWelcomeMessage();
    QCoro::Task<> refreshUserProfile();
    void loadChatBackgroundFromStorage();
    void loadAiAvatarFromServer();
    void donateSiriShortcut();
    void loadQuickButtonData();
    void showQuickButtonArea();
    void startNewConversation();
    void appendMessage(ChatMessage message);
    void setLoading(bool loading);
    void applyUser();
    void applyBackground();
    void applyBarColors();
    void showSnackBar(const QString& text);
    void scheduleScrollToBottom();

    void openAttachmentSheet();
    QCoro::Task<> presentSecurityDialog(ChatResponse response);
    void showReminderDialog(std::optional<QString> prefilledContent = std::nullopt);

    PageContext& context_;
    User givenUser_;
    User currentUser_;
    qint64 unreadCount_ = 0;
    std::optional<QString> customBackground_;
    ChatBackground background_;
    QuickButtonState quickButtonState_ = QuickButtonState::kVisible;
    bool isLoading_ = false;

    DictationController* dictation_ = nullptr;
    std::unique_ptr<BubbleEnvironment> bubbles_;
    UnreadBadge* badge_ = nullptr;
    NetworkImage* backgroundImage_ = nullptr;
    QWidget* veil_ = nullptr;
    SlimTopBar* bar_ = nullptr;
    QToolButton* newChat_ = nullptr;
    QWidget* content_ = nullptr;
    MessageList* list_ = nullptr;
    QWidget* thinkingRow_ = nullptr;
    AssistantInputBar* input_ = nullptr;
    QuickButtonArea* quickButtons_ = nullptr;
    ChatAttachmentFlow* attachments_ = nullptr;
};
