#pragma once

// Internals of HTTPTransfer: one hop of a transfer (one request and the
// response to it, before a redirect leads on) as curl's callbacks see it, and
// the options that set an easy handle up for it. Included by the transfer's
// sources only; a hop belongs to the thread that drives its multi handle.

#include "TarnKit/Net/HTTPPhaseTimings.h"
#include "TarnKit/Net/HTTPTransfer.h"
#include "TarnKit/Net/HTTPTransferBody.h"
#include "TarnKit/Net/HTTPTransferSupport.h"

#include <chrono>
#include <cstddef>
#include <curl/curl.h>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarn::detail {

using Clock = std::chrono::steady_clock;

// What is sent on one hop of a transfer.
struct Hop {
    std::string url;
    std::string method;
    std::vector<HTTPTransferHeader> headers;
    std::optional<std::string> body;
};

// State shared with curl's callbacks during one hop; they run on the thread
// that drives the multi handle, so nothing here needs a lock.
struct HopState {
    CURL* easy = nullptr;
    BodySink sink;
    // The name the server's certificate must carry.
    std::string certificateHost;

    std::vector<HTTPTransferHeader> headers;
    int status = 0;
    bool inHead = false;
    // Set at the end of a redirect's head: its body is held back, because
    // whether it is the final body is only known once the hop is over.
    bool heldBack = false;
    BodyCollector heldBody;
    bool reserved = false;
    // Bytes of the current head, bounded by HTTPTransfer::kMaximumHeadBytes.
    std::size_t headBytes = 0;
    // The final head announced a length no body can reach.
    bool lengthOverflows = false;

    Clock::time_point lastActivity = Clock::now();
    curl_off_t downloaded = 0;
    curl_off_t uploaded = 0;

    std::exception_ptr failure;

    // Fields by their name in lower case, so that a head with very many
    // fields costs linear time.
    std::unordered_map<std::string, std::size_t> fieldIndex;
    // The field the previous line added to, for a folded continuation.
    std::optional<std::size_t> lastField;

    bool hasField(std::string_view name) const;
    void addHeaderLine(std::string_view line);
    void onHeaderLine(std::string_view line);
    void onBody(std::string_view bytes);
    void onProgress(curl_off_t downloadedNow, curl_off_t uploadedNow);
};

// Sets every option of `easy` for `hop`; curl's callbacks write to `state`.
void configureHop(CURL* easy, const Hop& hop, bool firstHop, HopState& state,
                  HeaderList& headerList, char* errorBuffer, std::chrono::milliseconds idleTimeout);

// The phases of the hop just finished; its total is added by the caller.
HTTPPhaseTimings phasesOf(CURL* easy);

// How long a hop may wait for the network before it has been idle too long
// (at most a second, so that waits stay short); none once it has.
std::optional<int> waitBeforeIdle(const HopState& state, std::chrono::milliseconds idleTimeout);

} // namespace tarn::detail
