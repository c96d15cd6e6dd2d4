#pragma once

// The connection state machine of the local mock server: one client the
// server's waiting set could not finish with, from reading the rest of its
// request through answering and draining to the close, each step under a
// deadline. Included by the proxy's own sources only, so Asio stays out of
// LocalHTTPProxyService.h.
//
// Threads: the server's thread only, which runs every handler.

#include "QuillerCore/Services/LocalHTTPProxyServer.h"
#include "QuillerCore/Services/MockHTTPRequestReader.h"

#include <array>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstddef>
#include <memory>
#include <string>

namespace quiller::detail::proxy {

// One accepted client, from its first byte to the close. Every member is used
// on the server's thread only; handlers hold the connection alive.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(ProxyServer& engine, tcp::socket socket);

    // Waits for the rest of a request whose first bytes (if any) `reader`
    // holds; `arrival` is when the client was accepted.
    void continueReading(MockHTTPRequestReader reader, Clock::time_point arrival);

    // Sends the rest of an answer the socket did not take at once.
    void finishSending(std::string outgoing, std::size_t alreadySent);

    // Reads and drops what the client still sends after the answer, until it
    // closes or `deadline`.
    void keepDraining(Clock::time_point deadline, std::size_t drainedBytes);

private:
    enum class Phase { reading, answering, draining, closed };

    void awaitMore();
    void read();
    void onRead(const error_code& error, std::size_t count);
    void answer();
    void send(std::size_t from);
    void onAnswerSent(const error_code& error);
    void drain();
    void close();
    void setDeadline(Clock::time_point deadline);
    void armTimer();
    void onDeadline();

    ProxyServer& m_engine;
    tcp::socket m_socket;
    asio::steady_timer m_timer;
    MockHTTPRequestReader m_reader;
    // Not zeroed: only what a read delivered is ever looked at.
    std::array<char, kReadChunkBytes> m_buffer;
    std::string m_outgoing;
    Phase m_phase = Phase::reading;
    Clock::time_point m_requestDeadline{};
    Clock::time_point m_deadline{};
    bool m_timerArmed = false;
    unsigned m_timerGeneration = 0;
    std::size_t m_drainedBytes = 0;
};

} // namespace quiller::detail::proxy
