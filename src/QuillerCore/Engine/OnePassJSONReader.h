#pragma once

// A pull reader over the bytes of one JSON text, for readers that take what
// they need in one pass, straight from the bytes: no tree, no copy of the text
// and no buffer sized after it. Everything here is inline because the reader
// is the inner loop of the introspection parse. Any thread may use its own
// reader.
//
// It accepts what the suite's general JSON reader accepts (integers past 64
// bits, nesting up to tarn::json::maxDepth) and refuses the rest: lone
// surrogates, control characters in strings, numbers beyond a double,
// anything after the value. The caller checks UTF-8 and strips a byte order
// mark before it starts.

#include "TarnKit/JSON/JSON.h"
#include "TarnKit/JSON/JSONStringEscapes.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace quiller::detail {

// Thrown inside the reader for text that is not JSON.
struct NotJSON {};

// A string of the answer as it stands between its quotes.
struct Text {
    std::string_view raw;
    bool escaped = false;
};

inline std::string decoded(Text text) {
    if (!text.escaped)
        return std::string(text.raw);
    std::string out;
    out.reserve(text.raw.size());
    tarn::json::appendUnescaped(out, text.raw);
    return out;
}

// Keys are compared with literals of known length, which compiles to a few
// word comparisons instead of a call per key.
template <std::size_t N> bool textIs(Text text, const char (&expected)[N]) {
    constexpr std::size_t length = N - 1;
    if (text.escaped)
        return decoded(text) == std::string_view(expected, length);
    return text.raw.size() == length && std::memcmp(text.raw.data(), expected, length) == 0;
}

inline std::optional<std::string> owned(const std::optional<Text>& text) {
    return text ? std::optional<std::string>(decoded(*text)) : std::nullopt;
}

inline bool isNonEmpty(const std::optional<Text>& text) {
    return text && !text->raw.empty();
}

// A pull reader over the bytes of one JSON text, already known to be valid
// UTF-8. Every value is checked as it is read or skipped.
class OnePassJSONReader {
public:
    explicit OnePassJSONReader(std::string_view text)
        : m_at(text.data()), m_end(text.data() + text.size()) {}

    // The first byte of the next value, or '\0' at the end.
    char peek() {
        while (m_at < m_end && isSpace(*m_at))
            ++m_at;
        return m_at < m_end ? *m_at : '\0';
    }

    const char* position() const { return m_at; }

    // Reads an object whose '{' is next, calling `member` with each key once
    // the reader stands before its value; `member` reads or skips that value.
    template <typename Member> void object(Member&& member) {
        container('{', '}', [&] {
            if (peek() != '"')
                throw NotJSON{};
            const Text key = string();
            expect(':');
            member(key);
        });
    }

    // Reads an array whose '[' is next, calling `element` with the reader
    // standing before each element; `element` reads or skips it.
    template <typename Element> void array(Element&& element) { container('[', ']', element); }

    // Reads the next value as a list of objects, calling `element` for each
    // object (standing before its '{'). False, with the value read to its
    // end, when it is not an array or holds anything but objects; elements
    // already handed out then count for nothing.
    template <typename Element> bool objectList(Element&& element) {
        if (peek() != '[') {
            skip();
            return false;
        }
        bool allObjects = true;
        array([&] {
            if (allObjects && peek() == '{') {
                element();
            } else {
                allObjects = false;
                skip();
            }
        });
        return allObjects;
    }

    std::optional<Text> text() {
        if (peek() == '"')
            return string();
        skip();
        return std::nullopt;
    }

    // true or false; absent for any other value.
    std::optional<bool> boolean() {
        const char first = peek();
        skip();
        if (first == 't')
            return true;
        if (first == 'f')
            return false;
        return std::nullopt;
    }

    void skip() {
        switch (peek()) {
        case '{':
            object([this](Text) { skip(); });
            return;
        case '[':
            array([this] { skip(); });
            return;
        case '"':
            (void)string();
            return;
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default:
            return number();
        }
    }

    // Only white space may follow the value read.
    void finish() {
        if (peek() != '\0' || m_at != m_end)
            throw NotJSON{};
    }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // A container whose `open` is next, calling `item` for each member or
    // element.
    template <typename Item> void container(char open, char close, Item&& item) {
        expect(open);
        if (++m_depth > tarn::json::maxDepth)
            throw NotJSON{};
        if (peek() == close)
            ++m_at;
        else
            do
                item();
            while (separated(close));
        --m_depth;
    }

    // After a member or an element: true past a ',', false past `close`.
    bool separated(char close) {
        const char next = peek();
        if (next != ',' && next != close)
            throw NotJSON{};
        ++m_at;
        return next == ',';
    }

