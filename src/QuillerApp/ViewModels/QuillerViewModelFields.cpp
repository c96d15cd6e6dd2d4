// The setters of the published fields: each stores the value and announces it.

#include "QuillerApp/ViewModels/QuillerViewModel.h"

#include <utility>

namespace quiller {

void QuillerViewModel::setSelectedTab(QuillerTab value) {
    assign(m_selectedTab, value, Field::selectedTab);
}

void QuillerViewModel::setCollections(std::vector<APIRequestCollection> value) {
    assign(m_collections, std::move(value), Field::collections);
}

void QuillerViewModel::setSelectedCollectionID(std::optional<tarn::UUID> value) {
    assign(m_selectedCollectionID, value, Field::selectedCollectionID);
}

void QuillerViewModel::setEnvironments(std::vector<APIEnvironmentProfile> value) {
    assign(m_environments, std::move(value), Field::environments);
}

void QuillerViewModel::setActiveEnvironmentID(std::optional<tarn::UUID> value) {
    assign(m_activeEnvironmentID, value, Field::activeEnvironmentID);
}

void QuillerViewModel::setIsSending(bool value) {
    assign(m_isSending, value, Field::isSending);
}

void QuillerViewModel::setLatestResponse(std::optional<HTTPResponseSnapshot> value) {
    assign(m_latestResponse, std::move(value), Field::latestResponse);
}

void QuillerViewModel::setLastSendFailure(std::optional<FailedSend> value) {
    assign(m_lastSendFailure, std::move(value), Field::lastSendFailure);
}

void QuillerViewModel::setPreviousResponse(std::optional<HTTPResponseSnapshot> value) {
    assign(m_previousResponse, std::move(value), Field::previousResponse);
}

void QuillerViewModel::setResponseHistory(std::deque<HTTPResponseSnapshot> value) {
    assign(m_responseHistory, std::move(value), Field::responseHistory);
}

void QuillerViewModel::setExecutionHistory(std::vector<RequestHistoryEntry> value) {
    assign(m_executionHistory, std::move(value), Field::executionHistory);
}

void QuillerViewModel::setJsonPathQuery(std::string value) {
    assign(m_jsonPathQuery, std::move(value), Field::jsonPathQuery);
}

void QuillerViewModel::setSnippetLanguage(CodeSnippetLanguage value) {
    assign(m_snippetLanguage, value, Field::snippetLanguage);
}

void QuillerViewModel::setGraphQLSchema(std::optional<GraphQLSchemaSummary> value) {
    assign(m_graphQLSchema, std::move(value), Field::graphQLSchema);
}

void QuillerViewModel::setIsIntrospectingGraphQL(bool value) {
    assign(m_isIntrospectingGraphQL, value, Field::isIntrospectingGraphQL);
}

void QuillerViewModel::setGraphQLIntrospectionError(std::optional<std::string> value) {
    assign(m_graphQLIntrospectionError, std::move(value), Field::graphQLIntrospectionError);
}

void QuillerViewModel::setShowGraphQLSchemaExplorer(bool value) {
    assign(m_showGraphQLSchemaExplorer, value, Field::showGraphQLSchemaExplorer);
}

void QuillerViewModel::setIsRunningCollection(bool value) {
    assign(m_isRunningCollection, value, Field::isRunningCollection);
}

void QuillerViewModel::setCollectionRunResults(std::vector<CollectionRunStepResult> value) {
    assign(m_collectionRunResults, std::move(value), Field::collectionRunResults);
}

void QuillerViewModel::setCollectionRunStop(std::optional<CollectionRunStop> value) {
    assign(m_collectionRunStop, value, Field::collectionRunStop);
}

void QuillerViewModel::setIsBenchmarking(bool value) {
    assign(m_isBenchmarking, value, Field::isBenchmarking);
}

void QuillerViewModel::setLatestBenchmark(std::optional<LoadBenchmarkReport> value) {
    assign(m_latestBenchmark, std::move(value), Field::latestBenchmark);
}

void QuillerViewModel::setBenchmarkStop(std::optional<LoadBenchmarkStop> value) {
    assign(m_benchmarkStop, value, Field::benchmarkStop);
}

void QuillerViewModel::setSseURL(std::string value) {
    assign(m_sseURL, std::move(value), Field::sseURL);
}

void QuillerViewModel::setIsSSEStreaming(bool value) {
    assign(m_isSSEStreaming, value, Field::isSSEStreaming);
}

void QuillerViewModel::setSseEvents(std::deque<SSEStreamEvent> value) {
    assign(m_sseEvents, std::move(value), Field::sseEvents);
}

void QuillerViewModel::setWsURL(std::string value) {
    assign(m_wsURL, std::move(value), Field::wsURL);
}

void QuillerViewModel::setWsDraftMessage(std::string value) {
    assign(m_wsDraftMessage, std::move(value), Field::wsDraftMessage);
}

void QuillerViewModel::setIsWSConnected(bool value) {
    assign(m_isWSConnected, value, Field::isWSConnected);
}

void QuillerViewModel::setWsCloseReason(std::optional<std::string> value) {
    assign(m_wsCloseReason, std::move(value), Field::wsCloseReason);
}

void QuillerViewModel::setWsFrames(std::deque<WebSocketFrameItem> value) {
    assign(m_wsFrames, std::move(value), Field::wsFrames);
}

void QuillerViewModel::setMcpCommandLine(std::string value) {
    assign(m_mcpCommandLine, std::move(value), Field::mcpCommandLine);
}

void QuillerViewModel::setIsInspectingMCP(bool value) {
    assign(m_isInspectingMCP, value, Field::isInspectingMCP);
}

void QuillerViewModel::setMcpTools(std::vector<MCPToolDescriptor> value) {
    assign(m_mcpTools, std::move(value), Field::mcpTools);
}

void QuillerViewModel::setSelectedMCPToolName(std::string value) {
    assign(m_selectedMCPToolName, std::move(value), Field::selectedMCPToolName);
}

void QuillerViewModel::setMcpArgumentsJSON(std::string value) {
    assign(m_mcpArgumentsJSON, std::move(value), Field::mcpArgumentsJSON);
}

void QuillerViewModel::setMcpRawLog(std::string value) {
    assign(m_mcpRawLog, std::move(value), Field::mcpRawLog);
}

void QuillerViewModel::setProxyPortText(std::string value) {
    assign(m_proxyPortText, std::move(value), Field::proxyPortText);
}

void QuillerViewModel::setIsProxyRunning(bool value) {
    assign(m_isProxyRunning, value, Field::isProxyRunning);
}

void QuillerViewModel::setActiveProxyPort(std::uint16_t value) {
    assign(m_activeProxyPort, value, Field::activeProxyPort);
}

void QuillerViewModel::setMockRoutes(std::vector<MockRouteRule> value) {
    assign(m_mockRoutes, std::move(value), Field::mockRoutes);
}

void QuillerViewModel::setCapturedExchanges(std::deque<CapturedProxyExchange> value) {
    assign(m_capturedExchanges, std::move(value), Field::capturedExchanges);
}

void QuillerViewModel::setLanguage(tarn::TarnLanguage value) {
    assign(m_language, value, Field::language);
}

void QuillerViewModel::setLaunchAtLogin(bool value) {
    assign(m_launchAtLogin, value, Field::launchAtLogin);
}

void QuillerViewModel::setToastMessage(std::optional<std::string> value) {
    assign(m_toastMessage, std::move(value), Field::toastMessage);
}

void QuillerViewModel::setToastIsError(bool value) {
    assign(m_toastIsError, value, Field::toastIsError);
}

} // namespace quiller
