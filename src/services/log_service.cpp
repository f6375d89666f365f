#include "services/log_service.h"

#include "services/async.h"

LogService::LogService(QObject* parent) : QObject(parent) {}

void reportUncaughtError(const QString&) {}

void print(const QString&) {}
