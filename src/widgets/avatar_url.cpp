/*
 * Turns an optional avatar path into a full address, logging which case applied: empty input gives
 * nullopt, text starting with "http" passes unchanged, anything else is appended to the base.
 */
#include "widgets/avatar_url.h"

#include "services/log_service.h"

std::optional<QString> getFullAvatarUrl(const std::optional<QString>& path, const QString& apiBaseUrl) {
    if (!path || path->isEmpty()) {
        print(QStringLiteral("🖼️ [getFullAvatarUrl] 输入为空，返回 null"));
        return std::nullopt;
    }
    if (path->startsWith(QLatin1String("http"))) {
        print(QStringLiteral("🖼️ [getFullAvatarUrl] 已是完整URL，直接返回: ") + *path);
        return *path;
    }
    const QString full = apiBaseUrl + *path;
    print(QStringLiteral("🖼️ [getFullAvatarUrl] 拼接完整URL: ") + full);
    return full;
}
