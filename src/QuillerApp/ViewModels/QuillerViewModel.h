#pragma once

// The application's single state object: the workspace in memory, the request
// history, the latest responses, the state of every console, the interface
// language of the texts it makes and the toast banner, and every user action.
//
// Threads: everything here belongs to the main thread (the thread that runs
// the main executor's jobs), construction and destruction included. Work that
// blocks runs on the background executor and its result comes back through
// the main executor; a result that arrives after the view model is gone is
// dropped.

#include "QuillerApp/ViewModels/FailedSend.h"
#include "QuillerApp/ViewModels/QuillerTab.h"
#include "QuillerApp/ViewModels/QuillerViewModelChange.h"
#include "QuillerApp/ViewModels/QuillerViewModelPorts.h"
#include "QuillerCore/Engine/CurlCodecEngine.h"
#include "QuillerCore/Engine/EnvironmentTemplateEngine.h"
#include "QuillerCore/Engine/GraphQLIntrospectionEngine.h"
#include "QuillerCore/Engine/JSONInspectorEngine.h"
#include "QuillerCore/Engine/RequestHistoryEngine.h"
#include "QuillerCore/Models/RequestHistoryEntry.h"
#include "QuillerCore/Models/RequestModel.h"
#include "QuillerCore/Models/RunnerRecords.h"
#include "QuillerCore/Models/RuntimeRecords.h"
#include "TarnKit/Localization/TarnLanguage.h"
#include "TarnKit/Platform/Executors.h"
#include "TarnKit/Platform/UUID.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarn {
class TarnAppLogger;
}

namespace quiller {

class ViewModelJobs;
class ViewModelObservers;
class ViewModelReads;
class ViewModelSaving;
class ViewModelSecrets;
class ViewModelStreams;
struct JobFailure;

class QuillerViewModel {
public:
    // The published fields and the change records: see QuillerViewModelChange.h.
    using Field = QuillerViewModelField;
    using Change = ViewModelChange;
    static constexpr std::size_t fieldCount = viewModelFields::fieldCount;

    using Observer = std::function<void(const Change&)>;
    using ObserverToken = std::uint64_t;

    // Positions into collections() and that collection's requests.
    struct RequestIndices {
        std::size_t col = 0;
        std::size_t req = 0;

        friend bool operator==(const RequestIndices&, const RequestIndices&) = default;
    };

    // What a .env import did: entries parsed, and how many of them looked secret.
    struct DotEnvImportCount {
        int imported = 0;
        int secrets = 0;

        friend bool operator==(const DotEnvImportCount&, const DotEnvImportCount&) = default;
    };

