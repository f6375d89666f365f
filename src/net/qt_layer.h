#pragma once
// The network layer's implementations over Qt Network, Qt WebSockets and qtkeychain.

#include "services/network_layer.h"

namespace net::qt {

std::unique_ptr<Http> createHttp(const BackendConfig& config, QObject* parent);
WebSocket* createWebSocket(const BackendConfig& config, qint64 maxIncomingBytes, WebSocketEvents* events,
                           QObject* parent);
std::unique_ptr<Keyring> createKeyring();

}  // namespace net::qt
