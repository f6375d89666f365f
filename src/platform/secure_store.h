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

namespace QKeychain {
class Job;
}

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
    // What is written lives only in memory for this run: it is not there at the next start.
    virtual bool keepsOnlyInMemory() const { return false; }
};

// The system keyring through qtkeychain (service "Tovimo", no insecure fallback). Without a
// usable keyring (none at all, one that does not answer, one that cannot keep a value) values
// live in memory for the process and one warning says so. The keyring runs its jobs one after
// the other, and one may wait for its user (a prompt): a write or removal asked for while another
// of the same key is under way returns at once and is made once that one ends, and a job given
// up on that takes effect late is followed by the latest asked for. Once its jobs have settled
// the keyring holds the latest value, or nothing after a removal.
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
    bool keepsOnlyInMemory() const override { return fallback_; }
    // Keyring jobs not ended yet, those given up on included.
    int jobsUnderWay() const { return jobsUnderWay_; }
    // What a keyring job came to.
    struct Outcome;

private:
    // The latest value asked for under a key (nullopt: removed), which change asked for it, and
    // the keyring jobs of its changes not ended yet.
    struct Intent {
        quint64 change = 0;
        std::optional<QString> value;
        int running = 0;
    };

    void switchToFallback(const QString& reason);
    void warnOnce(const QString& reason);
    // Records the change; false when it has to wait for the one under way.
    bool intend(const QString& key, std::optional<QString> value, quint64& asked);
    // Counts the job as under way until it ends.
    QKeychain::Job* counted(QKeychain::Job* job);
    // The keyring job of one change, waited for within the answer limit.
    QCoro::Task<Outcome> change(QString key, std::optional<QString> value, quint64 change);
    // A change's job ended, in time or late: the latest change, when a later one was asked
    // for meanwhile, is made now.
    void changeEnded(const QString& key, quint64 change, bool late, bool tookEffect);
    QCoro::Task<> reapply(QString key);

    QString service_;
    Clock& clock_;
    bool fallback_ = false;
    bool warned_ = false;
    bool keyringAnswered_ = false;  // once the keyring has worked, its errors are real errors
    // What the keyring could not keep, or what there is no keyring for.
    QHash<QString, QString> memory_;
    QHash<QString, Intent> intents_;
    quint64 changes_ = 0;
    int jobsUnderWay_ = 0;
    // Waits on keyring jobs end with it.
    QObject lifetime_;
};
