/*
 * Plays the Secret Service on a private session bus for keyring tests. start() opens its own
 * connection and registers one virtual object for the whole subtree under the service path, so
 * calls to the service, collection, alias, session and item paths all arrive in handleMessage.
 * That method logs each call and, depending on the answer mode, replies at once through reply() or
 * keeps it in held_ until a timer, release() or answerHeldNow() answers it. Items live in items_
 * keyed by integer id, and their object paths are derived from that id.
 */
#include "support/fake_secret_service.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QTest>
#include <QTimer>

namespace {

const QString kServiceName = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kCollectionPath = QStringLiteral("/org/freedesktop/secrets/collection/login");
const QString kDefaultAliasPath = QStringLiteral("/org/freedesktop/secrets/aliases/default");
const QString kSessionPath = QStringLiteral("/org/freedesktop/secrets/session/1");
const QString kConnectionName = QStringLiteral("tovimo-fake-secret-service");

const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString kCollectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString kItemInterface = QStringLiteral("org.freedesktop.Secret.Item");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// The (oayays) of the Secret Service: a secret as it travels in a session.
struct WireSecret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

// The fields go out in (oayays) order, and operator>> must read them back in the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const WireSecret& secret) {
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, WireSecret& secret) {
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

using Attributes = QMap<QString, QString>;
using WireSecrets = QMap<QDBusObjectPath, WireSecret>;
using Paths = QList<QDBusObjectPath>;

// Wrapping in a list of QDBusObjectPath makes the paths marshal as object paths, not strings.
QVariant paths(const QStringList& list) {
    Paths out;
    for (const QString& path : list) out << QDBusObjectPath(path);
    return QVariant::fromValue(out);
}

}  // namespace

Q_DECLARE_METATYPE(WireSecret)
Q_DECLARE_METATYPE(WireSecrets)

FakeSecretService::FakeSecretService(QObject* parent)
    : QDBusVirtualObject(parent), connection_(QStringLiteral("unconnected")) {
    // These types must be known to the D-Bus type system before reply() can qdbus_cast or
    // QVariant::fromValue them.
    qDBusRegisterMetaType<WireSecret>();
    qDBusRegisterMetaType<WireSecrets>();
    qDBusRegisterMetaType<Attributes>();
    qDBusRegisterMetaType<Paths>();
}

FakeSecretService::~FakeSecretService() {
    if (!connection_.isConnected()) return;
    // Held callers get an error reply before the name and objects go away, so none of them is left
    // waiting.
    answerHeld(true);
    connection_.unregisterService(kServiceName);
    connection_.unregisterObject(kServicePath, QDBusConnection::UnregisterTree);
    QDBusConnection::disconnectFromBus(kConnectionName);
}

QString FakeSecretService::start() {
    // Without a session bus address there is no bus to serve on; the returned string becomes the
    // reason the test is skipped.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return QStringLiteral("no private session bus");
    qputenv("QTKEYCHAIN_BACKEND", "libsecret");
    connection_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnectionName);
    if (!connection_.isConnected()) return QStringLiteral("the session bus cannot be reached");
    // SubPath lets this single virtual object receive calls for every path below the service path,
    // items included.
    if (!connection_.registerVirtualObject(kServicePath, this, QDBusConnection::SubPath))
        return QStringLiteral("the Secret Service's objects cannot be registered");
    if (!connection_.registerService(kServiceName))
        return QStringLiteral("another Secret Service holds the name on this bus");
    return QString();
}

void FakeSecretService::reset() {
    // Setting the mode also clears lateTimerStarted_. calls_, held_ and nextItem_ are left as they
    // are; held calls are answered by cleanup's release().
    setAnswers(Answers::kAtOnce);
    defaultCollection_ = true;
    items_.clear();
}

void FakeSecretService::setAnswers(Answers answers, int lateMs) {
    answers_ = answers;
    lateMs_ = lateMs;
    lateTimerStarted_ = false;
}

void FakeSecretService::release() {
    // The mode goes to kAtOnce first, so calls that arrive after this are answered rather than
    // held.
    answers_ = Answers::kAtOnce;
    answerHeld(true);
}

void FakeSecretService::answerHeldNow() {
    answers_ = Answers::kAtOnce;
    answerHeld(false);
}

