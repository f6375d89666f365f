// TEMPORARY: weak stand-ins for symbols whose owners have not landed them yet. Removed on merge.
#include "services/api/api_service.h"
#include "services/log_service.h"

#include <cstdio>

__attribute__((weak)) void print(const QString& line) { std::fprintf(stderr, "%s\n", qPrintable(line)); }
__attribute__((weak)) LogService& logger() {
    static LogService s;
    return s;
}
__attribute__((weak)) void LogService::warn(const QString& message) { std::fprintf(stderr, "WARN %s\n", qPrintable(message)); }
__attribute__((weak)) QCoro::Task<Json> ApiService::getUserSettings() { co_return Json{{"success", false}}; }

#include "support/local_backend.h"
class LocalBackend::Private {};
__attribute__((weak)) LocalBackend::LocalBackend(QObject* parent) : QObject(parent) {}
__attribute__((weak)) LocalBackend::~LocalBackend() = default;
