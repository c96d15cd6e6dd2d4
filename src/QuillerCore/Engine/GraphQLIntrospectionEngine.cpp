#include "QuillerCore/Engine/GraphQLIntrospectionEngine.h"

#include "TarnKit/Platform/JSON.h"
#include "TarnKit/Platform/JSONCoding.h"
#include "TarnKit/Platform/JSONStringEscapes.h"
#include "TarnKit/Platform/UnicodeText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <nlohmann/json.hpp>
#include <simdjson.h>
#include <system_error>
#include <utility>

namespace quiller {
namespace {

using Json = nlohmann::json;

constexpr GraphQLRootKind rootKindCases[] = {
    GraphQLRootKind::query,
    GraphQLRootKind::mutation,
    GraphQLRootKind::subscription,
};

// --- Reading the answer --------------------------------------------------------
// The answer is read in one pass from its own bytes straight into the summary:
// no tree, no copy of the answer and no buffer sized after it. A session's
// first introspection then touches little fresh memory besides the summary
// itself, and fresh memory is what a first use pays for (a page fault per
// page). Only the root types' field lists are read a second time, as
// operations, once the whole schema has named its roots.
//
// The reader accepts what the suite's general JSON reader accepts (a byte
// order mark, integers past 64 bits, nesting up to tarn::json::maxDepth) and
// refuses the rest: invalid UTF-8, lone surrogates, control characters in
// strings, numbers beyond a double, anything after the value. A value of the
// wrong JSON type, null included, counts as missing; of members sharing a key
// the last one counts, as in every other JSON document the suite reads.

// Thrown inside the reader for text that is not JSON.
struct NotJSON {};

// A string of the answer as it stands between its quotes.
struct Text {
    std::string_view raw;
    bool escaped = false;
};

std::string decoded(Text text) {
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

std::optional<std::string> owned(const std::optional<Text>& text) {
    return text ? std::optional<std::string>(decoded(*text)) : std::nullopt;
}

bool isNonEmpty(const std::optional<Text>& text) {
    return text && !text->raw.empty();
}

// A pull reader over the bytes of one JSON text, already known to be valid
// UTF-8. Every value is checked as it is read or skipped.
class Reader {
public:
    explicit Reader(std::string_view text) : m_at(text.data()), m_end(text.data() + text.size()) {}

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
template <std::size_t N> std::optional<Text> textMember(Reader& reader, const char (&key)[N]) {
    std::optional<Text> value;
    reader.object([&](Text found) {
        if (textIs(found, key))
            value = reader.text();
        else
            reader.skip();
    });
    return value;
}

// An introspection type reference unwrapped: the wrappers met on the way down
// ('!' for NON_NULL, '[' for LIST, outermost first) and the named type.
struct TypeRef {
    std::string wrappers{};
    Text baseName{"String"};
    Text baseKind{"SCALAR"};
};

// A reference whose '{' is next. "ofType" is read where it stands, before the
// kind that says whether it counts may have been read.
TypeRef readTypeRef(Reader& reader) {
    std::optional<Text> kind;
    std::optional<Text> name;
    std::optional<TypeRef> inner;
    reader.object([&](Text key) {
        if (textIs(key, "kind"))
            kind = reader.text();
        else if (textIs(key, "name"))
            name = reader.text();
        else if (textIs(key, "ofType"))
            inner = reader.peek() == '{' ? std::optional(readTypeRef(reader))
                                         : (reader.skip(), std::nullopt);
        else
            reader.skip();
    });
    const Text kindText = kind.value_or(Text{"SCALAR"});
    const bool isNonNull = textIs(kindText, "NON_NULL");
    if (isNonNull || textIs(kindText, "LIST")) {
        TypeRef wrapped = inner ? std::move(*inner) : TypeRef{};
        wrapped.wrappers.insert(wrapped.wrappers.begin(), isNonNull ? '!' : '[');
        return wrapped;
    }
    return TypeRef{.wrappers = {}, .baseName = name.value_or(Text{"String"}), .baseKind = kindText};
}

// The next value as a type reference; one that is not an object is the
// absent reference.
TypeRef readTypeRefValue(Reader& reader) {
    if (reader.peek() == '{')
        return readTypeRef(reader);
    reader.skip();
    return TypeRef{};
}

struct ResolvedTypeRef {
    std::string signature;
    std::string baseName;
    std::string baseKind;
    bool isNonNull;
    bool isList;
};

// The signature is written once from the wrappers instead of once per level.
ResolvedTypeRef resolved(const TypeRef& reference) {
    const std::string& wrappers = reference.wrappers;
    ResolvedTypeRef result{.signature = {},
                           .baseName = decoded(reference.baseName),
                           .baseKind = decoded(reference.baseKind),
                           .isNonNull = wrappers.starts_with('!'),
                           .isList = wrappers.find_first_not_of('!') != std::string::npos};
    const auto lists = static_cast<std::size_t>(std::count(wrappers.begin(), wrappers.end(), '['));
    result.signature.reserve(result.baseName.size() + wrappers.size() + lists);
    result.signature.append(lists, '[');
    result.signature.append(result.baseName);
    for (auto wrapper = wrappers.rbegin(); wrapper != wrappers.rend(); ++wrapper)
        result.signature.push_back(*wrapper == '[' ? ']' : '!');
    return result;
}

// One argument or input field, as read before it becomes a GraphQLFieldArg.
struct ArgParts {
    std::optional<Text> name;
    std::optional<Text> description;
    TypeRef type;
    std::optional<Text> defaultValue;

    bool isRequired() const {
        return isNonEmpty(name) && type.wrappers.starts_with('!') &&
               (!defaultValue || defaultValue->raw.empty());
    }
};

ArgParts readArg(Reader& reader) {
    ArgParts arg;
    reader.object([&](Text key) {
        if (textIs(key, "name"))
            arg.name = reader.text();
        else if (textIs(key, "description"))
            arg.description = reader.text();
        else if (textIs(key, "type"))
            arg.type = readTypeRefValue(reader);
        else if (textIs(key, "defaultValue"))
            arg.defaultValue = reader.text();
        else
            reader.skip();
    });
    return arg;
}

std::optional<GraphQLFieldArg> argumentOf(const ArgParts& parts) {
    if (!isNonEmpty(parts.name))
        return std::nullopt;
    ResolvedTypeRef type = resolved(parts.type);
    return GraphQLFieldArg{
        .name = decoded(*parts.name),
        .description = owned(parts.description),
        .typeSignature = std::move(type.signature),
        .baseTypeName = std::move(type.baseName),
        .baseTypeKind = std::move(type.baseKind),
        .isNonNull = type.isNonNull,
        .isList = type.isList,
        .defaultValue = owned(parts.defaultValue),
    };
}

// The next value as a list of arguments, those without a name dropped.
std::vector<GraphQLFieldArg> readArgs(Reader& reader) {
    std::vector<GraphQLFieldArg> args;
    const bool isList = reader.objectList([&] {
        if (std::optional<GraphQLFieldArg> arg = argumentOf(readArg(reader)))
            args.push_back(std::move(*arg));
    });
    if (!isList)
        args.clear();
    return args;
}

// One field of a type or of a root, as read before it becomes a summary.
// Only a root's fields keep their arguments; other fields keep whether any of
// them is required.
struct FieldParts {
    std::optional<Text> name;
    std::optional<Text> description;
    TypeRef type;
    bool isDeprecated = false;
    bool hasRequiredArgs = false;
    std::vector<GraphQLFieldArg> args;
};

FieldParts readField(Reader& reader, bool keepsArgs) {
    FieldParts field;
    reader.object([&](Text key) {
        if (textIs(key, "name")) {
            field.name = reader.text();
        } else if (textIs(key, "description")) {
            field.description = reader.text();
        } else if (textIs(key, "type")) {
            field.type = readTypeRefValue(reader);
        } else if (textIs(key, "isDeprecated")) {
            field.isDeprecated = reader.boolean().value_or(false);
        } else if (textIs(key, "args")) {
            if (keepsArgs) {
                field.args = readArgs(reader);
                return;
            }
            bool required = false;
            const bool isList =
                reader.objectList([&] { required = readArg(reader).isRequired() || required; });
            field.hasRequiredArgs = isList && required;
        } else {
            reader.skip();
        }
    });
    return field;
}

std::optional<GraphQLObjectFieldSummary> objectFieldOf(const FieldParts& parts) {
    if (!isNonEmpty(parts.name))
        return std::nullopt;
    ResolvedTypeRef type = resolved(parts.type);
    return GraphQLObjectFieldSummary{
        .name = decoded(*parts.name),
        .description = owned(parts.description),
        .typeSignature = std::move(type.signature),
        .returnTypeName = std::move(type.baseName),
        .returnTypeKind = std::move(type.baseKind),
        .hasRequiredArgs = parts.hasRequiredArgs,
        .isDeprecated = parts.isDeprecated,
    };
}

std::optional<GraphQLOperationField> operationOf(FieldParts parts, GraphQLRootKind rootKind) {
    if (!isNonEmpty(parts.name))
        return std::nullopt;
    ResolvedTypeRef type = resolved(parts.type);
    return GraphQLOperationField{
        .rootKind = rootKind,
        .name = decoded(*parts.name),
        .description = owned(parts.description),
        .returnTypeName = std::move(type.baseName),
        .returnTypeSignature = std::move(type.signature),
        .returnTypeKind = std::move(type.baseKind),
        .args = std::move(parts.args),
        .isDeprecated = parts.isDeprecated,
    };
}

// The named types of one "types" list, and where each stored type's field
// list stands in the answer, for the roots to be read from once known.
struct TypeList {
    std::map<std::string, GraphQLObjectTypeSummary, std::less<>> byName;
    struct Stored {
        const std::string* name;
        // Absent when the type has no list of field objects.
        std::optional<std::string_view> fields;
    };
    std::vector<Stored> inOrder;
};

class TypeListReader {
public:
    explicit TypeListReader(Reader& reader) : m_reader(reader) {}

    // The next value as the schema's "types".
    TypeList read() {
        TypeList types;
        if (!m_reader.objectList([&] { readType(types); }))
            return {};
        return types;
    }

private:
    void readType(TypeList& types) {
        std::optional<Text> name;
        std::optional<Text> kind;
        std::optional<Text> description;
        std::vector<GraphQLObjectFieldSummary> fields;
        std::optional<std::string_view> fieldsText;
        std::vector<GraphQLFieldArg> inputFields;
        std::vector<std::string> enumValues;
        m_reader.object([&](Text key) {
            if (textIs(key, "name")) {
                name = m_reader.text();
            } else if (textIs(key, "kind")) {
                kind = m_reader.text();
            } else if (textIs(key, "description")) {
                description = m_reader.text();
            } else if (textIs(key, "fields")) {
                m_reader.peek();
                const char* const start = m_reader.position();
                fields = readFields();
                fieldsText = std::nullopt;
                if (m_fieldsListed)
                    fieldsText.emplace(start,
                                       static_cast<std::size_t>(m_reader.position() - start));
            } else if (textIs(key, "inputFields")) {
                inputFields = readArgs(m_reader);
            } else if (textIs(key, "enumValues")) {
                enumValues = readEnumValues();
            } else {
                m_reader.skip();
            }
        });
        if (!isNonEmpty(name))
            return;
        std::string typeName = decoded(*name);
        if (typeName.starts_with("__"))
            return;
        const auto [stored, inserted] = types.byName.insert_or_assign(
            typeName, GraphQLObjectTypeSummary{
                          .name = typeName,
                          .kind = kind ? decoded(*kind) : std::string("OBJECT"),
                          .description = owned(description),
                          .fields = std::move(fields),
                          .inputFields = std::move(inputFields),
                          .enumValues = std::move(enumValues),
                      });
        types.inOrder.push_back({&stored->first, fieldsText});
    }

    // The next value as a type's fields. The fields gather in a buffer kept
    // for every type of the answer and are then moved into a list of exactly
    // their number: growing each type's own list would leave a trail of
    // freed blocks behind and touch fresh memory for every step.
    std::vector<GraphQLObjectFieldSummary> readFields() {
        m_scratch.clear();
        m_fieldsListed = m_reader.objectList([&] {
            if (std::optional<GraphQLObjectFieldSummary> field =
                    objectFieldOf(readField(m_reader, false)))
                m_scratch.push_back(std::move(*field));
        });
        if (!m_fieldsListed)
            return {};
        return std::vector<GraphQLObjectFieldSummary>(std::make_move_iterator(m_scratch.begin()),
                                                      std::make_move_iterator(m_scratch.end()));
    }

    std::vector<std::string> readEnumValues() {
        std::vector<std::string> values;
        const bool isList = m_reader.objectList([&] {
            if (const std::optional<Text> valueName = textMember(m_reader, "name"))
                values.push_back(decoded(*valueName));
        });
        if (!isList)
            values.clear();
        return values;
    }

    Reader& m_reader;
    std::vector<GraphQLObjectFieldSummary> m_scratch;
    bool m_fieldsListed = false;
};

std::optional<std::string> readRootName(Reader& reader) {
    if (reader.peek() != '{') {
        reader.skip();
        return std::nullopt;
    }
    return owned(textMember(reader, "name"));
}

struct SchemaParts {
    // By GraphQLRootKind.
    std::array<std::optional<std::string>, std::size(rootKindCases)> rootNames;
    TypeList types;
};

// The next value as a schema object; absent when it is not one.
std::optional<SchemaParts> readSchema(Reader& reader) {
    if (reader.peek() != '{') {
        reader.skip();
        return std::nullopt;
    }
    SchemaParts schema;
    reader.object([&](Text key) {
        if (textIs(key, "queryType"))
            schema.rootNames[0] = readRootName(reader);
        else if (textIs(key, "mutationType"))
            schema.rootNames[1] = readRootName(reader);
        else if (textIs(key, "subscriptionType"))
            schema.rootNames[2] = readRootName(reader);
        else if (textIs(key, "types"))
            schema.types = TypeListReader(reader).read();
        else
            reader.skip();
    });
    return schema;
}

// The first "message" text among the errors; absent when there is none or
// when the errors are not a list of objects.
std::optional<Text> readFirstErrorMessage(Reader& reader) {
    std::optional<Text> first;
    const bool isList = reader.objectList([&] {
        std::optional<Text> message = textMember(reader, "message");
        if (!first)
            first = message;
    });
    return isList ? first : std::nullopt;
}

// What the top level of an answer holds for the parser.
struct AnswerParts {
    std::optional<SchemaParts> underData;
    std::optional<SchemaParts> atTop;
    std::optional<Text> firstErrorMessage;
};

// The whole text as an answer object; throws NotJSON for anything else.
AnswerParts readAnswer(std::string_view text) {
    if (!simdjson::validate_utf8(text.data(), text.size()))
        throw NotJSON{};
    Reader reader(text);
    if (reader.peek() != '{')
        throw NotJSON{};
    AnswerParts answer;
    reader.object([&](Text key) {
        if (textIs(key, "data")) {
            answer.underData.reset();
            if (reader.peek() != '{') {
                reader.skip();
                return;
            }
            reader.object([&](Text dataKey) {
                if (textIs(dataKey, "__schema"))
                    answer.underData = readSchema(reader);
                else
                    reader.skip();
            });
        } else if (textIs(key, "__schema")) {
            answer.atTop = readSchema(reader);
        } else if (textIs(key, "errors")) {
            answer.firstErrorMessage = readFirstErrorMessage(reader);
        } else {
            reader.skip();
        }
    });
    reader.finish();
    return answer;
}

// The operations of the roots the schema names, each read from the field
// list of the last stored type of its name (a type serves the first root
// that names it).
std::vector<GraphQLOperationField> readOperations(const GraphQLSchemaSummary& summary,
                                                  const TypeList& types) {
    const std::optional<std::string>* rootNames[] = {
        &summary.queryTypeName, &summary.mutationTypeName, &summary.subscriptionTypeName};
    std::optional<std::string_view> rootFields[std::size(rootKindCases)];
    for (const TypeList::Stored& type : types.inOrder) {
        for (std::size_t root = 0; root < std::size(rootNames); ++root) {
            if (*rootNames[root] == *type.name) {
                rootFields[root] = type.fields;
                break;
            }
        }
    }
    std::vector<GraphQLOperationField> operations;
    for (std::size_t root = 0; root < std::size(rootKindCases); ++root) {
        if (!rootFields[root])
            continue;
        Reader reader(*rootFields[root]);
        reader.objectList([&] {
            if (std::optional<GraphQLOperationField> operation =
                    operationOf(readField(reader, true), rootKindCases[root]))
                operations.push_back(std::move(*operation));
        });
    }
    return operations;
}

// --- JSON forms of the model ---------------------------------------------------

using tarn::json::required;

void putOptional(Json& json, const char* key, const std::optional<std::string>& value) {
    if (value)
        json[key] = *value;
}

// Missing and null both read back as absent; any other value must be text.
std::optional<std::string> optionalText(const Json& json, std::string_view key) {
    const auto value = json.find(key);
    if (value == json.end() || value->is_null())
        return std::nullopt;
    try {
        return tarn::json::decode<std::string>(*value);
    } catch (tarn::json::DecodingError& error) {
        error.prependKey(key);
        throw;
    }
}

} // namespace

std::string_view rawValue(GraphQLRootKind kind) {
    switch (kind) {
    case GraphQLRootKind::query:
        return "Query";
    case GraphQLRootKind::mutation:
        return "Mutation";
    case GraphQLRootKind::subscription:
        return "Subscription";
    }
    return "Query";
}

template <> std::span<const GraphQLRootKind> allCases<GraphQLRootKind>() {
    return rootKindCases;
}

std::string_view operationKeyword(GraphQLRootKind kind) {
    switch (kind) {
    case GraphQLRootKind::query:
        return "query";
    case GraphQLRootKind::mutation:
        return "mutation";
    case GraphQLRootKind::subscription:
        return "subscription";
    }
    return "query";
}

bool GraphQLFieldArg::isRequired() const {
    return isNonNull && (!defaultValue || defaultValue->empty());
}

std::string GraphQLOperationField::id() const {
    std::string identity(rawValue(rootKind));
    identity.push_back('.');
    identity.append(name);
    return identity;
}

namespace {

std::vector<GraphQLOperationField> operationsOf(const std::vector<GraphQLOperationField>& all,
                                                GraphQLRootKind kind) {
    std::vector<GraphQLOperationField> result;
    std::copy_if(all.begin(), all.end(), std::back_inserter(result),
                 [kind](const GraphQLOperationField& field) { return field.rootKind == kind; });
    return result;
}

} // namespace

std::vector<GraphQLOperationField> GraphQLSchemaSummary::queries() const {
    return operationsOf(operations, GraphQLRootKind::query);
}

std::vector<GraphQLOperationField> GraphQLSchemaSummary::mutations() const {
    return operationsOf(operations, GraphQLRootKind::mutation);
}

std::vector<GraphQLOperationField> GraphQLSchemaSummary::subscriptions() const {
    return operationsOf(operations, GraphQLRootKind::subscription);
}

std::vector<GraphQLOperationField>
GraphQLSchemaSummary::filteredOperations(std::optional<GraphQLRootKind> kind,
                                         std::string_view search) const {
    // The needle is folded once here rather than once per comparison.
    const std::string needle =
        tarn::text::caseFolded(tarn::text::trimmingWhitespaceAndNewlines(search));
    const auto contains = [&needle](std::string_view haystack) {
        return tarn::text::caseFolded(haystack).find(needle) != std::string::npos;
    };
    std::vector<GraphQLOperationField> result;
    for (const GraphQLOperationField& operation : operations) {
        if (kind && operation.rootKind != *kind)
            continue;
        const bool matches =
            needle.empty() || contains(operation.name) || contains(operation.returnTypeName) ||
            (operation.description && contains(*operation.description)) ||
            std::any_of(operation.args.begin(), operation.args.end(),
                        [&contains](const GraphQLFieldArg& arg) { return contains(arg.name); });
        if (matches)
            result.push_back(operation);
    }
    return result;
}

namespace {

std::string describe(GraphQLIntrospectionError::Kind kind, const std::string& serverMessage) {
    switch (kind) {
    case GraphQLIntrospectionError::Kind::serverError:
        return "GraphQL introspection error: " + serverMessage;
    case GraphQLIntrospectionError::Kind::invalidJSON:
        return "Invalid JSON received from GraphQL endpoint.";
    case GraphQLIntrospectionError::Kind::missingSchemaPayload:
        break;
    }
    return "Response did not contain a GraphQL data.__schema payload. "
           "Introspection may be disabled on this endpoint.";
}

} // namespace

// The domain names the error type and the code is the case's position, as
// callers that only know platform errors would see them.
GraphQLIntrospectionError::GraphQLIntrospectionError(Kind kind, std::string serverMessage)
    : tarn::PlatformError("QuillerCore.GraphQLIntrospectionError", static_cast<long>(kind),
                          describe(kind, serverMessage)),
      m_kind(kind), m_serverMessage(std::move(serverMessage)) {}

GraphQLIntrospectionError GraphQLIntrospectionError::serverError(std::string message) {
    return GraphQLIntrospectionError(Kind::serverError, std::move(message));
}

GraphQLIntrospectionError GraphQLIntrospectionError::invalidJSON() {
    return GraphQLIntrospectionError(Kind::invalidJSON, {});
}

GraphQLIntrospectionError GraphQLIntrospectionError::missingSchemaPayload() {
    return GraphQLIntrospectionError(Kind::missingSchemaPayload, {});
}

namespace GraphQLIntrospectionEngine {

GraphQLSchemaSummary parseIntrospection(std::string_view data) {
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (data.starts_with(byteOrderMark))
        data.remove_prefix(byteOrderMark.size());
    try {
        AnswerParts answer = readAnswer(data);
        std::optional<SchemaParts>& schema = answer.underData ? answer.underData : answer.atTop;
        if (!schema) {
            if (answer.firstErrorMessage && !answer.firstErrorMessage->raw.empty())
                throw GraphQLIntrospectionError::serverError(decoded(*answer.firstErrorMessage));
            throw GraphQLIntrospectionError::missingSchemaPayload();
        }
        GraphQLSchemaSummary summary;
        summary.queryTypeName = std::move(schema->rootNames[0]);
        summary.mutationTypeName = std::move(schema->rootNames[1]);
        summary.subscriptionTypeName = std::move(schema->rootNames[2]);
        summary.operations = readOperations(summary, schema->types);
        summary.typesByName = std::move(schema->types.byName);
        summary.fetchedAt = std::chrono::system_clock::now();
        return summary;
    } catch (const NotJSON&) {
        throw GraphQLIntrospectionError::invalidJSON();
    }
}

} // namespace GraphQLIntrospectionEngine

// --- JSON forms ------------------------------------------------------------------

void to_json(Json& json, GraphQLRootKind kind) {
    json = std::string(rawValue(kind));
}

void from_json(const Json& json, GraphQLRootKind& kind) {
    kind = tarn::json::decodeEnum<GraphQLRootKind>(
        json, [](std::string_view text) { return fromRaw<GraphQLRootKind>(text); });
}

void to_json(Json& json, const GraphQLFieldArg& arg) {
    json = Json::object();
    json["name"] = arg.name;
    putOptional(json, "description", arg.description);
    json["typeSignature"] = arg.typeSignature;
    json["baseTypeName"] = arg.baseTypeName;
    json["baseTypeKind"] = arg.baseTypeKind;
    json["isNonNull"] = arg.isNonNull;
    json["isList"] = arg.isList;
    putOptional(json, "defaultValue", arg.defaultValue);
}

void from_json(const Json& json, GraphQLFieldArg& arg) {
    tarn::json::expectObject(json);
    arg = GraphQLFieldArg{
        .name = required<std::string>(json, "name"),
        .description = optionalText(json, "description"),
        .typeSignature = required<std::string>(json, "typeSignature"),
        .baseTypeName = required<std::string>(json, "baseTypeName"),
        .baseTypeKind = required<std::string>(json, "baseTypeKind"),
        .isNonNull = required<bool>(json, "isNonNull"),
        .isList = required<bool>(json, "isList"),
        .defaultValue = optionalText(json, "defaultValue"),
    };
}

void to_json(Json& json, const GraphQLObjectFieldSummary& field) {
    json = Json::object();
    json["name"] = field.name;
    putOptional(json, "description", field.description);
    json["typeSignature"] = field.typeSignature;
    json["returnTypeName"] = field.returnTypeName;
    json["returnTypeKind"] = field.returnTypeKind;
    json["hasRequiredArgs"] = field.hasRequiredArgs;
    json["isDeprecated"] = field.isDeprecated;
}

void from_json(const Json& json, GraphQLObjectFieldSummary& field) {
    tarn::json::expectObject(json);
    field = GraphQLObjectFieldSummary{
        .name = required<std::string>(json, "name"),
        .description = optionalText(json, "description"),
        .typeSignature = required<std::string>(json, "typeSignature"),
        .returnTypeName = required<std::string>(json, "returnTypeName"),
        .returnTypeKind = required<std::string>(json, "returnTypeKind"),
        .hasRequiredArgs = required<bool>(json, "hasRequiredArgs"),
        .isDeprecated = required<bool>(json, "isDeprecated"),
    };
}

void to_json(Json& json, const GraphQLObjectTypeSummary& type) {
    json = Json::object();
    json["name"] = type.name;
    json["kind"] = type.kind;
    putOptional(json, "description", type.description);
    json["fields"] = type.fields;
    json["inputFields"] = type.inputFields;
    json["enumValues"] = type.enumValues;
}

void from_json(const Json& json, GraphQLObjectTypeSummary& type) {
    tarn::json::expectObject(json);
    type = GraphQLObjectTypeSummary{
        .name = required<std::string>(json, "name"),
        .kind = required<std::string>(json, "kind"),
        .description = optionalText(json, "description"),
        .fields = required<std::vector<GraphQLObjectFieldSummary>>(json, "fields"),
        .inputFields = required<std::vector<GraphQLFieldArg>>(json, "inputFields"),
        .enumValues = required<std::vector<std::string>>(json, "enumValues"),
    };
}

void to_json(Json& json, const GraphQLOperationField& operation) {
    json = Json::object();
    json["rootKind"] = operation.rootKind;
    json["name"] = operation.name;
    putOptional(json, "description", operation.description);
    json["returnTypeName"] = operation.returnTypeName;
    json["returnTypeSignature"] = operation.returnTypeSignature;
    json["returnTypeKind"] = operation.returnTypeKind;
    json["args"] = operation.args;
    json["isDeprecated"] = operation.isDeprecated;
}

void from_json(const Json& json, GraphQLOperationField& operation) {
    tarn::json::expectObject(json);
    operation = GraphQLOperationField{
        .rootKind = required<GraphQLRootKind>(json, "rootKind"),
        .name = required<std::string>(json, "name"),
        .description = optionalText(json, "description"),
        .returnTypeName = required<std::string>(json, "returnTypeName"),
        .returnTypeSignature = required<std::string>(json, "returnTypeSignature"),
        .returnTypeKind = required<std::string>(json, "returnTypeKind"),
        .args = required<std::vector<GraphQLFieldArg>>(json, "args"),
        .isDeprecated = required<bool>(json, "isDeprecated"),
    };
}

void to_json(Json& json, const GraphQLSchemaSummary& schema) {
    json = Json::object();
    putOptional(json, "queryTypeName", schema.queryTypeName);
    putOptional(json, "mutationTypeName", schema.mutationTypeName);
    putOptional(json, "subscriptionTypeName", schema.subscriptionTypeName);
    json["operations"] = schema.operations;
    Json types = Json::object();
    for (const auto& [name, type] : schema.typesByName)
        types[name] = type;
    json["typesByName"] = std::move(types);
    json["fetchedAt"] =
        tarn::json::formatISO8601(schema.fetchedAt, tarn::json::DatePrecision::milliseconds);
}

void from_json(const Json& json, GraphQLSchemaSummary& schema) {
    tarn::json::expectObject(json);
    GraphQLSchemaSummary result{
        .queryTypeName = optionalText(json, "queryTypeName"),
        .mutationTypeName = optionalText(json, "mutationTypeName"),
        .subscriptionTypeName = optionalText(json, "subscriptionTypeName"),
        .operations = required<std::vector<GraphQLOperationField>>(json, "operations"),
        .fetchedAt = required<std::chrono::system_clock::time_point>(json, "fetchedAt"),
    };
    const Json& types = tarn::json::detail::member(json, "typesByName");
    try {
        tarn::json::expectObject(types);
        for (const auto& [name, type] : types.items()) {
            try {
                result.typesByName.insert_or_assign(
                    name, tarn::json::decode<GraphQLObjectTypeSummary>(type));
            } catch (tarn::json::DecodingError& error) {
                error.prependKey(name);
                throw;
            }
        }
    } catch (tarn::json::DecodingError& error) {
        error.prependKey("typesByName");
        throw;
    }
    schema = std::move(result);
}

} // namespace quiller
