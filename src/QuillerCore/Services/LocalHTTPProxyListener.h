#pragma once

// One listening socket of the local mock server: how it is made and bound.
// The accept loop that runs on it is the server's (LocalHTTPProxyServer.h),
// which decides when to accept by its connection count. Included by the
// server's own sources only, so Asio stays out of LocalHTTPProxyService.h.
//
// Threads: start() makes and binds a listener on its caller's thread; once the
// accept loop runs, the listener is touched on the server's thread only.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdint>
#include <memory>

namespace quiller::detail::proxy {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// One listening socket and its accept loop; the handlers of the loop keep it
// alive. `closed` and the sockets are touched on the server's thread only once
// the loop runs.
struct Listener {
    explicit Listener(asio::io_context& io) : acceptor(io), retryTimer(io) {}

    tcp::acceptor acceptor;
    tcp protocol = tcp::v6();
    asio::steady_timer retryTimer;
    bool closed = false;
};

// A listening socket of `protocol`, or null with errno set when the system
// cannot make one.
std::shared_ptr<Listener> makeListener(asio::io_context& io, tcp protocol);

// Binds `listener` to `address`:`port` and listens; false with `error`
// set when that fails.
bool listenOn(Listener& listener, const asio::ip::address& address, std::uint16_t port,
              error_code& error);

} // namespace quiller::detail::proxy
