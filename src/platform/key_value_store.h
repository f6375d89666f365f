#pragma once
// The key-value store of settings and caches (QSettings in the application).

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSettings>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;
    virtual QVariant value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
    virtual bool contains(const QString& key) const = 0;

    std::optional<QString> getString(const QString& key) const {
        const QVariant v = value(key);
        if (!v.isValid() || v.isNull()) return std::nullopt;
        return v.toString();
    }
    std::optional<QStringList> getStringList(const QString& key) const {
        const QVariant v = value(key);
        if (!v.isValid() || v.isNull()) return std::nullopt;
        return v.toStringList();
    }
    void setString(const QString& key, const QString& v) { setValue(key, v); }

    // A text to store under a key, or the key's removal (no value).
    struct Write {
        QString key;
        std::optional<QString> value;
    };
    // Several writes at once: one file write where the store has a file.
    virtual void write(const QList<Write>& writes) {
        for (const Write& w : writes) {
            if (w.value)
                setValue(w.key, *w.value);
            else
                remove(w.key);
        }
    }
    void setStringList(const QString& key, const QStringList& v) { setValue(key, v); }

    // Writes made only when finished, after something else that takes a while: a store with a
    // file may start putting them on disk meanwhile. Until then neither the store nor its file
    // changes; dropped unfinished, they never do.
    class PreparedWrite {
    public:
        virtual ~PreparedWrite() = default;
        // Resumes once finish() would not wait for the disk; touches nothing but this object.
        virtual QCoro::Task<> ready();
        // Makes the writes, as write() would.
        virtual void finish() = 0;
    };
    virtual std::unique_ptr<PreparedWrite> prepare(const QList<Write>& writes);
};

// The INI file of QSettings in the application's config folder. QSettings reads it; writes go
// through ini_text, which writes what QSettings would but without its per-character cost and the
// lock file it syncs to disk on every write. Every write replaces the file atomically and waits
// until it is on disk, as QSettings does; a prepared write does that on a pool thread.
class SettingsKeyValueStore : public KeyValueStore {
public:
    SettingsKeyValueStore();
    explicit SettingsKeyValueStore(const QString& iniPath);
    QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    bool contains(const QString& key) const override;
    void write(const QList<Write>& writes) override;
    std::unique_ptr<PreparedWrite> prepare(const QList<Write>& writes) override;

    QString fileName() const { return path_; }

private:
    struct Change {
        QString key;
        std::optional<QVariant> value;  // none: removed
    };
    class Prepared;
    static QList<Change> changesOf(const QList<Write>& writes);
    // False when the changes leave the values as they are.
    static bool change(QMap<QString, QVariant>& values, const QList<Change>& changes);
    void makePrivate();
    void load(QSettings& reader);
    void reloadIfChangedElsewhere();
    void apply(const QList<Change>& changes);
    void save();
    // After the file was replaced by a version of values_.
    void settle();

    QString path_;
    QMap<QString, QVariant> values_;
    quint64 version_ = 0;  // counts the changes of values_, from this process or read from the file
    // The file as last read or written; anything else means another process wrote it since.
    qint64 size_ = -1;
    QDateTime modified_;
};
