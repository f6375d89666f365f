#pragma once
// The desktop's light or dark preference, read from the desktop portal's Settings interface
// (org.freedesktop.appearance color-scheme) and followed through its SettingChanged signal.
// Where no portal answers, the preference is light.

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QVariant>

class ColorSchemePortal : public QObject {
    Q_OBJECT
public:
    explicit ColorSchemePortal(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    // Subscribes to changes and reads the current value, without blocking the event loop.
    QCoro::Task<> start();
    bool prefersDark() const { return dark_; }

    // 1 is "prefer dark"; 0 (no preference), 2 (prefer light) and anything else are light.
    static bool isDarkValue(const QVariant& value);

Q_SIGNALS:
    void prefersDarkChanged(bool dark);

private Q_SLOTS:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void apply(bool dark);

    QDBusConnection bus_;
    bool dark_ = false;
    // A change that came while the first read was on its way is newer than that read.
    bool changedWhileReading_ = false;
};
