#pragma once
// The assistant's avatar value of a user as the bubbles draw it: read from the key-value store
// once per user id (none included) and kept for the life of the signed-in session, so a change
// of the key shows from the next session on.

#include <QHash>
#include <QString>

#include <optional>

class KeyValueStore;

class AssistantAvatarCache {
public:
    explicit AssistantAvatarCache(KeyValueStore& store) : store_(store) {}

    std::optional<QString> value(std::optional<qint64> userId);
    // The value in the store now; a failed read counts as none.
    static std::optional<QString> read(KeyValueStore& store, qint64 userId);

private:
    KeyValueStore& store_;
    QHash<qint64, std::optional<QString>> values_;
};
