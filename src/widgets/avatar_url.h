#pragma once
// Completes a server-relative avatar or image path against the backend's base address.

#include <QString>

#include <optional>

// nullopt for an absent or empty path; a path starting with "http" (case-sensitive) unchanged;
// else the base address immediately followed by the path.
std::optional<QString> getFullAvatarUrl(const std::optional<QString>& path, const QString& apiBaseUrl);
