#pragma once

// The escapes inside JSON string values, for readers that walk JSON text
// themselves.

#include <string>
#include <string_view>

namespace tarn::json {

// Appends the contents of a JSON string (what stands between its quotes) with
// its escapes resolved. The text must already be known to be valid JSON:
// every escape complete, surrogates only in pairs.
void appendUnescaped(std::string& out, std::string_view escaped);

} // namespace tarn::json
