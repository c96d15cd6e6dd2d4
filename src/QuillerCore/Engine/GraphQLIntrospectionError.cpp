#include "QuillerCore/Engine/GraphQLIntrospectionEngine.h"

#include <utility>

namespace quiller {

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

} // namespace quiller
