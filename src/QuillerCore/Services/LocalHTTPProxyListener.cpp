// Making and binding the local mock server's listening sockets; runs on the
// thread that calls LocalHTTPProxyService::start().

#include "QuillerCore/Services/LocalHTTPProxyListener.h"

#include <boost/asio/ip/v6_only.hpp>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace quiller::detail::proxy {

std::shared_ptr<Listener> makeListener(asio::io_context& io, tcp protocol) {
    const int descriptor =
        ::socket(protocol.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return nullptr;
    auto listener = std::make_shared<Listener>(io);
    listener->protocol = protocol;
    error_code error;
    listener->acceptor.assign(protocol, descriptor, error);
    if (error) {
        ::close(descriptor);
        errno = error.value();
        return nullptr;
    }
    if (protocol == tcp::v6())
        listener->acceptor.set_option(asio::ip::v6_only(true), error);
    // Lets a restart bind the port while connections of the last run linger.
    listener->acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    return listener;
}

bool listenOn(Listener& listener, const asio::ip::address& address, std::uint16_t port,
              error_code& error) {
    error.clear();
    listener.acceptor.bind(tcp::endpoint(address, port), error);
    if (!error)
        listener.acceptor.listen(asio::socket_base::max_listen_connections, error);
    return !error;
}

} // namespace quiller::detail::proxy
