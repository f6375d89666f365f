#pragma once
// The one client of the backend's JSON API. Every endpoint method goes through one request
// path (headers, session id, result styles); each endpoint family lives in its own .cpp file.
//
// Coroutine parameters are taken by value: a reference could dangle across a co_await.

#include "models/chat_response.h"
#include "models/json.h"
#include "models/user.h"
#include "services/api/api_request.h"
#include "services/api_error.h"
#include "services/backend_config.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

class Clock;
class SecureStore;
class QNetworkAccessManager;
class QNetworkReply;

class ApiService : public QObject {
    Q_OBJECT
public:
    ApiService(BackendConfig config, SecureStore& store, Clock& clock, QObject* parent = nullptr);
    ~ApiService() override;

    // ---- core ----
    // The token held: set at sign-in (login, registration, the saved token), none after sign-out.
    std::optional<QString> token() const;
    const QString& sessionId() const { return sessionId_; }
    QString apiBaseUrl() const { return apiBaseUrl_; }
    const BackendConfig& backendConfig() const { return config_; }
    // The network access of requests, pictures and downloads: the backend's TLS set-up on every
    // request, and its transfer time-out (no byte moved for that long) on those without their own.
    QNetworkAccessManager& http() const;

    QCoro::Task<bool> loadSavedToken();
    QString buildProtectedFileUrl(QString path) const;
    // The backend's download address of a stored file.
    QString fileDownloadUrl(QString fileId) const;

    // ---- account ----
    QCoro::Task<User> login(QString username, QString password);
    QCoro::Task<User> registerWithVerification(QString email, QString password, QString username, QString code);
    QCoro::Task<Json> sendVerificationCode(QString codeType, QString email);
    QCoro::Task<> resetPassword(QString email, QString newPassword, QString code);
    QCoro::Task<User> getUserProfile();
    QCoro::Task<Json> getUserSettings();
    QCoro::Task<> changePassword(QString newPassword, QString oldPassword);
    QCoro::Task<> deleteAccount(QString confirmText, QString password);
    QCoro::Task<> updateUserProfile(std::optional<QString> phone = std::nullopt,
                                    std::optional<QString> chatBackground = std::nullopt);
    QCoro::Task<User> updateUserTheme(QString theme);
    QCoro::Task<> updateAIAvatar(QString address);
    QCoro::Task<QString> uploadAvatar(QString filePath);
    QCoro::Task<> logout();

    // ---- chat (assistant) ----
    QCoro::Task<ChatResponse> sendMessage(QString message, std::optional<qint64> fileId = std::nullopt);
    QCoro::Task<> setSecurityCode(QString confirmation, QString code);
    QCoro::Task<ChatResponse> verifySecurityCodeAndResume(QString code);
    QCoro::Task<> requestSecurityResetCode();
    QCoro::Task<ChatResponse> resetSecurityCode(QString confirmation, QString newCode, QString emailCode);

    // ---- categories, records, tasks ----
    // Lists of records are Json arrays of objects.
    QCoro::Task<QStringList> getHiddenButtons();
    QCoro::Task<> showButton(QString buttonName);
    QCoro::Task<> hideButton(QString buttonName);
    QCoro::Task<QMap<QString, qint64>> getButtonUsageStats();
    QCoro::Task<> recordButtonUsage(QString buttonName);
    QCoro::Task<Json> getEnabledSystemCategories();
    QCoro::Task<Json> getCustomCategories();
    QCoro::Task<Json> addCustomCategory(QString name);
    QCoro::Task<Json> deleteCustomCategory(qint64 categoryId);
    QCoro::Task<Json> getRecords(QString subcategoryName, std::optional<QString> status = std::nullopt);
    QCoro::Task<> addRecord(QString subcategoryName, QString title);
    QCoro::Task<> updateRecord(qint64 recordId, QString status);
    QCoro::Task<> updateRecordTitle(qint64 recordId, QString title, std::optional<qint64> sortOrder = std::nullopt);
    QCoro::Task<> deleteRecord(qint64 recordId);
    QCoro::Task<> updatePlanStatus(qint64 planId, QString status);
    QCoro::Task<> updatePlan(qint64 planId, std::optional<QString> title = std::nullopt,
                             std::optional<qint64> sortOrder = std::nullopt);
    QCoro::Task<> deletePlan(qint64 planId);
    QCoro::Task<Json> getWorkTasks(std::optional<QString> status = std::nullopt);
    QCoro::Task<> addWorkTask(QString title);
    QCoro::Task<> updateWorkTask(qint64 workTaskId);

