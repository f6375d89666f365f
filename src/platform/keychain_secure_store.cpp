#include "platform/secure_store.h"

#include <qt6keychain/keychain.h>
#include <QCoroDBus>
#include <QCoroSignal>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>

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

// Sessions where qtkeychain keeps secrets in KWallet rather than in the Secret Service.
bool kdeSession() {
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains(QLatin1String("KDE"), Qt::CaseInsensitive) ||
           qEnvironmentVariable("DESKTOP_SESSION").contains(QLatin1String("kde"), Qt::CaseInsensitive) ||
           qEnvironmentVariable("DESKTOP_SESSION").contains(QLatin1String("plasma"), Qt::CaseInsensitive) ||
           qEnvironmentVariableIsSet("KDE_FULL_SESSION") || qEnvironmentVariableIsSet("KDE_SESSION_VERSION");
}

// Whether the Secret Service holds anything under the attributes qtkeychain stores a key with,
// asked on the session bus the application shares anyway: loading libsecret and opening its own
// bus connection would cost the first start far more. nullopt when the answer is not certain
// (another backend, no service, an error): qtkeychain is then asked itself.
QCoro::Task<std::optional<bool>> secretServiceHolds(QString service, QString key) {
    if (kdeSession()) co_return std::nullopt;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) co_return std::nullopt;
    using Attributes = QMap<QString, QString>;
    static const bool registered = [] {
        qDBusRegisterMetaType<Attributes>();
        qDBusRegisterMetaType<QList<QDBusObjectPath>>();
        return true;
    }();
    Q_UNUSED(registered);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                                                                  QStringLiteral("org.freedesktop.Secret.Service"),
                                                                                 QStringLiteral("SearchItems"));
    const Attributes attributes{{QStringLiteral("user"), key}, {QStringLiteral("server"), service}};
    call << QVariant::fromValue(attributes);
    const QDBusPendingCall pending = bus.asyncCall(call);
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2 ||
        reply.signature() != QLatin1String("aoao"))
        co_return std::nullopt;
    const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0));
    const auto locked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1));
    co_return !unlocked.isEmpty() || !locked.isEmpty();
}

}  // namespace

KeychainSecureStore::KeychainSecureStore(QString service) : service_(std::move(service)) {}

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
        // Nothing stored is the common first-start case: answered without loading the keyring's
        // libraries. Whatever is stored is read by qtkeychain, which knows its formats.
        const std::optional<bool> holds = co_await secretServiceHolds(service_, key);
        if (holds == false) {
            keyringAnswered_ = true;
            co_return std::nullopt;
        }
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
