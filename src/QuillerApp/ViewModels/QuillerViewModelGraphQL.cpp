// GraphQL: fetching a schema by introspection and writing an operation template
// into the active request.

#include "QuillerApp/ViewModels/QuillerViewModel.h"
#include "QuillerApp/ViewModels/ViewModelJobTemplates.h"
#include "QuillerApp/ViewModels/ViewModelSecrets.h"
#include "QuillerCore/Engine/GraphQLIntrospectionEngine.h"
#include "TarnKit/Utilities/TarnAppLogger.h"

#include <string>
#include <utility>

namespace quiller {

namespace {

// How deep the generated selection set nests.
constexpr int templateSelectionDepth = 2;

} // namespace

void QuillerViewModel::fetchGraphQLSchema(const std::optional<APIRequestSpec>& spec) {
    auto request = spec ? spec : activeRequest();
    if (!request || m_secrets->refusedForUnknownSecret(*request))
        return;
    VariableMap variables = activeVariables();

    startJob(
        JobKind::graphQLFetch,
        [execution = m_ports.requestExecution, request = std::move(*request),
         variables = std::move(variables)](std::stop_token stop) {
            return execution->executeGraphQLIntrospection(request, variables, stop);
        },
        [this](GraphQLSchemaSummary summary) {
            const auto queries = std::to_string(summary.queries().size());
            const auto mutations = std::to_string(summary.mutations().size());
            setGraphQLSchema(std::move(summary));
            return JobEnd{
                Toast{text("Introspected " + queries + " queries & " + mutations + " mutations.",
                           queries + " sorgu ve " + mutations + " mutasyon keşfedildi."),
                      ToastKind::info}};
        },
        [this](JobFailure failure) {
            setGraphQLIntrospectionError(paneText(failure.description));
            return JobEnd{Toast{std::move(failure.description), ToastKind::error}};
        });
    // The job's end is always posted, so these follow the busy flag as the
    // screens expect, before any result.
    setGraphQLIntrospectionError(std::nullopt);
    setShowGraphQLSchemaExplorer(true);
}

void QuillerViewModel::applyGraphQLTemplate(const GraphQLOperationField& field) {
    if (!m_graphQLSchema)
        return;
    const auto operation = GraphQLIntrospectionEngine::generateOperationTemplate(
        field, *m_graphQLSchema, templateSelectionDepth);
    const auto indices = activeRequestIndices();
    if (indices) {
        auto& request = m_collections[indices->col].requests[indices->req];
        request.method = TarnHTTPMethod::post;
        request.bodyKind = RequestBodyKind::graphql;
        request.bodyText = operation.query;
        request.graphQLVariables = operation.variablesJSON;
        announceUpdate(Field::collections, indices->req, request.id,
                       m_collections[indices->col].id);
        persist();
    }
    const std::string kind{rawValue(field.rootKind)};
    m_logger.info("Generated GraphQL template for " + kind + "." + field.name + " (" +
                      std::to_string(field.args.size()) + " args)",
                  "graphql");
    if (indices)
        showToast(text("Loaded " + kind + " '" + field.name + "' into request body.",
                       "'" + field.name + "' sorgusu istek gövdesine yüklendi."),
                  ToastKind::info);
}

} // namespace quiller
