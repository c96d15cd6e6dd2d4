#include "QuillerCore/Engine/JSONTwoPassPrinter.h"

#include "TarnKit/Base/Numbers.h"
#include "TarnKit/JSON/JSON.h"
#include "TarnKit/JSON/JSONNumberToken.h"
#include "TarnKit/JSON/JSONStringEscapes.h"
#include "TarnKit/Text/UnicodeText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <simdjson.h>
#include <system_error>
#include <vector>

namespace quiller::JSONInspectorEngine::detail {
namespace {

// Offsets into the body, which is shorter than kTwoPassMaxBytes.
using Offset = std::uint32_t;
static_assert(kTwoPassMaxBytes - 1 <= std::numeric_limits<Offset>::max());

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// The largest decimal exponent of a finite double: 10^308 < DBL_MAX < 10^309.
constexpr long kLargestExponent = 308;

// What the first pass learns: for every container, in the order they open,
// the offset of its closing bracket and the index of the first container that
// opens after it. Skipping a container in the second pass is then two reads.
struct Containers {
    std::vector<Offset> end;
    std::vector<Offset> next;
};

// What a byte may do outside strings, as bits, looked up in one table.
enum ByteRole : std::uint8_t {
    blank = 1,     // white space between tokens
    delimiter = 2, // ends a number or a literal: white space, ',', ']' or '}'
};

constexpr std::array<std::uint8_t, 256> makeByteRoles() {
    std::array<std::uint8_t, 256> roles{};
    for (const unsigned char c : {' ', '\n', '\r', '\t'})
        roles[c] = blank | delimiter;
    for (const unsigned char c : {',', ']', '}'})
        roles[c] = delimiter;
    return roles;
}

constexpr std::array<std::uint8_t, 256> byteRoles = makeByteRoles();

bool hasRole(char c, ByteRole role) {
    return (byteRoles[static_cast<unsigned char>(c)] & role) != 0;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The body with the reading helpers both passes share. Reads never go past
// its end: a body is read where it lies, padded or not.
class Body {
public:
    explicit Body(std::string_view text) : m_data(text.data()), m_size(text.size()) {}

    std::size_t size() const { return m_size; }
    // The byte at `at`, or a NUL past the end, which no JSON token accepts
    // outside a string.
    char operator[](std::size_t at) const { return at < m_size ? m_data[at] : '\0'; }
    const char* data() const { return m_data; }
    std::string_view text() const { return {m_data, m_size}; }

    std::size_t skipWhitespace(std::size_t at) const {
        while (at < m_size && hasRole(m_data[at], blank))
            ++at;
        return at;
    }

    // The first quote, backslash or control character at or after `at`; the
    // size when there is none.
    std::size_t findStringSpecial(std::size_t at) const {
        return tarn::json::findStringSpecial(std::string_view(m_data, m_size), at);
    }

    bool startsWith(std::size_t at, std::string_view word) const {
        return at + word.size() <= m_size &&
               std::memcmp(m_data + at, word.data(), word.size()) == 0;
    }

private:
    const char* m_data;
    std::size_t m_size;
};

// --- First pass: is it JSON, and where do its containers end ----------------------------

class Checker {
public:
    explicit Checker(Body body) : m_body(body) {}

    // False when the body is not JSON whose top level is a container nested
    // no deeper than the suite allows.
    bool check(Containers& containers) {
        const auto* bytes = m_body.data();
        if (!simdjson::validate_utf8(bytes, m_body.size()))
            return false;
        std::size_t at = m_body.skipWhitespace(0);
        if (m_body[at] != '{' && m_body[at] != '[')
            return false;
        std::size_t depth = 0;
        for (;;) {
            // A value starts at `at`.
            const char c = m_body[at];
            if (c == '{' || c == '[') {
                if (depth == tarn::json::maxDepth)
                    return false;
                const bool isObject = c == '{';
                m_open[depth++] = {static_cast<Offset>(containers.end.size()), isObject};
                containers.end.push_back(0);
                containers.next.push_back(0);
                at = m_body.skipWhitespace(at + 1);
                if (m_body[at] != (isObject ? '}' : ']')) {
                    if (isObject && (at = member(at)) == kNone)
                        return false;
                    continue;
                }
            } else if (c == '"') {
                if ((at = string(at)) == kNone)
                    return false;
                at = m_body.skipWhitespace(at);
            } else if (c == '-' || isDigit(c)) {
                if ((at = number(at)) == kNone)
                    return false;
                at = m_body.skipWhitespace(at);
            } else if (m_body.startsWith(at, "true") || m_body.startsWith(at, "null")) {
                at = m_body.skipWhitespace(at + 4);
            } else if (m_body.startsWith(at, "false")) {
                at = m_body.skipWhitespace(at + 5);
            } else {
                return false;
            }
            // Past the value and the white space after it: commas and the
            // containers that close here.
            for (;;) {
                const Open& open = m_open[depth - 1];
                const char next = m_body[at];
                if (next == ',') {
                    at = m_body.skipWhitespace(at + 1);
                    if (open.isObject && (at = member(at)) == kNone)
                        return false;
                    break;
                }
                if (next != (open.isObject ? '}' : ']'))
                    return false;
                containers.end[open.index] = static_cast<Offset>(at);
                containers.next[open.index] = static_cast<Offset>(containers.end.size());
                at = m_body.skipWhitespace(at + 1);
                if (--depth == 0)
                    return at == m_body.size();
            }
        }
    }

private:
    struct Open {
        Offset index;
        bool isObject;
    };

    // A member's key and colon at `at`; where its value starts.
    std::size_t member(std::size_t at) const {
        if (m_body[at] != '"' || (at = string(at)) == kNone)
            return kNone;
        at = m_body.skipWhitespace(at);
        if (m_body[at] != ':')
            return kNone;
        return m_body.skipWhitespace(at + 1);
    }

    // The string at `at`; just past its closing quote.
    std::size_t string(std::size_t at) const {
        ++at;
        for (;;) {
            at = m_body.findStringSpecial(at);
            const char c = m_body[at];
            if (c == '"')
                return at + 1;
            if (c != '\\')
                return kNone; // a control character, or the end
            if ((at = tarn::json::escapeEnd(m_body.text(), at)) == std::string_view::npos)
                return kNone;
        }
    }

    // The number at `at`; just past it. A number whose value is beyond a
    // double's range is not JSON the suite reads.
    std::size_t number(std::size_t at) const {
        const auto number = tarn::json::numberToken(m_body.text(), at);
        if (!number)
            return kNone;
        if (number->magnitude > kLargestExponent) {
            // At least 10^308: out of range can only mean too large.
            double value = 0;
            if (std::from_chars(m_body.data() + at, m_body.data() + number->end, value).ec !=
                std::errc())
                return kNone;
        }
        return number->end;
    }

    Body m_body;
    std::array<Open, tarn::json::maxDepth> m_open{};
};

// --- Second pass: writing -------------------------------------------------------------

// An object member as the writer sorts them: its key lies in the body, or
// when it has escapes, unescaped in the key store of its object's depth.
struct Member {
    Offset keyAt;
    Offset keyLength; // with kFlag set for a key in the store
    Offset value;
    // The index of the value's container, when it is one...
    Offset container;
    // ...or else just past the value, with kFlag set for a string with escapes.
    Offset valueEnd;
};

constexpr Offset kFlag = Offset{1} << 31;

// Body bytes copied into a string at a time, so that a long string needs no
// more room than a piece holds.
constexpr std::size_t kCopyRun = 4096;
// The smallest piece still takes the largest room a writer asks for at once
// (an escaped run of a string, with its stride).
constexpr std::size_t kSmallestPiece = std::size_t{16} << 10;
static_assert(kSmallestPiece >= 2 * kCopyRun + 64 && kSmallestPiece <= kPrettyPieceBytes);

// The text as it is made, in one piece of bounded size that goes to the sink
// whenever the next token might not fit: the printer's memory does not grow
// with its output, and the piece stays in the processor's cache.
//
// A small body gets a small piece: a whole piece at the application's fixed
// allocation threshold would be mapped, faulted in and unmapped for every
// response, which many workers at once turn into contention in the kernel.
class Output {
public:
    Output(const PrettySink& sink, std::size_t expectedBytes) : m_sink(sink) {
        m_piece.resize(std::clamp(expectedBytes, kSmallestPiece, kPrettyPieceBytes));
        m_at = m_piece.data();
    }

    // The cursor, with room for `bytes` (at most a piece) more behind it.
    char* room(std::size_t bytes) {
        if (static_cast<std::size_t>(m_piece.data() + m_piece.size() - m_at) < bytes)
            flush();
        return m_at;
    }
    void advance(char* to) { m_at = to; }

    void put(std::string_view text) {
        while (!text.empty()) {
            const std::size_t run = std::min(text.size(), m_piece.size());
            char* at = room(run);
            std::copy_n(text.data(), run, at);
            m_at = at + run;
            text.remove_prefix(run);
        }
    }
    void put(char c) {
        *room(1) = c;
        ++m_at;
    }
    // A short literal: a copy of known size needs no call.
    template <std::size_t N> void putLiteral(const char (&text)[N]) {
        char* at = room(N - 1);
        std::memcpy(at, text, N - 1);
        m_at = at + (N - 1);
    }

    void flush() {
        if (m_at != m_piece.data())
            m_sink({m_piece.data(), static_cast<std::size_t>(m_at - m_piece.data())});
        m_at = m_piece.data();
    }

private:
    const PrettySink& m_sink;
    std::string m_piece;
    char* m_at = nullptr;
};

// Bytes copied at a time where a copy may run past what it needs: the
// output always has this much room to spare.
constexpr std::size_t kStride = 16;

// Spaces for the deepest indentation the checker lets through, in whole
// strides.
constexpr std::size_t kIndentBytes = 2 * (tarn::json::maxDepth + 1) + kStride;
constexpr std::array<char, kIndentBytes> makeIndent() {
    std::array<char, kIndentBytes> spaces{};
    spaces.fill(' ');
    return spaces;
}
constexpr std::array<char, kIndentBytes> indentSpaces = makeIndent();

// Writes the text tarn::json::Writer writes in its pretty style, byte for
// byte, straight from the body: members sorted by their unescaped key, of
// duplicate keys the last, elements in order. The first pass vouches for the
// body, so it takes no checks: its text is valid UTF-8, its strings hold no
// control characters, its numbers are in range and its nesting within the
// writer's limit.
class TwoPassWriter {
public:
    TwoPassWriter(Body body, const Containers& containers, Output& out)
        : m_body(body), m_containers(containers), m_out(out) {}

    void write() {
        Offset container = 0;
        write(m_body.skipWhitespace(0), container, 0);
    }

private:
    // Writes the value at `at`, whose first container, if any, is the one at
    // `container`; returns just past the value and moves `container` past
    // every container in it.
    std::size_t write(std::size_t at, Offset& container, std::size_t depth) {
        switch (m_body[at]) {
        case '{':
            return writeObject(at, container, depth);
        case '[':
            return writeArray(at, container, depth);
        default: {
            bool escaped = false;
            const std::size_t end = scalarEnd(at, escaped);
            writeScalar(at, end, escaped);
            return end;
        }
        }
    }

    // A line break and the indentation of `depth`, after a comma unless the
    // line is a container's first.
    void newLine(std::size_t depth, bool comma) {
        const std::size_t indent = 2 * depth;
        char* at = m_out.room(indent + 2 + kStride);
        *at = ',';
        at += comma ? 1 : 0;
        *at++ = '\n';
        for (std::size_t i = 0; i < indent; i += kStride)
            std::memcpy(at + i, indentSpaces.data(), kStride);
        m_out.advance(at + indent);
    }

    // Writes the string, number or literal in [at, end).
    void writeScalar(std::size_t at, std::size_t end, bool escaped) {
        switch (m_body[at]) {
        case '"':
            if (escaped) {
                m_scratch.clear();
                unescape(at + 1, end - 1, m_scratch);
                writeText(m_scratch);
            } else {
                writePlainString(at + 1, end - 1);
            }
            return;
        case 't':
            m_out.putLiteral("true");
            return;
        case 'f':
            m_out.putLiteral("false");
            return;
        case 'n':
            m_out.putLiteral("null");
            return;
        default:
            writeNumber(at, end);
            return;
        }
    }

    // A string of the body without escapes, quoted: valid UTF-8 without
    // quotes, backslashes or control characters, so only "/" changes.
    void writePlainString(std::size_t at, std::size_t end) {
        const char* data = m_body.data();
        m_out.put('"');
        while (at < end) {
            const std::size_t run = std::min(end - at, kCopyRun);
            char* to = m_out.room(2 * run + kStride);
            const char* from = data + at;
            const char* const last = from + run;
            if constexpr (std::endian::native == std::endian::little) {
                // Eight bytes at a time, copied whole before they are looked
                // at; the lowest slash flagged as in findStringSpecial. The
                // last word may reach past the string into the body (its
                // closing quote at least), and those bytes are not counted.
                constexpr std::uint64_t ones = 0x0101010101010101;
                constexpr std::uint64_t tops = 0x8080808080808080;
                const char* const bodyEnd = data + m_body.size();
                while (from < last && from + 8 <= bodyEnd) {
                    std::uint64_t word = 0;
                    std::memcpy(&word, from, sizeof word);
                    std::memcpy(to, &word, sizeof word);
                    const auto left = static_cast<std::size_t>(last - from);
                    const std::uint64_t slashes = word ^ (ones * '/');
                    std::uint64_t found = (slashes - ones) & ~slashes & tops;
                    if (left < 8)
                        found &= (std::uint64_t{1} << (8 * left)) - 1;
                    if (found == 0) {
                        const std::size_t step = std::min<std::size_t>(left, 8);
                        from += step;
                        to += step;
                        continue;
                    }
                    const auto before = static_cast<std::size_t>(std::countr_zero(found) / 8);
                    to += before;
                    *to++ = '\\';
                    *to++ = '/';
                    from += before + 1;
                }
            }
            for (; from < last; ++from) {
                if (*from == '/')
                    *to++ = '\\';
                *to++ = *from;
            }
            m_out.advance(to);
            at += run;
        }
        m_out.put('"');
    }

    // Any text, quoted and escaped as the suite's writer does it.
    void writeText(std::string_view text) {
        m_quoted.clear();
        tarn::json::appendString(m_quoted, text);
        m_out.put(m_quoted);
    }

    std::size_t writeArray(std::size_t at, Offset& container, std::size_t depth) {
        const Offset self = container++;
        m_out.put('[');
        at = m_body.skipWhitespace(at + 1);
        bool any = false;
        if (m_body[at] != ']') {
            for (;;) {
                newLine(depth + 1, any);
                any = true;
                at = m_body.skipWhitespace(write(at, container, depth + 1));
                if (m_body[at] != ',')
                    break;
                at = m_body.skipWhitespace(at + 1);
            }
        }
        if (any)
            newLine(depth, false);
        m_out.put(']');
        container = m_containers.next[self];
        return m_containers.end[self] + std::size_t{1};
    }

    std::size_t writeObject(std::size_t at, Offset& container, std::size_t depth) {
        const Offset self = container++;
        // One level per depth, reused by every object at that depth; a deque
        // keeps them in place while deeper ones are added.
        while (m_levels.size() <= depth)
            m_levels.emplace_back();
        Level& level = m_levels[depth];
        std::vector<Member>& members = level.members;
        std::string& keys = level.keys;
        members.clear();
        keys.clear();
        bool sorted = true;
        bool escapedKeys = false;
        at = m_body.skipWhitespace(at + 1);
        while (m_body[at] != '}') {
            bool escaped = false;
            const std::size_t keyEnd = stringEnd(at, escaped);
            Member member{};
            if (escaped) {
                escapedKeys = true;
                member.keyAt = static_cast<Offset>(keys.size());
                unescape(at + 1, keyEnd, keys);
                member.keyLength = static_cast<Offset>(keys.size() - member.keyAt) | kFlag;
            } else {
                member.keyAt = static_cast<Offset>(at + 1);
                member.keyLength = static_cast<Offset>(keyEnd - at - 1);
            }
            // Past the colon to the value, and past the value.
            at = m_body.skipWhitespace(m_body.skipWhitespace(keyEnd + 1) + 1);
            member.value = static_cast<Offset>(at);
            if (m_body[at] == '{' || m_body[at] == '[') {
                member.container = container;
                container = m_containers.next[member.container];
                at = m_containers.end[member.container] + std::size_t{1};
            } else {
                bool valueEscaped = false;
                at = scalarEnd(at, valueEscaped);
                member.valueEnd = static_cast<Offset>(at) | (valueEscaped ? kFlag : 0);
            }
            at = m_body.skipWhitespace(at);
            if (m_body[at] == ',')
                at = m_body.skipWhitespace(at + 1);
            if (sorted && !members.empty() &&
                compareKeys(key(members.back(), keys), key(member, keys)) >= 0)
                sorted = false;
            members.push_back(member);
        }
        m_out.put('{');
        if (sorted) {
            // Ascending keys have no duplicates.
            for (std::size_t i = 0; i < members.size(); ++i)
                writeMember(members[i], keys, depth, i > 0);
        } else {
            std::size_t written = 0;
            for (const std::uint32_t index : writingOrder(level, escapedKeys))
                writeMember(members[index], keys, depth, written++ > 0);
        }
        if (!members.empty())
            newLine(depth, false);
        m_out.put('}');
        container = m_containers.next[self];
        return m_containers.end[self] + std::size_t{1};
    }

    void writeMember(const Member& member, const std::string& keys, std::size_t depth, bool comma) {
        newLine(depth + 1, comma);
        if ((member.keyLength & kFlag) != 0)
            writeText(key(member, keys));
        else
            writePlainString(member.keyAt, member.keyAt + member.keyLength);
        m_out.putLiteral(" : ");
        const char c = m_body[member.value];
        if (c == '{' || c == '[') {
            Offset inner = member.container;
            write(member.value, inner, depth + 1);
        } else {
            writeScalar(member.value, member.valueEnd & ~kFlag, (member.valueEnd & kFlag) != 0);
        }
    }

    // The members of one object and what sorting them gave last time.
    struct Level {
        std::vector<Member> members;
        // Keys with escapes, unescaped.
        std::string keys;
        // The keys of the last object sorted at this depth, in document
        // order, when none had escapes, and the order its members were
        // written in: the objects of an array mostly share their keys.
        std::vector<std::string_view> shapeKeys;
        std::vector<std::uint32_t> shapeOrder;
    };

    // The indexes of the level's members to write, sorted by key; of
    // duplicate keys only the last.
    const std::vector<std::uint32_t>& writingOrder(Level& level, bool escapedKeys) const {
        const std::vector<Member>& members = level.members;
        if (!escapedKeys && level.shapeKeys.size() == members.size()) {
            std::size_t i = 0;
            while (i < members.size() &&
                   compareKeys(key(members[i], level.keys), level.shapeKeys[i]) == 0)
                ++i;
            if (i == members.size())
                return level.shapeOrder;
        }
        std::vector<std::uint32_t>& order = level.shapeOrder;
        order.resize(members.size());
        for (std::uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // Equal keys stay in document order.
        const auto before = [&](std::uint32_t a, std::uint32_t b) {
            const int byKey = compareKeys(key(members[a], level.keys), key(members[b], level.keys));
            return byKey < 0 || (byKey == 0 && a < b);
        };
        // Most objects have a handful of members, where insertion beats the
        // general sort.
        constexpr std::size_t kInsertionSortUpTo = 24;
        if (order.size() > kInsertionSortUpTo) {
            std::sort(order.begin(), order.end(), before);
        } else {
            for (std::size_t i = 1; i < order.size(); ++i) {
                const std::uint32_t moving = order[i];
                std::size_t j = i;
                for (; j > 0 && before(moving, order[j - 1]); --j)
                    order[j] = order[j - 1];
                order[j] = moving;
            }
        }
        std::size_t kept = 0;
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (i + 1 < order.size() && compareKeys(key(members[order[i + 1]], level.keys),
                                                    key(members[order[i]], level.keys)) == 0)
                continue;
            order[kept++] = order[i];
        }
        order.resize(kept);
        level.shapeKeys.clear();
        if (!escapedKeys)
            for (const Member& member : members)
                level.shapeKeys.push_back(key(member, level.keys));
        return order;
    }

    // Byte order of two keys, as std::string_view::compare, without a call
    // for the few bytes a key has.
    static int compareKeys(std::string_view a, std::string_view b) {
        const std::size_t common = std::min(a.size(), b.size());
        std::size_t i = 0;
        if constexpr (std::endian::native == std::endian::little) {
            for (; i + 8 <= common; i += 8) {
                std::uint64_t x = 0;
                std::uint64_t y = 0;
                std::memcpy(&x, a.data() + i, sizeof x);
                std::memcpy(&y, b.data() + i, sizeof y);
                if (x != y)
                    return byteswap(x) < byteswap(y) ? -1 : 1;
            }
        }
        for (; i < common; ++i) {
            const auto x = static_cast<unsigned char>(a[i]);
            const auto y = static_cast<unsigned char>(b[i]);
            if (x != y)
                return x < y ? -1 : 1;
        }
        return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
    }

    static std::uint64_t byteswap(std::uint64_t word) { return __builtin_bswap64(word); }

    std::string_view key(const Member& member, const std::string& keys) const {
        if ((member.keyLength & kFlag) != 0)
            return {keys.data() + member.keyAt, member.keyLength & ~kFlag};
        return {m_body.data() + member.keyAt, member.keyLength};
    }

    // Just past the string, number or literal at `at`; notes whether a
    // string has escapes.
    std::size_t scalarEnd(std::size_t at, bool& escaped) const {
        if (m_body[at] == '"')
            return stringEnd(at, escaped) + 1;
        while (at < m_body.size() && !hasRole(m_body[at], delimiter))
            ++at;
        return at;
    }

    // The closing quote of the string at `at`.
    std::size_t stringEnd(std::size_t at, bool& escaped) const {
        for (at = m_body.findStringSpecial(at + 1); m_body[at] != '"';
             at = m_body.findStringSpecial(at + 2))
            escaped = true;
        return at;
    }

    // Appends the string between `at` and `end`, checked by the first pass,
    // with its escapes resolved.
    void unescape(std::size_t at, std::size_t end, std::string& out) const {
        tarn::json::appendUnescaped(out, std::string_view(m_body.data() + at, end - at));
    }

    // Integers a 64-bit integer holds stay integers; every other number is
    // the double nearest to it, and one too small for a double is a zero of
    // its sign.
    void writeNumber(std::size_t at, std::size_t end) {
        const char* begin = m_body.data() + at;
        const char* const last = m_body.data() + end;
        if (const auto length = static_cast<std::size_t>(last - begin);
            writesAsItIs(begin, length)) {
            // At most 21 bytes, in strides that may copy a few bytes more.
            char* to = m_out.room(2 * kStride);
            if (begin + 2 * kStride <= m_body.data() + m_body.size()) {
                std::memcpy(to, begin, kStride);
                std::memcpy(to + kStride, begin + kStride, kStride);
            } else {
                std::memcpy(to, begin, length);
            }
            m_out.advance(to + length);
            return;
        }
        char* to = m_out.room(tarn::json::kNumberTextBytes);
        const bool negative = *begin == '-';
        const char* digits = begin + (negative ? 1 : 0);
        const char* digitsEnd = digits;
        while (digitsEnd != last && isDigit(*digitsEnd))
            ++digitsEnd;
        if (digitsEnd == last) {
            std::uint64_t value = 0;
            if (std::from_chars(digits, last, value).ec == std::errc()) {
                constexpr auto int64Max =
                    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
                const auto written =
                    !negative ? std::to_chars(to, to + 24, value)
                    : value <= int64Max + 1
                        ? std::to_chars(to, to + 24, static_cast<std::int64_t>(0 - value))
                        : std::to_chars_result{nullptr, std::errc()};
                if (written.ptr != nullptr) {
                    m_out.advance(written.ptr);
                    return;
                }
            }
        }
        double value = 0;
        if (std::from_chars(begin, last, value).ec != std::errc())
            value = negative ? -0.0 : 0.0; // the first pass let no overflow through
        m_out.advance(tarn::json::writeNumber(to, value));
    }

    // Whether the writer gives back the number's own text, which most
    // numbers of a body are: an integer of up to 18 digits other than -0, or
    // a decimal fraction of up to 15 significant digits without an exponent
    // or trailing zeros, where the shortest text that reads back as the same
    // double is the number's own (15 digits always read back), and its fixed
    // form is no longer than its scientific one (which the writer would
    // choose).
    static bool writesAsItIs(const char* text, std::size_t length) {
        const char* p = text + (*text == '-' ? 1 : 0);
        const char* const last = text + length;
        const char* const integer = p;
        while (p != last && isDigit(*p))
            ++p;
        const auto integerDigits = static_cast<std::size_t>(p - integer);
        if (p == last)
            return integerDigits <= 18 && !(integerDigits == 1 && *integer == '0' && *text == '-');
        if (*p != '.')
            return false;
        const char* const fraction = ++p;
        while (p != last && isDigit(*p))
            ++p;
        if (p != last || p[-1] == '0')
            return false;
        const auto fractionDigits = static_cast<std::size_t>(p - fraction);
        if (*integer != '0')
            return integerDigits + fractionDigits <= 15;
        // 0.000ddd: fixed takes 2 + zeros + digits, scientific d.dde-0z
        // digits + 4, and one more for the point when there are two digits.
        std::size_t zeros = 0;
        while (fraction[zeros] == '0')
            ++zeros;
        const std::size_t significant = fractionDigits - zeros;
        return significant <= 15 && 2 + zeros + significant <= significant + 4 + (significant > 1);
    }

    Body m_body;
    const Containers& m_containers;
    Output& m_out;
    std::deque<Level> m_levels;
    std::string m_scratch;
    std::string m_quoted;
};

} // namespace

bool prettyPrintInTwoPasses(std::string_view body, const PrettySink& sink) {
    if (body.size() >= kTwoPassMaxBytes)
        return false;
    const Body bytes(body);
    Containers containers;
    // Room for a container every 64 bytes: mapped, but made resident only as
    // it fills.
    containers.end.reserve(body.size() / 64);
    containers.next.reserve(body.size() / 64);
    if (!Checker(bytes).check(containers))
        return false;
    // Pretty text of compact JSON is commonly two to three times as long.
    Output out(sink, 3 * body.size() + 64);
    TwoPassWriter(bytes, containers, out).write();
    out.flush();
    return true;
}

} // namespace quiller::JSONInspectorEngine::detail
