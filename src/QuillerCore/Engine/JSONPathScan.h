#pragma once

// Finding where a JSON path's value lies in a body without building the
// document, while checking that the whole body is JSON as the full parse reads
// it. Large bodies are split into pieces read at once on threads of
// tarn::WorkerPool, one per processor the process may use. Any thread may
// call it. A thread keeps at most 8 MiB of index between calls, for bodies of
// up to 2 MiB; what a larger body needs is made for the call and given back.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace quiller::JSONInspectorEngine::detail {

// Bodies shorter than this are read in one piece, on the calling thread;
// larger ones in one piece per processor the process may use, none smaller
// than this: each piece's index is memory fresh for the call, and every
// mapping of it costs page faults before its first huge page.
inline constexpr std::size_t kPathScanPieceBytes = std::size_t{1} << 20;

struct PathScan {
    enum class Kind {
        found,
        // The body is JSON and the path leads nowhere in it.
        missing,
        // The scan cannot tell: the full parse decides. Bodies that are not
        // JSON, or that hold numbers the scan does not vouch for, end here.
        undecided,
    };
    Kind kind = Kind::undecided;
    // When found, the value's JSON text in the body: a whole container, or a
    // scalar's token without the blanks after it.
    std::string_view value{};
};

// Follows `tokens` from the root of `body`: at an array a token names an
// element by its index, at an object the last member with that key. The body
// may be read `readable` bytes from its start, at least its size plus
// simdjson's padding. The body is split into pieces of about `pieceBytes`
// (0: as the processors call for, see above), one thread each at most.
[[nodiscard]] PathScan scanForPath(std::string_view body, std::size_t readable,
                                   std::span<const std::string> tokens, std::size_t pieceBytes = 0);

} // namespace quiller::JSONInspectorEngine::detail
