// The collection runner and the load benchmark.

#include "QuillerApp/ViewModels/QuillerViewModel.h"
#include "QuillerApp/ViewModels/ViewModelJobTemplates.h"
#include "QuillerApp/ViewModels/ViewModelSecrets.h"
#include "QuillerCore/Engine/CollectionRunnerAndBenchmarkEngine.h"
#include "TarnKit/Base/Numbers.h"

#include <algorithm>
#include <utility>

namespace quiller {

void QuillerViewModel::runActiveCollectionSuite() {
    const auto index = selectedCollectionIndex();
    if (!index)
        return;
    // A step that would send a secret whose value is unknown fails with the
    // reason, unsent; the others go, and a locked keyring is asked again.
    const VariableMap variables = activeVariables();
    UnknownVariables unknown = m_secrets->unknownVariables();
    if (std::ranges::any_of(m_collections[*index].requests, [&](const APIRequestSpec& request) {
            return EnvironmentTemplateEngine::firstUnknownVariable(request, variables, unknown)
                .has_value();
        }))
        m_secrets->rereadUnknownSecrets();
    // A step's error may quote the filled-in URL.
    const auto masked = [this](std::vector<CollectionRunStepResult> steps) {
        for (CollectionRunStepResult& step : steps) {
            if (step.errorMessage)
                step.errorMessage = maskSecretValues(*step.errorMessage);
        }
        return steps;
    };
    const int planned = static_cast<int>(m_collections[*index].requests.size());
    startJob(
        JobKind::collectionRun,
        [service = m_ports.collectionRunner, collection = m_collections[*index], variables,
         unknown = std::move(unknown)](std::stop_token stop) {
            // No variable is extracted between the steps of this run.
            return service->runCollection(collection, variables, unknown, {}, stop);
        },
        [this, masked](std::vector<CollectionRunStepResult> steps) {
            const auto passed = std::count_if(steps.begin(), steps.end(),
                                              [](const auto& step) { return step.isSuccess(); });
            const auto total = static_cast<long long>(steps.size());
            setCollectionRunResults(masked(std::move(steps)));
            const std::string p = tarn::numbers::formatInteger(passed);
            const std::string t = tarn::numbers::formatInteger(total);
            return JobEnd{Toast{text("Collection run finished: " + p + "/" + t + " passed.",
                                     "Koleksiyon testi bitti: " + p + "/" + t + " geçti."),
                                ToastKind::info}};
        },
        // The runner reports failed requests in its steps; should it fail as
        // a whole, the user hears why.
        [](JobFailure failure) {
            return JobEnd{Toast{std::move(failure.description), ToastKind::error}};
        },
        // Stopped: the steps that finished before the stop and how far the
        // run got, without a toast. A stop that came after the last step
        // stopped nothing.
        [this, masked, planned](std::vector<CollectionRunStepResult> steps) {
            const auto finished = static_cast<int>(steps.size());
            setCollectionRunResults(masked(std::move(steps)));
            if (finished < planned)
                setCollectionRunStop(CollectionRunStop{finished, planned});
        });
    // Shown from the start: nothing of an earlier run (of another collection,
    // perhaps) stays on screen while this one runs.
    setCollectionRunResults({});
    setCollectionRunStop(std::nullopt);
}

void QuillerViewModel::runLoadBenchmark(int totalRequests, int concurrency) {
    auto spec = activeRequest();
    if (!spec || m_secrets->refusedForUnknownSecret(*spec))
        return;
    // The engine brings the count into the same range.
    const int planned =
        std::clamp(totalRequests, 1, CollectionRunnerAndBenchmarkEngine::maxBenchmarkRequests);
    startJob(
        JobKind::benchmark,
        [service = m_ports.collectionRunner, spec = std::move(*spec), variables = activeVariables(),
         totalRequests, concurrency](std::stop_token stop) {
            return service->runLoadBenchmark(spec, variables, totalRequests, concurrency, stop);
        },
        [this](LoadBenchmarkReport report) {
            // The same in every language.
            std::string message =
                "Benchmark: " + tarn::numbers::formatFixed(report.requestsPerSecond, 1) +
                " req/s · p95 " + tarn::numbers::formatFixed(report.p95Ms, 0) + " ms";
            setLatestBenchmark(std::move(report));
            return JobEnd{Toast{std::move(message), ToastKind::info}};
        },
        [](JobFailure failure) {
            return JobEnd{Toast{std::move(failure.description), ToastKind::error}};
        },
        // Stopped: no figures (a part of a benchmark measures nothing the
        // user asked for), but how far it got. A stop that came after the
        // last request stopped nothing.
        [this, planned](LoadBenchmarkReport report) {
            if (report.totalRequests < planned)
                setBenchmarkStop(LoadBenchmarkStop{report.totalRequests, planned});
            else
                setLatestBenchmark(std::move(report));
        });
    // The figures of an earlier benchmark (of another request, perhaps) go,
    // and so does the note of an earlier stop.
    setLatestBenchmark(std::nullopt);
    if (m_benchmarkStop)
        setBenchmarkStop(std::nullopt);
}

} // namespace quiller
