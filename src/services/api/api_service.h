#pragma once
// The one client of the backend's JSON API. Every endpoint method goes through one request
// path (headers, session id, result styles); each endpoint family lives in its own .cpp file.
//
// Coroutine parameters are taken by value: a reference could dangle across a co_await.

#include "models/json.h"
#include "models/user.h"
#include "services/api_error.h"
#include "services/backend_config.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

class Clock;
class SecureStore;
class QNetworkAccessManager;

class ApiService : public QObject {
    Q_OBJECT
public:
    ApiService(BackendConfig config, SecureStore& store, Clock& clock, QObject* parent = nullptr);
    ~ApiService() override;

    // ---- core ----
    const std::optional<QString>& token() const { return token_; }
    const QString& sessionId() const { return sessionId_; }
    QString apiBaseUrl() const { return config_.apiBaseUrl(); }
    const BackendConfig& backendConfig() const { return config_; }
    QNetworkAccessManager& network() const { return *network_; }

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

    // ---- categories, records, tasks ----

    // ---- reminders ----

    // ---- social ----

    // ---- files and images ----

Q_SIGNALS:
    // The session ended on this machine (logout, account deletion).
    void signedOut();

private:
    BackendConfig config_;
    SecureStore& store_;
    Clock& clock_;
    QNetworkAccessManager* network_ = nullptr;
    std::optional<QString> token_;
    QString sessionId_;
};
