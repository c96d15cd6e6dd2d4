// State, start-up, observation, saving, toasts and the selection lookups.

#include "QuillerApp/ViewModels/QuillerViewModel.h"

#include "QuillerApp/ViewModels/BoundedText.h"
#include "TarnKit/Localization/TarnLanguagePreference.h"
#include "TarnKit/Localization/TarnText.h"
#include "TarnKit/Platform/Numbers.h"
#include "TarnKit/Utilities/TarnAppLogger.h"
#include "TarnKit/Utilities/TarnByteFormatter.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace quiller {
namespace {

tarn::TarnAppLogger& loggerOf(const QuillerViewModelPorts& ports) {
    return ports.logger != nullptr ? *ports.logger : tarn::TarnAppLogger::shared("Quiller");
}

void requirePorts(const QuillerViewModelPorts& ports) {
    if (!ports.main || !ports.background || !ports.clock || !ports.clipboard || !ports.filePanels ||
        !ports.launchAtLogin || !ports.urlOpener || !ports.workspaceStore || !ports.historyStore ||
        !ports.requestExecution || !ports.collectionRunner || !ports.mcpInspector ||
        !ports.mockServer || !ports.webSocket)
        throw std::invalid_argument("QuillerViewModel needs every port");
}

} // namespace

QuillerViewModel::QuillerViewModel(QuillerViewModelPorts ports)
    : m_ports((requirePorts(ports), std::move(ports))), m_logger(loggerOf(m_ports)) {
    m_language = m_ports.language ? *m_ports.language : tarn::language::current();
    m_launchAtLogin = m_ports.launchAtLogin->isEnabled();
    m_workspaceWrittenAt = m_ports.clock->wallNow();

    m_workspaceSaver = std::make_unique<tarn::LatestSnapshotSaver<QuillerWorkspaceSnapshot>>(
        m_ports.background,
        [store = m_ports.workspaceStore](const QuillerWorkspaceSnapshot& snapshot) {
            store->saveSnapshot(snapshot);
        },
        // From the saver's thread: the snapshot that waited for the write.
        [this, post = mainThreadPoster()] {
            post([this] { takeWorkspaceSnapshot(SnapshotTiming::whenSaverFree); });
        },
        saveOutcomeHandler(SavedFile::workspace));
    m_historySaver = std::make_unique<tarn::LatestSnapshotSaver<HistoryWrite>>(
        m_ports.background,
        [store = m_ports.historyStore](const HistoryWrite& write) {
            if (write.entries)
                store->save(*write.entries);
            else
                store->clear();
        },
        nullptr, saveOutcomeHandler(SavedFile::history));

    const std::optional<std::uintmax_t> workspaceBytes = m_ports.workspaceStore->storedFileBytes();
    const std::optional<std::uintmax_t> historyBytes = m_ports.historyStore->storedFileBytes();
    if (m_ports.loadStoresInBackground) {
        // A workspace of hundreds of megabytes takes seconds to read: the
        // window shows meanwhile, and saves wait until it has landed.
        m_isLoadingWorkspace = true;
        m_storesRead =
            runJob([workspace = m_ports.workspaceStore, history = m_ports.historyStore](
                       std::stop_token) { return readStores(*workspace, *history); },
                   [this](StoredState stored) { applyStoredState(std::move(stored)); },
                   [this](const JobFailure& failure) { storedStateFailed(failure.description); });
    } else {
        applyStoredState(readStores(*m_ports.workspaceStore, *m_ports.historyStore));
    }
    if (workspaceBytes >= unusuallyLargeFileBytes || historyBytes >= unusuallyLargeFileBytes)
        mainThreadPoster()([this, workspaceBytes, historyBytes] {
            announceLargeFiles(workspaceBytes, historyBytes);
        });

    // The services call back on their own threads; each callback hops to the
    // main thread and is dropped there once the view model is gone.
    // Exchanges and frames come in batches, at most one job a frame.
    m_exchangeFeed = std::make_unique<tarn::MainThreadFeed<CapturedProxyExchange>>(
        m_ports.main, maxCapturedExchanges, [this](std::deque<CapturedProxyExchange> batch) {
            prependRows(m_capturedExchanges, Field::capturedExchanges, std::move(batch),
                        maxCapturedExchanges);
        });
    m_ports.mockServer->setExchangeHandler(m_exchangeFeed->sender());
    // A new connection clears the list (toggleWebSocket).
    m_wsFeed = std::make_unique<tarn::MainThreadFeed<WebSocketFrameItem>>(
        m_ports.main, maxStreamRows, [this](std::deque<WebSocketFrameItem> batch) {
            prependRows(m_wsFrames, Field::wsFrames, std::move(batch), maxStreamRows);
        });
    m_ports.webSocket->setMessageHandler(m_wsFeed->sender());
    const auto post = mainThreadPoster();
    m_ports.webSocket->setDisconnectHandler([this, post](std::optional<std::string> reason) {
        post([this, reason = std::move(reason)] { webSocketDisconnected(reason); });
    });
}

