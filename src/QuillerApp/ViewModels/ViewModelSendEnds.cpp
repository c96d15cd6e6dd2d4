#include "QuillerApp/ViewModels/ViewModelSendEnds.h"

#include "QuillerApp/ViewModels/BoundedText.h"
#include "QuillerApp/ViewModels/ViewModelJobs.h"
#include "QuillerApp/ViewModels/ViewModelListSteps.h"
#include "QuillerApp/ViewModels/ViewModelSaving.h"

#include <cstddef>
#include <optional>
#include <utility>

namespace quiller {

QuillerViewModel::JobEnd ViewModelSendEnds::succeeded(const APIRequestSpec& spec,
                                                      HTTPResponseSnapshot snapshot,
                                                      const VariableMap& variables,
                                                      const SecretValues& secrets) {
    QuillerViewModel& vm = m_owner;
    // The one response kept is shown under whichever request is selected:
    // it says which request it answers.
    snapshot.requestID = spec.id;
    vm.setPreviousResponse(vm.m_latestResponse);
    vm.setLatestResponse(snapshot);
    if (vm.m_lastSendFailure)
        vm.setLastSendFailure(std::nullopt);
    vm.prependRow(vm.m_responseHistory, QuillerViewModel::Field::responseHistory, snapshot,
                  QuillerViewModel::maxResponseHistory);
    recordSuccess(spec, snapshot, variables, secrets);
    return std::nullopt;
}

QuillerViewModel::JobEnd ViewModelSendEnds::failed(const APIRequestSpec& spec,
                                                   const VariableMap& variables,
                                                   const SecretValues& secrets,
                                                   std::chrono::steady_clock::time_point start,
                                                   JobFailure failure) {
    recordFailed(spec, variables, secrets, start, failure.description);
    // One short sentence, like the toast: an error may quote a whole page.
    m_owner.setLastSendFailure(
        FailedSend{false, boundedText::firstLine(failure.description), spec.id});
    return QuillerViewModel::Toast{std::move(failure.description), ToastKind::error};
}

void ViewModelSendEnds::recordFailed(const APIRequestSpec& spec, const VariableMap& variables,
                                     const SecretValues& secrets,
                                     std::chrono::steady_clock::time_point start,
                                     const std::string& errorMessage) {
    QuillerViewModel& vm = m_owner;
    // Includes the wait for the main thread, as the user saw it.
    const double durationMs =
        std::chrono::duration<double, std::milli>(vm.m_ports.clock->steadyNow() - start).count();
    const std::string resolvedURL = EnvironmentTemplateEngine::urlAsSent(spec, variables);
    RequestHistoryEntry entry = RequestHistoryEngine::makeErrorEntry(
        spec, resolvedURL, durationMs, errorMessage, variables, secrets);
    vm.prependRow(vm.m_executionHistory, QuillerViewModel::Field::executionHistory,
                  std::move(entry),
                  static_cast<std::size_t>(QuillerViewModel::maxExecutionHistory));
    vm.m_saving->saveHistory();
}

void ViewModelSendEnds::recordSuccess(const APIRequestSpec& spec,
                                      const HTTPResponseSnapshot& snapshot,
                                      const VariableMap& variables, const SecretValues& secrets) {
    QuillerViewModel& vm = m_owner;
    RequestHistoryEntry entry = RequestHistoryEngine::makeEntry(spec, snapshot, variables, secrets);
    vm.prependRow(vm.m_executionHistory, QuillerViewModel::Field::executionHistory,
                  std::move(entry),
                  static_cast<std::size_t>(QuillerViewModel::maxExecutionHistory));
    vm.m_saving->saveHistory();
}

} // namespace quiller
