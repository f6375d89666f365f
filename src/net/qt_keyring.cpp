/*
 * Runs keychain reads, writes and removals through qtkeychain and reports each outcome once
 * through a callback. makeJob builds the job for the requested kind and sets its key. start()
 * connects the job's finished signal to a handler that maps the error to a Keyring status. On a
 * successful read the handler also copies the stored text. It then schedules the job's deletion
 * and calls done.
 */
#include "net/qt_layer.h"

#include <qt6keychain/keychain.h>

namespace net::qt {

namespace {

// A keyring that is missing altogether, as opposed to one that refused or failed this once.
Keyring::Status statusOf(QKeychain::Error error) {
    // Any error not listed, such as a denied access, counts as a failure of this call only.
    switch (error) {
        case QKeychain::NoError:
            return Keyring::Status::kOk;
        case QKeychain::EntryNotFound:
            return Keyring::Status::kNotFound;
        case QKeychain::NoBackendAvailable:
        case QKeychain::NotImplemented:
        case QKeychain::OtherError:
            return Keyring::Status::kMissing;
        default:
            return Keyring::Status::kFailed;
    }
}

QKeychain::Job* makeJob(Keyring::Job kind, const QString& service, const QString& key, const QString& value) {
    QKeychain::Job* job = nullptr;
    switch (kind) {
        case Keyring::Job::kRead:
            job = new QKeychain::ReadPasswordJob(service);
            break;
        case Keyring::Job::kWrite: {
            auto* write = new QKeychain::WritePasswordJob(service);
            write->setTextData(value);
            job = write;
            break;
        }
        case Keyring::Job::kRemove:
            job = new QKeychain::DeletePasswordJob(service);
            break;
    }
    // Auto-delete is off because the finished handler still reads the job's error and text before
    // deleting it itself. The insecure fallback is off, so the value is never stored outside the
    // keychain.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

class QtKeyring final : public Keyring {
public:
    void start(Job kind, const QString& service, const QString& key, const QString& value,
               std::function<void(const Result&)> done) override {
        QKeychain::Job* job = makeJob(kind, service, key, value);
        QObject::connect(job, &QKeychain::Job::finished, job, [job, kind, done = std::move(done)] {
            // text stays empty for writes, for removals and for any read that did not succeed.
            Result result{statusOf(job->error()), job->errorString(), QString()};
            if (kind == Job::kRead && result.status == Status::kOk)
                result.text = static_cast<QKeychain::ReadPasswordJob*>(job)->textData();
            // deleteLater rather than delete, since the handler is running inside the job's own
            // signal.
            job->deleteLater();
            done(result);
        });
        job->start();
    }
};

}  // namespace

std::unique_ptr<Keyring> createKeyring() { return std::make_unique<QtKeyring>(); }

}  // namespace net::qt
