// State, start-up, observation, saving, toasts and the selection lookups.

#include "QuillerApp/ViewModels/QuillerViewModel.h"

#include "QuillerApp/ViewModels/BoundedText.h"
#include "QuillerApp/ViewModels/ViewModelJobTemplates.h"
#include "QuillerApp/ViewModels/ViewModelJobs.h"
#include "QuillerApp/ViewModels/ViewModelListSteps.h"
#include "QuillerApp/ViewModels/ViewModelObservers.h"
#include "QuillerApp/ViewModels/ViewModelReads.h"
#include "QuillerApp/ViewModels/ViewModelSaving.h"
#include "QuillerApp/ViewModels/ViewModelSecrets.h"
#include "QuillerApp/ViewModels/ViewModelStreams.h"
#include "TarnKit/Base/Numbers.h"
#include "TarnKit/Localization/TarnLanguagePreference.h"
#include "TarnKit/Localization/TarnText.h"
#include "TarnKit/Utilities/TarnAppLogger.h"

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
    : m_ports((requirePorts(ports), std::move(ports))), m_logger(loggerOf(m_ports)),
      m_observers(std::make_unique<ViewModelObservers>()),
      m_jobs(std::make_unique<ViewModelJobs>()),
      m_streams(std::make_unique<ViewModelStreams>(*this)),
      m_secrets(std::make_unique<ViewModelSecrets>(*this)),
      m_saving(std::make_unique<ViewModelSaving>(*this)),
      m_reads(std::make_unique<ViewModelReads>(*this)) {
    m_language = m_ports.language ? *m_ports.language : tarn::language::current();
    m_launchAtLogin = m_ports.launchAtLogin->isEnabled();
    m_saving->start();

    m_streams->connectServices();
}

QuillerViewModel::~QuillerViewModel() {
    // Nobody observes a view model that goes; the send still in flight is
    // recorded as stopped, as every other way of abandoning it records it.
    m_observers->clear();
    stopJob(JobKind::send);
    // Whatever the jobs would still report finds nobody; the services live on
    // with the process. A hide timer still pending would only find the view
    // model gone.
    m_jobs->requestStopAll();
    m_streams->stop();
    if (m_toastTimer)
        m_ports.main->cancel(*m_toastTimer);
    m_secrets->stop();
    m_saving->stop();
    // The last edits reach the files before the state that holds them goes.
    flushSaves();
}

// --- Observation ---------------------------------------------------------------------

QuillerViewModel::ObserverToken QuillerViewModel::addObserver(Observer observer) {
    return m_observers->add(std::move(observer));
}

void QuillerViewModel::removeObserver(ObserverToken token) {
    m_observers->remove(token);
}

void QuillerViewModel::notify(const Change& change) {
    m_saving->collectionsChanged(change);
    if (change.field == Field::collections)
        ++m_collectionsRevision;
    // Before the observers run: they may read the derived values at once.
    if (change.field == Field::latestResponse || change.field == Field::jsonPathQuery)
        m_reads->jsonPathInputsChanged();
    if (change.field == Field::latestResponse || change.field == Field::previousResponse)
        m_reads->responsesChanged();
    m_observers->tell(change);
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
    m_saving->persist();
}

void QuillerViewModel::flushSaves() {
    m_saving->flushSaves();
}

bool QuillerViewModel::mayQuit() {
    return m_saving->mayQuit();
}

void QuillerViewModel::startDueSave() {
    m_saving->takeWorkspaceSnapshot(SnapshotTiming::whenSaverFree);
}

