// The collection runner.

#include "QuillerCore/Engine/CollectionRunnerAndBenchmarkEngine.h"

#include "QuillerCore/Engine/JSONInspectorEngine.h"
#include "TarnKit/Base/Numbers.h"
#include "TarnKit/Utilities/TarnAppLogger.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace quiller::CollectionRunnerAndBenchmarkEngine {
namespace {

using Clock = std::chrono::steady_clock;

CollectionRunStepResult failedStep(const APIRequestSpec& request, const VariableMap& variables,
                                   std::string message) {
    return CollectionRunStepResult{
        .requestName = request.name,
        .method = request.method,
        // What the user would recognise as the target; the query rows are
        // not part of it, as nothing was composed.
        .resolvedURL = EnvironmentTemplateEngine::interpolate(request.url, variables),
        // Every rule the request has, enabled or not: none of them could run.
        .totalAssertions = static_cast<int>(request.assertions.size()),
        .errorMessage = std::move(message),
    };
}

// Sends one request and applies its extraction rules to the working map.
// Nothing when the stop cut the send short: the step did not finish, and
// "cancelled" would wrongly read as the server's doing.
std::optional<CollectionRunStepResult> runStep(const APIRequestSpec& request, VariableMap& working,
                                               UnknownVariables& unknown,
                                               const ExtractionRules& extractorsByRequestID,
                                               const RequestSender& send,
                                               const std::stop_token& stop) {
    // An unknown value would go out empty: this step fails, the others go.
    if (const auto name =
            EnvironmentTemplateEngine::firstUnknownVariable(request, working, unknown))
        return failedStep(request, EnvironmentTemplateEngine::withoutUnknown(working, unknown),
                          unknown.at(*name));
    HTTPResponseSnapshot snapshot;
    try {
        snapshot = send(request, working, ExecutionLogging::logged, stop);
    } catch (const std::exception& error) {
        if (stop.stop_requested())
            return std::nullopt;
        return failedStep(request, working, error.what());
    }

    CollectionRunStepResult step{
        .requestName = request.name,
        .method = request.method,
        .resolvedURL = std::move(snapshot.resolvedURL),
        .statusCode = snapshot.statusCode,
        .durationMs = snapshot.timing.totalMs,
        .passedAssertions = static_cast<int>(
            std::count_if(snapshot.assertions.begin(), snapshot.assertions.end(),
                          [](const AssertionEvaluationResult& result) { return result.passed; })),
        .totalAssertions = static_cast<int>(snapshot.assertions.size()),
    };
    // Error statuses are extracted from too: an error body often carries what
    // the next step needs to report on.
    if (const auto rules = extractorsByRequestID.find(request.id);
        rules != extractorsByRequestID.end()) {
        for (const VariableExtractionRule& rule : rules->second) {
            if (!rule.isEnabled || rule.variableName.empty())
                continue;
            std::optional<std::string> value =
                JSONInspectorEngine::extractJSONPath(rule.jsonPath, snapshot.bodyData.str());
            if (!value)
                continue;
            working.insert_or_assign(rule.variableName, *value);
            unknown.erase(rule.variableName);
            step.extractedVariables.insert_or_assign(rule.variableName, std::move(*value));
        }
    }
    return step;
}

} // namespace

std::vector<CollectionRunStepResult> runCollection(const APIRequestCollection& collection,
                                                   const VariableMap& initialVariables,
                                                   const ExtractionRules& extractorsByRequestID,
                                                   const RequestSender& send, std::stop_token stop,
                                                   const UnknownVariables& unknown) {
    const Clock::time_point start = Clock::now();
    VariableMap working = initialVariables;
    UnknownVariables stillUnknown = unknown;
    std::vector<CollectionRunStepResult> steps;
    steps.reserve(collection.requests.size());
    // Strictly one after another, so that a value extracted by one step is
    // there for every later one. A stop is looked at between the steps, so
    // nothing is sent once it was asked for.
    for (const APIRequestSpec& request : collection.requests) {
        if (stop.stop_requested())
            break;
        std::optional<CollectionRunStepResult> step =
            runStep(request, working, stillUnknown, extractorsByRequestID, send, stop);
        if (!step)
            break;
        steps.push_back(std::move(*step));
    }

    using tarn::numbers::formatInteger;
    const auto passed =
        std::count_if(steps.begin(), steps.end(),
                      [](const CollectionRunStepResult& step) { return step.isSuccess(); });
    const auto finished = static_cast<long long>(steps.size());
    const auto planned = static_cast<long long>(collection.requests.size());
    const double elapsedMs =
        std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::string message = "Collection Runner '" + collection.name + "': ";
    if (finished < planned)
        message +=
            "stopped after " + formatInteger(finished) + " of " + formatInteger(planned) + ", ";
    message += formatInteger(passed) + "/" + formatInteger(finished) + " passed (" +
               formatInteger(finished - passed) + " failed) in " +
               formatInteger(tarn::numbers::roundToInteger(elapsedMs).value_or(0)) + "ms";
    tarn::TarnAppLogger::shared("Quiller").log(tarn::TarnLogLevel::info, "runner", message);
    return steps;
}

} // namespace quiller::CollectionRunnerAndBenchmarkEngine
