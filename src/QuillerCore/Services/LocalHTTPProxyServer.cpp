// The server behind LocalHTTPProxyService: listeners and accept loop, the
// waiting set and its deadlines, answers, logging and capture. start(), stop()
// and the settings run on their callers' threads; everything else on the
// server's own thread.

#include "QuillerCore/Services/LocalHTTPProxyServer.h"

#include "QuillerCore/Services/LocalHTTPProxyConnection.h"
#include "TarnKit/Base/BuildInfo.h"
#include "TarnKit/Base/Numbers.h"
#include "TarnKit/Base/PlatformError.h"
#include "TarnKit/Utilities/TarnAppLogger.h"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <cerrno>
#include <future>
#include <span>
#include <string_view>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace quiller::detail::proxy {

namespace {

constexpr std::string_view kLogCategory = "proxy";
// Deadlines of the waiting set that fall this close together are handled by
// one wake-up: under a steady stream of clients each has its own, a few
// microseconds apart, and waking for each would cost two timer system calls
// per request. A client may so be closed this much after its deadline.
constexpr auto kDeadlineGrouping = std::chrono::milliseconds(50);
// Ready connections of the waiting set handled per wake-up.
constexpr int kWaitingBurst = 64;
// Out of descriptors, the pending client stays queued; accepting is retried
// after this pause instead of spinning on a socket that stays readable.
constexpr auto kAcceptRetryDelay = std::chrono::milliseconds(100);
// Connections accepted per wake-up before other work gets its turn.
constexpr int kAcceptBurst = 64;

void log(tarn::TarnLogLevel level, const std::string& message) {
    // Looked up once: every answered request logs.
    static tarn::TarnAppLogger& logger =
        tarn::TarnAppLogger::shared(std::string(tarn::buildinfo::productName));
    logger.log(level, kLogCategory, message);
}

[[noreturn]] void throwSystemError(int code) {
    tarn::throwPOSIXError(code);
}

std::string portText(std::uint16_t port) {
    return tarn::numbers::formatInteger(port);
}

// Reads what is waiting on a non-blocking socket into `buffer`: the count, 0
// at the end of input, or -1 with errno set (EAGAIN when nothing is waiting).
ssize_t receiveWaiting(int descriptor, std::span<char> buffer) {
    ssize_t count = 0;
    do {
        count = ::recv(descriptor, buffer.data(), buffer.size(), 0);
    } while (count < 0 && errno == EINTR);
    return count;
}

// Sends as much of `bytes` as the socket takes now; how much that was, or
// nullopt when the connection failed.
std::optional<std::size_t> sendWhatFits(int descriptor, std::string_view bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t count =
            ::send(descriptor, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count > 0) {
            sent += static_cast<std::size_t>(count);
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            return std::nullopt;
        }
    }
    return sent;
}

} // namespace

ProxyServer::ProxyServer()
    : m_routes(std::make_shared<const std::vector<MockRouteRule>>()),
      m_io(std::make_unique<asio::io_context>(1)) {
    m_work.emplace(m_io->get_executor());
    m_deadlineTimer.emplace(*m_io);
}

ProxyServer::~ProxyServer() {
    std::vector<std::shared_ptr<Listener>> listeners;
    {
        const std::lock_guard lock(m_lock);
        listeners = std::move(m_listeners);
        m_activePort = 0;
    }
    m_work.reset();
    m_io->stop();
    {
        const std::lock_guard lock(m_threadLock);
        if (m_thread.joinable())
            m_thread.join();
    }
    listeners.clear();
    m_pausedListeners.clear();
    for (const auto& [descriptor, waiting] : m_waiting)
        ::close(descriptor);
    m_waiting.clear();
    m_waitSet.reset();
    m_deadlineTimer.reset();
    // Destroys the handlers that are still waiting, and with them every
    // connection and listener they hold; their sockets close.
    m_io.reset();
}

void ProxyServer::setCallback(ExchangeCapturedCallback callback) {
    auto stored =
        callback ? std::make_shared<const ExchangeCapturedCallback>(std::move(callback)) : nullptr;
    const std::lock_guard lock(m_callbackLock);
    m_callback = std::move(stored);
}

ExchangeCapturedCallback ProxyServer::callback() const {
    const auto snapshot = callbackSnapshot();
    return snapshot ? *snapshot : ExchangeCapturedCallback();
}

std::shared_ptr<const ExchangeCapturedCallback> ProxyServer::callbackSnapshot() const {
    const std::lock_guard lock(m_callbackLock);
    return m_callback;
}