    // ---- reminders ----
    QCoro::Task<Json> getReminders();
    QCoro::Task<Json> getUnconfirmedPersonalReminders();
    QCoro::Task<Json> getUnconfirmedFriendReminders();
    QCoro::Task<Json> confirmPersonalReminder(qint64 reminderId);
    QCoro::Task<Json> confirmFriendReminder(qint64 reminderId);
    // snoozeType: "minutes" (by 60 minutes) or "tomorrow_same_time".
    QCoro::Task<Json> snoozeReminderV2(qint64 reminderId, QString snoozeType);
    QCoro::Task<Json> recordReminderAck(qint64 reminderId);
    QCoro::Task<std::optional<qint64>> addReminder(QString message, QString remindTime, QString repeatType);
    QCoro::Task<> updateReminder(QString content, qint64 reminderId, QString remindTime, QString repeatType);
    QCoro::Task<> deleteReminder(qint64 reminderId);
    QCoro::Task<Json> createFriendReminder(QString content, qint64 friendId, QString remindTime,
                                           QString repeatType = QStringLiteral("once"));

    // ---- social ----
    QCoro::Task<Json> getFriendsList();
    QCoro::Task<Json> getFriends();
    QCoro::Task<Json> getFriendRequests();
    QCoro::Task<Json> searchUsers(QString keyword);
    QCoro::Task<Json> sendFriendRequest(qint64 userId, QString remark);
    QCoro::Task<Json> acceptFriendRequest(qint64 friendshipId);
    QCoro::Task<Json> rejectFriendRequest(qint64 friendshipId);
    QCoro::Task<> deleteFriend(qint64 friendId);
    QCoro::Task<> blockUser(qint64 userId);
    QCoro::Task<> reportContent(QString targetType, qint64 targetId, QString reason, QString details);
    QCoro::Task<Json> getConversations();
    QCoro::Task<Json> getConversation(qint64 friendId);
    QCoro::Task<Json> sendPrivateMessage(QString content, qint64 receiverId,
                                         std::optional<qint64> fileId = std::nullopt,
                                         QString messageType = QStringLiteral("text"));
    QCoro::Task<> markMessagesAsRead(QList<qint64> messageIds);
    QCoro::Task<Json> getGuestbookConfig();
    QCoro::Task<Json> getGuestbookV2(qint64 ownerId);
    // The optional values of a note or a reply; what is not given is sent as null or left out.
    struct GuestbookPostOptions {
        std::optional<QString> moodTag;
        std::optional<QString> bgColor;
        std::optional<qint64> imageId;
        std::optional<QList<qint64>> imageIds;
        std::optional<qint64> parentId;
        std::optional<QString> visibility;
        std::optional<QList<qint64>> visibleToUsers;
    };
    QCoro::Task<Json> postGuestbookV2(QString content, qint64 ownerId, GuestbookPostOptions options = {});
    QCoro::Task<> deleteGuestbook(qint64 noteId);
    QCoro::Task<> addGuestbookReaction(qint64 noteId, QString reactionType);
    QCoro::Task<Json> getConversationList();
    QCoro::Task<qint64> getUnreadMessagesCount();
    QCoro::Task<qint64> getGuestbookUnreadCount();
    QCoro::Task<Json> checkNewGuestbookMessages();
    QCoro::Task<> markGuestbookAsViewed();

