#pragma once
// The conversation between the signed-in user and one friend: loads it at start and every 5 s,
// redraws only what changed, marks the friend's messages read and sends texts. It owns its
// parts: the header, the kit's input bar, dictation and lazy list, the attachments, and the
// message actions with report and block.

#include "models/json.h"

#include <QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>

struct PageContext;
class ChatAttachments;
class ChatHeader;
class ChatMessageRow;
class ChatMessageView;
class ChatModeration;
class ClockTimer;
class DictationController;
class FriendInputBar;
class QLabel;
class QStackedWidget;

class ChatPage : public QWidget {
    Q_OBJECT
public:
    ChatPage(PageContext& context, qint64 friendId, QString friendName, QWidget* parent = nullptr);
    ~ChatPage() override;

    qint64 friendId() const { return friendId_; }
    const QString& friendName() const { return friendName_; }

    // What the page shows, for tests and the benchmark.
    const Json& messages() const { return *messages_; }
    bool isLoading() const { return loading_; }
    bool isSending() const { return sending_; }
    std::optional<qint64> currentUserId() const { return currentUserId_; }
    QList<ChatMessageRow*> rows() const;
    ChatMessageView* messageView() const { return view_; }
    FriendInputBar* inputBar() const { return input_; }
    DictationController& dictation() const { return *dictation_; }

    QCoro::Task<> loadMessages(bool scrollToBottom = true, bool silent = false);
    QCoro::Task<> sendMessage(std::optional<QString> text = std::nullopt);
    QCoro::Task<> showMessageActionSheet(Json message, bool mine);
    QCoro::Task<> handleTopMenuAction(QString value);
    std::optional<qint64> findLatestIncomingMessageId() const;
    bool isListening() const;
    int voiceAttempt() const;
    QCoro::Task<> toggleSpeechRecognition();
    // Behind the messages: the chat ground of the desktop's scheme now.
    QColor ground() const;

Q_SIGNALS:
    // A load of the conversation ended: applied, found unchanged, overtaken by a newer one or failed.
    void conversationLoaded();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The chat's ground and what stands on it, in the desktop's scheme now.
    void applyGround();

    QWidget* buildEmptyState();
    void showArea();
    void updateSendButton();
    void applyTheme();
    QCoro::Task<> getCurrentUserId();
    void scheduleScrollToBottom(bool animate);

    PageContext& context_;
    qint64 friendId_;
    QString friendName_;

    std::shared_ptr<const Json> messages_ = std::make_shared<const Json>(Json::array());
    bool loading_ = true;
    bool sending_ = false;
    std::optional<qint64> currentUserId_;
    std::optional<QString> theme_;
    std::optional<QString> friendAvatar_;
    QString appliedSignature_;
    // Loads are numbered; an answer older than the one applied last is dropped.
    quint64 loadsStarted_ = 0;
    quint64 loadApplied_ = 0;
    int scrollRequests_ = 0;

    std::unique_ptr<ClockTimer> poll_;
    DictationController* dictation_ = nullptr;
    ChatModeration* moderation_ = nullptr;
    ChatAttachments* attachments_ = nullptr;
    ChatHeader* header_ = nullptr;
    QStackedWidget* area_ = nullptr;
    QWidget* empty_ = nullptr;
    QLabel* emptyText_ = nullptr;
    ChatMessageView* view_ = nullptr;
    FriendInputBar* input_ = nullptr;
};
