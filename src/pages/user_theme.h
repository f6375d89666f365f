#pragma once
// The signed-in user's theme name, read from the profile for pages that paint in its colour.

#include <QCoroTask>
#include <QString>

#include <optional>

class ApiService;

// The profile's theme; nullopt after a failure, which is printed as "加载用户主题失败: ...".
QCoro::Task<std::optional<QString>> fetchUserTheme(ApiService& api);
