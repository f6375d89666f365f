#include "platform/key_value_store.h"

#include "platform/ini_text.h"
#include "platform/private_files.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

SettingsKeyValueStore::SettingsKeyValueStore() {
    QSettings reader(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                     QCoreApplication::applicationName());
    path_ = reader.fileName();
    makePrivate();
    load(reader);
}

SettingsKeyValueStore::SettingsKeyValueStore(const QString& iniPath) : path_(iniPath) {
    makePrivate();
    QSettings reader(path_, QSettings::IniFormat);
    load(reader);
}

void SettingsKeyValueStore::makePrivate() {
    private_files::makeFolder(QFileInfo(path_).absolutePath());
    QFile file(path_);
    if (private_files::open(file, QIODevice::ReadWrite)) file.close();
}

void SettingsKeyValueStore::load(QSettings& reader) {
    values_.clear();
    for (const QString& key : reader.allKeys()) values_.insert(key, reader.value(key));
    const QFileInfo info(path_);
    size_ = info.exists() ? info.size() : -1;
    modified_ = info.exists() ? info.lastModified() : QDateTime();
}

void SettingsKeyValueStore::reloadIfChangedElsewhere() {
    const QFileInfo info(path_);
    const qint64 size = info.exists() ? info.size() : -1;
    if (size == size_ && (size < 0 || info.lastModified() == modified_)) return;
    QSettings reader(path_, QSettings::IniFormat);
    load(reader);
}

QVariant SettingsKeyValueStore::value(const QString& key) const { return values_.value(key); }

bool SettingsKeyValueStore::contains(const QString& key) const { return values_.contains(key); }

void SettingsKeyValueStore::setValue(const QString& key, const QVariant& value) { apply({{key, value}}); }

void SettingsKeyValueStore::remove(const QString& key) { apply({{key, std::nullopt}}); }

void SettingsKeyValueStore::write(const QList<Write>& writes) {
    QList<Change> changes;
    changes.reserve(writes.size());
    for (const Write& w : writes) changes.append({w.key, w.value ? std::optional<QVariant>(*w.value) : std::nullopt});
    apply(changes);
}

void SettingsKeyValueStore::apply(const QList<Change>& changes) {
    // What another process wrote meanwhile is kept, as QSettings would merge it.
    reloadIfChangedElsewhere();
    bool changed = false;
    for (const Change& c : changes) {
        const auto it = values_.find(c.key);
        if (c.value) {
            // A re-run that changes nothing writes nothing.
            if (it != values_.end() && it->metaType() == c.value->metaType() && *it == *c.value) continue;
            values_.insert(c.key, *c.value);
        } else {
            if (it == values_.end()) continue;
            values_.erase(it);
        }
        changed = true;
    }
    if (changed) save();
}

void SettingsKeyValueStore::save() {
    // Like QSettings, a file that cannot be written leaves the values in memory; the next write
    // tries again with all of them.
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.setPermissions(private_files::kFile);
    file.write(ini_text::encode(values_));
    if (!file.commit()) return;
    QFileInfo info(path_);
    // A file rewritten within the same millisecond at the same size would look unchanged to a
    // cached QSettings of it: each version gets a later time than the one it replaced.
    if (modified_.isValid() && info.lastModified() <= modified_) {
        QFile touched(path_);
        if (touched.open(QIODevice::ReadWrite))
            touched.setFileTime(modified_.addMSecs(1), QFileDevice::FileModificationTime);
        info.refresh();
    }
    size_ = info.size();
    modified_ = info.lastModified();
    private_files::restrict(path_);
}
