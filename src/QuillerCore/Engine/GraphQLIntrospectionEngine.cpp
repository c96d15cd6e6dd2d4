#include "QuillerCore/Engine/GraphQLIntrospectionEngine.h"

#include "TarnKit/Platform/JSON.h"
#include "TarnKit/Platform/JSONCoding.h"
#include "TarnKit/Platform/UnicodeText.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <simdjson.h>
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
// The answer is read with simdjson straight into the summary: no tree of our
// own is built, and each object's members are visited once. A value of the
// wrong JSON type, null included, counts as missing; of members sharing a key
// the last one counts, as in every other JSON document the suite reads. None
// of these ever throws.

namespace dom = simdjson::dom;

using Element = std::optional<dom::element>;

// The values of `keys` in `object`, each the last member of that key.
template <std::size_t N>
std::array<Element, N> members(dom::object object, const std::array<std::string_view, N>& keys) {
    std::array<Element, N> found{};
    for (const dom::key_value_pair member : object) {
        for (std::size_t i = 0; i < N; ++i) {
            if (member.key == keys[i]) {
                found[i] = member.value;
                break;
            }
        }
    }
    return found;
}

Element member(dom::object object, std::string_view key) {
    return members(object, std::array{key})[0];
}

std::optional<dom::object> asObject(const Element& value) {
    if (!value || !value->is_object())
        return std::nullopt;
    return value->get_object().value_unsafe();
}

std::optional<std::string_view> asText(const Element& value) {
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get_string().value_unsafe();
}

