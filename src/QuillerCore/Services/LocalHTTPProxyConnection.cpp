// The connection state machine of the local mock server; runs on the server's
// thread only.

#include "QuillerCore/Services/LocalHTTPProxyConnection.h"

#include <algorithm>
#include <boost/asio/write.hpp>
#include <chrono>
#include <string_view>
#include <utility>

namespace quiller::detail::proxy {

namespace {

constexpr std::string_view kContinueAnswer = "HTTP/1.1 100 Continue\r\n\r\n";
// A client has this long to take the answer.
constexpr auto kWriteTimeout = std::chrono::milliseconds(5000);

} // namespace

Connection::Connection(ProxyServer& engine, tcp::socket socket)
    : m_engine(engine), m_socket(std::move(socket)), m_timer(engine.io()),
      m_reader(LocalHTTPProxyService::kMaximumRequestBytes) {}

void Connection::continueReading(MockHTTPRequestReader reader, Clock::time_point arrival) {
    m_reader = std::move(reader);
    m_requestDeadline = arrival + LocalHTTPProxyService::kRequestTimeout;
    setDeadline(std::min(Clock::now() + LocalHTTPProxyService::kIdleTimeout, m_requestDeadline));
    awaitMore();
}

void Connection::finishSending(std::string outgoing, std::size_t alreadySent) {
    m_phase = Phase::answering;
    m_outgoing = std::move(outgoing);
    send(alreadySent);
}

void Connection::keepDraining(Clock::time_point deadline, std::size_t drainedBytes) {
    m_phase = Phase::draining;
    m_drainedBytes = drainedBytes;
    setDeadline(deadline);
    drain();
}

void Connection::awaitMore() {
    if (m_reader.expectsContinue()) {
        m_reader.markContinueSent();
        asio::async_write(m_socket, asio::buffer(kContinueAnswer.data(), kContinueAnswer.size()),
                          [self = shared_from_this()](const error_code& writeError, std::size_t) {
                              if (self->m_phase != Phase::reading)
                                  return;
                              if (writeError)
                                  self->close();
                              else
                                  self->read();
                          });
        return;
    }
    read();
}

void Connection::read() {
    const std::size_t room = std::min(m_buffer.size(), m_reader.remainingCapacity());
    m_socket.async_read_some(
        asio::buffer(m_buffer.data(), room),
        [self = shared_from_this()](const error_code& error, std::size_t count) {
            self->onRead(error, count);
        });
}

void Connection::onRead(const error_code& error, std::size_t count) {
    if (m_phase != Phase::reading)
        return;
    if (count > 0) {
        if (m_reader.append(std::string_view(m_buffer.data(), count))) {
            answer();
            return;
        }
        // Also re-arms a timer that fired while this read was completing.
        setDeadline(
            std::min(Clock::now() + LocalHTTPProxyService::kIdleTimeout, m_requestDeadline));
    }
    if (error) {
        // End of input, a failure, or the deadline: whatever has come is
        // the request; nothing at all gets no answer.
        if (m_reader.hasData())
            answer();
        else
            close();
        return;
    }
    awaitMore();
}

void Connection::answer() {
    m_phase = Phase::answering;
    ProxyServer::PreparedAnswer prepared = m_engine.prepareAnswer(m_reader);
    m_outgoing = std::move(prepared.bytes);
    send(0);
    m_engine.report(prepared);
}

void Connection::send(std::size_t from) {
    setDeadline(Clock::now() + kWriteTimeout);
    asio::async_write(m_socket, asio::buffer(m_outgoing) + from,
                      [self = shared_from_this()](const error_code& error, std::size_t) {
                          self->onAnswerSent(error);
                      });
}

void Connection::onAnswerSent(const error_code& error) {
    if (m_phase != Phase::answering)
        return;
    if (error) {
        close();
        return;
    }
    error_code ignored;
    m_socket.shutdown(tcp::socket::shutdown_send, ignored);
    m_phase = Phase::draining;
    setDeadline(Clock::now() + kDrainTimeout);
    drain();
}

void Connection::drain() {
    m_socket.async_read_some(
        asio::buffer(m_buffer),
        [self = shared_from_this()](const error_code& error, std::size_t count) {
            if (self->m_phase != Phase::draining)
                return;
            self->m_drainedBytes += count;
            if (error || self->m_drainedBytes > kMaximumDrainBytes)
                self->close();
            else
                self->drain();
        });
}

void Connection::close() {
    if (m_phase == Phase::closed)
        return;
    m_phase = Phase::closed;
    error_code ignored;
    m_timer.cancel();
    m_socket.close(ignored);
    m_engine.connectionClosed();
}

// One timer serves every deadline. Deadlines that move later only update
// m_deadline (the timer re-checks it when it fires); an earlier one, or
// one set while no wait is pending, re-arms the timer.
void Connection::setDeadline(Clock::time_point deadline) {
    m_deadline = deadline;
    if (!m_timerArmed || deadline < m_timer.expiry()) {
        m_timer.expires_at(deadline);
        armTimer();
    }
}

void Connection::armTimer() {
    m_timerArmed = true;
    m_timer.async_wait(
        [self = shared_from_this(), generation = ++m_timerGeneration](const error_code& error) {
            if (generation != self->m_timerGeneration)
                return; // replaced by a later wait
            self->m_timerArmed = false;
            if (error || self->m_phase == Phase::closed)
                return;
            if (Clock::now() < self->m_deadline) {
                self->m_timer.expires_at(self->m_deadline);
                self->armTimer();
                return;
            }
            self->onDeadline();
        });
}

void Connection::onDeadline() {
    if (m_phase == Phase::reading) {
        // The pending read ends with an error and answers what has come.
        error_code ignored;
        m_socket.cancel(ignored);
        return;
    }
    close();
}

} // namespace quiller::detail::proxy
