#pragma once

// The fields QuillerViewModel publishes, their getters and setters, and the
// list steps the view model's operations are made of. The view model derives
// from this class and implements notify(): every setter and every step calls
// it with its change record (QuillerViewModelChange.h) after storing the new
// value.
//
// Threads: the main thread only, like the view model.

#include "QuillerApp/ViewModels/FailedSend.h"
#include "QuillerApp/ViewModels/QuillerTab.h"
#include "QuillerApp/ViewModels/QuillerViewModelChange.h"
#include "QuillerCore/Engine/CurlCodecEngine.h"
#include "QuillerCore/Engine/GraphQLIntrospectionEngine.h"
#include "QuillerCore/Models/RequestHistoryEntry.h"
#include "QuillerCore/Models/RequestModel.h"
#include "QuillerCore/Models/RunnerRecords.h"
#include "QuillerCore/Models/RuntimeRecords.h"
#include "TarnKit/Base/UUID.h"
#include "TarnKit/Localization/TarnLanguage.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quiller {

class ViewModelPublishedFields {
public:
    ViewModelPublishedFields(const ViewModelPublishedFields&) = delete;
    ViewModelPublishedFields& operator=(const ViewModelPublishedFields&) = delete;

    // Positions into collections() and that collection's requests.
    struct RequestIndices {
        std::size_t col = 0;
        std::size_t req = 0;

        friend bool operator==(const RequestIndices&, const RequestIndices&) = default;
    };

    // --- Published fields -------------------------------------------------------
    // Assigning a field only stores it and notifies: screens that edit the
    // workspace through these setters call persist() afterwards.

