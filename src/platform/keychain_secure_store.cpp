#include "platform/secure_store.h"

#include "async/async.h"
#include "async/owned_wait.h"
#include "services/log_service.h"

#include <qt6keychain/keychain.h>

#include <functional>
#include <memory>
#include <utility>

// What a keyring job came to. Not answered: the keyring had not ended it within the limit.
struct KeychainSecureStore::Outcome {
    bool answered = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString errorText;
    QString text;  // what a read found
};

namespace {

using Outcome = KeychainSecureStore::Outcome;

Outcome outcomeOf(QKeychain::Job* ended) {
    Outcome outcome;
    outcome.answered = true;
    outcome.error = ended->error();
    outcome.errorText = ended->errorString();
    if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(ended)) outcome.text = read->textData();
    return outcome;
}

// Tells that a keyring job has ended, or that its time is up.
class JobWait final : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void ended();
};

// Runs the job, waiting at most the answer limit on the clock; throws OwnerGone when the owner
// goes first. A job that is not waited for any longer runs on and deletes itself once it ends:
// qtkeychain's backend still holds it until then. `late` hears of its end then, while the owner
// lives.
QCoro::Task<Outcome> run(QKeychain::Job* job, Clock& clock, const QObject* owner,
                         std::function<void(const Outcome&)> late = {}) {
    enum class Phase { kWaiting, kAnswered, kGivenUp };
    struct State {
        Phase phase = Phase::kWaiting;
        Outcome outcome;
    };
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    auto state = std::make_shared<State>();
    JobWait wait;
    const std::unique_ptr<ClockTimer> limit = clock.createTimer();
    QObject::connect(job, &QKeychain::Job::finished, &wait, [state, &wait](QKeychain::Job* ended) {
        if (state->phase != Phase::kWaiting) return;
        state->phase = Phase::kAnswered;
        state->outcome = outcomeOf(ended);
        Q_EMIT wait.ended();
    });
    if (late)
        QObject::connect(job, &QKeychain::Job::finished, owner, [state, late](QKeychain::Job* ended) {
            if (state->phase == Phase::kGivenUp) late(outcomeOf(ended));
        });
    QObject::connect(limit.get(), &ClockTimer::timeout, &wait, [state, &wait] {
        if (state->phase != Phase::kWaiting) return;
        state->phase = Phase::kGivenUp;
        Q_EMIT wait.ended();
    });
    limit->start(KeychainSecureStore::kAnswerLimit, true);
    job->start();
    co_await untilSignal(&wait, &JobWait::ended, owner);
    co_return state->outcome;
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
    // A change under way is what the keyring will hold; a read would wait behind it.
    if (intents_.value(key).running > 0) co_return intents_.value(key).value;
    auto* job = makeJob<QKeychain::ReadPasswordJob>(service_, key);
    const Outcome outcome = co_await run(counted(job), clock_, &lifetime_);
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

QKeychain::Job* KeychainSecureStore::counted(QKeychain::Job* job) {
    ++jobsUnderWay_;
    QObject::connect(job, &QKeychain::Job::finished, &lifetime_, [this] { --jobsUnderWay_; });
    return job;
}

bool KeychainSecureStore::intend(const QString& key, std::optional<QString> value, quint64& asked) {
    Intent& intent = intents_[key];
    intent.change = asked = ++changes_;
    intent.value = std::move(value);
    // The keyring runs its jobs one after the other: one asked for now would wait behind the
    // change under way, which may wait for its user. It is made once that one ends.
    return intent.running == 0;
}

QCoro::Task<KeychainSecureStore::Outcome> KeychainSecureStore::change(QString key, std::optional<QString> value,
                                                                     quint64 change) {
    QKeychain::Job* job = nullptr;
    if (value) {
        auto* write = makeJob<QKeychain::WritePasswordJob>(service_, key);
        write->setTextData(*value);
        job = write;
    } else {
        job = makeJob<QKeychain::DeletePasswordJob>(service_, key);
    }
    const bool removal = !value;
    const auto tookEffect = [removal](const Outcome& outcome) {
        return outcome.error == QKeychain::NoError || (removal && outcome.error == QKeychain::EntryNotFound);
    };
    ++intents_[key].running;
    const auto late = [this, key, change, tookEffect](const Outcome& ended) {
        changeEnded(key, change, true, tookEffect(ended));
    };
    const Outcome outcome = co_await run(counted(job), clock_, &lifetime_, late);
    if (outcome.answered) changeEnded(key, change, false, tookEffect(outcome));
    co_return outcome;
}

void KeychainSecureStore::changeEnded(const QString& key, quint64 change, bool late, bool tookEffect) {
    Intent& intent = intents_[key];
    --intent.running;
    if (tookEffect) {
        keyringAnswered_ = true;
        // A keyring given up on that answers after all is used again: what it holds is known.
        if (late) fallback_ = false;
    }
    // A later change was asked for while this one ran, or this one took effect after it: the
    // latest is made now. A late job that changed nothing leaves the run in memory.
    if (intent.change != change && intent.running == 0 && (tookEffect || !late)) fireAndForget(reapply(key));
}

QCoro::Task<> KeychainSecureStore::reapply(QString key) {
    const Intent intent = intents_.value(key);
    const Outcome outcome = co_await change(key, intent.value, intent.change);
    if (outcome.answered && outcome.error == QKeychain::NoError && intent.value &&
        intents_.value(key).change == intent.change)
        memory_.remove(key);
}

QCoro::Task<> KeychainSecureStore::write(QString key, QString value) {
    quint64 asked = 0;
    const bool now = intend(key, value, asked);
    if (fallback_ || !now) {
        memory_.insert(key, value);
        co_return;
    }
    const Outcome outcome = co_await change(key, value, asked);
    const bool latest = intents_.value(key).change == asked;
    if (outcome.answered && outcome.error == QKeychain::NoError) {
        keyringAnswered_ = true;
        if (latest) memory_.remove(key);
        co_return;
    }
    // Kept for this run at least. A keyring that answers with any error, "not found" too (no
    // default collection to store into), did not keep the value.
    if (latest) memory_.insert(key, value);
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
    quint64 asked = 0;
    const bool now = intend(key, std::nullopt, asked);
    memory_.remove(key);
    if (fallback_ || !now) co_return;
    const Outcome outcome = co_await change(key, std::nullopt, asked);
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
