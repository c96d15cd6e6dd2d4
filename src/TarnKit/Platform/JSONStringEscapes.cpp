#include "TarnKit/Platform/JSONStringEscapes.h"

#include "TarnKit/Platform/Numbers.h"
#include "TarnKit/Platform/UnicodeText.h"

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

} // namespace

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
