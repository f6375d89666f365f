#pragma once
// org.freedesktop.portal.Settings on the test's private session bus, on a connection of its own:
// answers Read from a table and emits SettingChanged on demand.

#include <QDBusConnection>
#include <QDBusVariant>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>

class FakeSettingsPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    explicit FakeSettingsPortal(QObject* parent = nullptr);
    ~FakeSettingsPortal() override;

    // Takes the portal's name on the bus; false when that failed.
    bool start();

    void setValue(const QString& group, const QString& key, const QVariant& value);
    // Changes the value and tells the bus.
    void change(const QString& group, const QString& key, const QVariant& value);
    int reads() const { return reads_; }

public Q_SLOTS:
    // The D-Bus interface; an unknown setting is an error, as the portal answers it.
    QDBusVariant Read(const QString& group, const QString& key);

Q_SIGNALS:
    void SettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    QDBusConnection bus_;
    QHash<QString, QVariant> values_;
    int reads_ = 0;
};
