#include "platform/secure_store.h"

#include <qt6keychain/keychain.h>

#include <QCoroSignal>

#include <cstdio>
#include <memory>

namespace {

// Starts the job and resumes once it has finished (also when it finishes inside start()).
QCoro::Task<> run(QKeychain::Job* job) {
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, job, [&finished] { finished = true; });
    job->start();
    if (!finished) co_await qCoro(job, &QKeychain::Job::finished);
}

template <typename JobType>
std::unique_ptr<JobType> makeJob(const QString& service, const QString& key) {
    auto job = std::make_unique<JobType>(service);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// A keyring that is missing altogether, as opposed to one that refused or failed this once.
bool keyringMissing(QKeychain::Error error) {
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented ||
           error == QKeychain::OtherError;
}

}  // namespace

KeychainSecureStore::KeychainSecureStore(QString service) : service_(std::move(service)) {}

KeychainSecureStore::~KeychainSecureStore() = default;

void KeychainSecureStore::switchToFallback(const QString& reason) {
    fallback_ = true;
    // Straight to stderr: this concerns every session, not only reminders.
    const QByteArray line =
        QStringLiteral("⚠️ 系统密钥环不可用（%1），登录状态只保存在本次运行的内存中\n")
                           .arg(reason)
                           .toUtf8();
    std::fputs(line.constData(), stderr);
    std::fflush(stderr);
}

bool KeychainSecureStore::keyringHandled(int error, const QString& errorText) {
    if (error == QKeychain::NoError || error == QKeychain::EntryNotFound) {
        keyringAnswered_ = true;
        return true;
    }
    if (keyringAnswered_ || !keyringMissing(QKeychain::Error(error))) throw SecureStoreError(errorText.toStdString());
    switchToFallback(errorText);
    return false;
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key) {
    if (!fallback_) {
        auto job = makeJob<QKeychain::ReadPasswordJob>(service_, key);
        co_await run(job.get());
        if (keyringHandled(job->error(), job->errorString())) {
            if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
            co_return job->textData();
        }
    }
    if (!memory_.contains(key)) co_return std::nullopt;
    co_return memory_.value(key);
}

QCoro::Task<> KeychainSecureStore::write(QString key, QString value) {
    if (!fallback_) {
        auto job = makeJob<QKeychain::WritePasswordJob>(service_, key);
        job->setTextData(value);
        co_await run(job.get());
        if (keyringHandled(job->error(), job->errorString())) co_return;
    }
    memory_.insert(key, value);
}

QCoro::Task<> KeychainSecureStore::remove(QString key) {
    if (!fallback_) {
        auto job = makeJob<QKeychain::DeletePasswordJob>(service_, key);
        co_await run(job.get());
        if (keyringHandled(job->error(), job->errorString())) co_return;
    }
    memory_.remove(key);
}