void FakeSecretService::storeSecret(const QString& key, const QString& service, const QByteArray& secret) {
    const Attributes attributes{{QStringLiteral("user"), key},
                                {QStringLiteral("server"), service},
                                {QStringLiteral("type"), QStringLiteral("plaintext")}};
    // Any item with the same three attributes is dropped first, so a store replaces it and the new
    // item gets a fresh id and path.
    for (int id : search(attributes)) items_.remove(id);
    items_.insert(nextItem_++, Item{attributes, key, secret, QStringLiteral("text/plain")});
}

std::optional<QByteArray> FakeSecretService::secret(const QString& key, const QString& service) const {
    // Matches on user and server only, so items with any type match. With several matches the
    // lowest id wins, because QMap iterates in key order.
    const QList<int> found = search({{QStringLiteral("user"), key}, {QStringLiteral("server"), service}});
    if (found.isEmpty()) return std::nullopt;
    return items_.value(found.first()).secret;
}

QString FakeSecretService::introspect(const QString&) const { return QString(); }

bool FakeSecretService::handleMessage(const QDBusMessage& message, const QDBusConnection&) {
    // Non-call messages are left unhandled; a call is logged even when it is held.
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    calls_ << message.interface() + QLatin1Char('.') + message.member();
    switch (answers_) {
        case Answers::kAtOnce:
            answer(message);
            break;
        case Answers::kLate:
            held_ << message;
            // Only the first held call starts the timer, whose context is this. When it fires, the
            // mode flips to kAtOnce and every call held by then is answered normally. With lateMs
            // 5000, calls at 0 s and 2 s are both answered at 5 s.
            if (!lateTimerStarted_) {
                lateTimerStarted_ = true;
                QTimer::singleShot(lateMs_, this, [this] {
                    answers_ = Answers::kAtOnce;
                    answerHeld(false);
                });
            }
            break;
        case Answers::kNever:
            held_ << message;
            break;
    }
    // Returning true tells Qt the call is handled; the reply, if any, is sent separately through
    // connection_.
    return true;
}

void FakeSecretService::answerHeld(bool withError) {
    // held_ is emptied before any reply is sent, so no message is answered twice.
    const QList<QDBusMessage> held = std::exchange(held_, {});
    for (const QDBusMessage& message : held) {
        if (withError)
            connection_.send(message.createErrorReply(QDBusError::NoReply, QStringLiteral("the keyring went away")));
        else
            answer(message);
    }
}

void FakeSecretService::answer(const QDBusMessage& message) { connection_.send(reply(message)); }

QString FakeSecretService::itemPath(int id) const { return kCollectionPath + QLatin1Char('/') + QString::number(id); }

std::optional<int> FakeSecretService::itemAt(const QString& path) const {
    for (auto it = items_.begin(); it != items_.end(); ++it)
        if (itemPath(it.key()) == path) return it.key();
    return std::nullopt;
}

QList<int> FakeSecretService::search(const QMap<QString, QString>& attributes) const {
    QList<int> found;
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        bool matches = true;
        // Every wanted attribute must equal the item's, and a missing item attribute reads as
        // empty. So an empty map matches every item, and {user: a} matches items with user a
        // whatever else they carry.
        for (auto wanted = attributes.begin(); wanted != attributes.end() && matches; ++wanted)
            matches = it->attributes.value(wanted.key()) == wanted.value();
        if (matches) found << it.key();
    }
    return found;
}

