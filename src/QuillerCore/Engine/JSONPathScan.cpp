#include "QuillerCore/Engine/JSONPathScan.h"

#include "TarnKit/Base/ASCII.h"
#include "TarnKit/Base/Memory.h"
#include "TarnKit/Base/Numbers.h"
#include "TarnKit/Concurrency/Executors.h"
#include "TarnKit/JSON/JSON.h"
#include "TarnKit/JSON/JSONNumberToken.h"
#include "TarnKit/JSON/JSONStringEscapes.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <simdjson.h>
#include <vector>

// How the scan works. simdjson's first stage indexes where every token of a
// piece starts; a piece ends just after a comma, so it starts where a key or
// a value is due. A walk over each piece's index checks its grammar, its
// escapes and its scalars and notes where each container it opens closes. A
// piece cannot know the kind of the containers it starts inside: at that
// level it follows the grammar of an object and of an array at once, and the
// piece's closing brackets tell which one held. A short pass in order then
// matches the brackets the pieces left open, and the path is followed from
// the root, stepping over whole containers.
//
// That a piece starts outside any string is a guess, checked afterwards: the
// first stage of the piece before it fails with an unclosed string when the
// comma was inside one, and the body is then read again in one piece.

namespace quiller::JSONInspectorEngine::detail {
namespace {

// Token and container counts and offsets within a piece: simdjson's index
// holds 32-bit offsets.
using Index = std::uint32_t;
constexpr std::size_t kLargestBody = std::numeric_limits<Index>::max() - 64;

// What a token is, told by its first byte.
enum Class : std::uint8_t {
    openObject,
    openArray,
    closeObject,
    closeArray,
    comma,
    colon,
    quote,
    scalar, // a number or a literal
    other,
    kClasses
};

// Where the grammar stands after a token.
enum State : std::uint8_t {
    arrayStart,  // after "[": a value or "]"
    arrayValue,  // after a comma in an array: a value
    arrayNext,   // after an element: a comma or "]"
    objectStart, // after "{": a key or "}"
    objectKey,   // after a comma in an object: a key
    objectColon, // after a key: ":"
    objectValue, // after ":": a value
    objectNext,  // after a member: a comma or "}"
    rootValue,   // before the root: "{" or "["
    rootDone,    // after the root: nothing more
    failed,
    // At the level a piece starts in: the piece follows an object's and an
    // array's grammar there at once.
    outer,
    kStates
};

// In the transition table: the token closes the container.
constexpr std::uint8_t kCloses = kStates;

struct Grammar {
    std::array<std::uint8_t, 256> classOf{};
    std::array<std::array<std::uint8_t, kClasses>, kStates> next{};
    // The state once a container opened in a state has closed.
    std::array<std::uint8_t, kStates> resume{};
};

constexpr Grammar makeGrammar() {
    Grammar g{};
    for (auto& c : g.classOf)
        c = other;
    g.classOf['{'] = openObject;
    g.classOf['['] = openArray;
    g.classOf['}'] = closeObject;
    g.classOf[']'] = closeArray;
    g.classOf[','] = comma;
    g.classOf[':'] = colon;
    g.classOf['"'] = quote;
    for (const char c : std::string_view("-0123456789tfn"))
        g.classOf[static_cast<unsigned char>(c)] = scalar;
    for (auto& row : g.next)
        for (auto& to : row)
            to = failed;
    for (auto& to : g.resume)
        to = failed;
    for (const State s : {arrayStart, arrayValue, objectValue, rootValue}) {
        g.next[s][openObject] = objectStart;
        g.next[s][openArray] = arrayStart;
    }
    for (const State s : {arrayStart, arrayValue}) {
        g.next[s][quote] = arrayNext;
        g.next[s][scalar] = arrayNext;
        g.resume[s] = arrayNext;
    }
    g.next[objectValue][quote] = objectNext;
    g.next[objectValue][scalar] = objectNext;
    g.resume[objectValue] = objectNext;
    g.resume[rootValue] = rootDone;
    g.next[objectStart][quote] = objectColon;
    g.next[objectKey][quote] = objectColon;
    g.next[objectColon][colon] = objectValue;
    g.next[arrayNext][comma] = arrayValue;
    g.next[objectNext][comma] = objectKey;
    g.next[arrayStart][closeArray] = kCloses;
    g.next[arrayNext][closeArray] = kCloses;
    g.next[objectStart][closeObject] = kCloses;
    g.next[objectNext][closeObject] = kCloses;
    return g;
}

constexpr Grammar kGrammar = makeGrammar();

bool isBlank(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// The largest decimal exponent the scan vouches for; beyond it, whether a
// double holds the number is the full parse's call.
constexpr long kSafeExponent = 300;

// Just past the number at `at`, read no further than `limit`; npos when it is
// not JSON or is one the scan leaves to the full parse (an integer beyond 64
// bits, an exponent near a double's range).
[[gnu::noinline]] std::size_t numberEnd(const char* text, std::size_t at, std::size_t limit) {
    const auto number = tarn::json::numberToken(std::string_view(text, limit), at);
    if (!number)
        return std::string_view::npos;
    if (!number->isInteger)
        return number->magnitude >= -kSafeExponent && number->magnitude <= kSafeExponent
                   ? number->end
                   : std::string_view::npos;
    // Eighteen digits always fit; longer ones are read to see.
    if (number->magnitude <= 18)
        return number->end;
    const char* const first = text + at;
    const char* const last = text + number->end;
    std::int64_t signedValue = 0;
    std::uint64_t unsignedValue = 0;
    const bool fits = *first == '-' ? std::from_chars(first, last, signedValue).ec == std::errc()
                                    : std::from_chars(first, last, unsignedValue).ec == std::errc();
    return fits ? number->end : std::string_view::npos;
}

// Whether the number or literal at `at` is sound and followed by nothing but
// blanks up to the next token at `next`. The text may be read a few bytes past
// `next`: the body is padded.
bool isSoundScalar(const char* text, std::size_t at, std::size_t next) {
    std::size_t end = 0;
    switch (text[at]) {
    case 't':
        if (std::memcmp(text + at, "true", 4) != 0)
            return false;
        end = at + 4;
        break;
    case 'n':
        if (std::memcmp(text + at, "null", 4) != 0)
            return false;
        end = at + 4;
        break;
    case 'f':
        if (std::memcmp(text + at, "false", 5) != 0)
            return false;
        end = at + 5;
        break;
    default:
        if ((end = numberEnd(text, at, next)) == std::string_view::npos)
            return false;
    }
    if (end > next)
        return false;
    for (; end < next; ++end)
        if (!isBlank(text[end]))
            return false;
    return true;
}

// The first stage is simdjson's internal parser interface, which may change
// in any release; the build accepts only the series this was written for
// (cmake/QuillerDependencies.cmake), and so does this file.
static_assert(simdjson::SIMDJSON_VERSION_MAJOR == 3,
              "the path scan uses simdjson 3.x's internal first-stage interface");
using Stage1 = simdjson::internal::dom_parser_implementation;

// Where a container closes, both counted within the piece it opens in: the
// token of its closing bracket, and the ordinal of the first container that
// opens after it.
struct Container {
    Index end = 0;
    Index next = 0;
};

// A bracket of a piece that closes a container opened before the piece.
struct OuterClose {
    Index token;
    // Containers the piece has opened before it.
    Index containersBefore;
    bool isObject;
    // Whether the grammar of that kind of container held from where the
    // piece, or its previous outer close, left it.
    bool sound;
};

struct Opened {
    Index ordinal;
    bool isObject;
};

struct Piece {
    // The piece's bytes in the body.
    std::size_t begin = 0;
    std::size_t end = 0;
    Stage1* stage1 = nullptr;
    simdjson::error_code error = simdjson::UNINITIALIZED;
    // Whether the grammar, escapes and scalars held within the piece.
    bool sound = false;
    // Whether the grammar held at the level the piece started in, after its
    // last outer close, for either kind of container there.
    bool endsSoundInObject = false;
    bool endsSoundInArray = false;
    // The deepest the piece reaches, in levels below the one it starts in.
    long deepest = 0;
    std::vector<Container> containers;
    std::vector<OuterClose> closes;
    // Containers still open at its end, outermost first.
    std::vector<Opened> opened;
    // Tokens and containers of the pieces before it.
    std::size_t tokenBase = 0;
    std::size_t containerBase = 0;

    Index tokens() const { return stage1->n_structural_indexes; }
    const Index* offsets() const { return stage1->structural_indexes.get(); }
};

// Whether the escapes of the strings of one piece are sound, asked about in
// order. The piece is searched for backslashes once, forward, as the walk goes:
// most strings hold none.
class EscapeCheck {
public:
    explicit EscapeCheck(std::string_view piece) : m_piece(piece) {}

    // The string whose quote is at `at`, the next token at `next`.
    bool isSound(std::size_t at, std::size_t next) {
        if (m_backslash < at)
            m_backslash = find(at);
        return m_backslash >= next || walk(at);
    }

private:
    // Whether the escapes of the string at `at`, which holds a backslash, are
    // all sound.
    [[gnu::noinline]] bool walk(std::size_t at) const {
        for (std::size_t k = tarn::json::findStringSpecial(m_piece, at + 1); k < m_piece.size();
             k = tarn::json::findStringSpecial(m_piece, k)) {
            if (m_piece[k] == '"')
                return true;
            if (m_piece[k] != '\\' ||
                (k = tarn::json::escapeEnd(m_piece, k)) == std::string_view::npos)
                return false;
        }
        return false;
    }

    [[gnu::noinline]] std::size_t find(std::size_t from) const {
        const void* found = std::memchr(m_piece.data() + from, '\\', m_piece.size() - from);
        return found ? static_cast<std::size_t>(static_cast<const char*>(found) - m_piece.data())
                     : m_piece.size();
    }

    std::string_view m_piece;
    std::size_t m_backslash = 0;
};

// Checks one piece whose first stage has run, and notes its containers.
bool walkPiece(const char* body, Piece& piece, bool isFirst) {
    const char* const text = body + piece.begin;
    const Index* const offsets = piece.offsets();
    const Index count = piece.tokens();
    EscapeCheck escapes(std::string_view(text, piece.end - piece.begin));
    struct Level {
        Index ordinal;
        std::uint8_t resume;
        bool isObject;
    };
    std::array<Level, tarn::json::maxDepth> levels;
    std::size_t depth = 0;
    long relative = 0;
    // At the outer level: the state were it an object, and were it an array.
    std::uint8_t state = outer;
    std::uint8_t inObject = isFirst ? rootValue : objectKey;
    std::uint8_t inArray = isFirst ? rootValue : arrayValue;
    for (Index i = 0; i < count; ++i) {
        const Index at = offsets[i];
        const std::uint8_t c = kGrammar.classOf[static_cast<unsigned char>(text[at])];
        switch (c) {
        case openObject:
        case openArray: {
            const bool isObject = c == openObject;
            const std::uint8_t start = isObject ? objectStart : arrayStart;
            std::uint8_t resume = outer;
            if (state == outer) {
                inObject = kGrammar.next[inObject][c] == start ? kGrammar.resume[inObject]
                                                               : std::uint8_t{failed};
                inArray = kGrammar.next[inArray][c] == start ? kGrammar.resume[inArray]
                                                             : std::uint8_t{failed};
            } else {
                if (kGrammar.next[state][c] != start)
                    return false;
                resume = kGrammar.resume[state];
            }
            if (depth == levels.size())
                return false;
            levels[depth++] = {static_cast<Index>(piece.containers.size()), resume, isObject};
            piece.containers.emplace_back();
            piece.deepest = std::max(piece.deepest, ++relative);
            state = start;
            continue;
        }
        case closeObject:
        case closeArray: {
            --relative;
            if (state == outer) {
                const bool isObject = c == closeObject;
                const std::uint8_t before = isObject ? inObject : inArray;
                piece.closes.push_back({i, static_cast<Index>(piece.containers.size()), isObject,
                                        kGrammar.next[before][c] == kCloses});
                inObject = objectNext;
                inArray = arrayNext;
                continue;
            }
            if (kGrammar.next[state][c] != kCloses)
                return false;
            const Level& level = levels[--depth];
            piece.containers[level.ordinal] = {i, static_cast<Index>(piece.containers.size())};
            state = level.resume;
            continue;
        }
        case quote:
            if (!escapes.isSound(at, offsets[i + 1]))
                return false;
            break;
        case scalar:
            if (!isSoundScalar(text, at, offsets[i + 1]))
                return false;
            break;
        default:
            break;
        }
        if (state == outer) {
            inObject = kGrammar.next[inObject][c];
            inArray = kGrammar.next[inArray][c];
        } else if ((state = kGrammar.next[state][c]) == failed) {
            return false;
        }
    }
    for (std::size_t d = 0; d < depth; ++d)
        piece.opened.push_back({levels[d].ordinal, levels[d].isObject});
    piece.endsSoundInObject = inObject != failed;
    piece.endsSoundInArray = inArray != failed;
    return true;
}

// The largest first stage a thread keeps between calls, in bytes of the
// body it can index: its index takes four bytes per body byte, so a thread
// keeps at most 8 MiB of it. Small bodies, the common case (assertions,
// runner extraction, typing a path), then reuse one without mapping memory
// afresh; a larger one is made for the call and given back after it.
constexpr std::size_t kKeptStageBodyBytes = std::size_t{2} << 20;

// The calling thread's kept first stage, for the first piece of its calls.
std::unique_ptr<Stage1>& keptStage() {
    thread_local std::unique_ptr<Stage1> stage;
    return stage;
}

// A first stage able to index `size` bytes: `stage` itself when it can, else
// a new one. A large index is asked to sit on huge pages before it is
// written: one fault then maps 2 MiB, not 4 KiB, and the call does not spend
// its time in the kernel mapping fresh pages one by one.
bool prepareStage(std::unique_ptr<Stage1>& stage, std::size_t size) {
    if (stage && stage->capacity() >= size)
        return true;
    if (!stage) {
        if (simdjson::get_active_implementation()->create_dom_parser_implementation(size, 1, stage))
            return false;
    } else if (stage->set_capacity(size)) {
        return false;
    }
    tarn::memory::preferHugePages(stage->structural_indexes.get(), size * sizeof(Index));
    return true;
}

// Indexes and walks one piece; on a thread of its own for all but the first
// piece of a call.
void readPiece(const char* body, std::unique_ptr<Stage1>& stage1, Piece& piece, bool isFirst) {
    const std::size_t size = piece.end - piece.begin;
    if (!prepareStage(stage1, size))
        return;
    piece.stage1 = stage1.get();
    piece.error = stage1->stage1(reinterpret_cast<const std::uint8_t*>(body + piece.begin), size,
                                 simdjson::stage1_mode::regular);
    if (piece.error != simdjson::SUCCESS)
        return;
    // Every container takes two tokens: reserved at once, the table never
    // grows (each growth would map and fault in a larger copy).
    const std::size_t mostContainers = piece.tokens() / 2 + 1;
    piece.containers.reserve(mostContainers);
    tarn::memory::preferHugePages(piece.containers.data(), mostContainers * sizeof(Container));
    piece.sound = walkPiece(body, piece, isFirst);
}

// Where the pieces end: just after a comma that most likely stands between
// two values, a closing bracket or the end of a scalar before it and an
// opening bracket or a quote after it.
std::vector<std::size_t> pieceEnds(std::string_view body, std::size_t pieceBytes) {
    std::vector<std::size_t> ends;
    const auto endsValue = [](char c) {
        return c == '"' || c == '}' || c == ']' || tarn::ascii::isDigit(c) || c == 'e' || c == 'l';
    };
    const auto startsValue = [](char c) { return c == '"' || c == '{' || c == '['; };
    std::size_t from = pieceBytes;
    while (from < body.size() && body.size() - from > pieceBytes / 2) {
        const void* found = std::memchr(body.data() + from, ',', body.size() - from);
        if (!found)
            break;
        const auto comma = static_cast<std::size_t>(static_cast<const char*>(found) - body.data());
        if (comma + 1 < body.size() && comma > 0 && endsValue(body[comma - 1]) &&
            startsValue(body[comma + 1])) {
            ends.push_back(comma + 1);
            from = comma + 1 + pieceBytes;
        } else {
            from = comma + 1;
        }
    }
    ends.push_back(body.size());
    return ends;
}

// The tokens and containers of all pieces, numbered across them.
class Document {
public:
    Document(const char* body, std::vector<Piece>& pieces) : m_body(body), m_pieces(pieces) {}

    // Offset in the body of token `token`.
    std::size_t offset(std::size_t token) {
        const Piece& piece = m_pieces[pieceOf(token, &Piece::tokenBase)];
        return piece.begin + piece.offsets()[token - piece.tokenBase];
    }
    char first(std::size_t token) { return m_body[offset(token)]; }

    // The token that closes container `ordinal`, and the first container that
    // opens after it.
    std::pair<std::size_t, std::size_t> closing(std::size_t ordinal) {
        const Piece& piece = m_pieces[pieceOf(ordinal, &Piece::containerBase)];
        const Container& container = piece.containers[ordinal - piece.containerBase];
        return {piece.tokenBase + container.end, piece.containerBase + container.next};
    }

    const char* body() const { return m_body; }

private:
    // The last piece whose base is at most `number`: the walk mostly moves
    // forward, so the search starts where the last one ended.
    std::size_t pieceOf(std::size_t number, std::size_t Piece::*base) {
        std::size_t& at = base == &Piece::tokenBase ? m_tokenPiece : m_containerPiece;
        while (at > 0 && m_pieces[at].*base > number)
            --at;
        while (at + 1 < m_pieces.size() && m_pieces[at + 1].*base <= number)
            ++at;
        return at;
    }

    const char* m_body;
    std::vector<Piece>& m_pieces;
    std::size_t m_tokenPiece = 0;
    std::size_t m_containerPiece = 0;
};

// Matches the brackets the pieces left open across them, completes the
// containers they close, and checks what no piece could check alone.
bool joinPieces(std::vector<Piece>& pieces) {
    struct Open {
        std::size_t piece;
        Index ordinal;
        bool isObject;
    };
    std::vector<Open> open;
    std::size_t tokens = 0;
    std::size_t containers = 0;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        Piece& piece = pieces[k];
        piece.tokenBase = tokens;
        piece.containerBase = containers;
        tokens += piece.tokens();
        containers += piece.containers.size();
        // Nothing may follow the root.
        if (k > 0 && open.empty())
            return false;
        if (open.size() + static_cast<std::size_t>(piece.deepest) > tarn::json::maxDepth)
            return false;
        for (const OuterClose& close : piece.closes) {
            if (open.empty() || open.back().isObject != close.isObject || !close.sound)
                return false;
            Piece& from = pieces[open.back().piece];
            from.containers[open.back().ordinal] = {
                static_cast<Index>(piece.tokenBase + close.token - from.tokenBase),
                static_cast<Index>(piece.containerBase + close.containersBefore -
                                   from.containerBase)};
            open.pop_back();
            if (open.empty() && (k + 1 < pieces.size() || close.token + 1 < piece.tokens()))
                return false;
        }
        const bool endsSound =
            open.empty() || open.back().isObject ? piece.endsSoundInObject : piece.endsSoundInArray;
        if (!endsSound)
            return false;
        for (const Opened& opened : piece.opened)
            open.push_back({k, opened.ordinal, opened.isObject});
    }
    return open.empty() && tokens > 0;
}

// Follows the path from the root over a joined document, stepping over every
// container off the path.
class PathWalk {
public:
    PathWalk(Document& document, std::span<const std::string> tokens)
        : m_document(document), m_tokens(tokens) {}

