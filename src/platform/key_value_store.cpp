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
    // QSaveFile, which QSettings writes through, gives the new file the old one's mode: a file
    // that exists owner-only before the first sync stays so.
    const QString path = settings_->fileName();
    private_files::makeFolder(QFileInfo(path).absolutePath());
    QFile file(path);
    if (private_files::open(file, QIODevice::ReadWrite)) file.close();
}

QVariant SettingsKeyValueStore::value(const QString& key) const { return settings_->value(key); }

bool SettingsKeyValueStore::contains(const QString& key) const { return settings_->contains(key); }

void SettingsKeyValueStore::setValue(const QString& key, const QVariant& value) { change({{key, value}}); }

void SettingsKeyValueStore::remove(const QString& key) { change({{key, std::nullopt}}); }

void SettingsKeyValueStore::write(const QList<Write>& writes) {
    QList<std::pair<QString, std::optional<QVariant>>> changes;
    changes.reserve(writes.size());
    for (const Write& w : writes) changes.append({w.key, w.value ? std::optional<QVariant>(*w.value) : std::nullopt});
    change(changes);
}

void SettingsKeyValueStore::change(const QList<std::pair<QString, std::optional<QVariant>>>& changes) {
    bool changed = false;
    for (const auto& [key, value] : changes) {
        if (value) {
            // A re-run that changes nothing writes nothing.
            if (settings_->contains(key)) {
                const QVariant stored = settings_->value(key);
                if (stored.metaType() == value->metaType() && stored == *value) continue;
            }
            settings_->setValue(key, *value);
        } else {
            if (!settings_->contains(key)) continue;
            settings_->remove(key);
        }
        changed = true;
    }
    if (!changed) return;
    // The file may have been removed since: it is made owner-only again before QSettings
    // replaces it. A file that cannot be written leaves the values in memory, as with QSettings.
    if (!QFile::exists(settings_->fileName())) makePrivate();
    settings_->sync();
}
