#pragma once
// The platform's secure store for secrets such as the session token.
// Every call may fail with SecureStoreError.

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <optional>
#include <stdexcept>
#include <utility>

class SecureStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SecureStore {
public:
    virtual ~SecureStore() = default;
    // nullopt when nothing is stored under the key.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};

// The system keyring through qtkeychain (service "Tovimo", no insecure fallback).
// Without a usable keyring, values live in memory for the process and one warning says so.
class KeychainSecureStore : public SecureStore {
public:
    explicit KeychainSecureStore(QString service = QStringLiteral("Tovimo"));
    ~KeychainSecureStore() override;
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
    bool usingMemoryFallback() const { return fallback_; }

private:
    void switchToFallback(const QString& reason);
    // After a keyring job: true when the keyring answered it, false when the keyring is missing
    // (the store now keeps values in memory); throws SecureStoreError for a failure.
    bool keyringHandled(int error, const QString& errorText);
    QString service_;
    bool fallback_ = false;
    bool keyringAnswered_ = false;  // once the keyring has worked, its errors are real errors
    QHash<QString, QString> memory_;
};
