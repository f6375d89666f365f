/*
 * Shows and closes notifications through the freedesktop Notifications interface over D-Bus, using
 * asynchronous calls only. The bus is either injected, which subscribes at once, or the session
 * bus, opened by ensureBus() on the first show() or close(). show() reads the server's
 * capabilities once and caches them, chooses an icon once, then sends Notify. A service watcher
 * clears the cached capabilities and records the new owner whenever the service changes hands.
 * Server signals are forwarded only when they come from owner_, and every failure is thrown as
 * NotificationError from the coroutines.
 */
#include "platform/desktop_notifications.h"

#include "async/dbus_reply.h"
#include "platform/private_files.h"
#include "services/log_service.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVariantMap>

namespace {

QDBusMessage methodCall(const char* method) {
    return QDBusMessage::createMethodCall(
        QString::fromLatin1(DesktopNotifications::kService), QString::fromLatin1(DesktopNotifications::kPath),
        QString::fromLatin1(DesktopNotifications::kInterface), QString::fromLatin1(method));
}

[[noreturn]] void fail(const QString& what) { throw NotificationError(what.toStdString()); }

QString describe(const QDBusMessage& reply) {
    // Uses the readable message and falls back to the error name when the message text is empty.
    return reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
}

bool iconThemeKnowsUs() {
    const QStringList dataDirs = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    for (const QString& dir : dataDirs) {
        for (const char* loose : {"pixmaps/tovimo.png", "pixmaps/tovimo.svg"})
            if (QFileInfo::exists(dir + QLatin1Char('/') + QLatin1String(loose))) return true;
        const QDir hicolor(dir + QStringLiteral("/icons/hicolor"));
        // The sizes are whatever subfolders exist, such as "48x48" or "scalable", not a fixed
        // list; the first match in any data folder wins.
        const QStringList sizes = hicolor.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& size : sizes)
            for (const char* name : {"/apps/tovimo.png", "/apps/tovimo.svg"})
                if (QFileInfo::exists(hicolor.filePath(size + QLatin1String(name)))) return true;
    }
    return false;
}

// The picture copied where the desktop can read it; empty when that fails.
QString pictureOnDisk(const QString& bundled) {
    QFile source(bundled);
    if (!source.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = source.readAll();
    if (bytes.isEmpty()) return {};
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (folder.isEmpty() || !private_files::makeFolder(folder)) return {};
    const QString path = QDir(folder).absoluteFilePath(QStringLiteral("tovimo-notification.png"));
    QFile existing(path);
    // If the same bytes are already on disk, the path is returned without rewriting the file.
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes) return path;
    // Closed so the QSaveFile below can replace the same path.
    existing.close();
    QSaveFile out(path);
    // QSaveFile renames into place only on commit, so a failed or short write leaves the old file
    // and yields an empty path.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) return {};
    private_files::restrict(path);
    return path;
}

}  // namespace

NotificationIcon chooseNotificationIcon(const QString& bundledPicture) {
    const QString name = QStringLiteral("tovimo");
    if (iconThemeKnowsUs()) return {name, {}};
    const QString path = pictureOnDisk(bundledPicture);
    // Copying failed: the name is still sent, with no image-path hint.
    if (path.isEmpty()) return {name, {}};
    // An empty app icon with an image path; show() turns the path into the "image-path" hint.
    return {QString(), path};
}

DesktopNotifications::DesktopNotifications(QObject* parent)
    : NotificationDisplay(parent), bus_(QString()), sessionBusLater_(true) {}

DesktopNotifications::DesktopNotifications(QDBusConnection bus, QObject* parent)
    : NotificationDisplay(parent), bus_(std::move(bus)) {
    subscribe();
}

void DesktopNotifications::ensureBus() {
    // Runs once. With an injected bus the flag starts false, so this returns at once.
    if (!sessionBusLater_) return;
    sessionBusLater_ = false;
    bus_ = QDBusConnection::sessionBus();
    subscribe();
}

void DesktopNotifications::subscribe() {
    // Without a connection no signals or watcher are set up; show() and close() then throw.
    if (!bus_.isConnected()) return;
    const QString service = QString::fromLatin1(kService);
    // Subscribed without a sender name, which would make Qt look the owner up with a blocking
    // call; the sender is checked against the service that answered our calls instead.
    const bool actions =
        bus_.connect(QString(), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                     QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString, QDBusMessage)));
    const bool closes =
        bus_.connect(QString(), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                     QStringLiteral("NotificationClosed"), this, SLOT(onNotificationClosed(uint, uint, QDBusMessage)));
    // Without them a tap on a notification would never reach us: say so where it shows.
    if (!actions || !closes)
        print(QStringLiteral("⚠️ 无法订阅通知服务的信号，点击通知将无响应: ") +
              bus_.lastError().message());
    watcher_ = new QDBusServiceWatcher(service, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    QObject::connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
                     [this](const QString&, const QString&, const QString& newOwner) {
                         // Another server may offer other capabilities.
                         capabilities_.reset();
                         // newOwner is empty when the service leaves, and the signal slots then
                         // drop everything until a new owner or reply appears.
                         owner_ = newOwner;
                         if (!newOwner.isEmpty()) Q_EMIT serviceAvailable();
                     });
}