    // ---- files and images ----
    // Bytes of the request body sent so far, and its total.
    using UploadProgress = std::function<void(qint64 sent, qint64 total)>;
    QCoro::Task<Json> uploadFile(QString filePath, QString description, UploadProgress onProgress = {});
    QCoro::Task<Json> getFiles();
    QCoro::Task<Json> getFileStats();
    QCoro::Task<> deleteFile(qint64 fileId);
    // {image_id, file_path} of the stored picture.
    QCoro::Task<Json> uploadImage(QString filePath);

Q_SIGNALS:
    // The session ended on this machine (logout, account deletion).
    void signedOut();
    // The token of a sign-in could not be kept in the secure store: the next start will not
    // find the session.
    void tokenNotRemembered();

private:
    // How a throwing method judges an answer: status 200, then its test of `success`.
    enum class SuccessTest { kNone, kNotFalse, kIsTrue };
    struct ThrowRule {
        QString fixed;                               // the method's own failure text
        MessageFrom onStatus = MessageFrom::kError;  // message of a status other than 200
        SuccessTest test = SuccessTest::kNone;
        MessageFrom onRefusal = MessageFrom::kMessage;  // message when the test fails
        bool jsonAnswer = true;                         // false: nothing is read from a 200 answer but its refusal
        bool plainTransport = false;                    // transport and parse errors keep their own text
    };
    // The rules several methods share, each with the method's own failure text. A rule is
    // made as the initialiser of a local: GCC 12 miscompiles one built inside the co_await
    // expression itself.
    // A throwing write that reads nothing on success: another status gives the fixed text, and
    // a 200 answer whose success is exactly false is a refusal with its message.
    static ThrowRule writeRule(QString fixed);
    // The same with the failed answer's message, else the fixed text.
    static ThrowRule writeRuleWithMessage(QString fixed);
    // A read whose other statuses give the fixed text.
    static ThrowRule readRule(QString fixed);
    // A write that returns its answer object; a success of exactly false is a refusal.
    static ThrowRule answerRule(QString fixed);
    // Message, else error, else the fixed text, for a failed status and for a refusal alike.
    static ThrowRule messageOrErrorRule(QString fixed);
    using AnswerReader = std::function<Json(const ApiReply& reply)>;
    using JsonReader = std::function<Json(const Json& answer)>;
    using FailureMap = std::function<Json(const QString& reason)>;

    // Sends once and returns whatever the backend answered; throws ApiTransportError when no
    // answer came, ApiAnswerTooLarge for an answer over the size limit.
    QCoro::Task<ApiReply> send(ApiRequest request);
    QString transportText(const QNetworkReply& reply) const;
    // A GET that is made a second time, 500 ms later, after a transient handshake or socket error.
    QCoro::Task<ApiReply> getWithRetry(ApiRequest request);

    // The four result styles; each endpoint method is one call of one of them. A method that
    // only forwards returns that call's task: a coroutine frame of its own would cost and do nothing.
    QCoro::Task<Json> call(ApiRequest request, ThrowRule rule);
    // As call, the answer parsed, judged and read on a pool thread: for answers large enough
    // that reading them would hold the event loop.
    QCoro::Task<Json> callOnPool(ApiRequest request, ThrowRule rule, JsonReader read);
    QCoro::Task<Json> resultMap(ApiRequest request, QString logText, AnswerReader interpret,
                                FailureMap onFailure = networkFailureMap);
    QCoro::Task<Json> lenient(ApiRequest request, QString logText, Json empty, JsonReader read);
    QCoro::Task<> logOnly(ApiRequest request, std::function<QString(int status)> statusLog, QString failureLog);
    Json judge(const ApiReply& reply, const ThrowRule& rule) const;

    QCoro::Task<> saveToken(QString token);
    // The sign-in goes on without waiting for the store (a keyring may be waiting for its
    // user); the store sees to it that a later token or removal prevails.
    void saveTokenBehind(QString token);
    QCoro::Task<std::optional<QString>> loadToken();
    QCoro::Task<> clearToken();
    // The signed-in client's auth, taken up at sign-in and dropped at sign-out as one value: the
    // token and the Authorization header every request of the session carries.
    struct Auth {
        QString token;
        QByteArray header;
    };
    void takeUpToken(std::optional<QString> token);
    // The local sign-out of logout and deleteAccount: forget, remove, tell.
    QCoro::Task<> endSession();
    void initSessionId();
    // The text without the held token, for logs and error texts.
    QString withoutSecrets(QString text) const;

    BackendConfig config_;
    SecureStore& store_;
    Clock& clock_;
    QNetworkAccessManager* http_ = nullptr;  // a child
    bool closing_ = false;                   // set while the service is being destroyed
    QString apiBaseUrl_;
    std::optional<Auth> auth_;
    QString sessionId_;
    QByteArray sessionIdHeader_;  // the session id as sent
};
