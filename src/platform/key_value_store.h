#pragma once
// The key-value store of settings and caches (QSettings in the application).

#include <QList>
#include <QSettings>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <utility>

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

// The INI file of QSettings in the application's config folder, owner-only (0600). Each write
// is synced at once, one file write for several values; QSettings takes its lock file and merges
// in what another running copy wrote since. Values that are already stored are not written again.
class SettingsKeyValueStore : public KeyValueStore {
public:
    SettingsKeyValueStore();
    explicit SettingsKeyValueStore(const QString& iniPath);
    QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    bool contains(const QString& key) const override;
    void write(const QList<Write>& writes) override;

    QString fileName() const { return settings_->fileName(); }

private:
    void makePrivate();
    // Applies the changes and syncs once; nothing reaches the file when they change nothing.
    void change(const QList<std::pair<QString, std::optional<QVariant>>>& changes);

    std::unique_ptr<QSettings> settings_;
};
