// The entry of the network layer's library.
#include "net/qt_layer.h"

namespace {

// Forwards each factory to net::qt. It holds no state, so one static instance serves every caller.
class QtLayer final : public net::Layer {
public:
    std::unique_ptr<net::Http> createHttp(const BackendConfig& config, QObject* parent) const override {
        return net::qt::createHttp(config, parent);
    }
    net::WebSocket* createWebSocket(const BackendConfig& config, qint64 maxIncomingBytes, net::WebSocketEvents* events,
                                    QObject* parent) const override {
        return net::qt::createWebSocket(config, maxIncomingBytes, events, parent);
    }
    std::unique_ptr<net::Keyring> createKeyring() const override { return net::qt::createKeyring(); }
};

}  // namespace

// Hands out the layer only when the caller's interface version equals net::kInterfaceVersion; a
// caller built against any other number gets null.
extern "C" __attribute__((visibility("default"))) const net::Layer* tovimo_net_layer(int interfaceVersion) {
    static const QtLayer layer;
    return interfaceVersion == net::kInterfaceVersion ? &layer : nullptr;
}
