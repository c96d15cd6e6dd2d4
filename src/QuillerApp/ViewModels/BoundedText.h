#pragma once

// Texts that come from outside (a server's output, an error quoting it, a
// stream's payload) can be megabytes long, and laying such a text out holds
// the window. These cut them to what a screen shows. Pure functions; any
// thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace quiller::boundedText {

// A toast holds one short sentence.
inline constexpr std::size_t toastCharacters = 300;
// A notice names a kept file whole, however deep its folder.
inline constexpr std::size_t noticeCharacters = 1200;
// Raw output shown in a pane keeps its end.
inline constexpr std::size_t paneBytes = 64 * 1024;

// The first line of `text` (leading line breaks skipped), cut after
// `characters` characters with "…" when it is longer. Reads no further
// than that line's first `characters` + 1 characters.
std::string firstLine(std::string_view text, std::size_t characters = toastCharacters);

// How far into `text` firstLine() reads: masking the text up to here (and
// whatever starts before) covers all that firstLine() can show.
std::size_t firstLineReach(std::string_view text, std::size_t characters = toastCharacters);

// The end of `text` that a pane shows: its last `bytes` bytes at most,
// starting at a code point, and the number of bytes before them.
struct Tail {
    std::string_view kept{};
    std::size_t leftOut = 0;
};
Tail lastBytes(std::string_view text, std::size_t bytes = paneBytes);

// The beginning of `text`: its first `bytes` bytes at most, ending before a
// code point.
std::string_view firstBytes(std::string_view text, std::size_t bytes);

} // namespace quiller::boundedText