QString DesktopNotifications::escapeBody(const QString& text) {
    QString out;
    // Escapes only lengthen the text; for example, "a<b" becomes "a&lt;b".
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            out += QStringLiteral("&amp;");
        else if (c == u'<')
            out += QStringLiteral("&lt;");
        else if (c == u'>')
            out += QStringLiteral("&gt;");
        else
            out += c;
    }
    return out;
}

QCoro::Task<QStringList> DesktopNotifications::readCapabilities() {
    const QDBusPendingCall call = bus_.asyncCall(methodCall("GetCapabilities"));
    // The display gone first ends the wait at once (OwnerGone).
    const QDBusMessage reply = co_await replyOf(call, this);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        fail(QStringLiteral("通知服务不可用: ") + describe(reply));
    // Records the unique name of the server that answered, which the signal slots compare senders
    // against.
    owner_ = reply.service();
    co_return reply.arguments().constFirst().toStringList();
}

QCoro::Task<uint> DesktopNotifications::show(QString title, QString body, uint replacesId) {
    ensureBus();
    if (!bus_.isConnected()) fail(QStringLiteral("通知服务不可用: 没有会话总线"));
    if (!capabilities_) {
        // Read into a local first: if the read throws, capabilities_ stays empty and the next
        // show() tries again.
        QStringList read = co_await readCapabilities();
        capabilities_ = std::move(read);
    }
    // A copy, because the watcher may reset capabilities_ while the Notify call below is awaited.
    const QStringList caps = *capabilities_;

    QStringList actions;
    // Alternates action key and label; sent only when the server supports actions.
    if (caps.contains(QStringLiteral("actions"))) {
        actions << QStringLiteral("default") << QStringLiteral("打开助理") << QStringLiteral("dismiss_action")
                << QStringLiteral("关闭") << QStringLiteral("open_action") << QStringLiteral("打开助理");
    }
    // Chosen on the first show() only, since choosing searches and may write files.
    if (!icon_) icon_ = chooseNotificationIcon(bundledIcon_);
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("tovimo"));
    if (!icon_->imagePath.isEmpty()) hints.insert(QStringLiteral("image-path"), icon_->imagePath);
    // The specification types urgency as a byte, and 2 is critical.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(2));

    QDBusMessage call = methodCall("Notify");
    // Arguments in the specification's order: app name, replaces id, icon, summary, body, actions,
    // hints, and timeout, where -1 leaves the timeout to the server.
    call << QStringLiteral("Tovimo") << replacesId << icon_->appIcon
         << title
         // A server without markup shows the text as it is; one with markup must not see tags.
         << (caps.contains(QStringLiteral("body-markup")) ? escapeBody(body) : body) << actions << hints << qint32(-1);
    const QDBusPendingCall pending = bus_.asyncCall(call);
    const QDBusMessage reply = co_await replyOf(pending, this);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        fail(QStringLiteral("显示通知失败: ") + describe(reply));
    owner_ = reply.service();
    co_return reply.arguments().constFirst().toUInt();
}

QCoro::Task<> DesktopNotifications::close(uint id) {
    ensureBus();
    if (!bus_.isConnected()) fail(QStringLiteral("通知服务不可用: 没有会话总线"));
    QDBusMessage call = methodCall("CloseNotification");
    call << id;
    const QDBusPendingCall pending = bus_.asyncCall(call);
    const QDBusMessage reply = co_await replyOf(pending, this);
    // CloseNotification returns nothing, so only the reply type is checked.
    if (reply.type() != QDBusMessage::ReplyMessage) fail(QStringLiteral("关闭通知失败: ") + describe(reply));
}

void DesktopNotifications::onActionInvoked(uint id, const QString& actionKey, const QDBusMessage& message) {
    // Subscribed with no sender filter, so only the server that answered a call, or became owner,
    // is heard; before either, owner_ is empty and signals are dropped.
    if (owner_.isEmpty() || message.service() != owner_) return;
    Q_EMIT actionInvoked(id, actionKey);
}

void DesktopNotifications::onNotificationClosed(uint id, uint reason, const QDBusMessage& message) {
    if (owner_.isEmpty() || message.service() != owner_) return;
    Q_EMIT notificationClosed(id, reason);
}
