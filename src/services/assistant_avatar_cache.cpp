/*
 * Looks up a user's avatar value in a per-session hash. On a miss, it reads the store under a key
 * built from the id.
 */
#include "services/assistant_avatar_cache.h"

#include "platform/key_value_store.h"

std::optional<QString> AssistantAvatarCache::value(std::optional<qint64> userId) {
    if (!userId) return std::nullopt;
    auto it = values_.constFind(*userId);
    // The result is stored even when it is none, so such a user is not read again.
    if (it == values_.constEnd()) it = values_.insert(*userId, read(store_, *userId));
    return *it;
}

std::optional<QString> AssistantAvatarCache::read(KeyValueStore& store, qint64 userId) {
    try {
        return store.getString(QStringLiteral("sorvela_avatar_") + QString::number(userId));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
