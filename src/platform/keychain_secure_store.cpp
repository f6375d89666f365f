#include "platform/secure_store.h"

#include "async/owned_wait.h"
#include "services/log_service.h"

#include <qt6keychain/keychain.h>

#include <memory>
#include <utility>

namespace {

// What a keyring job came to. Not answered: the keyring had not ended it within the limit.
struct Outcome {
    bool answered = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString errorText;
    QString text;  // what a read found
};

// Tells that a keyring job has ended, or that its time is up.
class JobWait final : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void ended();
};

// Runs the job, waiting at most the answer limit on the clock; throws OwnerGone when the owner
// goes first. A job that is not waited for any longer runs on and deletes itself once it ends:
// qtkeychain's backend still holds it until then.
QCoro::Task<Outcome> run(QKeychain::Job* job, Clock& clock, const QObject* owner) {
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    Outcome outcome;
    JobWait wait;
    const std::unique_ptr<ClockTimer> limit = clock.createTimer();
    QObject::connect(job, &QKeychain::Job::finished, &wait, [&outcome, &wait](QKeychain::Job* ended) {
        outcome.answered = true;
        outcome.error = ended->error();
        outcome.errorText = ended->errorString();
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(ended)) outcome.text = read->textData();
        Q_EMIT wait.ended();
    });
    QObject::connect(limit.get(), &ClockTimer::timeout, &wait, &JobWait::ended);
    limit->start(KeychainSecureStore::kAnswerLimit, true);
    job->start();
    co_await untilSignal(&wait, &JobWait::ended, owner);
    co_return outcome;
}

template <typename JobType>
JobType* makeJob(const QString& service, const QString& key) {
    auto* job = new JobType(service);
    job->setKey(key);
    return job;
}

// A keyring that is missing altogether, as opposed to one that refused or failed this once.
bool keyringMissing(QKeychain::Error error) {
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented ||
           error == QKeychain::OtherError;
}

QString unansweredText() { return QStringLiteral("%1 秒内没有应答").arg(KeychainSecureStore::kAnswerLimit.count()); }

}  // namespace

KeychainSecureStore::KeychainSecureStore(QString service, Clock& clock) : service_(std::move(service)), clock_(clock) {}

KeychainSecureStore::~KeychainSecureStore() = default;

void KeychainSecureStore::switchToFallback(const QString& reason) {
    fallback_ = true;
    warnOnce(reason);
}

void KeychainSecureStore::warnOnce(const QString& reason) {
    if (std::exchange(warned_, true)) return;
    // Unfiltered: this concerns every session, not only reminders.
    printError(
        QStringLiteral("⚠️ 系统密钥环不可用（%1），登录状态只保存在本次运行的内存中")
            .arg(reason));
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key) {
    if (memory_.contains(key)) co_return memory_.value(key);
    if (fallback_) co_return std::nullopt;
    auto* job = makeJob<QKeychain::ReadPasswordJob>(service_, key);
    const Outcome outcome = co_await run(job, clock_, &lifetime_);
    if (!outcome.answered) {
        // What the keyring holds is unknown, not gone: nothing is removed for it.
        switchToFallback(unansweredText());
        throw SecureStoreNoAnswer(unansweredText().toStdString());
    }
    switch (outcome.error) {
        case QKeychain::NoError:
            keyringAnswered_ = true;
            co_return outcome.text;
        case QKeychain::EntryNotFound:
            keyringAnswered_ = true;
            co_return std::nullopt;
        default:
            break;
    }
    if (keyringAnswered_ || !keyringMissing(outcome.error)) throw SecureStoreError(outcome.errorText.toStdString());
    switchToFallback(outcome.errorText);
    co_return std::nullopt;
}

QCoro::Task<> KeychainSecureStore::write(QString key, QString value) {
    if (fallback_) {
        memory_.insert(key, value);
        co_return;
    }
    auto* job = makeJob<QKeychain::WritePasswordJob>(service_, key);
    job->setTextData(value);
    const Outcome outcome = co_await run(job, clock_, &lifetime_);
    if (outcome.answered && outcome.error == QKeychain::NoError) {
        keyringAnswered_ = true;
        memory_.remove(key);
        co_return;
    }
    // Kept for this run at least. A keyring that answers with any error, "not found" too (no
    // default collection to store into), did not keep the value.
    memory_.insert(key, value);
    if (!outcome.answered) {
        switchToFallback(unansweredText());
        throw SecureStoreNoAnswer(unansweredText().toStdString());
    }
    if (!keyringAnswered_ && keyringMissing(outcome.error)) {
        switchToFallback(outcome.errorText);
        co_return;
    }
    warnOnce(outcome.errorText);
    throw SecureStoreError(outcome.errorText.toStdString());
}

QCoro::Task<> KeychainSecureStore::remove(QString key) {
    memory_.remove(key);
    if (fallback_) co_return;
    auto* job = makeJob<QKeychain::DeletePasswordJob>(service_, key);
    const Outcome outcome = co_await run(job, clock_, &lifetime_);
    if (!outcome.answered) {
        switchToFallback(unansweredText());
        throw SecureStoreNoAnswer(unansweredText().toStdString());
    }
    if (outcome.error == QKeychain::NoError || outcome.error == QKeychain::EntryNotFound) {
        keyringAnswered_ = true;
        co_return;
    }
    if (keyringAnswered_ || !keyringMissing(outcome.error)) throw SecureStoreError(outcome.errorText.toStdString());
    switchToFallback(outcome.errorText);
}

#include "keychain_secure_store.moc"
