#include "QuillerCore/Engine/GraphQLIntrospectionEngine.h"

#include "QuillerCore/Engine/OnePassJSONReader.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <simdjson.h>
#include <utility>

namespace quiller {
namespace {

using detail::decoded;
using detail::isNonEmpty;
using detail::NotJSON;
using detail::owned;
using detail::Text;
using detail::textIs;
using detail::textMember;
using Reader = detail::OnePassJSONReader;

constexpr GraphQLRootKind rootKindCases[] = {
    GraphQLRootKind::query,
    GraphQLRootKind::mutation,
    GraphQLRootKind::subscription,
};

// --- Reading the answer --------------------------------------------------------
// The answer is read in one pass from its own bytes straight into the summary
// (see OnePassJSONReader.h for what the reader accepts). A session's first
// introspection then touches little fresh memory besides the summary itself,
// and fresh memory is what a first use pays for (a page fault per page). Only
// the root types' field lists are read a second time, as operations, once the
// whole schema has named its roots.
//
// The answer may open with a byte order mark. A value of the wrong JSON type,
// null included, counts as missing; of members sharing a key the last one
// counts, as in every other JSON document the suite reads.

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

// Whether a field keeps its arguments (a root's operations) or only whether
// any of them is required (a type's fields).
enum class FieldArgs { requiredFlagOnly, kept };

FieldParts readField(Reader& reader, FieldArgs args) {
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
            if (args == FieldArgs::kept) {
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
                    objectFieldOf(readField(m_reader, FieldArgs::requiredFlagOnly)))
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
                    operationOf(readField(reader, FieldArgs::kept), rootKindCases[root]))
                operations.push_back(std::move(*operation));
        });
    }
    return operations;
}

} // namespace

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

} // namespace quiller
