#pragma once
// The conversation between the signed-in user and one friend: loads it at start and every 5 s,
// redraws only what changed, marks the friend's messages read, sends text, pictures and files,
// downloads files, and offers report, block and a reminder for the friend.

#include "models/json.h"
#include "platform/media_pickers.h"
#include "widgets/theme.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

struct PageContext;
class ChatMessageRow;
class ChatMessageView;
class ClockTimer;
class NetworkImage;
class ProgressDialog;
class ProgressRing;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class SpeechService;

class ChatPage : public QWidget {
    Q_OBJECT
public:
    ChatPage(PageContext& context, qint64 friendId, QString friendName, QWidget* parent = nullptr);
    ~ChatPage() override;

    qint64 friendId() const { return friendId_; }
    const QString& friendName() const { return friendName_; }

    // What the page shows, for tests and the benchmark.
    const Json& messages() const { return messages_; }
    bool isLoading() const { return loading_; }
    bool isSending() const { return sending_; }
    std::optional<qint64> currentUserId() const { return currentUserId_; }
    QList<ChatMessageRow*> rows() const;
    ChatMessageView* messageView() const { return view_; }

    QCoro::Task<> loadMessages(bool scrollToBottom = true, bool silent = false);
    QCoro::Task<> sendMessage(std::optional<QString> text = std::nullopt);
    QCoro::Task<> showMessageActionSheet(Json message, bool mine);
    QCoro::Task<> handleTopMenuAction(QString value);
    std::optional<qint64> findLatestIncomingMessageId() const;
    bool isListening() const { return listening_; }
    int voiceAttempt() const { return voiceAttempt_; }
    QCoro::Task<> toggleSpeechRecognition();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHeader(QVBoxLayout* layout);
    void buildInputBar(QVBoxLayout* layout);
    void applyMessages(Json messages);
    void showArea();
    void updateSendButton();
    void applyTheme();

    QCoro::Task<> getCurrentUserId();
    QCoro::Task<> initializeSpeech();
    QCoro::Task<> startListening();
    QCoro::Task<> stopListening();
    void setListening(bool listening);
    void scheduleScrollToBottom(bool animate);
    void markRead(QList<qint64> ids);

    QCoro::Task<> showAttachmentSheet();
    QCoro::Task<> pickAndSendImage(ImageSource source);
    QCoro::Task<> pickAndSendFile();
    QCoro::Task<qint64> uploadForId(PickedFile file, QString description, QString noIdText,
                                    QPointer<ProgressDialog> dialog, double base, double share);
    QCoro::Task<> downloadMessageFile(std::optional<qint64> fileId, QString name);
    QCoro::Task<> showImageViewer(QString url, std::optional<qint64> fileId, QString name);

    QCoro::Task<> showTextSelectionMenu(QString text);
    QCoro::Task<> showReportDialog(qint64 messageId);
    QCoro::Task<> confirmBlockFriend();
    QCoro::Task<> showReminderDialog();
    void copyToClipboard(const QString& text);

    PageContext& context_;
    qint64 friendId_;
    QString friendName_;

    Json messages_ = Json::array();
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
    SpeechService* speech_ = nullptr;
    bool listening_ = false;
    QString recognizedText_;
    // Late callbacks of an earlier dictation carry an older number and are ignored.
    int voiceAttempt_ = 0;
    QToolButton* micButton_ = nullptr;

    std::unique_ptr<ClockTimer> poll_;
    NetworkImage* headerAvatar_ = nullptr;
    QLabel* headerInitial_ = nullptr;
    QToolButton* menuButton_ = nullptr;
    QStackedWidget* area_ = nullptr;
    ProgressRing* spinner_ = nullptr;
    QWidget* empty_ = nullptr;
    ChatMessageView* view_ = nullptr;
    QPlainTextEdit* input_ = nullptr;
    QPushButton* sendButton_ = nullptr;
    ProgressRing* sendSpinner_ = nullptr;
};
