#pragma once
// The stores of secrets and settings, in memory: each test starts from nothing and reads back
// what the code under test wrote.

#include "platform/key_value_store.h"
#include "platform/secure_store.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// Each operation can be told to fail.
class MemorySecureStore : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        ++reads;
        if (failRead) throw SecureStoreError("read failed");
        if (!values.contains(key)) co_return std::nullopt;
        co_return values.value(key);
    }
    QCoro::Task<> write(QString key, QString value) override {
        if (failWrite) throw SecureStoreError("write failed");
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override {
        if (failRemove) throw SecureStoreError("remove failed");
        values.remove(key);
        co_return;
    }

    QHash<QString, QString> values;
    int reads = 0;
    bool failRead = false;
    bool failWrite = false;
    bool failRemove = false;
};

class MemoryKeyValueStore : public KeyValueStore {
public:
    QVariant value(const QString& key) const override { return values_.value(key); }
    void setValue(const QString& key, const QVariant& value) override { values_.insert(key, value); }
    void remove(const QString& key) override { values_.remove(key); }
    bool contains(const QString& key) const override { return values_.contains(key); }

private:
    QVariantMap values_;
};