// Routes one call to its answer by interface, member and path; anything unmatched ends in an
// UnknownMethod error.
QDBusMessage FakeSecretService::reply(const QDBusMessage& message) {
    const QString path = message.path();
    const QString interface = message.interface();
    const QString member = message.member();
    const QList<QVariant> args = message.arguments();
    // The default alias path stands for the collection only while a default collection is set.
    const bool isCollection = path == kCollectionPath || (path == kDefaultAliasPath && defaultCollection_);
    const std::optional<int> item = itemAt(path);
    const auto noSuchObject = [&] {
        return message.createErrorReply(QStringLiteral("org.freedesktop.Secret.Error.NoSuchObject"),
                                        QStringLiteral("No such object: ") + path);
    };

    // GetAll is answered for the service, the collection and existing items; any other path gets
    // NoSuchObject.
    if (interface == kPropertiesInterface && member == QLatin1String("GetAll")) {
        QVariantMap properties;
        if (path == kServicePath) {
            properties.insert(QStringLiteral("Collections"), paths({kCollectionPath}));
        } else if (isCollection) {
            QStringList all;
            for (auto it = items_.begin(); it != items_.end(); ++it) all << itemPath(it.key());
            properties.insert(QStringLiteral("Items"), paths(all));
            properties.insert(QStringLiteral("Label"), QStringLiteral("Login"));
            properties.insert(QStringLiteral("Locked"), false);
        } else if (item) {
            properties.insert(QStringLiteral("Attributes"), QVariant::fromValue(items_.value(*item).attributes));
            properties.insert(QStringLiteral("Label"), items_.value(*item).label);
            properties.insert(QStringLiteral("Locked"), false);
        } else {
            return noSuchObject();
        }
        return message.createReply(QVariant::fromValue(properties));
    }
    if (path == kServicePath && interface == kServiceInterface) {
        if (member == QLatin1String("OpenSession")) {
            // Only the plain algorithm is offered. Its output is an empty string in a variant,
            // given beside the single fixed session path.
            if (args.value(0).toString() != QLatin1String("plain"))
                return message.createErrorReply(QDBusError::NotSupported, QStringLiteral("only plain sessions"));
            return message.createReply(
                {QVariant::fromValue(QDBusVariant(QString())), QVariant::fromValue(QDBusObjectPath(kSessionPath))});
        }
        if (member == QLatin1String("SearchItems")) {
            QStringList found;
            for (int id : search(qdbus_cast<Attributes>(args.value(0)))) found << itemPath(id);
            // Every match is returned as unlocked, with an empty locked list.
            return message.createReply({paths(found), paths({})});
        }
        if (member == QLatin1String("GetSecrets")) {
            WireSecrets secrets;
            for (const QDBusObjectPath& wanted : qdbus_cast<Paths>(args.value(0))) {
                // Paths that name no item are left out of the answer rather than failing it;
                // secrets go out plain, with empty parameters.
                if (const std::optional<int> id = itemAt(wanted.path())) {
                    const Item& found = items_[*id];
                    secrets.insert(wanted,
                                   WireSecret{QDBusObjectPath(kSessionPath), {}, found.secret, found.contentType});
                }
            }
            return message.createReply(QVariant::fromValue(secrets));
        }
        if (member == QLatin1String("ReadAlias")) {
            // Any alias other than default, or default while no default collection is set, is
            // answered with "/".
            const bool known = args.value(0).toString() == QLatin1String("default") && defaultCollection_;
            return message.createReply(
                QVariant::fromValue(QDBusObjectPath(known ? kCollectionPath : QStringLiteral("/"))));
        }
        // Making the default collection needs a prompt for its password, which no one answers here.
        if (member == QLatin1String("CreateCollection"))
            return message.createErrorReply(QDBusError::Failed,
                                            QStringLiteral("no prompt to create a collection with"));
        if (member == QLatin1String("Unlock"))
            return message.createReply({QVariant::fromValue(qdbus_cast<Paths>(args.value(0))),
                                        QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))});
    }
    if (interface == kCollectionInterface && member == QLatin1String("CreateItem")) {
        // Creating an item needs the collection; with the default collection off, calls through
        // the alias get NoSuchObject.
        if (!isCollection) return noSuchObject();
        const QVariantMap properties = qdbus_cast<QVariantMap>(args.value(0));
        const WireSecret secret = qdbus_cast<WireSecret>(args.value(1));
        const Attributes attributes =
            qdbus_cast<Attributes>(properties.value(QStringLiteral("org.freedesktop.Secret.Item.Attributes")));
        // An item whose attributes match keeps its id and is overwritten, so storing twice leaves
        // one item. Because search matches supersets, new attributes {user: a} also overwrite an
        // item carrying {user: a, server: s}.
        const QList<int> existing = search(attributes);
        const int id = existing.isEmpty() ? nextItem_++ : existing.first();
        items_.insert(id,
                      Item{attributes, properties.value(QStringLiteral("org.freedesktop.Secret.Item.Label")).toString(),
                           secret.value, secret.contentType});
        return message.createReply({QVariant::fromValue(QDBusObjectPath(itemPath(id))),
                                    QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))});
    }
    if (interface == kItemInterface && member == QLatin1String("Delete")) {
        if (!item) return noSuchObject();
        // The item's path stops resolving after this, so a second Delete gets NoSuchObject.
        items_.remove(*item);
        return message.createReply(QVariant::fromValue(QDBusObjectPath(QStringLiteral("/"))));
    }
    return message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("not in this fake: ") + member);
}

void SecretServiceTestCase::initTestCase() {
    const QString unavailable = secrets_.start();
    // A non-empty reason from start() skips every test function of the case.
    if (!unavailable.isEmpty()) QSKIP(qPrintable(unavailable));
}
