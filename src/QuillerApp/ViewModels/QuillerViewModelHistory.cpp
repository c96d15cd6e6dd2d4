// Sending the active request, and the request history.

#include "QuillerApp/ViewModels/QuillerViewModel.h"
#include "QuillerApp/ViewModels/ViewModelJobTemplates.h"
#include "QuillerApp/ViewModels/ViewModelListSteps.h"
#include "QuillerApp/ViewModels/ViewModelSaving.h"
#include "QuillerApp/ViewModels/ViewModelSecrets.h"
#include "QuillerApp/ViewModels/ViewModelSendEnds.h"
#include "TarnKit/Base/Numbers.h"
#include "TarnKit/Utilities/TarnAppLogger.h"

#include <algorithm>
#include <utility>

namespace quiller {

void QuillerViewModel::sendActiveRequest() {
    const auto indices = activeRequestIndices();
    if (!indices)
        return;
    // Copies: edits made while the request is out do not reach this send.
    APIRequestSpec spec = m_collections[indices->col].requests[indices->req];
    if (m_secrets->refusedForUnknownSecret(spec))
        return;
    const auto environment = activeEnvironment();
    VariableMap variables = EnvironmentTemplateEngine::variableMap(environment);
    SecretValues secrets = RequestHistoryEngine::secretValues(environment);

    const auto start = m_ports.clock->steadyNow();
    startJob(
        JobKind::send,
        [execution = m_ports.requestExecution, spec, variables](std::stop_token stop) {
            return execution->execute(spec, variables, ExecutionLogging::logged, std::move(stop));
        },
        [this, spec, variables, secrets](HTTPResponseSnapshot snapshot) {
            return ViewModelSendEnds{*this}.succeeded(spec, std::move(snapshot), variables,
                                                      secrets);
        },
        [this, spec, variables, secrets, start](JobFailure failure) {
            return ViewModelSendEnds{*this}.failed(spec, variables, secrets, start,
                                                   std::move(failure));
        },
        [](auto&&...) {},
        // Switching the request, a new one, deleting it, opening a history
        // entry or Stop: the request may have reached the server all the
        // same, so the attempt is recorded - quietly, as the user ended it.
        [this, spec, variables, secrets, start] {
            ViewModelSendEnds{*this}.recordFailed(
                spec, variables, secrets, start,
                text("Stopped before the response arrived.", "Yanıt gelmeden durduruldu."));
            setLastSendFailure(FailedSend{true, {}, spec.id});
        });
}

void QuillerViewModel::recordHistorySuccess(const APIRequestSpec& spec,
                                            const HTTPResponseSnapshot& snapshot,
                                            const VariableMap& variables) {
    ViewModelSendEnds{*this}.recordSuccess(spec, snapshot, variables,
                                           RequestHistoryEngine::secretValues(activeEnvironment()));
}

void QuillerViewModel::loadHistoryEntry(const RequestHistoryEntry& entry) {
    if (entry.sourceRequestID) {
        for (const APIRequestCollection& collection : m_collections) {
            const bool holdsSource = std::any_of(
                collection.requests.begin(), collection.requests.end(),
                [&](const APIRequestSpec& r) { return r.id == *entry.sourceRequestID; });
            if (!holdsSource)
                continue;
            // The request opens as it is now, not as the entry saw it. The
            // switch may record a stopped send in the history, which the
            // entry may belong to: its name is taken first.
            const std::string name = entry.requestName;
            setSelectedCollectionID(collection.id);
            setSelectedRequestID(entry.sourceRequestID);
            setSelectedTab(QuillerTab::client);
            showToast(text("Loaded '" + name + "' in API Studio.",
                           "'" + name + "' API Stüdyo'da yüklendi."),
                      ToastKind::info);
            return;
        }
    }

    const auto target = selectedCollectionIndex();
    if (!target)
        return;
    // Entries keep no secret the history knew of; one the user marked secret
    // since then becomes its template here.
    APIRequestSpec request = EnvironmentTemplateEngine::restoringSecretTemplates(
        RequestHistoryEngine::toReplayRequestSpec(entry),
        EnvironmentTemplateEngine::secretVariables(m_environments, m_activeEnvironmentID));
    const std::string name = request.name;
    const tarn::UUID requestID = request.id;
    const tarn::UUID collectionID = m_collections[*target].id;
    insertRow(m_collections[*target].requests, Field::collections, 0, std::move(request),
              collectionID);
    setSelectedCollectionID(collectionID);
    setSelectedRequestID(requestID);
    setSelectedTab(QuillerTab::client);
    persist();
    showToast(text("Loaded snapshot '" + name + "' into collection.",
                   "'" + name + "' geçmişten yüklendi."),
              ToastKind::info);
}

void QuillerViewModel::deleteHistoryEntry(const tarn::UUID& entryID) {
    removeRows(m_executionHistory, Field::executionHistory, entryID);
    // Written also when nothing matched, so the file always follows the list.
    m_saving->saveHistory();
}

void QuillerViewModel::clearExecutionHistory() {
    // The history has not landed yet: there is nothing the user saw to clear.
    if (m_isLoadingWorkspace)
        return;
    const std::size_t count = m_executionHistory.size();
    setExecutionHistory({});
    m_saving->clearHistoryFile();
    m_logger.info("Cleared " + tarn::numbers::formatInteger(static_cast<long long>(count)) +
                      " persisted execution history entries",
                  "history");
    showToast(text("Request history cleared.", "İstek geçmişi temizlendi."), ToastKind::info);
}

} // namespace quiller
