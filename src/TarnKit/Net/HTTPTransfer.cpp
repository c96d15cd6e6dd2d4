#include "TarnKit/Net/HTTPTransfer.h"

#include "TarnKit/Base/ASCII.h"
#include "TarnKit/Net/HTTPTransferBody.h"
#include "TarnKit/Net/HTTPTransferExchange.h"
#include "TarnKit/Net/HTTPTransferHop.h"
#include "TarnKit/Net/HTTPTransferMulti.h"
#include "TarnKit/Net/HTTPTransferSupport.h"

#include <curl/curl.h>
#include <optional>

namespace tarn {
namespace {

using namespace detail;

// Drives one hop to its end. Returns curl's verdict; throws on a stop, an idle
// time-out or a failure of the multi interface itself.
CURLcode runHop(CURLM* multi, CURL* easy, HopState& state, const std::stop_token& stop,
                std::chrono::milliseconds idleTimeout) {
    const ThreadMulti::Attachment attachment(multi, easy);
    // Wakes the poll below at once; curl_multi_wakeup may be called from any
    // thread. Destroyed (and so waited for) before the handle goes.
    const std::stop_callback wake(stop, [multi] { curl_multi_wakeup(multi); });
    state.lastActivity = Clock::now();
    for (;;) {
        if (stop.stop_requested())
            throwCancelled();
        ThreadMulti::perform(multi);
        if (const std::optional<CURLcode> result = ThreadMulti::takeResult(easy))
            return *result;
        const std::optional<int> wait = waitBeforeIdle(state, idleTimeout);
        if (!wait)
            throwTimedOut();
        ThreadMulti::poll(multi, *wait);
    }
}

void transfer(const HTTPTransferRequest& request, const std::stop_token& stop, BodySink sink,
              HTTPTransferResponse& response) {
    if (stop.stop_requested())
        throwCancelled();
    Exchange exchange(request, sink);
    CURLM* const multi = ThreadMulti::acquire();
    while (!exchange.finishHop(
        runHop(multi, exchange.easy(), exchange.state(), stop, exchange.idleTimeout()), response)) {
    }
}

} // namespace

bool isBodyFramingHeader(std::string_view name) {
    return ascii::equalsIgnoringCase(name, "Content-Length") ||
           ascii::equalsIgnoringCase(name, "Transfer-Encoding");
}

namespace HTTPTransfer {

HTTPTransferResponse perform(const HTTPTransferRequest& request, std::stop_token stop) {
    HTTPTransferResponse response;
    BodyCollector body;
    transfer(request, stop, BodySink{&body, nullptr}, response);
    response.body = body.take();
    return response;
}

void stream(const HTTPTransferRequest& request, std::stop_token stop,
            const std::function<void(std::string_view)>& onBody) {
    HTTPTransferResponse response;
    transfer(request, stop, BodySink{nullptr, &onBody}, response);
}

} // namespace HTTPTransfer
} // namespace tarn