    QuillerTab selectedTab() const { return m_selectedTab; }
    void setSelectedTab(QuillerTab value);
    const std::vector<APIRequestCollection>& collections() const { return m_collections; }
    void setCollections(std::vector<APIRequestCollection> value);
    const std::optional<tarn::UUID>& selectedCollectionID() const { return m_selectedCollectionID; }
    void setSelectedCollectionID(std::optional<tarn::UUID> value);
    // Its setter is the view model's own: a switch stops the send in flight.
    const std::optional<tarn::UUID>& selectedRequestID() const { return m_selectedRequestID; }
    const std::vector<APIEnvironmentProfile>& environments() const { return m_environments; }
    void setEnvironments(std::vector<APIEnvironmentProfile> value);
    const std::optional<tarn::UUID>& activeEnvironmentID() const { return m_activeEnvironmentID; }
    void setActiveEnvironmentID(std::optional<tarn::UUID> value);
    bool isSending() const { return m_isSending; }
    void setIsSending(bool value);
    const std::optional<HTTPResponseSnapshot>& latestResponse() const { return m_latestResponse; }
    void setLatestResponse(std::optional<HTTPResponseSnapshot> value);
    // Set when the last send failed or was stopped, while `latestResponse`
    // stays that of an earlier send; cleared by the next response.
    const std::optional<FailedSend>& lastSendFailure() const { return m_lastSendFailure; }
    void setLastSendFailure(std::optional<FailedSend> value);
    const std::optional<HTTPResponseSnapshot>& previousResponse() const {
        return m_previousResponse;
    }
    void setPreviousResponse(std::optional<HTTPResponseSnapshot> value);
    const std::deque<HTTPResponseSnapshot>& responseHistory() const { return m_responseHistory; }
    void setResponseHistory(std::deque<HTTPResponseSnapshot> value);
    const std::vector<RequestHistoryEntry>& executionHistory() const { return m_executionHistory; }
    void setExecutionHistory(std::vector<RequestHistoryEntry> value);
    const std::string& jsonPathQuery() const { return m_jsonPathQuery; }
    void setJsonPathQuery(std::string value);
    CodeSnippetLanguage snippetLanguage() const { return m_snippetLanguage; }
    void setSnippetLanguage(CodeSnippetLanguage value);
    const std::optional<GraphQLSchemaSummary>& graphQLSchema() const { return m_graphQLSchema; }
    void setGraphQLSchema(std::optional<GraphQLSchemaSummary> value);
    bool isIntrospectingGraphQL() const { return m_isIntrospectingGraphQL; }
    void setIsIntrospectingGraphQL(bool value);
    const std::optional<std::string>& graphQLIntrospectionError() const {
        return m_graphQLIntrospectionError;
    }
    void setGraphQLIntrospectionError(std::optional<std::string> value);
    bool showGraphQLSchemaExplorer() const { return m_showGraphQLSchemaExplorer; }
    void setShowGraphQLSchemaExplorer(bool value);
    bool isRunningCollection() const { return m_isRunningCollection; }
    void setIsRunningCollection(bool value);
    const std::vector<CollectionRunStepResult>& collectionRunResults() const {
        return m_collectionRunResults;
    }
    void setCollectionRunResults(std::vector<CollectionRunStepResult> value);
    // How far the last run got when it was stopped; nothing for a run that
    // went through every request (or one still under way).
    const std::optional<CollectionRunStop>& collectionRunStop() const {
        return m_collectionRunStop;
    }
    void setCollectionRunStop(std::optional<CollectionRunStop> value);
    bool isBenchmarking() const { return m_isBenchmarking; }
    void setIsBenchmarking(bool value);
    const std::optional<LoadBenchmarkReport>& latestBenchmark() const { return m_latestBenchmark; }
    void setLatestBenchmark(std::optional<LoadBenchmarkReport> value);
    // How far the last benchmark got when it was stopped; nothing for one
    // that sent every request (or one still under way).
    const std::optional<LoadBenchmarkStop>& benchmarkStop() const { return m_benchmarkStop; }
    void setBenchmarkStop(std::optional<LoadBenchmarkStop> value);
    const std::string& sseURL() const { return m_sseURL; }
    void setSseURL(std::string value);
    bool isSSEStreaming() const { return m_isSSEStreaming; }
    void setIsSSEStreaming(bool value);
    const std::deque<SSEStreamEvent>& sseEvents() const { return m_sseEvents; }
    void setSseEvents(std::deque<SSEStreamEvent> value);
    const std::string& wsURL() const { return m_wsURL; }
    void setWsURL(std::string value);
    const std::string& wsDraftMessage() const { return m_wsDraftMessage; }
    void setWsDraftMessage(std::string value);
    bool isWSConnected() const { return m_isWSConnected; }
    void setIsWSConnected(bool value);
    // Why the last connection ended, when the user did not end it; kept for
    // the console until the next connection, after its toast has gone.
    const std::optional<std::string>& wsCloseReason() const { return m_wsCloseReason; }
    void setWsCloseReason(std::optional<std::string> value);
    const std::deque<WebSocketFrameItem>& wsFrames() const { return m_wsFrames; }
    void setWsFrames(std::deque<WebSocketFrameItem> value);
    const std::string& mcpCommandLine() const { return m_mcpCommandLine; }
    void setMcpCommandLine(std::string value);
    bool isInspectingMCP() const { return m_isInspectingMCP; }
    void setIsInspectingMCP(bool value);
    const std::vector<MCPToolDescriptor>& mcpTools() const { return m_mcpTools; }
    void setMcpTools(std::vector<MCPToolDescriptor> value);
    const std::string& selectedMCPToolName() const { return m_selectedMCPToolName; }
    void setSelectedMCPToolName(std::string value);
    const std::string& mcpArgumentsJSON() const { return m_mcpArgumentsJSON; }
    void setMcpArgumentsJSON(std::string value);
    const std::string& mcpRawLog() const { return m_mcpRawLog; }
    void setMcpRawLog(std::string value);
    const std::string& proxyPortText() const { return m_proxyPortText; }
    void setProxyPortText(std::string value);
    bool isProxyRunning() const { return m_isProxyRunning; }
    void setIsProxyRunning(bool value);
    std::uint16_t activeProxyPort() const { return m_activeProxyPort; }
    void setActiveProxyPort(std::uint16_t value);
    const std::vector<MockRouteRule>& mockRoutes() const { return m_mockRoutes; }
    void setMockRoutes(std::vector<MockRouteRule> value);
    const std::deque<CapturedProxyExchange>& capturedExchanges() const {
        return m_capturedExchanges;
    }
    void setCapturedExchanges(std::deque<CapturedProxyExchange> value);
    tarn::TarnLanguage language() const { return m_language; }
    void setLanguage(tarn::TarnLanguage value);
    bool launchAtLogin() const { return m_launchAtLogin; }
    void setLaunchAtLogin(bool value);
    const std::optional<std::string>& toastMessage() const { return m_toastMessage; }
    void setToastMessage(std::optional<std::string> value);
    bool toastIsError() const { return m_toastIsError; }
    void setToastIsError(bool value);
    // The banner shows a notice that stays until the person dismisses it.
    bool toastIsDismissable() const { return m_toastIsDismissable; }
    void setToastIsDismissable(bool value);
    // While the stores are read in the background: the workspace lists are
    // empty, nothing is saved (persist() and the history's saves write
    // nothing, so a half-loaded workspace never replaces the user's file) and
    // the screens offer no edit. Falls, announced, once the load has landed.
    bool isLoadingWorkspace() const { return m_isLoadingWorkspace; }

protected:
    ViewModelPublishedFields() = default;
    ~ViewModelPublishedFields() = default;

    using Field = QuillerViewModelField;
    using Change = ViewModelChange;

