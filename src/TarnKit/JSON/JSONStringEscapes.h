#pragma once

// The escapes inside JSON string values, for readers that walk JSON text
// themselves.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tarn::json {

// Appends the contents of a JSON string (what stands between its quotes) with
// its escapes resolved. The text must already be known to be valid JSON:
// every escape complete, surrogates only in pairs.
void appendUnescaped(std::string& out, std::string_view escaped);

// Just past the escape at `at` (a backslash) of `text`, or npos when it is not
// one JSON allows: \" \\ \/ \b \f \n \r \t, or \u with four hex digits, a high
// surrogate only when an escaped low one follows, a low one never alone.
// Nothing past the end of `text` is read.
std::size_t escapeEnd(std::string_view text, std::size_t at);

// The first quote, backslash or control character of `text` at or after
// `at`; the size when there is none: where a run of string content that
// needs no second look ends. Eight bytes at a time: for a byte b, (b - k) & ~b
// has its top bit set when b < k, and the lowest byte so flagged is exact (a
// borrow only runs upwards).
inline std::size_t findStringSpecial(std::string_view text, std::size_t at) {
    const char* const data = text.data();
    const std::size_t size = text.size();
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t ones = 0x0101010101010101;
        constexpr std::uint64_t tops = 0x8080808080808080;
        for (; at + 8 <= size; at += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, data + at, sizeof word);
            const std::uint64_t quotes = word ^ (ones * '"');
            const std::uint64_t backslashes = word ^ (ones * '\\');
            const std::uint64_t found = ((quotes - ones) & ~quotes) |
                                        ((backslashes - ones) & ~backslashes) |
                                        ((word - ones * 0x20) & ~word);
            if ((found & tops) != 0)
                return at + static_cast<std::size_t>(std::countr_zero(found & tops) / 8);
        }
    }
    for (; at < size; ++at) {
        const auto byte = static_cast<unsigned char>(data[at]);
        if (byte == '"' || byte == '\\' || byte < 0x20)
            return at;
    }
    return size;
}

} // namespace tarn::json
