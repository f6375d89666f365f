#pragma once
// The key-value store of settings and caches (QSettings in the application).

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
};

// The INI file of QSettings in the application's config folder. QSettings reads it; writes go
// through ini_text, which writes what QSettings would but without its per-character cost and the
// lock file it syncs to disk on every write. Every write replaces the file atomically and waits
// until it is on disk, as QSettings does.
class SettingsKeyValueStore : public KeyValueStore {
public:
    SettingsKeyValueStore();
    explicit SettingsKeyValueStore(const QString& iniPath);
    QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    bool contains(const QString& key) const override;
    void write(const QList<Write>& writes) override;

    QString fileName() const { return path_; }

private:
    struct Change {
        QString key;
        std::optional<QVariant> value;  // none: removed
    };
    void makePrivate();
    void load(QSettings& reader);
    void reloadIfChangedElsewhere();
    void apply(const QList<Change>& changes);
    void save();

    QString path_;
    QMap<QString, QVariant> values_;
    // The file as last read or written; anything else means another process wrote it since.
    qint64 size_ = -1;
    QDateTime modified_;
};
