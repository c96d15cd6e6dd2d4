#pragma once

// Internals of HTTPTransfer: one exchange, from the first request to the final
// response, redirects followed. Included by the transfer's sources only.

#include "TarnKit/Net/HTTPTransfer.h"
#include "TarnKit/Net/HTTPTransferBody.h"
#include "TarnKit/Net/HTTPTransferHop.h"
#include "TarnKit/Net/HTTPTransferSupport.h"

#include <array>
#include <chrono>
#include <curl/curl.h>
#include <memory>
#include <optional>

namespace tarn::detail {

// One exchange, hop by hop: transfer() drives it to its end alone,
// performEach() beside others on the same multi handle. Every step throws
// what perform() throws. Made, driven and destroyed on one thread.
class Exchange {
public:
    Exchange(const HTTPTransferRequest& request, BodySink sink);
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    CURL* easy() const { return m_easy.get(); }
    HopState& state() { return *m_state; }
    std::chrono::milliseconds idleTimeout() const { return m_idleTimeout; }

    // Takes curl's verdict on the current hop. True once the final response
    // (all but its body, which went to the sink) is in `response`; false
    // when a redirect leads on, the next hop is set up and the easy handle
    // has to be attached again.
    bool finishHop(CURLcode result, HTTPTransferResponse& response);

private:
    void startHop();

    // Declared before the easy handle, which is cleaned up first, as curl
    // asks of a share's users.
    ShareHandle m_share;
    EasyHandle m_easy;
    BodySink m_sink;
    std::chrono::milliseconds m_idleTimeout;
    Hop m_hop;
    std::optional<URLAddress> m_address;
    int m_redirects = 0;
    double m_totalMs = 0;
    // curl's callbacks hold its address for the hop.
    std::unique_ptr<HopState> m_state;
    HeaderList m_headerList;
    std::array<char, CURL_ERROR_SIZE> m_errorBuffer{};
};

} // namespace tarn::detail
