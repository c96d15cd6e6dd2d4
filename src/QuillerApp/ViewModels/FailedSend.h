#pragma once

// How the last send ended when it brought no response. The response inspector
// keeps showing the last successful response, and says that it is not the
// answer to the last send.
//
// A plain value; made and read on the main thread.

#include "TarnKit/Base/UUID.h"

#include <optional>
#include <string>

namespace quiller {

struct FailedSend {
    // Ended by the user (Stop, switching the request) rather than by an error.
    bool stopped = false;
    // The error's description, as the toast showed it; empty for a stop.
    std::string reason{};
    // The request whose send it was: the response inspector names the
    // failure under that request only.
    std::optional<tarn::UUID> requestID{};

    friend bool operator==(const FailedSend&, const FailedSend&) = default;
};

} // namespace quiller
