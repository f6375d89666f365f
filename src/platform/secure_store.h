#pragma once
// The platform's secure store for secrets such as the session token.
// Every call may fail with SecureStoreError.

#include "services/network_layer.h"

#include <QCoroTask>
#include <QDBusPendingCall>
#include <QFuture>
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
    // Whether anything may be stored under the key, by a question cheap enough to ask before the
    // first frame: false only when the store is sure nothing is there, nullopt when it cannot
    // tell without reading.
    virtual QCoro::Task<std::optional<bool>> mayHold(QString key);
    // Sends that question now, so that its answer is in by the time mayHold asks for it.
    virtual void lookAhead(const QString& key) { Q_UNUSED(key); }
};

inline QCoro::Task<std::optional<bool>> SecureStore::mayHold(QString key) {
    Q_UNUSED(key);
    co_return std::nullopt;
}

// The system keyring through qtkeychain, in the network layer's library (service "Tovimo", no insecure fallback).
// Without a usable keyring, values live in memory for the process and one warning says so.
class KeychainSecureStore : public SecureStore {
public:
    explicit KeychainSecureStore(QString service = QStringLiteral("Tovimo"));
    ~KeychainSecureStore() override;
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
    // Asked of the Secret Service on the session bus the application shares anyway.
    QCoro::Task<std::optional<bool>> mayHold(QString key) override;
    void lookAhead(const QString& key) override;
    bool usingMemoryFallback() const { return fallback_; }

private:
    QCoro::Task<std::optional<bool>> look(QString key);
    void forget(const QString& key);
    void switchToFallback(const QString& reason);
    // After a keyring job: true when the keyring answered it, false when the keyring is missing
    // (the store now keeps values in memory); throws SecureStoreError for a failure.
    bool keyringHandled(const net::Keyring::Result& result);
    QString service_;
    bool fallback_ = false;
    bool keyringAnswered_ = false;  // once the keyring has worked, its errors are real errors
    QHash<QString, QString> memory_;
    // The question sent ahead, and the last answer, kept for the read that follows it.
    QString askedKey_;
    std::optional<QFuture<std::optional<QDBusPendingCall>>> question_;
    std::optional<std::pair<QString, bool>> answer_;
};