QuillerViewModel::StoredState QuillerViewModel::readStores(WorkspaceStorePort& workspace,
                                                           HistoryStorePort& history) {
    StoredState stored;
    // The keychain may be slow to answer, or never: its values follow.
    stored.workspace = workspace.loadDeferringSecrets();
    stored.workspaceCopy = workspace.setUnreadableFileAside();
    stored.history = history.load();
    stored.historyCopy = history.setUnreadableFileAside();
    stored.keychainCopy = workspace.tidyKeychainFile();
    // Each copy is announced once: the toast follows at once.
    stored.recoveryCopies = workspace.recoveryCopies();
    if (!stored.recoveryCopies.empty())
        workspace.rememberAnnounced(stored.recoveryCopies);
    stored.unwritableReason = workspace.unwritableReason();
    return stored;
}

void QuillerViewModel::applyStoredState(StoredState stored) {
    QuillerWorkspacePayload& payload = stored.workspace.payload;
    std::vector<APIRequestCollection> collections = payload.collections.empty()
                                                        ? APIRequestCollection::starterCollections()
                                                        : std::move(payload.collections);
    std::optional<tarn::UUID> selectedCollectionID;
    std::optional<tarn::UUID> selectedRequestID;
    if (!collections.empty()) {
        selectedCollectionID = collections.front().id;
        if (!collections.front().requests.empty())
            selectedRequestID = collections.front().requests.front().id;
    }
    std::vector<APIEnvironmentProfile> environments =
        payload.environments.empty() ? APIEnvironmentProfile::defaultEnvironments()
                                     : std::move(payload.environments);
    // A saved identifier is kept even when no environment has it any more;
    // activeEnvironment() falls back to the first one.
    std::optional<tarn::UUID> activeEnvironmentID = payload.activeEnvironmentID;
    if (!activeEnvironmentID && !environments.empty())
        activeEnvironmentID = environments.front().id;

    // The selection follows the lists it points into, so that no observer
    // sees it point at nothing.
    setCollections(std::move(collections));
    setSelectedCollectionID(selectedCollectionID);
    setSelectedRequestID(selectedRequestID);
    setEnvironments(std::move(environments));
    setActiveEnvironmentID(activeEnvironmentID);
    shareSecretValues();
    setMockRoutes(std::move(payload.mockRoutes));
    setProxyPortText(tarn::numbers::formatInteger(payload.proxyPort));
    setExecutionHistory(std::move(stored.history));
    // After construction, so that whoever observes the view model by then
    // sees the toast appear.
    const bool secretsToRead = stored.workspace.secretsToRead;
    if (stored.workspaceCopy || stored.historyCopy || stored.keychainCopy ||
        !stored.recoveryCopies.empty() || stored.unwritableReason) {
        // Only the findings travel on.
        stored.workspace = {};
        stored.history.clear();
        mainThreadPoster()([this, stored = std::move(stored)] { announceFilesSetAside(stored); });
    }

    m_ports.mockServer->updateMockRoutes(m_mockRoutes);
    if (m_isLoadingWorkspace)
        assign(m_isLoadingWorkspace, false, Field::isLoadingWorkspace);
    if (secretsToRead)
        readStoredSecrets();
}

void QuillerViewModel::storedStateFailed(const std::string& reason) {
    // Whatever it was, the files hold the user's work: nothing this run
    // shows may replace them.
    m_savingDisabled = true;
    m_logger.error("The workspace and history could not be loaded (" + reason +
                       "); nothing is saved in this run",
                   "workspace");
    applyStoredState(StoredState{.workspace = {QuillerWorkspacePayload::defaults(), false}});
    showToast(text("The workspace could not be loaded (" + reason +
                       "). Its file is left as it is, and changes made now are not saved.",
                   "Çalışma alanı yüklenemedi (" + reason +
                       "). Dosyası olduğu gibi bırakıldı; şimdi yapılan değişiklikler "
                       "kaydedilmeyecek."),
              true);
}

