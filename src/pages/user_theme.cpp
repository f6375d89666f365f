/*
 * Fetches the profile and returns its theme; a std::exception is logged with its display text and
 * gives nullopt instead.
 */
#include "pages/user_theme.h"

#include "models/user.h"
#include "services/api/api_service.h"
#include "services/api_error.h"
#include "services/log_service.h"

QCoro::Task<std::optional<QString>> fetchUserTheme(ApiService& api) {
    try {
        const User user = co_await api.getUserProfile();
        co_return user.theme;
    } catch (const std::exception& e) {
        print(QStringLiteral("加载用户主题失败: ") + errorDisplayText(e));
    }
    co_return std::nullopt;
}
