/*
 * Serves org.freedesktop.Notifications on a bus connection of its own. start() exports the slots
 * and signals and takes the name. Notify, CloseNotification and GetCapabilities record what
 * clients ask, and invokeAction and closeFromServer emit the signals a server would send. Recorded
 * calls survive stop() and are dropped only by clear().
 */
#include "support/fake_notifications_server.h"

#include <QAtomicInt>

namespace {
// Each instance gets a distinct connection name, so the destructor disconnects only its own
// connection.
QString nextConnectionName() {
    static QAtomicInt counter;
    return QStringLiteral("fake-notifications-%1").arg(counter.fetchAndAddRelaxed(1));
}
}  // namespace

FakeNotificationsServer::FakeNotificationsServer(QStringList capabilities, QObject* parent)
    : QObject(parent), bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, nextConnectionName())),
      capabilities_(std::move(capabilities)) {}

FakeNotificationsServer::~FakeNotificationsServer() {
    stop();
    QDBusConnection::disconnectFromBus(bus_.name());
}

bool FakeNotificationsServer::start() {
    if (started_) return true;
    if (!bus_.isConnected()) return false;
    if (!bus_.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                             QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals))
        return false;
    // If the name cannot be taken, the object is unregistered again, so a later start() begins
    // from nothing.
    if (!bus_.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        bus_.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        return false;
    }
    started_ = true;
    return true;
}

void FakeNotificationsServer::stop() {
    if (!started_) return;
    bus_.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    bus_.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    started_ = false;
}

// nextId_ is kept, so ids handed out after clear() go on rising rather than repeat.
void FakeNotificationsServer::clear() {
    notifications_.clear();
    closeRequests_.clear();
    capabilityRequests_ = 0;
}

void FakeNotificationsServer::invokeAction(uint id, const QString& actionKey) { Q_EMIT ActionInvoked(id, actionKey); }

void FakeNotificationsServer::closeFromServer(uint id, uint reason) { Q_EMIT NotificationClosed(id, reason); }

QStringList FakeNotificationsServer::GetCapabilities() {
    ++capabilityRequests_;
    return capabilities_;
}

uint FakeNotificationsServer::Notify(const QString& app_name, uint replaces_id, const QString& app_icon,
                                     const QString& summary, const QString& body, const QStringList& actions,
                                     const QVariantMap& hints, int expire_timeout) {
    RecordedNotify n{app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout, 0};
    // A non-zero replaces_id is answered as it is; otherwise ids count up from 1. For example, 0
    // gives 1, 0 again gives 2, then replaces_id 1 gives 1 and nextId_ stays 3.
    n.id = replaces_id != 0 ? replaces_id : nextId_++;
    notifications_.append(n);
    return n.id;
}

void FakeNotificationsServer::CloseNotification(uint id) {
    closeRequests_.append(id);
    Q_EMIT NotificationClosed(id, 3);
}

QString FakeNotificationsServer::GetServerInformation(QString& vendor, QString& version, QString& protocolVersion) {
    vendor = QStringLiteral("Tovimo tests");
    version = QStringLiteral("1");
    protocolVersion = QStringLiteral("1.2");
    return QStringLiteral("fake-notifications");
}
