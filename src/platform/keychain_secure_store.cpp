#include "platform/secure_store.h"

#include "services/network_layer.h"

#include <QCoroDBus>
#include <QCoroFuture>
#include <QCoroSignal>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QFuture>
#include <QtConcurrentRun>

#include <cstdio>
#include <memory>

namespace {

// Tells that a keyring job has ended.
class JobEnd : public QObject {
    Q_OBJECT
public:
    bool finished = false;
    net::Keyring::Result result;
Q_SIGNALS:
    void ended();
};

// Runs one keyring job and resumes once it has ended (also when it ends inside start()). Without
// the network layer's library the keyring counts as missing.
QCoro::Task<net::Keyring::Result> run(net::Keyring::Job job, QString service, QString key, QString value = {}) {
    static const std::unique_ptr<net::Keyring> keyring = [] {
        const net::Layer* layer = net::layer();
        return layer ? layer->createKeyring() : nullptr;
    }();
    net::Keyring::Result result;
    if (!keyring) {
        net::layer(&result.errorText);
        result.status = net::Keyring::Status::kMissing;
        co_return result;
    }
    // Shared with the job: it may end after this wait was given up.
    auto end = std::make_shared<JobEnd>();
    keyring->start(job, service, key, value, [end](const net::Keyring::Result& r) {
        end->result = r;
        end->finished = true;
        Q_EMIT end->ended();
    });
    if (!end->finished) co_await qCoro(end.get(), &JobEnd::ended);
    result = end->result;
    co_return result;
}

// Sessions where qtkeychain keeps secrets in KWallet rather than in the Secret Service.
bool kdeSession() {
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains(QLatin1String("KDE"), Qt::CaseInsensitive) ||
           qEnvironmentVariable("DESKTOP_SESSION").contains(QLatin1String("kde"), Qt::CaseInsensitive) ||
           qEnvironmentVariable("DESKTOP_SESSION").contains(QLatin1String("plasma"), Qt::CaseInsensitive) ||
           qEnvironmentVariableIsSet("KDE_FULL_SESSION") || qEnvironmentVariableIsSet("KDE_SESSION_VERSION");
}

// The Secret Service is asked whether it holds anything under the attributes qtkeychain stores a
// key with, on the session bus the application shares anyway: loading libsecret and opening its
// own bus connection would cost the first start far more. Connecting to the bus blocks, so the
// question is sent from a pool thread. No call (another backend, no bus): qtkeychain is asked itself.
QFuture<std::optional<QDBusPendingCall>> askSecretService(const QString& service, const QString& key) {
    return QtConcurrent::run([service, key] {
        std::optional<QDBusPendingCall> call;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!kdeSession() && bus.isConnected()) {
            using Attributes = QMap<QString, QString>;
            static const bool registered = [] {
                qDBusRegisterMetaType<Attributes>();
                qDBusRegisterMetaType<QList<QDBusObjectPath>>();
                return true;
            }();
            Q_UNUSED(registered);
            QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
                QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
                                                                           QStringLiteral("SearchItems"));
            const Attributes attributes{{QStringLiteral("user"), key}, {QStringLiteral("server"), service}};
            message << QVariant::fromValue(attributes);
            call = bus.asyncCall(message);
        }
        return call;
    });
}

// nullopt when the answer is not certain (no service, an error).
std::optional<bool> holdsFrom(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2 ||
        reply.signature() != QLatin1String("aoao"))
        return std::nullopt;
    const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0));
    const auto locked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1));
    return !unlocked.isEmpty() || !locked.isEmpty();
}

}  // namespace

KeychainSecureStore::KeychainSecureStore(QString service) : service_(std::move(service)) {}

KeychainSecureStore::~KeychainSecureStore() = default;

// What was asked or told about the key no longer holds once it changes.
void KeychainSecureStore::forget(const QString& key) {
    if (answer_ && answer_->first == key) answer_.reset();
    if (question_ && askedKey_ == key) question_.reset();
}

void KeychainSecureStore::lookAhead(const QString& key) {
    if (fallback_) return;
    askedKey_ = key;
    question_ = askSecretService(service_, key);
}

QCoro::Task<std::optional<bool>> KeychainSecureStore::look(QString key) {
    QFuture<std::optional<QDBusPendingCall>> question =
        question_ && askedKey_ == key ? *std::exchange(question_, std::nullopt) : askSecretService(service_, key);
    // Already answered: no wait at all.
    const std::optional<QDBusPendingCall> call = co_await question;
    if (!call) co_return std::nullopt;
    const QDBusMessage reply = co_await *call;
    co_return holdsFrom(reply);
}

QCoro::Task<std::optional<bool>> KeychainSecureStore::mayHold(QString key) {
    if (fallback_) co_return std::nullopt;
    const std::optional<bool> holds = co_await look(key);
    if (holds) answer_ = std::pair{key, *holds};
    co_return holds;
}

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

bool KeychainSecureStore::keyringHandled(const net::Keyring::Result& result) {
    using Status = net::Keyring::Status;
    if (result.status == Status::kOk || result.status == Status::kNotFound) {
        keyringAnswered_ = true;
        return true;
    }
    if (keyringAnswered_ || result.status != Status::kMissing) throw SecureStoreError(result.errorText.toStdString());
    switchToFallback(result.errorText);
    return false;
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key) {
    if (!fallback_) {
        // Nothing stored is the common first-start case: answered without loading the keyring's
        // libraries. Whatever is stored is read by qtkeychain, which knows its formats.
        std::optional<bool> holds;
        if (answer_ && answer_->first == key)
            holds = std::exchange(answer_, std::nullopt)->second;
        else
            holds = co_await look(key);
        if (holds == false) {
            keyringAnswered_ = true;
            co_return std::nullopt;
        }
        const net::Keyring::Result result = co_await run(net::Keyring::Job::kRead, service_, key);
        if (keyringHandled(result)) {
            if (result.status == net::Keyring::Status::kNotFound) co_return std::nullopt;
            co_return result.text;
        }
    }
    if (!memory_.contains(key)) co_return std::nullopt;
    co_return memory_.value(key);
}

QCoro::Task<> KeychainSecureStore::write(QString key, QString value) {
    forget(key);
    if (!fallback_) {
        const net::Keyring::Result result = co_await run(net::Keyring::Job::kWrite, service_, key, value);
        if (keyringHandled(result)) co_return;
    }
    memory_.insert(key, value);
}

QCoro::Task<> KeychainSecureStore::remove(QString key) {
    forget(key);
    if (!fallback_) {
        const net::Keyring::Result result = co_await run(net::Keyring::Job::kRemove, service_, key);
        if (keyringHandled(result)) co_return;
    }
    memory_.remove(key);
}

#include "keychain_secure_store.moc"
