#pragma once

// Pretty printing of large response bodies without a parsed document.

#include <cstddef>
#include <functional>
#include <string_view>

namespace quiller::JSONInspectorEngine::detail {

// Bodies this long or longer are beyond the offsets the printer below keeps.
inline constexpr std::size_t kTwoPassMaxBytes = std::size_t{1} << 31;

// Receives the text in pieces, in order.
using PrettySink = std::function<void(std::string_view)>;

// The largest piece handed to a sink.
inline constexpr std::size_t kPrettyPieceBytes = std::size_t{128} << 10;

// Hands the pretty JSON of a body whose top level is an object or an array to
// `sink`, byte for byte as the parsed document's printer writes it, made in
// two passes over the body: the first checks that it is JSON and notes where
// each container ends, the second writes. Beside a piece of output it keeps
// eight bytes per container and the member list of the objects being written.
// False, with nothing handed over, when the body is anything else, or not
// shorter than kTwoPassMaxBytes.
[[nodiscard]] bool prettyPrintInTwoPasses(std::string_view body, const PrettySink& sink);

} // namespace quiller::JSONInspectorEngine::detail
