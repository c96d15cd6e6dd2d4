#pragma once

// Reading a large JSON document without holding all of it: the elements of
// the arrays a path leads to are handed over one by one as the parser
// completes them, so a reader decodes each into its record and lets its tree
// go at once, and may stop building elements it will not keep. The rest of
// the document is built as parse() builds it. Include it from sources.
//
// The document must be JSON as parse() takes it (no NUL byte, UTF-8 strings,
// numbers within a double, nesting at most maxDepth); a document that is not
// gives nothing, whatever was handed over before the fault was found. Pure
// functions, safe from any thread.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::files {
class PieceReader;
} // namespace tarn::files

namespace tarn::json {

// One step from a value into a value it holds: a member of an object by its
// key, or (nothing) each element of an array.
using PathStep = std::optional<std::string>;
// Steps from the document's top; empty for the elements of a top-level array.
using ElementPath = std::vector<PathStep>;

// What the reader wants after an element.
enum class ElementWish {
    more,
    // The later elements of this array are checked as JSON only: they are
    // neither built nor handed over.
    noMore,
};

// Called with each element of an array at the path, in document order, and
// its index in its array. May throw; the exception leaves the parse.
using ElementSink = std::function<ElementWish(nlohmann::json&& element, std::size_t index)>;

// The document with each element handed to `sink` replaced by its ordinal
// among the elements handed over (0 for the first the sink heard, then 1, ...;
// elements not built leave nothing), or nothing when the text is not JSON.
[[nodiscard]] std::optional<nlohmann::json>
parseHandingOver(std::string_view text, const ElementPath& path, const ElementSink& sink);

// The same from a file, read a piece at a time: the text is never held whole.
// Throws tarn::PlatformError when the file exists but cannot be read; nothing
// when it is not JSON. `missing` is set when there is no file (and nothing is
// returned).
[[nodiscard]] std::optional<nlohmann::json> parseFileHandingOver(const std::filesystem::path& file,
                                                                 const ElementPath& path,
                                                                 const ElementSink& sink,
                                                                 bool& missing);
// The same from a file already open: the caller keeps what the reader says
// of the file (its stamp) for the very bytes parsed.
[[nodiscard]] std::optional<nlohmann::json>
parseHandingOver(files::PieceReader& reader, const ElementPath& path, const ElementSink& sink);

} // namespace tarn::json