    struct Found {
        std::size_t token;
        // The value's ordinal among the containers, when it is one.
        std::size_t ordinal;
    };

    // The value the path leads to, if any.
    std::optional<Found> follow() {
        walk(0, 0, 1);
        return m_found;
    }

private:
    // Walks container `ordinal`, which opens at `token` and is the one the
    // first `level - 1` tokens of the path lead to.
    void walk(std::size_t token, std::size_t ordinal, std::size_t level) {
        const std::string& step = m_tokens[level - 1];
        const bool isArray = m_document.first(token) == '[';
        // The position the step names; none when it names no position.
        std::size_t wanted = std::numeric_limits<std::size_t>::max();
        if (isArray)
            if (const auto index = tarn::numbers::parseInteger(step); index && *index >= 0)
                wanted = static_cast<std::size_t>(*index);
        std::size_t nextOrdinal = ordinal + 1;
        std::size_t at = token + 1;
        for (std::size_t position = 0;; ++position) {
            const char c = m_document.first(at);
            if (c == ']' || c == '}')
                return;
            const std::size_t value = isArray ? at : at + 2;
            const bool chosen = isArray ? position == wanted : keyIs(at, step);
            const char kind = m_document.first(value);
            const bool isContainer = kind == '{' || kind == '[';
            const std::size_t valueOrdinal = nextOrdinal;
            if (chosen) {
                // The last of duplicate keys counts: choosing again at this
                // level drops what an earlier one led to.
                m_found.reset();
                if (level == m_tokens.size())
                    m_found = Found{value, valueOrdinal};
                else if (isContainer)
                    walk(value, valueOrdinal, level + 1);
                if (isArray)
                    return;
            }
            std::size_t after = value + 1;
            if (isContainer) {
                const auto [end, next] = m_document.closing(valueOrdinal);
                after = end + 1;
                nextOrdinal = next;
            }
            if (m_document.first(after) != ',')
                return;
            at = after + 1;
        }
    }

