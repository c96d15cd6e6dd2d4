// Pretty printing in two passes over the body, as every body is printed,
// must give exactly the text of the suite's writer over a parsed document,
// refusals included.
#include "QuillerCore/Engine/JSONInspectorEngine.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    using namespace quiller::JSONInspectorEngine;
    if (prettyPrint(body) != detail::prettyPrintFromDocument(body))
        std::abort();
    return 0;
}
