#pragma once
// org.freedesktop.Notifications on the test's private session bus, on a connection of its
// own: records every call and emits ActionInvoked / NotificationClosed on demand.

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

struct RecordedNotify {
    QString appName;
    uint replacesId = 0;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int expireTimeout = 0;
    uint id = 0;  // the id the fake answered with
};

class FakeNotificationsServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit FakeNotificationsServer(QStringList capabilities = {QStringLiteral("actions"), QStringLiteral("body"),
                                                                 QStringLiteral("body-markup")},
                                     QObject* parent = nullptr);
    ~FakeNotificationsServer() override;

    // Takes the name on the bus; false when that failed.
    bool start();
    void stop();

    const QList<RecordedNotify>& notifications() const { return notifications_; }
    const QList<uint>& closeRequests() const { return closeRequests_; }
    int capabilityRequests() const { return capabilityRequests_; }
    void clear();

    void invokeAction(uint id, const QString& actionKey);
    void closeFromServer(uint id, uint reason = 2);

public Q_SLOTS:
    // The D-Bus interface.
    QStringList GetCapabilities();
    uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expire_timeout);
    void CloseNotification(uint id);
    QString GetServerInformation(QString& vendor, QString& version, QString& protocolVersion);

Q_SIGNALS:
    void ActionInvoked(uint id, const QString& action_key);
    void NotificationClosed(uint id, uint reason);

private:
    QDBusConnection bus_;
    QStringList capabilities_;
    QList<RecordedNotify> notifications_;
    QList<uint> closeRequests_;
    int capabilityRequests_ = 0;
    uint nextId_ = 1;
    bool started_ = false;
};