    void expect(char c) {
        if (peek() != c)
            throw NotJSON{};
        ++m_at;
    }

    void literal(std::string_view word) {
        if (static_cast<std::size_t>(m_end - m_at) < word.size() ||
            std::string_view(m_at, word.size()) != word)
            throw NotJSON{};
        m_at += word.size();
    }

    // A string whose '"' is next; the reader stands after its closing quote.
    Text string() {
        const char* const start = ++m_at;
        bool escaped = false;
        for (;;) {
            m_at = plainRun(m_at);
            if (m_at == m_end)
                throw NotJSON{};
            const char c = *m_at;
            if (c == '"')
                break;
            if (c != '\\') // a control character
                throw NotJSON{};
            escaped = true;
            escape();
        }
        const Text text{std::string_view(start, static_cast<std::size_t>(m_at - start)), escaped};
        ++m_at;
        return text;
    }

    // The end of the bytes from `at` on that need no look: neither a quote
    // nor a backslash nor a control character.
    const char* plainRun(const char* at) const {
        const std::string_view rest(at, static_cast<std::size_t>(m_end - at));
        return at + tarn::json::findStringSpecial(rest, 0);
    }

    // An escape whose backslash is next.
    void escape() {
        const std::string_view rest(m_at, static_cast<std::size_t>(m_end - m_at));
        const std::size_t end = tarn::json::escapeEnd(rest, 0);
        if (end == std::string_view::npos)
            throw NotJSON{};
        m_at += end;
    }

    // A number as JSON writes it. The value itself is never used, but one
    // beyond the range of a double is not JSON for the suite.
    void number() {
        const char* const start = m_at;
        if (m_at < m_end && *m_at == '-')
            ++m_at;
        const char* const integral = m_at;
        if (m_at < m_end && *m_at == '0')
            ++m_at;
        else if (m_at < m_end && isDigit(*m_at))
            m_at = digits(m_at);
        else
            throw NotJSON{};
        const auto integralDigits = static_cast<std::size_t>(m_at - integral);
        bool isInteger = true;
        if (m_at < m_end && *m_at == '.') {
            isInteger = false;
            if (++m_at == m_end || !isDigit(*m_at))
                throw NotJSON{};
            m_at = digits(m_at);
        }
        if (m_at < m_end && (*m_at == 'e' || *m_at == 'E')) {
            isInteger = false;
            if (++m_at < m_end && (*m_at == '+' || *m_at == '-'))
                ++m_at;
            if (m_at == m_end || !isDigit(*m_at))
                throw NotJSON{};
            m_at = digits(m_at);
        }
        // Nineteen digits always fit 64 bits, and any integer a double.
        if (isInteger && integralDigits <= 19)
            return;
        double value = 0;
        const auto [end, error] = std::from_chars(start, m_at, value);
        if (end != m_at || (error == std::errc::result_out_of_range && overflows(start, m_at)))
            throw NotJSON{};
    }

    const char* digits(const char* at) const {
        while (at < m_end && isDigit(*at))
            ++at;
        return at;
    }

    // Whether a number out of a double's range is too large rather than too
    // small: its leading digit stands at a positive power of ten.
    static bool overflows(const char* at, const char* end) {
        const char* const mantissaEnd =
            std::find_if(at, end, [](char c) { return c == 'e' || c == 'E'; });
        const char* const point = std::find(at, mantissaEnd, '.');
        const char* const leading =
            std::find_if(at, mantissaEnd, [](char c) { return c >= '1' && c <= '9'; });
        if (leading == mantissaEnd)
            return false; // a zero
        long long power = leading < point ? point - leading - 1 : -(leading - point);
        if (mantissaEnd != end) {
            const char* digit = mantissaEnd + 1;
            const bool negative = *digit == '-';
            if (*digit == '-' || *digit == '+')
                ++digit;
            long long exponent = 0;
            for (; digit < end; ++digit)
                exponent = std::min<long long>(exponent * 10 + (*digit - '0'), 1'000'000'000);
            power += negative ? -exponent : exponent;
        }
        return power > 0;
    }

    const char* m_at;
    const char* const m_end;
    std::size_t m_depth = 0;
};

// The last text under `key` in the object whose '{' is next.
template <std::size_t N>
std::optional<Text> textMember(OnePassJSONReader& reader, const char (&key)[N]) {
    std::optional<Text> value;
    reader.object([&](Text found) {
        if (textIs(found, key))
            value = reader.text();
        else
            reader.skip();
    });
    return value;
}

} // namespace quiller::detail
