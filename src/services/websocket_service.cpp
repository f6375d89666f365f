#include "services/websocket_service.h"

void WebSocketService::connect(QString, QString) {}
void WebSocketService::disconnect() {}
