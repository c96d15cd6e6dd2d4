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

#include "QuillerApp/ViewModels/QuillerViewModelPorts.h"
#include "QuillerApp/ViewModels/RunnerUIState.h"
#include "QuillerApp/ViewModels/ViewModelLimits.h"
#include "QuillerApp/ViewModels/ViewModelOptions.h"
#include "QuillerApp/ViewModels/ViewModelPublishedFields.h"
#include "QuillerCore/Engine/EnvironmentTemplateEngine.h"
#include "QuillerCore/Engine/JSONInspectorEngine.h"
#include "QuillerCore/Engine/RequestHistoryEngine.h"
#include "TarnKit/Concurrency/Executors.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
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
struct DropStoppedResult;
struct JobFailure;

// The limits (QuillerViewModel::maxResponseHistory...) are in ViewModelLimits.h,
// the published fields with their getters and setters in
// ViewModelPublishedFields.h.
class QuillerViewModel final : public ViewModelLimits, public ViewModelPublishedFields {
public:
    // The published fields and the change records: see QuillerViewModelChange.h.
    using Field = QuillerViewModelField;
    using Change = ViewModelChange;
    static constexpr std::size_t fieldCount = viewModelFields::fieldCount;

    using Observer = std::function<void(const Change&)>;
    using ObserverToken = std::uint64_t;

    // What a .env import did: entries parsed, and how many of them looked secret.
    struct DotEnvImportCount {
        int imported = 0;
        int secrets = 0;
        friend bool operator==(const DotEnvImportCount&, const DotEnvImportCount&) = default;
    };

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

    // --- Published fields: the rest is in ViewModelPublishedFields.h -----------
    // Switching to another request stops its send in flight.
    void setSelectedRequestID(std::optional<tarn::UUID> value);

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
    void showToast(const std::string& message, ToastKind kind);
    // A one-time notice the person must not miss (where a file is kept):
    // shown at once, masked as a toast is and cut at
    // boundedText::noticeCharacters, until the person dismisses it. A notice
    // not dismissed yet comes back when a newer one is closed, and when a
    // toast shown over it has had its time.
    void showNotice(const std::string& message, ToastKind kind);
    // The person closes the notice shown; the one before it, if any, follows.
    // Nothing while a toast shows.
    void dismissToast();

    // The request whose id is selectedRequestID() in any collection, else the
    // first request of the first collection; nothing when there is none.
    std::optional<RequestIndices> activeRequestIndices() const;
    std::optional<APIRequestSpec> activeRequest() const;
    // An unchanging copy of the request `id` that the saver shares, possibly
    // older than the request (compare before use); null when there is none.
    // Lets a screen keep a large text over several turns without copying it.
    std::shared_ptr<const APIRequestSpec> savedRequestCopy(const tarn::UUID& id) const;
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
    void exportDotEnvToClipboard(SecretMasking masking);
    void exportDotEnvToFile(SecretMasking masking);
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
    // The values derived from the latest responses, and when each is read in
    // the background (from readInBackgroundFrom bytes): see ViewModelReads.h.
    // jsonPathQuery() applied to the latest response's body; nothing without
    // a response, with a blank query, or when the path finds nothing.
    std::optional<std::string> jsonPathResult() const;
    static constexpr std::size_t readInBackgroundFrom = std::size_t{1} << 20;
    bool jsonPathResultIsPending() const;
    // The line diff of the previous response's pretty body against the latest
    // one's; empty unless both are present. Valid until either is assigned.
    const std::vector<DiffLineItem>& responseDiff() const;
    // The same rows as one text to show (JSONInspectorEngine::diffListing).
    const SharedText& responseDiffListing() const;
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
    // The runner screen's settings, which outlive the screen.
    RunnerUIState& runnerUIState() { return m_runnerUIState; }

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
    friend class ViewModelSendEnds;
    friend class ViewModelStreams;

    // The busy flags, each counting the jobs of its kind in flight.
    enum class BusyKind { sending, introspecting, runningCollection, benchmarking, inspectingMCP };

    static BusyKind busyKindOf(JobKind kind);

    // What the end of a job announces after its busy flag has fallen.
    struct Toast {
        std::string message{};
        ToastKind kind = ToastKind::info;
    };
    using JobEnd = std::optional<Toast>;
    // The one place where a job's busy flag falls: after its handler has
    // stored the results, before the toast that announces them.
    void endJob(JobKind kind, JobEnd end);

    // runJob for a job of `kind`, kept in its slot, with its busy flag
    // (described and defined in ViewModelJobTemplates.h).
    template <class Work, class OnSuccess, class OnFailure, class OnStopped = DropStoppedResult>
    void startJob(JobKind kind, Work work, OnSuccess onSuccess, OnFailure onFailure,
                  OnStopped onStopped = {}, std::function<void()> onStop = nullptr);

    // Tells the saving, the background reads and the observers.
    void notify(const Change& change) override;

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

    // The end of a failed MCP job: the pane shows why, and so does a toast.
    JobEnd mcpFailed(JobFailure failure);
    // The command whose discovery found mcpTools().
    std::string m_mcpToolsCommandLine;
    RunnerUIState m_runnerUIState;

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
    // The notices not dismissed yet, the newest (the one shown) last.
    std::vector<Toast> m_notices;
    // The message masked and cut to `characters`.
    std::string bannerText(const std::string& message, std::size_t characters) const;
    // The newest notice not dismissed, else nothing.
    void showNewestNotice();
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