void QuillerViewModel::announceLargeFiles(std::optional<std::uintmax_t> workspaceBytes,
                                          std::optional<std::uintmax_t> historyBytes) {
    const auto size = [](std::uintmax_t bytes) {
        return tarn::TarnByteFormatter::format(static_cast<std::int64_t>(bytes));
    };
    std::string message;
    if (workspaceBytes >= unusuallyLargeFileBytes)
        message = text("The workspace file is unusually large (" + size(*workspaceBytes) +
                           "); it takes a while to load.",
                       "Çalışma alanı dosyası alışılmadık derecede büyük (" +
                           size(*workspaceBytes) + "); yüklenmesi biraz sürer.");
    if (historyBytes >= unusuallyLargeFileBytes) {
        if (!message.empty())
            message += ' ';
        message += text("The history file is unusually large (" + size(*historyBytes) +
                            "); only its newest entries are read.",
                        "Geçmiş dosyası alışılmadık derecede büyük (" + size(*historyBytes) +
                            "); yalnızca en yeni kayıtları okunur.");
    }
    m_logger.warn(message, "workspace");
    showToast(message, false);
}

QuillerViewModel::~QuillerViewModel() {
    // Nobody observes a view model that goes; the send still in flight is
    // recorded as stopped, as every other way of abandoning it records it.
    m_observers.clear();
    stopJob(JobKind::send);
    // Whatever the jobs would still report finds nobody; the services live on
    // with the process. A hide timer still pending would only find the view
    // model gone.
    for (const KeptJob& job : m_jobs)
        job.task.requestStop();
    if (m_sseTask)
        m_sseTask->requestStop();
    if (m_toastTimer)
        m_ports.main->cancel(*m_toastTimer);
    if (m_keyringWaitTimer)
        m_ports.main->cancel(*m_keyringWaitTimer);
    // Its answer has nobody left to fill in.
    m_secretsRead.requestStop();
    if (m_moveToKeyringTimer)
        m_ports.main->cancel(*m_moveToKeyringTimer);
    m_moveToKeyring.requestStop();
    m_storesRead.requestStop();
    // The last edits reach the files before the state that holds them goes.
    flushSaves();
}

// --- Observation ---------------------------------------------------------------------

QuillerViewModel::ObserverToken QuillerViewModel::addObserver(Observer observer) {
    const ObserverToken token = ++m_nextObserverToken;
    m_observers.push_back(ObserverEntry{token, std::move(observer)});
    return token;
}

void QuillerViewModel::removeObserver(ObserverToken token) {
    const auto found = std::find_if(m_observers.begin(), m_observers.end(),
                                    [token](const ObserverEntry& e) { return e.token == token; });
    if (found == m_observers.end())
        return;
    if (m_notifyDepth > 0) {
        // The list is being walked: leave a hole and close it afterwards.
        found->observer = nullptr;
        m_observersNeedCompaction = true;
    } else {
        m_observers.erase(found);
    }
}

void QuillerViewModel::notify(const Change& change) {
    m_collectionPieces.changed(change);
    if (change.field == Field::collections)
        ++m_collectionsRevision;
    // Before the observers run: they may read the derived values at once.
    if (change.field == Field::latestResponse || change.field == Field::jsonPathQuery)
        jsonPathInputsChanged();
    if (change.field == Field::latestResponse || change.field == Field::previousResponse) {
        m_responseDiff.reset();
        m_responseDiffListing.reset();
        ++m_diffRead.generation;
        m_diffRead.pending = false;
    }
    ++m_notifyDepth;
    // By index and up to the size at the start: observers added meanwhile
    // wait for the next change, and the vector may grow under us.
    const std::size_t count = m_observers.size();
    try {
        for (std::size_t i = 0; i < count; ++i) {
            if (m_observers[i].observer) {
                // A copy, so an observer that removes itself stays alive
                // until it returns.
                const Observer observer = m_observers[i].observer;
                observer(change);
            }
        }
    } catch (...) {
        --m_notifyDepth;
        throw;
    }
    if (--m_notifyDepth == 0 && m_observersNeedCompaction) {
        std::erase_if(m_observers, [](const ObserverEntry& e) { return !e.observer; });
        m_observersNeedCompaction = false;
    }
}

// --- Saving, toasts, lookups ---------------------------------------------------------

