#pragma once

// The limits and times QuillerViewModel keeps to. The view model derives from
// this struct, so the screens read QuillerViewModel::maxResponseHistory; code
// that needs only a limit can include this header instead of the view model's.

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace quiller {

struct ViewModelLimits {
    // Limits of the kept lists.
    static constexpr std::size_t maxResponseHistory = 40;
    static constexpr int maxExecutionHistory = 200;
    static constexpr std::size_t maxCapturedExchanges = 100;
    // Events and frames kept by each stream console.
    static constexpr std::size_t maxStreamRows = 10'000;
    // How long a toast stays.
    static constexpr std::chrono::milliseconds toastDuration{2800};
    // How long start-up lets the keychain take before the user hears that it
    // has not answered (its values still fill in when it does).
    static constexpr std::chrono::milliseconds keyringAnswerWait{3000};
    // How often values kept in the private fallback file are offered to the
    // keyring again while any are there.
    static constexpr std::chrono::milliseconds keyringRetryInterval{30'000};
    // The port used when the port text is not a port number.
    static constexpr std::uint16_t defaultProxyPort = 8787;
    // A save that would copy this many bytes of changed requests or more (a
    // body of megabytes being typed into) waits for a pause in the edits of
    // largeSavePause, and for at most largeSaveDelay; a request switch and
    // the quit write it at once.
    static constexpr std::size_t largeSaveBytes = 256 * 1024;
    static constexpr std::chrono::milliseconds largeSavePause{1000};
    static constexpr std::chrono::milliseconds largeSaveDelay{5000};

    // A stored file at least this large is named in a toast while it loads.
    static constexpr std::uintmax_t unusuallyLargeFileBytes = 50'000'000;
};

} // namespace quiller