bool ProxyServer::isRunning() const {
    const std::lock_guard lock(m_lock);
    return !m_listeners.empty();
}

std::uint16_t ProxyServer::listeningPort() const {
    const std::lock_guard lock(m_lock);
    return m_activePort;
}

void ProxyServer::updateRoutes(std::vector<MockRouteRule> routes) {
    auto snapshot = std::make_shared<const std::vector<MockRouteRule>>(std::move(routes));
    const std::lock_guard lock(m_lock);
    m_routes = std::move(snapshot);
}

// The rules never change in place: a request works on the list that was
// current when it was answered, however the owner edits it meanwhile.
std::shared_ptr<const std::vector<MockRouteRule>> ProxyServer::routesSnapshot() const {
    const std::lock_guard lock(m_lock);
    return m_routes;
}

void ProxyServer::ensureThread() {
    const std::lock_guard lock(m_threadLock);
    if (m_thread.joinable())
        return;
    try {
        m_thread = tarn::OwnedThread("proxy-server",
                                     [io = m_io.get()](const std::stop_token&) { io->run(); });
    } catch (const std::system_error& error) {
        throw tarn::PlatformError(tarn::kPOSIXErrorDomain, error.code().value(),
                                  std::string("Could not start the server thread: ") +
                                      error.what());
    }
}

void ProxyServer::runOnServerThread(const std::function<void()>& job) {
    bool started = false;
    {
        const std::lock_guard lock(m_threadLock);
        started = m_thread.joinable();
    }
    if (!started || m_io->get_executor().running_in_this_thread()) {
        job();
        return;
    }
    std::promise<void> done;
    asio::post(*m_io, [&job, &done] {
        job();
        done.set_value();
    });
    done.get_future().wait();
}

void ProxyServer::closeListener(const std::shared_ptr<Listener>& listener) {
    runOnServerThread([this, &listener] {
        listener->closed = true;
        error_code ignored;
        listener->acceptor.close(ignored);
        listener->retryTimer.cancel();
        std::erase(m_pausedListeners, listener);
    });
}

void ProxyServer::closeListeners(const std::vector<std::shared_ptr<Listener>>& listeners) {
    for (const auto& listener : listeners)
        closeListener(listener);
}

std::uint16_t ProxyServer::start(std::uint16_t port) {
    stop();
    ensureThread();

    // Loopback only: 127.0.0.1, and ::1 on the same port so that "localhost"
    // reaches the server whichever address a client tries first. Nothing on
    // the network can reach the echo route or take the connection slots.
    // Making the sockets: a failure here leaves the server stopped, unlogged.
    const auto loopbackV4 = asio::ip::make_address_v4("127.0.0.1");
    const auto loopbackV6 = asio::ip::address_v6::loopback();
    // A port the system picked for 127.0.0.1 may be taken on ::1; another pick
    // is tried then.
    constexpr int kAttempts = 8;
    for (int attempt = 1;; ++attempt) {
        auto listener = makeListener(*m_io, tcp::v4());
        if (!listener)
            throwSystemError(errno);
        {
            const std::lock_guard lock(m_lock);
            m_listeners = {listener};
        }
        error_code error;
        if (!listenOn(*listener, loopbackV4, port, error)) {
            stop();
            log(tarn::TarnLogLevel::error, "Local mock proxy failed to bind port " +
                                               portText(port) + ": " +
                                               tarn::posixErrorText(error.value()));
            throwSystemError(error.value());
        }
        const tcp::endpoint bound = listener->acceptor.local_endpoint(error);
        const std::uint16_t boundPort = error ? port : bound.port();

        std::vector<std::shared_ptr<Listener>> listeners{listener};
        if (auto listenerV6 = makeListener(*m_io, tcp::v6())) {
            if (listenOn(*listenerV6, loopbackV6, boundPort, error)) {
                listeners.push_back(std::move(listenerV6));
            } else if (error == asio::error::address_in_use) {
                closeListeners(listeners);
                closeListener(listenerV6);
                if (port == 0 && attempt < kAttempts)
                    continue;
                stop();
                log(tarn::TarnLogLevel::error, "Local mock proxy failed to bind port " +
                                                   portText(port) + ": " +
                                                   tarn::posixErrorText(error.value()));
                throwSystemError(error.value());
            } else {
                // No IPv6 loopback on this system: 127.0.0.1 alone.
                closeListener(listenerV6);
            }
        }

        std::uint16_t activePort = 0;
        {
            const std::lock_guard lock(m_lock);
            // A stop() from another thread meanwhile wins.
            if (!m_listeners.empty() && m_listeners.front() == listener) {
                m_listeners = listeners;
                m_activePort = boundPort;
            }
            activePort = m_activePort;
        }
        for (const auto& each : listeners)
            asio::post(*m_io, [this, each] { waitForConnections(each); });

        log(tarn::TarnLogLevel::info,
            "Local mock proxy listening on 127.0.0.1:" + portText(activePort));
        return activePort;
    }
}

