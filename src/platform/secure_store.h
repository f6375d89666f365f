#pragma once
// The platform's secure store for secrets such as the session token.
// Every call may fail with SecureStoreError.

#include "platform/clock.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>
#include <stdexcept>

class SecureStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The store did not answer in time: what it holds is unknown, neither absent nor unreadable.
class SecureStoreNoAnswer : public SecureStoreError {
public:
    using SecureStoreError::SecureStoreError;
};

class SecureStore {
public:
    virtual ~SecureStore() = default;
    // nullopt when nothing is stored under the key.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};

// The system keyring through qtkeychain (service "Tovimo", no insecure fallback). Without a
// usable keyring (none at all, one that does not answer, one that cannot keep a value) values
// live in memory for the process and one warning says so.
class KeychainSecureStore : public SecureStore {
public:
    // A keyring job not ended by then counts as unanswered: the time-out of a D-Bus call.
    static constexpr std::chrono::seconds kAnswerLimit{25};

    explicit KeychainSecureStore(QString service = QStringLiteral("Tovimo"), Clock& clock = Clock::system());
    ~KeychainSecureStore() override;
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
    // The keyring is not used any more in this run (missing, or it did not answer).
    bool usingMemoryFallback() const { return fallback_; }

private:
    void switchToFallback(const QString& reason);
    void warnOnce(const QString& reason);

    QString service_;
    Clock& clock_;
    bool fallback_ = false;
    bool warned_ = false;
    bool keyringAnswered_ = false;  // once the keyring has worked, its errors are real errors
    // What the keyring could not keep, or what there is no keyring for.
    QHash<QString, QString> memory_;
    // Waits on keyring jobs end with it.
    QObject lifetime_;
};