    // Tells the observers, and what the view model derives from the fields.
    virtual void notify(const Change& change) = 0;

    template <class T, class V> void assign(T& member, V&& value, Field field) {
        member = std::forward<V>(value);
        notify(Change{.field = field,
                      .kind = viewModelFields::isListField(field) ? ListChangeKind::reset
                                                                  : ListChangeKind::none});
    }

    // The list steps every operation is made of; each announces itself
    // (defined in ViewModelListSteps.h). `parent` names the collection or
    // environment owning a nested list.
    template <class List, class Row>
    void insertRow(List& list, Field field, std::size_t position, Row row,
                   std::optional<tarn::UUID> parent = std::nullopt);
    // Puts `batch` (oldest first) in front, newest first, as one insertion,
    // and drops the rows past `limit` from the end; of a batch longer than
    // `limit` only the newest `limit` rows go in.
    template <class List, class Batch>
    void prependRows(List& list, Field field, Batch batch, std::size_t limit);
    template <class List, class Row>
    void prependRow(List& list, Field field, Row row, std::size_t limit);
    // Removes every row with the identifier, one notification per run of
    // adjacent rows, from the back so each record's positions hold as given.
    template <class List>
    void removeRows(List& list, Field field, const tarn::UUID& identity,
                    std::optional<tarn::UUID> parent = std::nullopt);
    // The keyed edit of a row in a nested list (the requests of every
    // collection, the variables of every environment).
    template <class Owner, class Row>
    bool updateNestedRow(std::vector<Owner>& owners, std::vector<Row> Owner::*rows, Field field,
                         const tarn::UUID& rowID, const std::function<void(Row&)>& edit);
    void announceUpdate(Field field, std::size_t position, const tarn::UUID& identity,
                        std::optional<tarn::UUID> parent = std::nullopt);

    // In the order of QuillerViewModelField.

    QuillerTab m_selectedTab = QuillerTab::client;
    std::vector<APIRequestCollection> m_collections{};
    std::optional<tarn::UUID> m_selectedCollectionID{};
    std::optional<tarn::UUID> m_selectedRequestID{};
    std::vector<APIEnvironmentProfile> m_environments{};
    std::optional<tarn::UUID> m_activeEnvironmentID{};
    bool m_isSending = false;
    std::optional<HTTPResponseSnapshot> m_latestResponse{};
    std::optional<FailedSend> m_lastSendFailure{};
    std::optional<HTTPResponseSnapshot> m_previousResponse{};
    std::deque<HTTPResponseSnapshot> m_responseHistory{};
    std::vector<RequestHistoryEntry> m_executionHistory{};
    std::string m_jsonPathQuery{};
    CodeSnippetLanguage m_snippetLanguage = CodeSnippetLanguage::curl;
    std::optional<GraphQLSchemaSummary> m_graphQLSchema{};
    bool m_isIntrospectingGraphQL = false;
    std::optional<std::string> m_graphQLIntrospectionError{};
    bool m_showGraphQLSchemaExplorer = false;
    bool m_isRunningCollection = false;
    std::vector<CollectionRunStepResult> m_collectionRunResults{};
    std::optional<CollectionRunStop> m_collectionRunStop{};
    bool m_isBenchmarking = false;
    std::optional<LoadBenchmarkReport> m_latestBenchmark{};
    std::optional<LoadBenchmarkStop> m_benchmarkStop{};
    std::string m_sseURL = "https://sse.dev/test";
    bool m_isSSEStreaming = false;
    std::deque<SSEStreamEvent> m_sseEvents{};
    std::string m_wsURL = "wss://echo.websocket.org";
    std::string m_wsDraftMessage = R"({"ping":"quiller"})";
    bool m_isWSConnected = false;
    std::optional<std::string> m_wsCloseReason{};
    std::deque<WebSocketFrameItem> m_wsFrames{};
    std::string m_mcpCommandLine = "npx -y @modelcontextprotocol/server-everything";
    bool m_isInspectingMCP = false;
    std::vector<MCPToolDescriptor> m_mcpTools{};
    std::string m_selectedMCPToolName{};
    std::string m_mcpArgumentsJSON = "{}";
    std::string m_mcpRawLog{};
    std::string m_proxyPortText = "8787";
    bool m_isProxyRunning = false;
    std::uint16_t m_activeProxyPort = 0;
    std::vector<MockRouteRule> m_mockRoutes{};
    std::deque<CapturedProxyExchange> m_capturedExchanges{};
    tarn::TarnLanguage m_language = tarn::TarnLanguage::en;
    bool m_launchAtLogin = false;
    std::optional<std::string> m_toastMessage{};
    bool m_toastIsError = false;
    bool m_toastIsDismissable = false;
    bool m_isLoadingWorkspace = false;
};

} // namespace quiller