std::optional<std::string> asOwnedText(const Element& value) {
    const std::optional<std::string_view> text = asText(value);
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

std::optional<std::string_view> asNonEmptyText(const Element& value) {
    std::optional<std::string_view> text = asText(value);
    return text && !text->empty() ? text : std::nullopt;
}

bool asBoolOrFalse(const Element& value) {
    return value && value->is_bool() && value->get_bool().value_unsafe();
}

// An array whose elements are all objects; one other element voids the list.
std::optional<dom::array> asObjectList(const Element& value) {
    if (!value || !value->is_array())
        return std::nullopt;
    const dom::array elements = value->get_array().value_unsafe();
    for (const dom::element element : elements) {
        if (!element.is_object())
            return std::nullopt;
    }
    return elements;
}

// Calls `each` with every object of a list that asObjectList accepted.
template <typename Each> void forEachObject(const std::optional<dom::array>& list, Each&& each) {
    if (!list)
        return;
    for (const dom::element element : *list)
        each(element.get_object().value_unsafe());
}

struct ResolvedTypeRef {
    std::string signature;
    std::string baseName;
    std::string baseKind;
    bool isNonNull;
    bool isList;
};

constexpr std::array<std::string_view, 3> typeRefKeys{"kind", "name", "ofType"};
enum TypeRefKey { refKind, refName, refOfType };

// Follows "ofType" down to the named type, keeping the wrappers met on the
// way ('!' for NON_NULL, '[' for LIST, outermost first), and writes the
// signature once from them instead of once per level.
ResolvedTypeRef unwrapTypeRef(std::optional<dom::object> reference) {
    std::string wrappers;
    std::string_view baseName = "String";
    std::string_view baseKind = "SCALAR";
    while (reference) {
        const auto found = members(*reference, typeRefKeys);
        const std::string_view kind = asText(found[refKind]).value_or("SCALAR");
        if (kind == "NON_NULL" || kind == "LIST") {
            wrappers.push_back(kind == "LIST" ? '[' : '!');
            reference = asObject(found[refOfType]);
            continue;
        }
        baseName = asText(found[refName]).value_or("String");
        baseKind = kind;
        break;
    }
    ResolvedTypeRef result{.signature = {},
                           .baseName = std::string(baseName),
                           .baseKind = std::string(baseKind),
                           .isNonNull = wrappers.starts_with('!'),
                           .isList = false};
    const std::size_t firstList = wrappers.find_first_not_of('!');
    result.isList = firstList != std::string::npos;
    const auto lists = static_cast<std::size_t>(std::count(wrappers.begin(), wrappers.end(), '['));
    result.signature.reserve(baseName.size() + wrappers.size() + lists);
    result.signature.append(lists, '[');
    result.signature.append(baseName);
    for (auto wrapper = wrappers.rbegin(); wrapper != wrappers.rend(); ++wrapper)
        result.signature.push_back(*wrapper == '[' ? ']' : '!');
    return result;
}

constexpr std::array<std::string_view, 4> argKeys{"name", "description", "type", "defaultValue"};
enum ArgKey { argName, argDescription, argType, argDefault };

std::optional<GraphQLFieldArg> parseArg(dom::object object) {
    const auto found = members(object, argKeys);
    const std::optional<std::string_view> name = asNonEmptyText(found[argName]);
    if (!name)
        return std::nullopt;
    ResolvedTypeRef type = unwrapTypeRef(asObject(found[argType]));
    return GraphQLFieldArg{
        .name = std::string(*name),
        .description = asOwnedText(found[argDescription]),
        .typeSignature = std::move(type.signature),
        .baseTypeName = std::move(type.baseName),
        .baseTypeKind = std::move(type.baseKind),
        .isNonNull = type.isNonNull,
        .isList = type.isList,
        .defaultValue = asOwnedText(found[argDefault]),
    };
}

std::vector<GraphQLFieldArg> parseArgs(const std::optional<dom::array>& objects) {
    std::vector<GraphQLFieldArg> args;
    if (objects)
        args.reserve(objects->size());
    forEachObject(objects, [&args](dom::object object) {
        if (std::optional<GraphQLFieldArg> arg = parseArg(object))
            args.push_back(std::move(*arg));
    });
    return args;
}

// GraphQLFieldArg::isRequired of what parseArg would make of `object`, without
// making it: a field keeps only whether any of its arguments is required.
bool isRequiredArg(dom::object object) {
    const auto found = members(object, argKeys);
    if (!asNonEmptyText(found[argName]))
        return false;
    const std::optional<dom::object> type = asObject(found[argType]);
    const bool isNonNull =
        type && asText(member(*type, typeRefKeys[refKind])).value_or("") == "NON_NULL";
    return isNonNull && asText(found[argDefault]).value_or("").empty();
}

constexpr std::array<std::string_view, 5> fieldKeys{"name", "description", "args", "type",
                                                    "isDeprecated"};
enum FieldKey { fieldName, fieldDescription, fieldArgs, fieldType, fieldDeprecated };

std::optional<GraphQLObjectFieldSummary> parseObjectField(dom::object object) {
    const auto found = members(object, fieldKeys);
    const std::optional<std::string_view> name = asNonEmptyText(found[fieldName]);
    if (!name)
        return std::nullopt;
    ResolvedTypeRef type = unwrapTypeRef(asObject(found[fieldType]));
    bool hasRequiredArgs = false;
    forEachObject(asObjectList(found[fieldArgs]), [&hasRequiredArgs](dom::object arg) {
        hasRequiredArgs = hasRequiredArgs || isRequiredArg(arg);
    });
    return GraphQLObjectFieldSummary{
        .name = std::string(*name),
        .description = asOwnedText(found[fieldDescription]),
        .typeSignature = std::move(type.signature),
        .returnTypeName = std::move(type.baseName),
        .returnTypeKind = std::move(type.baseKind),
        .hasRequiredArgs = hasRequiredArgs,
        .isDeprecated = asBoolOrFalse(found[fieldDeprecated]),
    };
}

std::optional<GraphQLOperationField> parseOperationField(dom::object object,
                                                         GraphQLRootKind rootKind) {
    const auto found = members(object, fieldKeys);
    const std::optional<std::string_view> name = asNonEmptyText(found[fieldName]);
    if (!name)
        return std::nullopt;
    ResolvedTypeRef type = unwrapTypeRef(asObject(found[fieldType]));
    return GraphQLOperationField{
        .rootKind = rootKind,
        .name = std::string(*name),
        .description = asOwnedText(found[fieldDescription]),
        .returnTypeName = std::move(type.baseName),
        .returnTypeSignature = std::move(type.signature),
        .returnTypeKind = std::move(type.baseKind),
        .args = parseArgs(asObjectList(found[fieldArgs])),
        .isDeprecated = asBoolOrFalse(found[fieldDeprecated]),
    };
}

constexpr std::array<std::string_view, 6> typeKeys{"name",   "kind",        "description",
                                                   "fields", "inputFields", "enumValues"};
enum TypeKey { typeName, typeKind, typeDescription, typeFields, typeInputFields, typeEnumValues };

GraphQLObjectTypeSummary parseType(std::string_view name,
                                   const std::array<Element, typeKeys.size()>& found,
                                   const std::optional<dom::array>& fields) {
    GraphQLObjectTypeSummary type{
        .name = std::string(name),
        .kind = std::string(asText(found[typeKind]).value_or("OBJECT")),
        .description = asOwnedText(found[typeDescription]),
        .inputFields = parseArgs(asObjectList(found[typeInputFields])),
    };
    if (fields)
        type.fields.reserve(fields->size());
    forEachObject(fields, [&type](dom::object object) {
        if (std::optional<GraphQLObjectFieldSummary> field = parseObjectField(object))
            type.fields.push_back(std::move(*field));
    });
    forEachObject(asObjectList(found[typeEnumValues]), [&type](dom::object value) {
        if (std::optional<std::string_view> valueName = asText(member(value, "name")))
            type.enumValues.emplace_back(*valueName);
    });
    return type;
}

std::optional<std::string> rootTypeName(const Element& root) {
    const std::optional<dom::object> object = asObject(root);
    return object ? asOwnedText(member(*object, "name")) : std::nullopt;
}

// Reached only when the answer holds no schema: the first "message" text among
// the errors, if it says anything.
[[noreturn]] void throwMissingSchema(dom::object answer) {
    const std::optional<dom::array> errors = asObjectList(member(answer, "errors"));
    if (errors) {
        for (const dom::element error : *errors) {
            if (std::optional<std::string_view> message =
                    asText(member(error.get_object().value_unsafe(), "message"))) {
                if (message->empty())
                    break;
                throw GraphQLIntrospectionError::serverError(std::string(*message));
            }
        }
    }
    throw GraphQLIntrospectionError::missingSchemaPayload();
}

// --- Parsing the bytes -----------------------------------------------------------
// simdjson reads what the suite's general JSON reader reads, with three
// differences handled here: a byte order mark, integers beyond 64 bits and the
// nesting bound, which simdjson counts one level deeper for a scalar inside
// the innermost container.

// Kept for the thread's next answer: mapping fresh buffers for a large answer
// costs about as much as reading it.
dom::parser& threadParser() {
    thread_local dom::parser parser;
    return parser;
}

class AnswerDocument {
public:
    // The root value; absent when the text is not JSON.
    std::optional<dom::element> read(std::string_view text) {
        constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
        if (text.starts_with(byteOrderMark))
            text.remove_prefix(byteOrderMark.size());
        auto result = parseWithin(threadParser(), text, tarn::json::maxDepth);
        if (result.error() == simdjson::DEPTH_ERROR &&
            !tarn::json::nestsDeeperThan(text, tarn::json::maxDepth)) {
            m_deeper = std::make_unique<dom::parser>();
            result = parseWithin(*m_deeper, text, tarn::json::maxDepth + 1);
        }
        if (result.error() == simdjson::NUMBER_ERROR && !m_widened)
            return readWidened(text);
        if (result.error() != simdjson::SUCCESS)
            return std::nullopt;
        return result.value_unsafe();
    }

private:
    static simdjson::simdjson_result<dom::element>
    parseWithin(dom::parser& parser, std::string_view text, std::size_t maxDepth) {
        if (parser.max_depth() != maxDepth || parser.capacity() < text.size()) {
            const std::size_t capacity = std::max(parser.capacity(), text.size());
            if (const auto error = parser.allocate(capacity, maxDepth); error != simdjson::SUCCESS)
                return error;
        }
        // The view may end anywhere, so simdjson reads a padded copy of it.
        return parser.parse(text.data(), text.size(), true);
    }

    // A number simdjson refuses but JSON allows (an integer past 64 bits) is
    // read as the general reader reads it, as a double: the text is read
    // there and written back with such numbers as doubles.
    std::optional<dom::element> readWidened(std::string_view text) {
        const std::optional<nlohmann::json> wide = tarn::json::parse(text);
        if (!wide)
            return std::nullopt;
        try {
            m_widened = wide->dump();
        } catch (const nlohmann::json::exception&) {
            return std::nullopt;
        }
        return read(*m_widened);
    }

    std::unique_ptr<dom::parser> m_deeper;
    std::optional<std::string> m_widened;
};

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
    AnswerDocument document;
    const std::optional<dom::element> top = document.read(data);
    if (!top || !top->is_object())
        throw GraphQLIntrospectionError::invalidJSON();
    const dom::object answer = top->get_object().value_unsafe();

    std::optional<dom::object> schema;
    if (const std::optional<dom::object> payload = asObject(member(answer, "data")))
        schema = asObject(member(*payload, "__schema"));
    if (!schema)
        schema = asObject(member(answer, "__schema"));
    if (!schema)
        throwMissingSchema(answer);

    constexpr std::array<std::string_view, 4> schemaKeys{"queryType", "mutationType",
                                                         "subscriptionType", "types"};
    const auto found = members(*schema, schemaKeys);
    GraphQLSchemaSummary summary;
    summary.queryTypeName = rootTypeName(found[0]);
    summary.mutationTypeName = rootTypeName(found[1]);
    summary.subscriptionTypeName = rootTypeName(found[2]);

    // Raw field lists of the root types, by GraphQLRootKind.
    std::optional<dom::array> rootFields[std::size(rootKindCases)];
    const std::optional<std::string>* rootNames[] = {
        &summary.queryTypeName, &summary.mutationTypeName, &summary.subscriptionTypeName};

    forEachObject(asObjectList(found[3]), [&](dom::object typeObject) {
        const auto typeMembers = members(typeObject, typeKeys);
        const std::optional<std::string_view> name = asNonEmptyText(typeMembers[typeName]);
        if (!name || name->starts_with("__"))
            return;
        std::optional<dom::array> fields = asObjectList(typeMembers[typeFields]);
        for (std::size_t root = 0; root < std::size(rootNames); ++root) {
            if (*rootNames[root] == *name) {
                rootFields[root] = fields;
                break;
            }
        }
        summary.typesByName.insert_or_assign(std::string(*name),
                                             parseType(*name, typeMembers, fields));
    });

    for (std::size_t root = 0; root < std::size(rootKindCases); ++root) {
        forEachObject(rootFields[root], [&](dom::object fieldObject) {
            if (std::optional<GraphQLOperationField> operation =
                    parseOperationField(fieldObject, rootKindCases[root]))
                summary.operations.push_back(std::move(*operation));
        });
    }
    summary.fetchedAt = std::chrono::system_clock::now();
    return summary;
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
