// The public surface of the local mock server: each function forwards to the
// server (LocalHTTPProxyServer.h) and may be called from any thread.

#include "QuillerCore/Services/LocalHTTPProxyService.h"

#include "QuillerCore/Services/LocalHTTPProxyServer.h"

#include <utility>

namespace quiller {

class LocalHTTPProxyService::Engine {
public:
    detail::proxy::ProxyServer server;
};

LocalHTTPProxyService::LocalHTTPProxyService() : m_engine(std::make_unique<Engine>()) {}

LocalHTTPProxyService::~LocalHTTPProxyService() = default;

void LocalHTTPProxyService::setOnExchangeCaptured(ExchangeCapturedCallback callback) {
    m_engine->server.setCallback(std::move(callback));
}

LocalHTTPProxyService::ExchangeCapturedCallback LocalHTTPProxyService::onExchangeCaptured() const {
    return m_engine->server.callback();
}

bool LocalHTTPProxyService::isRunning() const {
    return m_engine->server.isRunning();
}

std::uint16_t LocalHTTPProxyService::listeningPort() const {
    return m_engine->server.listeningPort();
}

void LocalHTTPProxyService::updateMockRoutes(std::vector<MockRouteRule> routes) {
    m_engine->server.updateRoutes(std::move(routes));
}

std::uint16_t LocalHTTPProxyService::start(std::uint16_t port) {
    return m_engine->server.start(port);
}

void LocalHTTPProxyService::stop() {
    m_engine->server.stop();
}

} // namespace quiller
