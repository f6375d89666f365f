/*
 * Keeps settings in a table keyed by group and key joined with '|', answers the exported Read slot
 * from it, and emits SettingChanged when change() is used. start() must succeed before the bus can
 * reach either.
 */
#include "support/fake_settings_portal.h"

#include <QDBusContext>
#include <QDBusMessage>

namespace {
const QString kConnection = QStringLiteral("fake-settings-portal");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
}  // namespace

// The bus connection is opened under its own name; the destructor gives up the service name and
// object path, then closes that connection.
FakeSettingsPortal::FakeSettingsPortal(QObject* parent)
    : QObject(parent), bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection)) {}

FakeSettingsPortal::~FakeSettingsPortal() {
    bus_.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    bus_.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(kConnection);
}

bool FakeSettingsPortal::start() {
    return bus_.isConnected() &&
           bus_.registerObject(kPath, this, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
           bus_.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
}

void FakeSettingsPortal::setValue(const QString& group, const QString& key, const QVariant& value) {
    values_.insert(group + QLatin1Char('|') + key, value);
}

void FakeSettingsPortal::change(const QString& group, const QString& key, const QVariant& value) {
    setValue(group, key, value);
    Q_EMIT SettingChanged(group, key, QDBusVariant(value));
}

// Every call counts toward reads(). An id that is not in the table is answered with the unsigned
// 0.
QDBusVariant FakeSettingsPortal::Read(const QString& group, const QString& key) {
    ++reads_;
    const QString id = group + QLatin1Char('|') + key;
    // As the portal does: the value wrapped once more.
    return QDBusVariant(QVariant::fromValue(QDBusVariant(values_.value(id, QVariant(0u)))));
}
