#include "QuillerCore/Engine/GraphQLIntrospectionEngine.h"
#include "TarnKit/Text/UnicodeText.h"

#include <algorithm>
#include <iterator>

namespace quiller {
namespace {

constexpr GraphQLRootKind rootKindCases[] = {
    GraphQLRootKind::query,
    GraphQLRootKind::mutation,
    GraphQLRootKind::subscription,
};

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

} // namespace quiller
