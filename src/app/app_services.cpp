#include "app/app_services.h"

#include "platform/clock.h"
#include "platform/key_value_store.h"
#include "platform/secure_store.h"
#include "services/api/api_service.h"
#include "services/notification_service.h"
#include "services/websocket_service.h"

#include <QCoreApplication>

AppServices::AppServices(BackendConfig backend, std::unique_ptr<SecureStore> secureStore,
                         std::unique_ptr<KeyValueStore> settings, Clock& clock)
    : clock_(clock), settings_(std::move(settings)), secureStore_(std::move(secureStore)),
      api_(std::make_unique<ApiService>(std::move(backend), *secureStore_, clock_)),
      webSocket_(std::make_unique<WebSocketService>()),
      notifications_(std::make_unique<NotificationService>()) {}

// Members go in reverse order: services that use others first.
AppServices::~AppServices() = default;

std::unique_ptr<AppServices> AppServices::createForProcess(const QStringList& arguments) {
    auto settings = std::make_unique<SettingsKeyValueStore>();
    BackendConfig backend = BackendConfig::resolve(arguments, *settings);
    return std::make_unique<AppServices>(std::move(backend), std::make_unique<KeychainSecureStore>(),
                                         std::move(settings), Clock::system());
}