void QuillerViewModel::setSelectedRequestID(std::optional<tarn::UUID> value) {
    const auto activeID = [this]() -> std::optional<tarn::UUID> {
        const auto at = activeRequestIndices();
        return at ? std::optional(m_collections[at->col].requests[at->req].id) : std::nullopt;
    };
    const std::optional<tarn::UUID> before = activeID();
    if (value != m_selectedRequestID) {
        stopJob(JobKind::send);
        m_saving->releaseLargeSave();
    }
    assign(m_selectedRequestID, value, Field::selectedRequestID);
    // The filter was typed for the request that was shown: kept, it would
    // silently filter the next request's response.
    if (activeID() != before && !m_jsonPathQuery.empty())
        setJsonPathQuery({});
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

std::string QuillerViewModel::bannerText(const std::string& message, std::size_t characters) const {
    // One short sentence, however much the message quotes: masked first, then
    // cut. Only the beginning is masked: as far as the sentence reaches plus
    // the longest secret, so that a value starting within the sentence is
    // masked whole. Only the last that many bytes of what was masked can end
    // in part of a value; when the sentence reaches into them (masking made
    // the text shorter), a longer beginning is masked.
    const std::size_t longest = m_longestSecretBytes;
    std::size_t end = boundedText::firstLineReach(message, characters) + longest;
    std::string masked;
    for (;;) {
        masked = maskSecretValues(std::string_view(message).substr(0, end));
        if (end >= message.size() ||
            boundedText::firstLineReach(masked, characters) + longest <= masked.size())
            break;
        end *= 2;
    }
    return boundedText::firstLine(masked, characters);
}

void QuillerViewModel::showToast(const std::string& message, ToastKind kind) {
    setToastMessage(bannerText(message, boundedText::toastCharacters));
    setToastIsError(kind == ToastKind::error);
    if (toastIsDismissable())
        setToastIsDismissable(false);
    if (m_toastTimer)
        m_ports.main->cancel(*m_toastTimer);
    m_toastTimer = m_ports.main->postAfter(toastDuration, tarn::guarded(m_alive, [this] {
                                               m_toastTimer.reset();
                                               showNewestNotice();
                                           }));
}

void QuillerViewModel::showNotice(const std::string& message, ToastKind kind) {
    m_notices.push_back(Toast{bannerText(message, boundedText::noticeCharacters), kind});
    // News at once: a toast shown goes, and an older notice comes back once
    // this one is closed.
    if (m_toastTimer) {
        m_ports.main->cancel(*m_toastTimer);
        m_toastTimer.reset();
    }
    showNewestNotice();
}

void QuillerViewModel::dismissToast() {
    if (!toastIsDismissable() || m_notices.empty())
        return;
    m_notices.pop_back();
    showNewestNotice();
}

void QuillerViewModel::showNewestNotice() {
    if (m_notices.empty()) {
        setToastMessage(std::nullopt);
        setToastIsDismissable(false);
        return;
    }
    // The older ones wait under it, unread: it says how many, so that one
    // never passes for the only one.
    std::string message = m_notices.back().message;
    if (const std::size_t waiting = m_notices.size() - 1; waiting > 0) {
        const std::string count = tarn::numbers::formatInteger(static_cast<long long>(waiting));
        message += ' ';
        message += waiting == 1
                       ? text("(1 more notice follows when this one is closed.)",
                              "(Bu kapatılınca 1 bildirim daha gösterilecek.)")
                       : text("(" + count +
                                  " more notices follow when this one is "
                                  "closed.)",
                              "(Bu kapatılınca " + count + " bildirim daha gösterilecek.)");
    }
    setToastMessage(std::move(message));
    setToastIsError(m_notices.back().kind == ToastKind::error);
    setToastIsDismissable(true);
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

std::shared_ptr<const APIRequestSpec>
QuillerViewModel::savedRequestCopy(const tarn::UUID& id) const {
    return m_saving->latestRequestCopy(id);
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
    m_jobs->enter(static_cast<std::size_t>(kind));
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
    if (!m_jobs->leave(static_cast<std::size_t>(kind)))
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
    return m_jobs->isRunning(static_cast<std::size_t>(kind));
}

void QuillerViewModel::stopJob(JobKind kind) {
    std::function<void()> onStop;
    if (!m_jobs->stop(static_cast<std::size_t>(kind), onStop))
        return;
    endJob(kind, std::nullopt);
    if (onStop)
        onStop();
}

void QuillerViewModel::endJob(JobKind kind, JobEnd end) {
    endBusy(busyKindOf(kind));
    if (end)
        showToast(end->message, end->kind);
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

// --- Values read in the background ----------------------------------------------------

std::optional<std::string> QuillerViewModel::jsonPathResult() const {
    return m_reads->jsonPathResult();
}

bool QuillerViewModel::jsonPathResultIsPending() const {
    return m_reads->jsonPathResultIsPending();
}

const std::vector<DiffLineItem>& QuillerViewModel::responseDiff() const {
    return m_reads->responseDiff();
}

const SharedText& QuillerViewModel::responseDiffListing() const {
    return m_reads->responseDiffListing();
}

bool QuillerViewModel::readResponseDiffInBackground() {
    return m_reads->readResponseDiffInBackground();
}

bool QuillerViewModel::responseDiffIsPending() const {
    return m_reads->responseDiffIsPending();
}

// --- Secret values -------------------------------------------------------------------

std::optional<SecretPlace> QuillerViewModel::secretPlace(const tarn::UUID& environmentID,
                                                         const KeyValueRow& row) const {
    return m_secrets->secretPlace(environmentID, row);
}

std::string QuillerViewModel::secretPlaceText(SecretPlace place) const {
    return m_secrets->secretPlaceText(place);
}

} // namespace quiller
