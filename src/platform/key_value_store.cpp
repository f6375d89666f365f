#include "platform/key_value_store.h"
#include "platform/private_files.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

SettingsKeyValueStore::SettingsKeyValueStore()
    : settings_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                            QCoreApplication::organizationName(),
                                            QCoreApplication::applicationName())) {
    makePrivate();
}

SettingsKeyValueStore::SettingsKeyValueStore(const QString& iniPath)
    : settings_(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {
    makePrivate();
}

void SettingsKeyValueStore::makePrivate() {
    const QString path = settings_->fileName();
    private_files::makeFolder(QFileInfo(path).absolutePath());
    // Made before QSettings writes it, which keeps the permissions of the file it replaces.
    QFile file(path);
    if (private_files::open(file, QIODevice::ReadWrite)) file.close();
}

QVariant SettingsKeyValueStore::value(const QString& key) const { return settings_->value(key); }

void SettingsKeyValueStore::setValue(const QString& key, const QVariant& value) {
    settings_->setValue(key, value);
    settings_->sync();
    private_files::restrict(settings_->fileName());
}

void SettingsKeyValueStore::remove(const QString& key) {
    settings_->remove(key);
    settings_->sync();
    private_files::restrict(settings_->fileName());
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
    if (!changed) return;
    settings_->sync();
    private_files::restrict(settings_->fileName());
}