    // Limits of the kept lists.
    static constexpr std::size_t maxResponseHistory = 40;
    static constexpr int maxExecutionHistory = 200;
    static constexpr std::size_t maxCapturedExchanges = 100;
    // Events and frames kept by each stream console.
    static constexpr std::size_t maxStreamRows = 10'000;
    // How long a toast stays.
    static constexpr std::chrono::milliseconds toastDuration{2800};
    // How long start-up lets the keychain take before the user hears that it
    // has not answered (its values still fill in when it does).
    static constexpr std::chrono::milliseconds keyringAnswerWait{3000};
    // How often values kept in the private fallback file are offered to the
    // keyring again while any are there.
    static constexpr std::chrono::milliseconds keyringRetryInterval{30'000};
    // The port used when the port text is not a port number.
    static constexpr std::uint16_t defaultProxyPort = 8787;
    // A save that would copy this many bytes of changed requests or more (a
    // body of megabytes being typed into) waits for a pause in the edits of
    // largeSavePause, and for at most largeSaveDelay; a request switch and
    // the quit write it at once.
    static constexpr std::size_t largeSaveBytes = 256 * 1024;
    static constexpr std::chrono::milliseconds largeSavePause{1000};
    static constexpr std::chrono::milliseconds largeSaveDelay{5000};

    // A stored file at least this large is named in a toast while it loads.
    static constexpr std::uintmax_t unusuallyLargeFileBytes = 50'000'000;

    // Loads the workspace and the history, hands the mock routes to the mock
    // server and installs the service callbacks. Starts nothing and cannot
    // fail. A stored file that could not be read is set aside, and a toast
    // naming the kept copy follows once the main executor runs. With
    // ports.loadStoresInBackground the stores are read on the background
    // executor instead: isLoadingWorkspace() holds until what they hold has
    // landed on the main thread.
    explicit QuillerViewModel(QuillerViewModelPorts ports);
    ~QuillerViewModel();
    QuillerViewModel(const QuillerViewModel&) = delete;
    QuillerViewModel& operator=(const QuillerViewModel&) = delete;

    // --- Observation ------------------------------------------------------------

    // Every setter (and every operation, for each step it takes) calls the
    // observers with a change record after storing the new value, also when
    // the value did not change. A setter of a list field announces a reset;
    // the operations announce rows inserted, removed or updated (the record
    // and its positions are described in QuillerViewModelChange.h). An
    // observer may add or remove observers; one added during a notification
    // hears from the next one on. Observers are called on the main thread.
    [[nodiscard]] ObserverToken addObserver(Observer observer);
    void removeObserver(ObserverToken token);
    // Counts the changes of the collections announced so far: a view that
    // wrote into a request knows from it that nothing else changed them since.
    std::uint64_t collectionsRevision() const { return m_collectionsRevision; }

    // --- Edits keyed by identity ------------------------------------------------
    // Each applies `edit` to one row in place, found by its identifier (in
    // any collection, in any environment), announces it as one row
    // `updated` with the row's identity - and, for a request or a variable,
    // the collection or environment as parent - and returns true. Returns
    // false and announces nothing when no row has the identifier. The row
    // keeps its identifier whatever the edit does. An edit of an environment
    // may change its variables: a list of that environment's variables
    // treats the update as a reset. Nothing is saved: call persist().

    bool updateRequest(const tarn::UUID& requestID,
                       const std::function<void(APIRequestSpec&)>& edit);
    bool updateEnvironment(const tarn::UUID& environmentID,
                           const std::function<void(APIEnvironmentProfile&)>& edit);
    bool updateVariable(const tarn::UUID& variableID,
                        const std::function<void(KeyValueRow&)>& edit);

    // --- Published fields -------------------------------------------------------
    // Assigning a field only stores it and notifies: screens that edit the
    // workspace through these setters call persist() afterwards.

    QuillerTab selectedTab() const { return m_selectedTab; }
    void setSelectedTab(QuillerTab value);
    const std::vector<APIRequestCollection>& collections() const { return m_collections; }
    void setCollections(std::vector<APIRequestCollection> value);
    const std::optional<tarn::UUID>& selectedCollectionID() const { return m_selectedCollectionID; }
    void setSelectedCollectionID(std::optional<tarn::UUID> value);
    const std::optional<tarn::UUID>& selectedRequestID() const { return m_selectedRequestID; }
    // Switching to another request stops its send in flight.
    void setSelectedRequestID(std::optional<tarn::UUID> value);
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
    // While the stores are read in the background: the workspace lists are
    // empty, nothing is saved (persist() and the history's saves write
    // nothing, so a half-loaded workspace never replaces the user's file) and
    // the screens offer no edit. Falls, announced, once the load has landed.
    bool isLoadingWorkspace() const { return m_isLoadingWorkspace; }

    // --- State and start-up -----------------------------------------------------

    // Saving (see ViewModelSaving.h): persist() saves the workspace at the end
    // of the turn and returns at once; startDueSave() hands what is due to the
    // saver now; flushSaves() blocks until every save is written (the
    // destructor calls it); mayQuit() writes everything at quit and asks
    // before anything is lost, false when the person keeps the application.
    void persist();
    void startDueSave();
    void flushSaves();
    [[nodiscard]] bool mayQuit();
    // Shows the banner for toastDuration; a new toast replaces the current one
    // and gets its own full time. The values of secret variables are masked
    // in it, as in the log; then it is cut to one short sentence (the first
    // line, at most boundedText::toastCharacters characters).
    void showToast(const std::string& message, bool isError);

    // The request whose id is selectedRequestID() in any collection, else the
    // first request of the first collection; nothing when there is none.
    std::optional<RequestIndices> activeRequestIndices() const;
    std::optional<APIRequestSpec> activeRequest() const;
    // The environment whose id is activeEnvironmentID(), else the first one.
    std::optional<APIEnvironmentProfile> activeEnvironment() const;

    // An unsigned 16-bit decimal number with an optional "+" ("-" only for
    // zero), nothing else; nothing for any other text.
    [[nodiscard]] static std::optional<std::uint16_t> parsePort(std::string_view text);

    // --- Secret values ----------------------------------------------------------

    // Where the value of a secret variable of the environment is kept: in the
    // keyring, the private file, only in memory (not stored yet, or a keyring
    // prompt is still open), or unknown (and why). Nothing for a row that is
    // not secret, or whose value is known to be empty.
    std::optional<SecretPlace> secretPlace(const tarn::UUID& environmentID,
                                           const KeyValueRow& row) const;
    // The place as the Environments screen names it, in the view model's
    // language.
    std::string secretPlaceText(SecretPlace place) const;

    // --- Sending and the execution history --------------------------------------

    void sendActiveRequest();
    void recordHistorySuccess(const APIRequestSpec& spec, const HTTPResponseSnapshot& snapshot,
                              const VariableMap& variables);
    void loadHistoryEntry(const RequestHistoryEntry& entry);
    void deleteHistoryEntry(const tarn::UUID& entryID);
    void clearExecutionHistory();

    // --- Editing and the mock-server switch -------------------------------------

    void addRequestToActiveCollection();
    void deleteRequest(const tarn::UUID& requestID, const tarn::UUID& collectionID);
    void toggleProxyServer();

    // --- Imports, exports and the clipboard -------------------------------------

    // Parses and reads the files the command names off the main thread; the
    // request lands in the selected collection when that is done.
    void importCurl(const std::string& text);
    // Parses the document off the main thread (it may be tens of megabytes)
    // and applies it when that is done; `ended` runs then, after its toast.
    // A stop through the handle drops the import: nothing changes, nothing
    // is shown and `ended` does not run.
    tarn::BackgroundTask importOpenAPIOrPostman(const std::string& text,
                                                std::function<void()> ended = nullptr);
    DotEnvImportCount importDotEnv(const std::string& text, const std::string& sourceLabel);
    void importDotEnvFromFile();
    void importDotEnvFromClipboard();
    void exportDotEnvToClipboard(bool maskSecrets);
    void exportDotEnvToFile(bool maskSecrets);
    void copyText(const std::string& text, const std::string& label);
    // Copies what the pretty tab shows: the JSON path's value when the path
    // finds one, else the latest response's pretty body. A large body's path
    // is read in the background only: while that read runs, the copy waits
    // for it and is made when it lands.
    void copyResponseBody();
    // The active request in the snippet language. A secret whose value is
    // unknown keeps its template: the snippet never carries it as empty.
    std::string generatedCodeSnippet() const;
    // Why the snippet keeps a template, when it keeps one of a secret whose
    // value is unknown.
    std::optional<std::string> codeSnippetNote() const;
    // Copies generatedCodeSnippet() and says so, with codeSnippetNote().
    void copyCodeSnippet();
    // jsonPathQuery() applied to the latest response's body; nothing without
    // a response or with a blank query. Computed once per query and response
    // and kept until either is assigned again.
    std::optional<std::string> jsonPathResult() const;
    // Inputs of this size and more are read on a background thread: a path
    // that picks a whole large document prints all of it, and two large
    // bodies take long to compare. The path is read as soon as the query or
    // the response changes, the diff once readResponseDiffInBackground()
    // asks for it; meanwhile the ...IsPending() call says so, and once the
    // value is kept its field (jsonPathResult, responseDiff) is announced.
    // Asked for while pending, the diff is computed where asked, as for
    // smaller inputs; a large body's path never is (the main thread would
    // hold the window for it): it is absent until its read lands, and stays
    // absent should the read fail.
    static constexpr std::size_t readInBackgroundFrom = std::size_t{1} << 20;
    bool jsonPathResultIsPending() const;
    // The line diff of the previous response's pretty body against the latest
    // one's; empty unless both responses are present. Computed once per pair
    // and kept until either is assigned again; the reference is valid until
    // then.
    const std::vector<DiffLineItem>& responseDiff() const;
    // The same rows as one text to show (JSONInspectorEngine::diffListing),
    // kept alike.
    const SharedText& responseDiffListing() const;
    // Starts reading the diff in the background when the bodies are large
    // and it is neither kept nor being read; whether it is being read.
    bool readResponseDiffInBackground();
    bool responseDiffIsPending() const;

    // Opens `url` with the user's browser (or the application for its
    // scheme); shows an error toast when nothing can open it.
    void openURL(const std::string& url);

    // --- GraphQL schema and operation templates ---------------------------------

    // Introspects `spec`, else the active request.
    void fetchGraphQLSchema(const std::optional<APIRequestSpec>& spec = std::nullopt);
    void applyGraphQLTemplate(const GraphQLOperationField& field);

    // --- Collection run and load benchmark --------------------------------------

    void runActiveCollectionSuite();
    void runLoadBenchmark(int totalRequests, int concurrency);

    // --- Event streams: Server-Sent Events and WebSocket ------------------------

    void toggleSSEStream();
    void toggleWebSocket();
    void sendWebSocketMessage();

    // --- MCP server inspection --------------------------------------------------

    void discoverMCPTools();
    void invokeSelectedMCPTool();

    // --- Mock routes, replay, environment variables, launch at login ------------

    void removeMockRoute(const MockRouteRule& route);
    // The mock server itself: a screen that changes mockRoutes() hands it the
    // whole new list.
    MockServerPort& proxyService() const { return *m_ports.mockServer; }
    void replayExchangeInClient(const CapturedProxyExchange& exchange);
    void addVariableToActiveEnvironment(const std::string& key, const std::string& value,
                                        bool isSecret);
    void removeVariable(const tarn::UUID& variableID);
    void toggleLaunchAtLogin(bool enabled);

    // --- Stopping long work -----------------------------------------------------
    // The jobs the screens start: one of each kind at a time, as starting one
    // again stops the one in flight (a send is stopped by switching the active
    // request too, and every job by the view model's end).

    enum class JobKind { send, graphQLFetch, mcpDiscovery, mcpToolCall, collectionRun, benchmark };
    bool isJobRunning(JobKind kind) const;
    // Ends the job quietly: its busy flag falls now, and no toast and no
    // result follow - except that a stopped send is recorded in the history
    // as stopped (it may have reached the server), and a stopped collection
    // run shows the steps it finished and how far it got. Does nothing when
    // none runs.
    void stopJob(JobKind kind);

private:
    // The pieces of the view model's state, each behind its own header.
    friend class ViewModelReads;
    friend class ViewModelSaving;
    friend class ViewModelSecrets;
    friend class ViewModelStreams;

    // The busy flags, each counting the jobs of its kind in flight.
    enum class BusyKind { sending, introspecting, runningCollection, benchmarking, inspectingMCP };

    static BusyKind busyKindOf(JobKind kind);

    // What the end of a job announces after its busy flag has fallen.
    struct Toast {
        std::string message{};
        bool isError = false;
    };
    using JobEnd = std::optional<Toast>;
    // The one place where a job's busy flag falls: after its handler has
    // stored the results, before the toast that announces them.
    void endJob(JobKind kind, JobEnd end);

    // runJob for a job of `kind`, kept in its slot, with its busy flag
    // (described and defined in ViewModelJobTemplates.h).
    template <class Work, class OnSuccess, class OnFailure, class OnStopped>
    void startJob(JobKind kind, Work work, OnSuccess onSuccess, OnFailure onFailure,
                  OnStopped onStopped, std::function<void()> onStop);
    template <class Work, class OnSuccess, class OnFailure, class OnStopped>
    void startJob(JobKind kind, Work work, OnSuccess onSuccess, OnFailure onFailure,
                  OnStopped onStopped);
    template <class Work, class OnSuccess, class OnFailure>
    void startJob(JobKind kind, Work work, OnSuccess onSuccess, OnFailure onFailure);

    template <class T, class V> void assign(T& member, V&& value, Field field) {
        member = std::forward<V>(value);
        notify(Change{.field = field,
                      .kind = viewModelFields::isListField(field) ? ListChangeKind::reset
                                                                  : ListChangeKind::none});
    }
    void notify(const Change& change);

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

    // The text for the view model's language.
    std::string text(std::string_view en, std::string_view tr) const;
    // Raw output from outside as a pane shows it: its last 64 KiB, after a
    // line that says how much was left out.
    std::string paneText(std::string_view raw) const;
    // `text` with the secret values of every environment masked.
    std::string maskSecretValues(std::string_view text) const;
    // Hands the secret values of every environment to the log's mask.
    void shareSecretValues();

    // Raises the kind's flag; the flag falls when the last job of its kind ends.
    void beginBusy(BusyKind kind);
    void endBusy(BusyKind kind);

    // The text a toast shows for what a job threw: a tarn::PlatformError's
    // own description, never the standard library's texts.
    static std::string failureDescription(const std::exception& error);
    // The same with the secrets `logger` knows masked; any thread.
    static std::string maskedFailureDescription(const tarn::TarnAppLogger& logger,
                                                const std::exception& error);

    // proxyPortText() as a port, 8787 when it is not one.
    std::uint16_t portFromText() const;
    // Position of the collection whose id is selectedCollectionID(), else 0;
    // nothing when there is no collection.
    std::optional<std::size_t> selectedCollectionIndex() const;
    // Position of the environment whose id is activeEnvironmentID(); nothing
    // without one (no fallback to the first).
    std::optional<std::size_t> activeEnvironmentIndex() const;
    // The active environment's variable map (empty without one).
    VariableMap activeVariables() const;

    // Posts jobs to the main thread from any thread, dropping each one that
    // runs after the view model is gone. Make it on the main thread; the copy
    // may then travel anywhere.
    std::function<void(tarn::Job)> mainThreadPoster() const;

    // Runs `work(stop)` on the background executor and its outcome on the
    // main thread (described and defined in ViewModelJobTemplates.h).
    template <class Work, class OnSuccess, class OnFailure>
    tarn::BackgroundTask runJob(Work work, OnSuccess onSuccess, OnFailure onFailure);
    // Runs `work` on the background executor and the job it returns on the
    // main thread (dropped once the view model is gone). `work` must not throw.
    [[nodiscard]] tarn::BackgroundTask
    startBackground(std::function<tarn::Job(std::stop_token)> work);
    // Reports a failure to start a job the way runJob reports a failed job.
    void postFailure(std::function<void(JobFailure)> onFailure, JobFailure failure);

    // The ends of a send. `secrets` are the secret values of the environment
    // the request went out with, kept out of the history entry.
    JobEnd sendSucceeded(const APIRequestSpec& spec, HTTPResponseSnapshot snapshot,
                         const VariableMap& variables, const SecretValues& secrets);
    JobEnd sendFailed(const APIRequestSpec& spec, const VariableMap& variables,
                      const SecretValues& secrets, std::chrono::steady_clock::time_point start,
                      JobFailure failure);
    // A send that ended without an answer, failed or stopped: its error entry.
    void recordFailedSend(const APIRequestSpec& spec, const VariableMap& variables,
                          const SecretValues& secrets, std::chrono::steady_clock::time_point start,
                          const std::string& errorMessage);
    void recordSuccessEntry(const APIRequestSpec& spec, const HTTPResponseSnapshot& snapshot,
                            const VariableMap& variables, const SecretValues& secrets);

    // The end of a failed MCP job: the pane shows why, and so does a toast.
    JobEnd mcpFailed(JobFailure failure);

    // Service callbacks, on the main thread.
    void webSocketDisconnected(const std::optional<std::string>& reason);

    // --- Published fields, in declaration order -----------------------------------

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
    bool m_isLoadingWorkspace = false;

    // --- Private state ------------------------------------------------------------

    QuillerViewModelPorts m_ports;
    tarn::TarnAppLogger& m_logger;
    // Watched through weak_ptrs by every job posted back to the main thread.
    std::shared_ptr<void> m_alive = std::make_shared<char>();

    std::unique_ptr<ViewModelObservers> m_observers;

    // The jobs in flight and the counts behind the busy flags.
    std::unique_ptr<ViewModelJobs> m_jobs;

    // The SSE stream and what the services report, fed in batches.
    std::unique_ptr<ViewModelStreams> m_streams;

    // Hides the current toast.
    std::optional<tarn::TimerToken> m_toastTimer;
    // The longest secret value: how far past a toast's cut masking looks.
    std::size_t m_longestSecretBytes = 0;

    // The secret values read from the keychain and where each is kept.
    std::unique_ptr<ViewModelSecrets> m_secrets;

    std::uint64_t m_collectionsRevision = 0;
    // The stores: the start-up read, the saves, the recovery copy at quit.
    std::unique_ptr<ViewModelSaving> m_saving;

    // The derived values, read in the background when they are large.
    std::unique_ptr<ViewModelReads> m_reads;
};

} // namespace quiller
