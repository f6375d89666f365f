#include "platform/key_value_store.h"

#include "platform/ini_text.h"
#include "platform/private_files.h"
#include "platform/staged_file.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QtConcurrentRun>

namespace {

// What a store without a file of its own prepares: the writes, made when finished.
class LaterWrite : public KeyValueStore::PreparedWrite {
public:
    LaterWrite(KeyValueStore& store, QList<KeyValueStore::Write> writes) : store_(store), writes_(std::move(writes)) {}
    void finish() override { store_.write(writes_); }

private:
    KeyValueStore& store_;
    QList<KeyValueStore::Write> writes_;
};

}  // namespace

QCoro::Task<> KeyValueStore::PreparedWrite::ready() { co_return; }

std::unique_ptr<KeyValueStore::PreparedWrite> KeyValueStore::prepare(const QList<Write>& writes) {
    return std::make_unique<LaterWrite>(*this, writes);
}

// The next version of the file, written and synced on a pool thread while the caller goes on.
class SettingsKeyValueStore::Prepared : public KeyValueStore::PreparedWrite {
public:
    Prepared(SettingsKeyValueStore& store, QList<Change> changes)
        : store_(store), changes_(std::move(changes)), version_(store.version_), values_(store.values_) {
        if (!change(values_, changes_)) return;
        file_ = std::make_shared<private_files::StagedFile>(store.path_);
        written_ = QtConcurrent::run([file = file_, values = values_] { return file->write(ini_text::encode(values)); });
    }
    QCoro::Task<> ready() override {
        if (file_) co_await written_;
    }
    void finish() override {
        store_.reloadIfChangedElsewhere();
        // Put in place only while nothing else has changed the values since they were prepared.
        if (file_ && store_.version_ == version_ && written_.isFinished() && written_.result() && file_->commit()) {
            store_.values_ = std::move(values_);
            ++store_.version_;
            store_.settle();
            return;
        }
        store_.apply(changes_);
    }

private:
    SettingsKeyValueStore& store_;
    QList<Change> changes_;
    quint64 version_;
    QMap<QString, QVariant> values_;                   // the store's with the changes made
    std::shared_ptr<private_files::StagedFile> file_;  // none when nothing changes
    QFuture<bool> written_;
};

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
    ++version_;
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

void SettingsKeyValueStore::write(const QList<Write>& writes) { apply(changesOf(writes)); }

std::unique_ptr<KeyValueStore::PreparedWrite> SettingsKeyValueStore::prepare(const QList<Write>& writes) {
    reloadIfChangedElsewhere();
    return std::make_unique<Prepared>(*this, changesOf(writes));
}

QList<SettingsKeyValueStore::Change> SettingsKeyValueStore::changesOf(const QList<Write>& writes) {
    QList<Change> changes;
    changes.reserve(writes.size());
    for (const Write& w : writes) changes.append({w.key, w.value ? std::optional<QVariant>(*w.value) : std::nullopt});
    return changes;
}

bool SettingsKeyValueStore::change(QMap<QString, QVariant>& values, const QList<Change>& changes) {
    bool changed = false;
    for (const Change& c : changes) {
        const auto it = values.find(c.key);
        if (c.value) {
            // A re-run that changes nothing writes nothing.
            if (it != values.end() && it->metaType() == c.value->metaType() && *it == *c.value) continue;
            values.insert(c.key, *c.value);
        } else {
            if (it == values.end()) continue;
            values.erase(it);
        }
        changed = true;
    }
    return changed;
}

void SettingsKeyValueStore::apply(const QList<Change>& changes) {
    // What another process wrote meanwhile is kept, as QSettings would merge it.
    reloadIfChangedElsewhere();
    if (!change(values_, changes)) return;
    ++version_;
    save();
}

void SettingsKeyValueStore::save() {
    // Like QSettings, a file that cannot be written leaves the values in memory; the next write
    // tries again with all of them.
    private_files::StagedFile file(path_);
    if (file.write(ini_text::encode(values_)) && file.commit()) settle();
}

void SettingsKeyValueStore::settle() {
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
