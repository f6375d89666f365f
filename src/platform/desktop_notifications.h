#pragma once
// Showing notifications on the desktop. NotificationDisplay is what the notification service
// needs; DesktopNotifications speaks the freedesktop Notifications interface over the session
// bus, with asynchronous calls only.

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

class QDBusServiceWatcher;

// Showing failed: no notification service, or it answered with an error.
class NotificationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class NotificationDisplay : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Shows a notification with our actions; replacesId 0 for a new one, else the id of the
    // shown notification it replaces. Yields the id the desktop gave it. Throws NotificationError.
    virtual QCoro::Task<uint> show(QString title, QString body, uint replacesId) = 0;
    // Closes a shown notification. Throws NotificationError.
    virtual QCoro::Task<> close(uint id) = 0;

Q_SIGNALS:
    // "default" (the notification itself), "open_action" or "dismiss_action".
    void actionInvoked(uint id, const QString& actionKey);
    void notificationClosed(uint id, uint reason);
    // A notification service has (re)appeared: showing may work again.
    void serviceAvailable();
};

// What a notification names as its icon: the name where an icon theme on the data paths has
// "tovimo" (an installed application), else the bundled picture by its absolute path, copied to
// the cache folder (a resource has no path the desktop could read).
struct NotificationIcon {
    QString appIcon;
    QString imagePath;  // the "image-path" hint, when set
};
NotificationIcon chooseNotificationIcon(const QString& bundledPicture);

class DesktopNotifications : public NotificationDisplay {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";
    static constexpr const char* kInterface = "org.freedesktop.Notifications";

    // On the session bus, connected when first needed: the connection costs start-up time
    // that nothing before the first notification needs.
    explicit DesktopNotifications(QObject* parent = nullptr);
    explicit DesktopNotifications(QDBusConnection bus, QObject* parent = nullptr);

    QCoro::Task<uint> show(QString title, QString body, uint replacesId) override;
    QCoro::Task<> close(uint id) override;

    // What the service offers, once read (it is read before the first notification).
    const std::optional<QStringList>& capabilities() const { return capabilities_; }

    // Body text as plain text for servers that render markup.
    static QString escapeBody(const QString& text);

    // The picture sent where no icon theme knows "tovimo" (a program run from its build tree);
    // the application's own by default.
    void setBundledIcon(QString picture) { bundledIcon_ = std::move(picture); }

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& actionKey, const QDBusMessage& message);
    void onNotificationClosed(uint id, uint reason, const QDBusMessage& message);

private:
    QCoro::Task<QStringList> readCapabilities();
    void ensureBus();
    void subscribe();

    QDBusConnection bus_;
    bool sessionBusLater_ = false;
    QDBusServiceWatcher* watcher_ = nullptr;
    std::optional<QStringList> capabilities_;
    QString owner_;  // unique bus name of the service that answered us; only its signals count
    QString bundledIcon_ = QStringLiteral(":/icons/tovimo-128.png");
    std::optional<NotificationIcon> icon_;
};
