/*
 * Logs that the lock-screen panel is disabled, and does nothing else.
 */
#include "services/widget_data_manager.h"

#include "services/log_service.h"

void WidgetDataManager::initialize() { print(QStringLiteral("📱 锁屏小组件功能已禁用")); }
