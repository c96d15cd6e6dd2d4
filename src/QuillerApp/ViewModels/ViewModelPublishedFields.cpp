// The setters of the published fields: each stores the value and announces it.

#include "QuillerApp/ViewModels/ViewModelPublishedFields.h"

#include <utility>

namespace quiller {

void ViewModelPublishedFields::setSelectedTab(QuillerTab value) {
    assign(m_selectedTab, value, Field::selectedTab);
}

void ViewModelPublishedFields::setCollections(std::vector<APIRequestCollection> value) {
    assign(m_collections, std::move(value), Field::collections);
}

void ViewModelPublishedFields::setSelectedCollectionID(std::optional<tarn::UUID> value) {
    assign(m_selectedCollectionID, value, Field::selectedCollectionID);
}

void ViewModelPublishedFields::setEnvironments(std::vector<APIEnvironmentProfile> value) {
    assign(m_environments, std::move(value), Field::environments);
}

void ViewModelPublishedFields::setActiveEnvironmentID(std::optional<tarn::UUID> value) {
    assign(m_activeEnvironmentID, value, Field::activeEnvironmentID);
}

void ViewModelPublishedFields::setIsSending(bool value) {
    assign(m_isSending, value, Field::isSending);
}

void ViewModelPublishedFields::setLatestResponse(std::optional<HTTPResponseSnapshot> value) {
    assign(m_latestResponse, std::move(value), Field::latestResponse);
}

void ViewModelPublishedFields::setLastSendFailure(std::optional<FailedSend> value) {
    assign(m_lastSendFailure, std::move(value), Field::lastSendFailure);
}

void ViewModelPublishedFields::setPreviousResponse(std::optional<HTTPResponseSnapshot> value) {
    assign(m_previousResponse, std::move(value), Field::previousResponse);
}

void ViewModelPublishedFields::setResponseHistory(std::deque<HTTPResponseSnapshot> value) {
    assign(m_responseHistory, std::move(value), Field::responseHistory);
}

void ViewModelPublishedFields::setExecutionHistory(std::vector<RequestHistoryEntry> value) {
    assign(m_executionHistory, std::move(value), Field::executionHistory);
}

void ViewModelPublishedFields::setJsonPathQuery(std::string value) {
    assign(m_jsonPathQuery, std::move(value), Field::jsonPathQuery);
}

void ViewModelPublishedFields::setSnippetLanguage(CodeSnippetLanguage value) {
    assign(m_snippetLanguage, value, Field::snippetLanguage);
}

void ViewModelPublishedFields::setGraphQLSchema(std::optional<GraphQLSchemaSummary> value) {
    assign(m_graphQLSchema, std::move(value), Field::graphQLSchema);
}

void ViewModelPublishedFields::setIsIntrospectingGraphQL(bool value) {
    assign(m_isIntrospectingGraphQL, value, Field::isIntrospectingGraphQL);
}

void ViewModelPublishedFields::setGraphQLIntrospectionError(std::optional<std::string> value) {
    assign(m_graphQLIntrospectionError, std::move(value), Field::graphQLIntrospectionError);
}

void ViewModelPublishedFields::setShowGraphQLSchemaExplorer(bool value) {
    assign(m_showGraphQLSchemaExplorer, value, Field::showGraphQLSchemaExplorer);
}

void ViewModelPublishedFields::setIsRunningCollection(bool value) {
    assign(m_isRunningCollection, value, Field::isRunningCollection);
}

void ViewModelPublishedFields::setCollectionRunResults(std::vector<CollectionRunStepResult> value) {
    assign(m_collectionRunResults, std::move(value), Field::collectionRunResults);
}

void ViewModelPublishedFields::setCollectionRunStop(std::optional<CollectionRunStop> value) {
    assign(m_collectionRunStop, value, Field::collectionRunStop);
}

void ViewModelPublishedFields::setIsBenchmarking(bool value) {
    assign(m_isBenchmarking, value, Field::isBenchmarking);
}

void ViewModelPublishedFields::setLatestBenchmark(std::optional<LoadBenchmarkReport> value) {
    assign(m_latestBenchmark, std::move(value), Field::latestBenchmark);
}

void ViewModelPublishedFields::setBenchmarkStop(std::optional<LoadBenchmarkStop> value) {
    assign(m_benchmarkStop, value, Field::benchmarkStop);
}

void ViewModelPublishedFields::setSseURL(std::string value) {
    assign(m_sseURL, std::move(value), Field::sseURL);
}

void ViewModelPublishedFields::setIsSSEStreaming(bool value) {
    assign(m_isSSEStreaming, value, Field::isSSEStreaming);
}

void ViewModelPublishedFields::setSseEvents(std::deque<SSEStreamEvent> value) {
    assign(m_sseEvents, std::move(value), Field::sseEvents);
}

void ViewModelPublishedFields::setWsURL(std::string value) {
    assign(m_wsURL, std::move(value), Field::wsURL);
}

void ViewModelPublishedFields::setWsDraftMessage(std::string value) {
    assign(m_wsDraftMessage, std::move(value), Field::wsDraftMessage);
}

void ViewModelPublishedFields::setIsWSConnected(bool value) {
    assign(m_isWSConnected, value, Field::isWSConnected);
}

void ViewModelPublishedFields::setWsCloseReason(std::optional<std::string> value) {
    assign(m_wsCloseReason, std::move(value), Field::wsCloseReason);
}

void ViewModelPublishedFields::setWsFrames(std::deque<WebSocketFrameItem> value) {
    assign(m_wsFrames, std::move(value), Field::wsFrames);
}

void ViewModelPublishedFields::setMcpCommandLine(std::string value) {
    assign(m_mcpCommandLine, std::move(value), Field::mcpCommandLine);
}

void ViewModelPublishedFields::setIsInspectingMCP(bool value) {
    assign(m_isInspectingMCP, value, Field::isInspectingMCP);
}

void ViewModelPublishedFields::setMcpTools(std::vector<MCPToolDescriptor> value) {
    assign(m_mcpTools, std::move(value), Field::mcpTools);
}

void ViewModelPublishedFields::setSelectedMCPToolName(std::string value) {
    assign(m_selectedMCPToolName, std::move(value), Field::selectedMCPToolName);
}

void ViewModelPublishedFields::setMcpArgumentsJSON(std::string value) {
    assign(m_mcpArgumentsJSON, std::move(value), Field::mcpArgumentsJSON);
}

void ViewModelPublishedFields::setMcpRawLog(std::string value) {
    assign(m_mcpRawLog, std::move(value), Field::mcpRawLog);
}

void ViewModelPublishedFields::setProxyPortText(std::string value) {
    assign(m_proxyPortText, std::move(value), Field::proxyPortText);
}

void ViewModelPublishedFields::setIsProxyRunning(bool value) {
    assign(m_isProxyRunning, value, Field::isProxyRunning);
}

void ViewModelPublishedFields::setActiveProxyPort(std::uint16_t value) {
    assign(m_activeProxyPort, value, Field::activeProxyPort);
}

void ViewModelPublishedFields::setMockRoutes(std::vector<MockRouteRule> value) {
    assign(m_mockRoutes, std::move(value), Field::mockRoutes);
}

void ViewModelPublishedFields::setCapturedExchanges(std::deque<CapturedProxyExchange> value) {
    assign(m_capturedExchanges, std::move(value), Field::capturedExchanges);
}

void ViewModelPublishedFields::setLanguage(tarn::TarnLanguage value) {
    assign(m_language, value, Field::language);
}

void ViewModelPublishedFields::setLaunchAtLogin(bool value) {
    assign(m_launchAtLogin, value, Field::launchAtLogin);
}

void ViewModelPublishedFields::setToastMessage(std::optional<std::string> value) {
    assign(m_toastMessage, std::move(value), Field::toastMessage);
}

void ViewModelPublishedFields::setToastIsError(bool value) {
    assign(m_toastIsError, value, Field::toastIsError);
}

void ViewModelPublishedFields::setToastIsDismissable(bool value) {
    assign(m_toastIsDismissable, value, Field::toastIsDismissable);
}

void ViewModelPublishedFields::announceUpdate(Field field, std::size_t position,
                                              const tarn::UUID& identity,
                                              std::optional<tarn::UUID> parent) {
    notify(Change{field, ListChangeKind::updated, position, 1, identity, parent});
}

} // namespace quiller
