// The JSON path field: the first line of the input is the path, the rest the
// body. Besides not crashing, the whole document's text must be its pretty
// print whenever the body pretty-prints as a container, and the lookup must
// read a body split into pieces of a few bytes as it reads it whole.
#include "QuillerCore/Engine/JSONInspectorEngine.h"
#include "QuillerCore/Engine/JSONPathScan.h"
#include "TarnKit/Text/UnicodeText.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t lineEnd = input.find('\n');
    const std::string_view path = input.substr(0, lineEnd);
    const std::string_view body =
        lineEnd == std::string_view::npos ? std::string_view() : input.substr(lineEnd + 1);

    using namespace quiller::JSONInspectorEngine;
    const auto value = extractJSONPath(path, body);
    if (value && !tarn::text::isValidUTF8(*value))
        std::abort();

    const auto whole = extractJSONPath("$", body);
    const std::string pretty = prettyPrint(body);
    if (pretty != tarn::text::repairUTF8(body) && (!whole || *whole != pretty))
        std::abort();

    std::vector<std::string> tokens;
    for (std::size_t at = 0; at <= path.size();) {
        const std::size_t dot = std::min(path.find('.', at), path.size());
        if (dot > at)
            tokens.emplace_back(path.substr(at, dot - at));
        at = dot + 1;
    }
    std::string padded(body);
    padded.reserve(body.size() + kBodyPaddingBytes);
    const auto inOne = detail::scanForPath(padded, padded.capacity(), tokens,
                                           std::numeric_limits<std::size_t>::max());
    const auto inPieces = detail::scanForPath(padded, padded.capacity(), tokens, 1 + size % 7);
    if (inOne.kind != inPieces.kind || inOne.value != inPieces.value)
        std::abort();
    return 0;
}
