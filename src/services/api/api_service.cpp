#include "services/api/api_service.h"

#include "platform/clock.h"
#include "platform/secure_store.h"

#include <QNetworkAccessManager>

ApiService::ApiService(BackendConfig config, SecureStore& store, Clock& clock, QObject* parent)
    : QObject(parent), config_(std::move(config)), store_(store), clock_(clock),
      network_(new QNetworkAccessManager(this)) {}

ApiService::~ApiService() = default;
