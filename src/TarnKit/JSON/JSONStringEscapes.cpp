#include "TarnKit/JSON/JSONStringEscapes.h"

#include "TarnKit/Base/Numbers.h"
#include "TarnKit/Text/UnicodeText.h"

#include <cstring>

namespace tarn::json {
namespace {

// The code unit of the four hex digits at `at`.
char32_t hexQuad(const char* at) {
    char32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = value * 16 + static_cast<char32_t>(numbers::hexDigitValue(at[i]));
    return value;
}

// The four hex digits at `at` as a number; -1 when they are not, or when
// `text` ends before them.
long hex4(std::string_view text, std::size_t at) {
    if (at + 4 > text.size())
        return -1;
    long value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const int digit = numbers::hexDigitValue(text[at + i]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

bool isHighSurrogate(long unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(long unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

std::size_t escapeEnd(std::string_view text, std::size_t at) {
    if (at + 1 >= text.size())
        return std::string_view::npos;
    switch (text[at + 1]) {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
        return at + 2;
    case 'u':
        break;
    default:
        return std::string_view::npos;
    }
    const long unit = hex4(text, at + 2);
    at += 6;
    if (unit < 0 || isLowSurrogate(unit))
        return std::string_view::npos;
    if (isHighSurrogate(unit)) {
        if (at + 2 > text.size() || text[at] != '\\' || text[at + 1] != 'u' ||
            !isLowSurrogate(hex4(text, at + 2)))
            return std::string_view::npos;
        at += 6;
    }
    return at;
}

void appendUnescaped(std::string& out, std::string_view escaped) {
    const char* at = escaped.data();
    const char* const end = at + escaped.size();
    while (at < end) {
        const auto* found =
            static_cast<const char*>(std::memchr(at, '\\', static_cast<std::size_t>(end - at)));
        const char* const escape = found != nullptr ? found : end;
        out.append(at, escape);
        if (escape == end)
            return;
        const char kind = escape[1];
        at = escape + 2;
        switch (kind) {
        case 'b':
            out.push_back('\b');
            break;
        case 'f':
            out.push_back('\f');
            break;
        case 'n':
            out.push_back('\n');
            break;
        case 'r':
            out.push_back('\r');
            break;
        case 't':
            out.push_back('\t');
            break;
        case 'u': {
            char32_t codePoint = hexQuad(at);
            at += 4;
            if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
                codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (hexQuad(at + 2) - 0xDC00);
                at += 6;
            }
            text::appendUTF8(out, codePoint);
            break;
        }
        default: // '"', '\\' and '/' stand for themselves
            out.push_back(kind);
            break;
        }
    }
}

} // namespace tarn::json
