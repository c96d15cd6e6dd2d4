#pragma once

// The numbers inside JSON text, for readers that walk JSON text themselves.

#include "TarnKit/Base/ASCII.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tarn::json {

// What the grammar tells of a number, without reading its value.
struct NumberToken {
    // Just past its last byte.
    std::size_t end;
    // The value lies in [10^(magnitude - 1), 10^magnitude): the digits before
    // the point, or less the zeros after it when there are none, moved by the
    // exponent; far beyond a double's range, it stays far beyond it. Of an
    // integer, the count of its digits (0 for zero).
    long magnitude;
    // Neither a fraction nor an exponent.
    bool isInteger;
};

// The number that starts at `at` of `text`, when what starts there follows
// JSON's grammar for numbers; nothing past the end of `text` is read. Where
// it ends, the caller decides whether what follows may end a number.
inline std::optional<NumberToken> numberToken(std::string_view text, std::size_t at) {
    const auto byteAt = [&text](std::size_t i) { return i < text.size() ? text[i] : '\0'; };
    const auto digitAt = [&byteAt](std::size_t i) { return ascii::isDigit(byteAt(i)); };
    if (byteAt(at) == '-')
        ++at;
    NumberToken number{at, 0, true};
    if (byteAt(at) == '0') {
        ++at;
    } else {
        const std::size_t first = at;
        while (digitAt(at))
            ++at;
        if (at == first)
            return std::nullopt;
        number.magnitude = static_cast<long>(at - first);
    }
    if (byteAt(at) == '.') {
        number.isInteger = false;
        const std::size_t first = ++at;
        while (byteAt(at) == '0')
            ++at;
        if (number.magnitude == 0)
            number.magnitude = -static_cast<long>(at - first);
        while (digitAt(at))
            ++at;
        if (at == first)
            return std::nullopt;
    }
    if (byteAt(at) == 'e' || byteAt(at) == 'E') {
        number.isInteger = false;
        ++at;
        const bool negative = byteAt(at) == '-';
        if (negative || byteAt(at) == '+')
            ++at;
        if (!digitAt(at))
            return std::nullopt;
        // Far beyond any count of digits a body holds, so the sign of the sum
        // stays right.
        constexpr long kExponentLimit = 1'000'000'000'000'000;
        long exponent = 0;
        for (; digitAt(at); ++at)
            exponent = std::min(exponent * 10 + (text[at] - '0'), kExponentLimit);
        number.magnitude += negative ? -exponent : exponent;
    }
    number.end = at;
    return number;
}

} // namespace tarn::json
