#pragma once

// The server behind LocalHTTPProxyService: its listeners and their accept
// loop, the connection limit, the waiting set (clients whose request has not
// come yet, and answered ones being drained), the answers with their log line
// and capture, and the private thread that runs all of it. A client that
// needs more than the waiting set gives it is handed to a Connection
// (LocalHTTPProxyConnection.h). Included by the proxy's own sources only, so
// Asio stays out of LocalHTTPProxyService.h.
//
// Threads: the public functions may be called from any thread; the ones
// marked run on the server's thread, which runs every handler.

#include "QuillerCore/Services/LocalHTTPProxyListener.h"
#include "QuillerCore/Services/LocalHTTPProxyService.h"
#include "QuillerCore/Services/MockHTTPRequestReader.h"
#include "QuillerCore/Services/MockHTTPResponder.h"
#include "TarnKit/Concurrency/Threads.h"

#include <array>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quiller::detail::proxy {

using Clock = std::chrono::steady_clock;

// After answering, what the client still sends is read and dropped for a
// short while, so that closing does not reset the connection and make the
// client lose an answer it has not read yet.
constexpr auto kDrainTimeout = std::chrono::milliseconds(1000);
constexpr std::size_t kMaximumDrainBytes = 1 << 20;
// Small: every open connection holds one. Larger requests take a few more reads.
constexpr std::size_t kReadChunkBytes = 4096;

using ExchangeCapturedCallback = LocalHTTPProxyService::ExchangeCapturedCallback;
constexpr std::size_t kMaximumConnections = LocalHTTPProxyService::kMaximumConnections;

class Connection;

// The server behind LocalHTTPProxyService. Public functions may be called from
// any thread; the ones marked are the server thread's.
class ProxyServer {
public:
    ProxyServer();
    ~ProxyServer();
    ProxyServer(const ProxyServer&) = delete;
    ProxyServer& operator=(const ProxyServer&) = delete;

    void setCallback(ExchangeCapturedCallback callback);
    ExchangeCapturedCallback callback() const;
    bool isRunning() const;
    std::uint16_t listeningPort() const;
    void updateRoutes(std::vector<MockRouteRule> routes);
    std::uint16_t start(std::uint16_t port);
    void stop();

    // Server thread only.
    asio::io_context& io() { return *m_io; }
    std::shared_ptr<const std::vector<MockRouteRule>> routesSnapshot() const;
    std::shared_ptr<const ExchangeCapturedCallback> callbackSnapshot() const;
    void connectionClosed();
    // What to answer to the request `reader` holds.
    struct PreparedAnswer {
        MockHTTPRequest request;
        MockHTTPResponder::Answer reply;
        std::string bytes;
    };
    PreparedAnswer prepareAnswer(const MockHTTPRequestReader& reader) const;
    // The log line and the capture of an answer whose sending has started.
    void report(const PreparedAnswer& answer) const;

private:
    void ensureThread();
    // Runs `job` on the server's thread and waits for it; runs it at once when
    // called there or when the thread has not started (nothing runs then).
    void runOnServerThread(const std::function<void()>& job);
    void closeListener(const std::shared_ptr<Listener>& listener);
    void waitForConnections(const std::shared_ptr<Listener>& listener);
    void acceptPending(const std::shared_ptr<Listener>& listener);
    void retryAcceptLater(const std::shared_ptr<Listener>& listener);
    // Serves a freshly accepted client: at once when its whole request is
    // already waiting, else through a Connection.
    void serve(int descriptor, tcp protocol);
    // A Connection for `descriptor`, or null (the descriptor closed) when the
    // reactor cannot take it.
    std::shared_ptr<Connection> adopt(int descriptor, tcp protocol);
    void closeServed(int descriptor);

    // The waiting set: accepted clients whose request has not arrived yet, and
    // answered ones being drained. They wait on an epoll instance of the
    // server's own, itself one descriptor in the reactor, so that a client
    // costs one registration and nothing to leave (closing its descriptor
    // takes it out), where a Connection costs three system calls more.
    void startWaiting();
    // Adds `descriptor` to the set; false when it cannot be added.
    bool waitFor(int descriptor, tcp protocol, Clock::time_point arrival);
    void waitUntilReady();
    void onWaitingReady(int descriptor);
    // Answers a request that is whole: at once when the socket takes the answer,
    // then drains in the waiting set (`waiting`: already in it); through a
    // Connection otherwise.
    void answerAtOnce(int descriptor, tcp protocol, const MockHTTPRequestReader& reader,
                      bool waiting);
    // Reads and drops what a drained client sends; false once it should close.
    bool drainWaiting(int descriptor, std::size_t& drained);
    void leaveWaitingAndClose(int descriptor);
    // At the connection limit: closes the client that has waited longest
    // without sending a byte; false when every open connection has sent one.
    bool closeLongestSilentClient();
    void scheduleDeadline(Clock::time_point deadline, int descriptor, std::uint64_t serial);
    void armDeadlineTimer(Clock::time_point expiry);
    void onDeadlines();

    void closeListeners(const std::vector<std::shared_ptr<Listener>>& listeners);

    // Guards m_listeners, m_routes and m_activePort; held for loads and stores
    // only.
    mutable std::mutex m_lock;
    // 127.0.0.1 first, then ::1 where the system has it.
    std::vector<std::shared_ptr<Listener>> m_listeners;
    std::shared_ptr<const std::vector<MockRouteRule>> m_routes;
    std::uint16_t m_activePort = 0;

    mutable std::mutex m_callbackLock;
    std::shared_ptr<const ExchangeCapturedCallback> m_callback;

    std::mutex m_threadLock;
    std::unique_ptr<asio::io_context> m_io;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> m_work;
    tarn::OwnedThread m_thread;

    // Server thread only.
    std::size_t m_openConnections = 0;
    std::vector<std::shared_ptr<Listener>> m_pausedListeners;
    std::array<char, kReadChunkBytes> m_scratch;

    // The waiting set (server thread only once running).
    struct Waiting {
        tcp protocol = tcp::v4();
        bool draining = false;
        std::uint64_t serial = 0; // tells a current deadline from a stale one
        Clock::time_point arrival{};
        std::size_t drained = 0;
    };
    struct Deadline {
        Clock::time_point when;
        int descriptor;
        std::uint64_t serial;
    };
    std::optional<asio::posix::stream_descriptor> m_waitSet;
    std::unordered_map<int, Waiting> m_waiting;
    // Each kind of wait has one length, so each queue is in deadline order.
    std::deque<Deadline> m_requestDeadlines;
    std::deque<Deadline> m_drainDeadlines;
    std::optional<asio::steady_timer> m_deadlineTimer;
    Clock::time_point m_timerExpiry = Clock::time_point::max();
    std::uint64_t m_nextSerial = 0;
};

} // namespace quiller::detail::proxy