std::optional<std::uint16_t> QuillerViewModel::parsePort(std::string_view text) {
    const auto value = tarn::numbers::parseInteger(text);
    if (!value || *value < 0 || *value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(*value);
}

std::uint16_t QuillerViewModel::portFromText() const {
    return parsePort(m_proxyPortText).value_or(defaultProxyPort);
}

void QuillerViewModel::persist() {
    // Screens call this after every edit, a secret variable's included.
    shareSecretValues();
    // Until the stored workspace has landed, what is here is not the user's
    // workspace: writing it would replace theirs.
    if (m_isLoadingWorkspace || m_savingDisabled)
        return;
    // Screens call this on every keystroke: the snapshot waits for the end of
    // the turn and is taken once for every persist() of it.
    m_workspaceSnapshotDue = true;
    // A large save waits for a pause in the edits: this edit starts it anew.
    if (m_largeSavePause)
        deferLargeSave(LargeSavePause::restart);
    if (m_workspaceSnapshotPosted)
        return;
    m_workspaceSnapshotPosted = true;
    m_ports.main->post(tarn::guarded(m_alive, [this] {
        m_workspaceSnapshotPosted = false;
        takeWorkspaceSnapshot(SnapshotTiming::whenSaverFree);
    }));
}

void QuillerViewModel::takeWorkspaceSnapshot(SnapshotTiming timing) {
    if (!m_workspaceSnapshotDue)
        return;
    // A snapshot taken now would only wait behind the write and be replaced:
    // the saver calls back when it is done, and the snapshot is taken then.
    if (timing == SnapshotTiming::whenSaverFree && m_workspaceSaver->isBusy())
        return;
    // The changed requests are copied here, on the main thread: a body of
    // megabytes is not copied per keystroke, and its file is not rewritten
    // per keystroke either.
    if (timing == SnapshotTiming::whenSaverFree && !m_largeSaveReleased &&
        m_collectionPieces.changedBytes(m_collections) >= largeSaveBytes) {
        deferLargeSave(LargeSavePause::keep);
        return;
    }
    cancelLargeSaveTimers();
    m_largeSaveReleased = false;
    m_workspaceSnapshotDue = false;
    // The collections that did not change since the last snapshot are shared
    // with it, not copied; the rest of the workspace is small.
    m_workspaceSaver->submit(
        QuillerWorkspaceSnapshot{.collections = m_collectionPieces.take(m_collections),
                                 .environments = m_environments,
                                 .activeEnvironmentID = m_activeEnvironmentID,
                                 .mockRoutes = m_mockRoutes,
                                 .proxyPort = portFromText()});
}

void QuillerViewModel::deferLargeSave(LargeSavePause pause) {
    const auto release = [this] { return tarn::guarded(m_alive, [this] { releaseLargeSave(); }); };
    if (m_largeSavePause && pause == LargeSavePause::restart) {
        m_ports.main->cancel(*m_largeSavePause);
        m_largeSavePause.reset();
    }
    if (!m_largeSavePause)
        m_largeSavePause = m_ports.main->postAfter(largeSavePause, release());
    if (!m_largeSaveDeadline)
        m_largeSaveDeadline = m_ports.main->postAfter(largeSaveDelay, release());
}

void QuillerViewModel::releaseLargeSave() {
    if (!m_largeSavePause && !m_largeSaveDeadline)
        return;
    cancelLargeSaveTimers();
    m_largeSaveReleased = m_workspaceSnapshotDue;
    takeWorkspaceSnapshot(SnapshotTiming::whenSaverFree);
}

void QuillerViewModel::cancelLargeSaveTimers() {
    for (std::optional<tarn::TimerToken>* timer : {&m_largeSavePause, &m_largeSaveDeadline}) {
        if (*timer)
            m_ports.main->cancel(**timer);
        timer->reset();
    }
}

void QuillerViewModel::saveHistory() {
    if (m_isLoadingWorkspace || m_savingDisabled)
        return;
    m_historySaver->submit(HistoryWrite{m_executionHistory});
}

void QuillerViewModel::flushSaves() {
    // Quitting never waits on a keyring prompt: such a secret goes to the
    // private file.
    m_ports.workspaceStore->stopWaitingForKeychain();
    takeWorkspaceSnapshot(SnapshotTiming::atOnce);
    m_workspaceSaver->flush();
    m_historySaver->flush();
    // Nothing tries again after this: what the last save could not write is
    // kept aside for the next start to name.
    if (std::optional<QuillerWorkspaceSnapshot> unwritten = m_workspaceSaver->takeUnwritten())
        (void)keepRecoveryCopy(*unwritten);
}

void QuillerViewModel::shareSecretValues() {
    // Every environment's secret values, not only the active one's: a value
    // is no less secret for its environment being switched off.
    std::vector<std::string> values;
    m_longestSecretBytes = 0;
    for (const APIEnvironmentProfile& environment : m_environments)
        for (std::string& value : RequestHistoryEngine::secretValues(&environment)) {
            m_longestSecretBytes = std::max(m_longestSecretBytes, value.size());
            values.push_back(std::move(value));
        }
    m_logger.setSecretValues(std::move(values));
}

std::string QuillerViewModel::maskSecretValues(std::string_view text) const {
    return m_logger.maskSecretValues(text);
}

std::string QuillerViewModel::maskedFailureDescription(const tarn::TarnAppLogger& logger,
                                                       const std::exception& error) {
    return logger.maskSecretValues(failureDescription(error));
}

void QuillerViewModel::showToast(const std::string& message, bool isError) {
    // One short sentence, however much the message quotes: masked first, then
    // cut. Only the beginning is masked: as far as the sentence reaches plus
    // the longest secret, so that a value starting within the sentence is
    // masked whole. Only the last that many bytes of what was masked can end
    // in part of a value; when the sentence reaches into them (masking made
    // the text shorter), a longer beginning is masked.
    const std::size_t longest = m_longestSecretBytes;
    std::size_t end = boundedText::firstLineReach(message) + longest;
    std::string masked;
    for (;;) {
        masked = maskSecretValues(std::string_view(message).substr(0, end));
        if (end >= message.size() || boundedText::firstLineReach(masked) + longest <= masked.size())
            break;
        end *= 2;
    }
    setToastMessage(boundedText::firstLine(masked));
    setToastIsError(isError);
    if (m_toastTimer)
        m_ports.main->cancel(*m_toastTimer);
    m_toastTimer = m_ports.main->postAfter(toastDuration, tarn::guarded(m_alive, [this] {
                                               m_toastTimer.reset();
                                               setToastMessage(std::nullopt);
                                           }));
}

std::string QuillerViewModel::text(std::string_view en, std::string_view tr) const {
    return tarn::tarnText(en, tr, m_language);
}

std::string QuillerViewModel::paneText(std::string_view raw) const {
    const boundedText::Tail tail = boundedText::lastBytes(raw);
    if (tail.leftOut == 0)
        return std::string(raw);
    const std::string n = tarn::numbers::formatInteger(static_cast<long long>(tail.leftOut));
    std::string shown =
        text("[" + n + " earlier bytes left out]", "[önceki " + n + " bayt gösterilmiyor]");
    shown += '\n';
    shown += tail.kept;
    return shown;
}

std::optional<QuillerViewModel::RequestIndices> QuillerViewModel::activeRequestIndices() const {
    if (m_selectedRequestID) {
        for (std::size_t col = 0; col < m_collections.size(); ++col) {
            const auto& requests = m_collections[col].requests;
            for (std::size_t req = 0; req < requests.size(); ++req) {
                if (requests[req].id == *m_selectedRequestID)
                    return RequestIndices{col, req};
            }
        }
    }
    if (!m_collections.empty() && !m_collections.front().requests.empty())
        return RequestIndices{0, 0};
    return std::nullopt;
}

std::optional<APIRequestSpec> QuillerViewModel::activeRequest() const {
    const auto indices = activeRequestIndices();
    if (!indices)
        return std::nullopt;
    return m_collections[indices->col].requests[indices->req];
}

std::optional<APIEnvironmentProfile> QuillerViewModel::activeEnvironment() const {
    if (const auto index = activeEnvironmentIndex())
        return m_environments[*index];
    if (m_environments.empty())
        return std::nullopt;
    return m_environments.front();
}

VariableMap QuillerViewModel::activeVariables() const {
    return EnvironmentTemplateEngine::variableMap(activeEnvironment());
}

std::optional<std::size_t> QuillerViewModel::selectedCollectionIndex() const {
    if (m_collections.empty())
        return std::nullopt;
    if (m_selectedCollectionID) {
        for (std::size_t i = 0; i < m_collections.size(); ++i) {
            if (m_collections[i].id == *m_selectedCollectionID)
                return i;
        }
    }
    return 0;
}

std::optional<std::size_t> QuillerViewModel::activeEnvironmentIndex() const {
    if (m_activeEnvironmentID) {
        for (std::size_t i = 0; i < m_environments.size(); ++i) {
            if (m_environments[i].id == *m_activeEnvironmentID)
                return i;
        }
    }
    return std::nullopt;
}

// --- Busy flags ----------------------------------------------------------------------

void QuillerViewModel::beginBusy(BusyKind kind) {
    ++m_busyCounts[static_cast<std::size_t>(kind)];
    switch (kind) {
    case BusyKind::sending:
        setIsSending(true);
        break;
    case BusyKind::introspecting:
        setIsIntrospectingGraphQL(true);
        break;
    case BusyKind::runningCollection:
        setIsRunningCollection(true);
        break;
    case BusyKind::benchmarking:
        setIsBenchmarking(true);
        break;
    case BusyKind::inspectingMCP:
        setIsInspectingMCP(true);
        break;
    }
}

void QuillerViewModel::endBusy(BusyKind kind) {
    int& count = m_busyCounts[static_cast<std::size_t>(kind)];
    if (count > 0)
        --count;
    if (count > 0)
        return;
    switch (kind) {
    case BusyKind::sending:
        setIsSending(false);
        break;
    case BusyKind::introspecting:
        setIsIntrospectingGraphQL(false);
        break;
    case BusyKind::runningCollection:
        setIsRunningCollection(false);
        break;
    case BusyKind::benchmarking:
        setIsBenchmarking(false);
        break;
    case BusyKind::inspectingMCP:
        setIsInspectingMCP(false);
        break;
    }
}

QuillerViewModel::BusyKind QuillerViewModel::busyKindOf(JobKind kind) {
    switch (kind) {
    case JobKind::send:
        return BusyKind::sending;
    case JobKind::graphQLFetch:
        return BusyKind::introspecting;
    case JobKind::mcpDiscovery:
    case JobKind::mcpToolCall:
        return BusyKind::inspectingMCP;
    case JobKind::collectionRun:
        return BusyKind::runningCollection;
    case JobKind::benchmark:
        return BusyKind::benchmarking;
    }
    return BusyKind::sending;
}

bool QuillerViewModel::isJobRunning(JobKind kind) const {
    return m_jobs[static_cast<std::size_t>(kind)].running;
}

void QuillerViewModel::stopJob(JobKind kind) {
    KeptJob& job = m_jobs[static_cast<std::size_t>(kind)];
    if (!job.running)
        return;
    job.task.requestStop();
    // The generation stays, so that a collection run's last steps still land.
    job.running = false;
    const std::function<void()> onStop = std::exchange(job.onStop, nullptr);
    endJob(kind, std::nullopt);
    if (onStop)
        onStop();
}

void QuillerViewModel::endJob(JobKind kind, JobEnd end) {
    endBusy(busyKindOf(kind));
    if (end)
        showToast(end->message, end->isError);
}

// --- Jobs ----------------------------------------------------------------------------

std::function<void(tarn::Job)> QuillerViewModel::mainThreadPoster() const {
    return [main = m_ports.main, alive = std::weak_ptr<void>(m_alive)](tarn::Job job) {
        main->post(tarn::guarded(alive, std::move(job)));
    };
}

tarn::BackgroundTask
QuillerViewModel::startBackground(std::function<tarn::Job(std::stop_token)> work) {
    return m_ports.background->start(
        [work = std::move(work), post = mainThreadPoster()](std::stop_token stop) {
            tarn::Job then;
            try {
                then = work(std::move(stop));
            } catch (...) {
                // runJob never lets an exception out; should a result fail to
                // copy, there is nothing left to report it to.
                return;
            }
            post(std::move(then));
        });
}

void QuillerViewModel::postFailure(std::function<void(JobFailure)> onFailure, JobFailure failure) {
    mainThreadPoster()([this, onFailure = std::move(onFailure), failure = std::move(failure)] {
        JobFailure masked = failure;
        masked.description = maskSecretValues(masked.description);
        onFailure(masked);
    });
}

// --- Service callbacks ---------------------------------------------------------------

void QuillerViewModel::webSocketDisconnected(const std::optional<std::string>& reason) {
    setIsWSConnected(false);
    if (!reason || reason->empty())
        return;
    // Names the facility itself, so it is the same in every language.
    showToast("WebSocket: " + *reason, true);
    // The console keeps it once the toast has gone; one short sentence, as
    // the server's words may be long.
    setWsCloseReason(boundedText::firstLine(maskSecretValues(*reason)));
}

} // namespace quiller