void ProxyServer::stop() {
    std::vector<std::shared_ptr<Listener>> listeners;
    std::uint16_t port = 0;
    {
        const std::lock_guard lock(m_lock);
        listeners = std::move(m_listeners);
        m_listeners.clear();
        port = m_activePort;
        m_activePort = 0;
    }
    if (listeners.empty())
        return;
    closeListeners(listeners);
    log(tarn::TarnLogLevel::info, "Local mock proxy stopped (port " + portText(port) + ")");
}

void ProxyServer::waitForConnections(const std::shared_ptr<Listener>& listener) {
    if (listener->closed)
        return;
    listener->acceptor.async_wait(
        tcp::acceptor::wait_read, [this, listener](const error_code& error) {
            if (listener->closed || error == asio::error::operation_aborted)
                return;
            if (error)
                retryAcceptLater(listener);
            else
                acceptPending(listener);
        });
}

// accept4 rather than the acceptor's own accept: the client socket is made
// close-on-exec atomically, so a child process started meanwhile (the MCP
// inspector) cannot inherit it and keep the connection or port alive.
void ProxyServer::acceptPending(const std::shared_ptr<Listener>& listener) {
    for (int accepted = 0; accepted < kAcceptBurst; ++accepted) {
        if (m_openConnections >= kMaximumConnections && !closeLongestSilentClient()) {
            // Further clients wait in the listen queue until a connection ends.
            m_pausedListeners.push_back(listener);
            return;
        }
        const int descriptor = ::accept4(listener->acceptor.native_handle(), nullptr, nullptr,
                                         SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (descriptor < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            retryAcceptLater(listener);
            return;
        }
        ++m_openConnections;
        serve(descriptor, listener->protocol);
    }
    waitForConnections(listener);
}

std::shared_ptr<Connection> ProxyServer::adopt(int descriptor, tcp protocol) {
    tcp::socket socket(*m_io);
    error_code error;
    socket.assign(protocol, descriptor, error);
    if (error) {
        closeServed(descriptor);
        return nullptr;
    }
    return std::make_shared<Connection>(*this, std::move(socket));
}

void ProxyServer::closeServed(int descriptor) {
    ::close(descriptor);
    connectionClosed();
}

// A client's whole request is often waiting by the time it is accepted: it is
// answered here and then. Otherwise the client waits in the waiting set for
// its first bytes, and a Connection takes over whatever needs more (a request
// in several pieces, an answer the socket does not take at once). The
// answer, the order of sending, logging and capturing, the closing and every
// deadline are a Connection's.
void ProxyServer::serve(int descriptor, tcp protocol) {
    const Clock::time_point arrival = Clock::now();
    MockHTTPRequestReader reader(LocalHTTPProxyService::kMaximumRequestBytes);
    const ssize_t count = receiveWaiting(
        descriptor,
        std::span(m_scratch.data(), std::min(m_scratch.size(), reader.remainingCapacity())));
    if (count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
        closeServed(descriptor); // gone (or failed) without a word: no answer
        return;
    }
    if (count < 0) {
        if (!waitFor(descriptor, protocol, arrival)) {
            if (const auto connection = adopt(descriptor, protocol))
                connection->continueReading(std::move(reader), arrival);
        }
        return;
    }
    if (!reader.append(std::string_view(m_scratch.data(), static_cast<std::size_t>(count)))) {
        if (const auto connection = adopt(descriptor, protocol))
            connection->continueReading(std::move(reader), arrival);
        return;
    }
    answerAtOnce(descriptor, protocol, reader, false);
}

void ProxyServer::answerAtOnce(int descriptor, tcp protocol, const MockHTTPRequestReader& reader,
                               bool waiting) {
    PreparedAnswer prepared = prepareAnswer(reader);
    const std::optional<std::size_t> sent = sendWhatFits(descriptor, prepared.bytes);
    if (sent && *sent < prepared.bytes.size()) {
        // A large answer: the rest goes out as the client reads.
        if (waiting) {
            m_waiting.erase(descriptor);
            ::epoll_ctl(m_waitSet->native_handle(), EPOLL_CTL_DEL, descriptor, nullptr);
        }
        std::string bytes = std::move(prepared.bytes);
        if (const auto connection = adopt(descriptor, protocol))
            connection->finishSending(std::move(bytes), *sent);
        report(prepared);
        return;
    }
    report(prepared);
    if (!sent) {
        if (waiting)
            leaveWaitingAndClose(descriptor);
        else
            closeServed(descriptor);
        return;
    }
    ::shutdown(descriptor, SHUT_WR);
    const auto now = Clock::now();
    if (!waiting && !waitFor(descriptor, protocol, now)) {
        if (const auto connection = adopt(descriptor, protocol))
            connection->keepDraining(now + kDrainTimeout, 0);
        return;
    }
    Waiting& entry = m_waiting.at(descriptor);
    entry.draining = true;
    entry.serial = ++m_nextSerial;
    scheduleDeadline(now + kDrainTimeout, descriptor, entry.serial);
}

void ProxyServer::startWaiting() {
    const int set = ::epoll_create1(EPOLL_CLOEXEC);
    if (set < 0)
        return;
    m_waitSet.emplace(*m_io, set);
    waitUntilReady();
}

bool ProxyServer::waitFor(int descriptor, tcp protocol, Clock::time_point arrival) {
    if (!m_waitSet)
        startWaiting();
    if (!m_waitSet)
        return false;
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.fd = descriptor;
    if (::epoll_ctl(m_waitSet->native_handle(), EPOLL_CTL_ADD, descriptor, &event) != 0)
        return false;
    const std::uint64_t serial = ++m_nextSerial;
    m_waiting[descriptor] = Waiting{protocol, false, serial, arrival, 0};
    // Nothing has come yet: the idle limit ends the wait before the overall one.
    scheduleDeadline(arrival + std::min(LocalHTTPProxyService::kIdleTimeout,
                                        LocalHTTPProxyService::kRequestTimeout),
                     descriptor, serial);
    return true;
}

void ProxyServer::waitUntilReady() {
    m_waitSet->async_wait(
        asio::posix::stream_descriptor::wait_read, [this](const error_code& error) {
            if (error || !m_waitSet)
                return;
            std::array<epoll_event, kWaitingBurst> events{};
            const int count = ::epoll_wait(m_waitSet->native_handle(), events.data(),
                                           static_cast<int>(events.size()), 0);
            for (int i = 0; i < count; ++i)
                onWaitingReady(events[static_cast<std::size_t>(i)].data.fd);
            waitUntilReady();
        });
}

void ProxyServer::onWaitingReady(int descriptor) {
    const auto found = m_waiting.find(descriptor);
    if (found == m_waiting.end())
        return;
    Waiting& waiting = found->second;
    if (waiting.draining) {
        if (!drainWaiting(descriptor, waiting.drained))
            leaveWaitingAndClose(descriptor);
        return;
    }
    MockHTTPRequestReader reader(LocalHTTPProxyService::kMaximumRequestBytes);
    const ssize_t count = receiveWaiting(
        descriptor,
        std::span(m_scratch.data(), std::min(m_scratch.size(), reader.remainingCapacity())));
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return;
    if (count <= 0) {
        leaveWaitingAndClose(descriptor); // gone (or failed) without a word: no answer
        return;
    }
    if (reader.append(std::string_view(m_scratch.data(), static_cast<std::size_t>(count)))) {
        answerAtOnce(descriptor, waiting.protocol, reader, true);
        return;
    }
    const Waiting moved = waiting;
    m_waiting.erase(found);
    ::epoll_ctl(m_waitSet->native_handle(), EPOLL_CTL_DEL, descriptor, nullptr);
    if (const auto connection = adopt(descriptor, moved.protocol))
        connection->continueReading(std::move(reader), moved.arrival);
}

bool ProxyServer::drainWaiting(int descriptor, std::size_t& drained) {
    for (;;) {
        const ssize_t received = receiveWaiting(descriptor, m_scratch);
        if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (received <= 0)
            return false; // the client closed, or failed
        drained += static_cast<std::size_t>(received);
        if (drained > kMaximumDrainBytes)
            return false;
    }
}

void ProxyServer::leaveWaitingAndClose(int descriptor) {
    m_waiting.erase(descriptor);
    closeServed(descriptor); // closing also takes it out of the epoll set
}

// Silent clients must not keep the ones behind them in the listen queue:
// hundreds that connect and say nothing would otherwise hold every place
// until their idle deadline, and a request behind them would wait seconds.
// A silent client is owed nothing and would be closed at that deadline
// anyway, so the longest silent one makes room. Clients are in the queue of
// request deadlines in the order they came; one whose request has arrived
// meanwhile is served, not closed.
bool ProxyServer::closeLongestSilentClient() {
    while (!m_requestDeadlines.empty()) {
        const Deadline oldest = m_requestDeadlines.front();
        m_requestDeadlines.pop_front();
        const auto found = m_waiting.find(oldest.descriptor);
        if (found == m_waiting.end() || found->second.serial != oldest.serial ||
            found->second.draining)
            continue; // gone or answered since
        const std::size_t open = m_openConnections;
        onWaitingReady(oldest.descriptor);
        if (m_openConnections < open)
            return true; // it had left
        const auto still = m_waiting.find(oldest.descriptor);
        if (still != m_waiting.end() && still->second.serial == oldest.serial) {
            leaveWaitingAndClose(oldest.descriptor); // still silent
            return true;
        }
    }
    return false;
}

void ProxyServer::scheduleDeadline(Clock::time_point deadline, int descriptor,
                                   std::uint64_t serial) {
    const auto found = m_waiting.find(descriptor);
    const bool draining = found != m_waiting.end() && found->second.draining;
    (draining ? m_drainDeadlines : m_requestDeadlines).push_back({deadline, descriptor, serial});
    if (deadline < m_timerExpiry)
        armDeadlineTimer(deadline);
}

void ProxyServer::armDeadlineTimer(Clock::time_point expiry) {
    m_timerExpiry = expiry;
    m_deadlineTimer->expires_at(expiry);
    m_deadlineTimer->async_wait([this](const error_code& error) {
        if (!error)
            onDeadlines();
    });
}

// A client still waiting at its deadline: one that sent nothing is closed
// without an answer; a drained one is closed.
void ProxyServer::onDeadlines() {
    const auto now = Clock::now();
    m_timerExpiry = Clock::time_point::max();
    for (auto* queue : {&m_requestDeadlines, &m_drainDeadlines}) {
        while (!queue->empty() && queue->front().when <= now) {
            const Deadline due = queue->front();
            queue->pop_front();
            const auto found = m_waiting.find(due.descriptor);
            if (found != m_waiting.end() && found->second.serial == due.serial)
                leaveWaitingAndClose(due.descriptor);
        }
    }
    auto next = Clock::time_point::max();
    for (const auto* queue : {&m_requestDeadlines, &m_drainDeadlines})
        if (!queue->empty())
            next = std::min(next, queue->front().when);
    if (next != Clock::time_point::max())
        armDeadlineTimer(std::max(next, now + kDeadlineGrouping));
}

ProxyServer::PreparedAnswer ProxyServer::prepareAnswer(const MockHTTPRequestReader& reader) const {
    PreparedAnswer prepared;
    prepared.request = parseMockHTTPRequest(reader.request());
    const auto routes = routesSnapshot();
    prepared.reply = MockHTTPResponder::answer(prepared.request, *routes);
    prepared.bytes = MockHTTPResponder::message(prepared.reply);
    return prepared;
}

void ProxyServer::report(const PreparedAnswer& answer) const {
    log(tarn::TarnLogLevel::info, MockHTTPResponder::logMessage(answer.request, answer.reply));
    if (const auto callback = callbackSnapshot()) {
        try {
            (*callback)(MockHTTPResponder::capture(answer.request, answer.reply));
        } catch (...) {
            // The owner's failure must not take the server's thread down.
        }
    }
}

void ProxyServer::retryAcceptLater(const std::shared_ptr<Listener>& listener) {
    listener->retryTimer.expires_after(kAcceptRetryDelay);
    listener->retryTimer.async_wait([this, listener](const error_code& error) {
        if (!error)
            waitForConnections(listener);
    });
}

void ProxyServer::connectionClosed() {
    --m_openConnections;
    if (m_pausedListeners.empty() || m_openConnections >= kMaximumConnections)
        return;
    const auto paused = std::move(m_pausedListeners);
    m_pausedListeners.clear();
    for (const auto& listener : paused)
        waitForConnections(listener);
}

} // namespace quiller::detail::proxy
