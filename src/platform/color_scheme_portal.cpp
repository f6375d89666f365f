/*
 * Reads the desktop's light or dark preference from the portal Settings interface and keeps it
 * current. start() subscribes to SettingChanged first, then sends an asynchronous Read. Both paths
 * end in apply(), which emits prefersDarkChanged only when the value differs. A change signal that
 * arrives while the Read is pending sets changedWhileReading_, and the later reply is then dropped
 * as stale.
 */
#include "platform/color_scheme_portal.h"

#include "async/dbus_reply.h"
#include "services/log_service.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPointer>

namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// Read answers a variant inside a variant; ReadOne and the signal one level less.
QVariant unwrap(QVariant value) {
    // Strips at most four nested QDBusVariant layers; for example, Read's reply
    // variant(variant(uint 1)) takes two passes to reach 1.
    for (int i = 0; i < 4 && value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>(); ++i)
        value = value.value<QDBusVariant>().variant();
    return value;
}
}  // namespace

ColorSchemePortal::ColorSchemePortal(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {}

bool ColorSchemePortal::isDarkValue(const QVariant& value) {
    const QVariant inner = unwrap(value);
    bool ok = false;
    // A value that is not a number leaves ok false and counts as light.
    const uint scheme = inner.toUInt(&ok);
    return ok && scheme == 1;
}

QCoro::Task<> ColorSchemePortal::start() {
    // The object may be destroyed while the coroutine waits for the reply; self becomes null and
    // the resumed code returns without touching members.
    QPointer self(this);
    if (!bus_.isConnected()) co_return;
    // Qt matches a slot's D-Bus signature through the meta-type system: without QDBusVariant
    // registered, connect() refuses a slot that takes one, and says nothing.
    qRegisterMetaType<QDBusVariant>();
    // The subscription comes before the Read, so no change is lost between the two. A failed
    // subscription is only logged, and the first read still runs.
    if (!bus_.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                      SLOT(onSettingChanged(QString, QString, QDBusVariant))))
        print(QStringLiteral("⚠️ [主题] 无法订阅桌面配色变化: ") + bus_.lastError().message());
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    call << kNamespace << kKey;
    const QDBusPendingCall pending = bus_.asyncCall(call, 5000);
    const QDBusMessage reply = co_await replyOf(pending, this);
    if (!self || changedWhileReading_) co_return;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        print(QStringLiteral("🎨 [主题] 桌面门户未提供配色偏好，使用浅色: ") + reply.errorMessage());
        co_return;
    }
    apply(isDarkValue(reply.arguments().constFirst()));
}

void ColorSchemePortal::onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    if (group != kNamespace || key != kKey) return;
    // Any Read reply still on its way now carries an older value than this one.
    changedWhileReading_ = true;
    apply(isDarkValue(value.variant()));
}

void ColorSchemePortal::apply(bool dark) {
    // dark_ starts false, so a light first reading emits nothing.
    if (dark == dark_) return;
    dark_ = dark;
    Q_EMIT prefersDarkChanged(dark);
}
