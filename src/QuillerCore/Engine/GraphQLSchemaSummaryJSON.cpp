#include "QuillerCore/Engine/GraphQLIntrospectionEngine.h"
#include "TarnKit/JSON/JSONCoding.h"

#include <nlohmann/json.hpp>
#include <utility>

namespace quiller {
namespace {

using Json = nlohmann::json;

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