    // Whether the key whose quote is token `key` (followed by a colon) is
    // `step` once unescaped.
    bool keyIs(std::size_t key, const std::string& step) {
        const char* const body = m_document.body();
        const std::size_t start = m_document.offset(key) + 1;
        std::size_t end = m_document.offset(key + 1);
        while (body[end - 1] != '"')
            --end;
        const std::string_view raw(body + start, end - 1 - start);
        if (raw.find('\\') == std::string_view::npos)
            return raw == step;
        m_unescaped.clear();
        tarn::json::appendUnescaped(m_unescaped, raw);
        return m_unescaped == step;
    }

    Document& m_document;
    std::span<const std::string> m_tokens;
    std::optional<Found> m_found;
    std::string m_unescaped;
};

// The text of a value: a container to its closing bracket, a scalar to its
// last byte.
std::string_view valueAt(Document& document, const PathWalk::Found& found) {
    const char* const body = document.body();
    const std::size_t start = document.offset(found.token);
    const char kind = body[start];
    std::size_t end = 0;
    if (kind == '{' || kind == '[') {
        end = document.offset(document.closing(found.ordinal).first) + 1;
    } else {
        end = document.offset(found.token + 1);
        while (isBlank(body[end - 1]))
            --end;
    }
    return {body + start, end - start};
}

PathScan scan(std::string_view body, std::span<const std::string> tokens, std::size_t pieceBytes) {
    const std::vector<std::size_t> ends = pieceEnds(body, pieceBytes);
    std::vector<Piece> pieces(ends.size());
    for (std::size_t k = 0; k < ends.size(); ++k) {
        pieces[k].begin = k == 0 ? 0 : ends[k - 1];
        pieces[k].end = ends[k];
    }
    // The first piece's stage is the calling thread's kept one; the others
    // are made for this call and go with it.
    std::unique_ptr<Stage1>& kept = keptStage();
    std::vector<std::unique_ptr<Stage1>> stages(pieces.size());
    stages[0] = std::move(kept);
    const char* const text = body.data();
    std::atomic<std::size_t> nextPiece{1};
    // One thread per processor the process may use, the caller among them.
    const auto threads = static_cast<int>(std::min(pieces.size(), tarn::usableProcessorCount()));
    tarn::WorkerPool::run(threads, [&](int part) {
        if (part == 0)
            readPiece(text, stages[0], pieces[0], true);
        for (std::size_t k; (k = nextPiece.fetch_add(1)) < pieces.size();)
            readPiece(text, stages[k], pieces[k], false);
    });
    // Whatever happens next, the first stage is kept only within its budget.
    struct KeepFirstStage {
        std::unique_ptr<Stage1>& kept;
        std::unique_ptr<Stage1>& first;
        ~KeepFirstStage() {
            if (first && first->capacity() <= kKeptStageBodyBytes)
                kept = std::move(first);
        }
    } keepFirstStage{kept, stages[0]};

    for (std::size_t k = 0; k < pieces.size(); ++k) {
        if (pieces[k].error == simdjson::SUCCESS)
            continue;
        // A piece that ends inside a string started a wrong piece after it.
        if (pieces[k].error == simdjson::UNCLOSED_STRING && k + 1 < pieces.size())
            return scan(body, tokens, body.size());
        return {};
    }
    for (const Piece& piece : pieces)
        if (!piece.sound)
            return {};
    if (!joinPieces(pieces))
        return {};
    Document document(text, pieces);
    const std::optional<PathWalk::Found> found = PathWalk(document, tokens).follow();
    if (!found)
        return {PathScan::Kind::missing, {}};
    return {PathScan::Kind::found, valueAt(document, *found)};
}

} // namespace

PathScan scanForPath(std::string_view body, std::size_t readable,
                     std::span<const std::string> tokens, std::size_t pieceBytes) {
    if (tokens.empty() || tokens.size() >= tarn::json::maxDepth || body.size() > kLargestBody ||
        readable < body.size() + simdjson::SIMDJSON_PADDING)
        return {};
    if (pieceBytes == 0) {
        pieceBytes = std::max(kPathScanPieceBytes, body.size() / tarn::usableProcessorCount() + 1);
    }
    return scan(body, tokens, pieceBytes);
}

} // namespace quiller::JSONInspectorEngine::detail
