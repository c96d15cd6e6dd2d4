// HTTPTransfer::performEach: many exchanges driven together on the calling
// thread's multi handle.

#include "TarnKit/Net/HTTPTransfer.h"
#include "TarnKit/Net/HTTPTransferExchange.h"
#include "TarnKit/Net/HTTPTransferMulti.h"
#include "TarnKit/Net/HTTPTransferSupport.h"

#include <algorithm>
#include <curl/curl.h>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tarn {
namespace {

using namespace detail;

template <typename Throwing> std::exception_ptr errorOf(Throwing&& throwing) {
    try {
        throwing();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// The exchanges of one performEach(), on the calling thread's multi handle.
class Exchanges {
public:
    Exchanges(int inFlight, const std::function<std::optional<HTTPTransferRequest>()>& next,
              const std::function<void(HTTPTransferEnding&&)>& ended)
        : m_inFlight(static_cast<std::size_t>(std::max(inFlight, 1))), m_next(next),
          m_ended(ended) {}

    void run(const std::stop_token& stop) {
        CURLM* const multi = ThreadMulti::acquire();
        // curl_multi_wakeup may be called from any thread; destroyed (and so
        // waited for) before the handle could go.
        const std::stop_callback wake(stop, [multi] { curl_multi_wakeup(multi); });
        try {
            fill(multi, stop);
            while (!m_running.empty()) {
                if (stop.stop_requested()) {
                    endAll(errorOf(throwCancelled));
                    return;
                }
                ThreadMulti::perform(multi);
                int wait = 1000;
                for (std::size_t i = 0; i < m_running.size();) {
                    if (const std::optional<int> left = advance(multi, *m_running[i])) {
                        wait = std::min(wait, *left);
                        ++i;
                    }
                }
                fill(multi, stop);
                if (m_running.empty())
                    break;
                ThreadMulti::poll(multi, wait);
            }
        } catch (...) {
            // The multi handle itself failed: every exchange in flight ends
            // with its error, and so does every one still to come.
            const std::exception_ptr failure = std::current_exception();
            endAll(failure);
            while (!stop.stop_requested() && m_next())
                m_ended(HTTPTransferEnding{failure, {}, {}});
        }
    }

private:
    struct Running {
        std::unique_ptr<Exchange> exchange;
        // Declared after the exchange: detached before the easy handle goes.
        std::optional<ThreadMulti::Attachment> attachment;
        Clock::time_point start;
    };

    // Starts exchanges until `m_inFlight` are under way or there are no more.
    void fill(CURLM* multi, const std::stop_token& stop) {
        while (!m_exhausted && m_running.size() < m_inFlight) {
            if (stop.stop_requested())
                return;
            std::optional<HTTPTransferRequest> request = m_next();
            if (!request) {
                m_exhausted = true;
                return;
            }
            auto running = std::make_unique<Running>();
            running->start = Clock::now();
            try {
                running->exchange = std::make_unique<Exchange>(*request, BodySink{});
                attach(multi, *running);
            } catch (...) {
                m_ended(HTTPTransferEnding{
                    std::current_exception(), {}, Clock::now() - running->start});
                continue;
            }
            m_running.push_back(std::move(running));
        }
    }

    static void attach(CURLM* multi, Running& running) {
        running.attachment.emplace(multi, running.exchange->easy());
        running.exchange->state().lastActivity = Clock::now();
    }

    // Moves `running` on after the handle was driven: how long it may wait
    // for the network, or none when it has ended (and gone from the list).
    std::optional<int> advance(CURLM* multi, Running& running) {
        Exchange& exchange = *running.exchange;
        try {
            if (const std::optional<CURLcode> result = ThreadMulti::takeResult(exchange.easy())) {
                running.attachment.reset();
                HTTPTransferResponse response;
                if (exchange.finishHop(*result, response)) {
                    end(running, nullptr, std::move(response));
                    return std::nullopt;
                }
                attach(multi, running);
            }
            if (const std::optional<int> wait =
                    waitBeforeIdle(exchange.state(), exchange.idleTimeout()))
                return wait;
            throwTimedOut();
        } catch (...) {
            end(running, std::current_exception(), {});
            return std::nullopt;
        }
    }

    // Reports `running` ended and forgets it.
    void end(Running& running, std::exception_ptr failure, HTTPTransferResponse&& response) {
        const Clock::duration elapsed = Clock::now() - running.start;
        const auto found = std::find_if(
            m_running.begin(), m_running.end(),
            [&](const std::unique_ptr<Running>& entry) { return entry.get() == &running; });
        const std::unique_ptr<Running> gone = std::move(*found);
        m_running.erase(found);
        m_ended(HTTPTransferEnding{std::move(failure), std::move(response), elapsed});
    }

    void endAll(const std::exception_ptr& failure) {
        while (!m_running.empty())
            end(*m_running.back(), failure, {});
    }

    const std::size_t m_inFlight;
    const std::function<std::optional<HTTPTransferRequest>()>& m_next;
    const std::function<void(HTTPTransferEnding&&)>& m_ended;
    std::vector<std::unique_ptr<Running>> m_running;
    bool m_exhausted = false;
};

} // namespace
namespace HTTPTransfer {

void performEach(int inFlight, const std::function<std::optional<HTTPTransferRequest>()>& next,
                 const std::function<void(HTTPTransferEnding&&)>& ended, std::stop_token stop) {
    Exchanges(inFlight, next, ended).run(stop);
}

} // namespace HTTPTransfer
} // namespace tarn
