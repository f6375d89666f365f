#include "platform/key_value_store.h"

#include <QCoreApplication>

SettingsKeyValueStore::SettingsKeyValueStore()
    : settings_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                            QCoreApplication::organizationName(),
                                            QCoreApplication::applicationName())) {}

SettingsKeyValueStore::SettingsKeyValueStore(const QString& iniPath)
    : settings_(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {}

QVariant SettingsKeyValueStore::value(const QString& key) const { return settings_->value(key); }

void SettingsKeyValueStore::setValue(const QString& key, const QVariant& value) {
    settings_->setValue(key, value);
    settings_->sync();
}

void SettingsKeyValueStore::remove(const QString& key) {
    settings_->remove(key);
    settings_->sync();
}

bool SettingsKeyValueStore::contains(const QString& key) const { return settings_->contains(key); }

void SettingsKeyValueStore::write(const QList<Write>& writes) {
    bool changed = false;
    for (const Write& w : writes) {
        const QVariant before = settings_->value(w.key);
        if (w.value) {
            // A re-run that changes nothing writes nothing.
            if (before.isValid() && before.toString() == *w.value) continue;
            settings_->setValue(w.key, *w.value);
        } else {
            if (!before.isValid()) continue;
            settings_->remove(w.key);
        }
        changed = true;
    }
    if (changed) settings_->sync();
}
