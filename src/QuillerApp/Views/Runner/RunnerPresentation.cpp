#include "QuillerApp/Views/Runner/RunnerPresentation.h"

#include "QuillerApp/Views/Shared/DurationText.h"
#include "TarnKit/Base/Numbers.h"
#include "TarnKit/Localization/TarnText.h"
#include "TarnKit/Platform/SymbolName.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace quiller::RunnerPresentation {

namespace numbers = tarn::numbers;

std::string_view sampleOpenAPIDocument() {
    return "{\n"
           "  \"openapi\": \"3.0.0\",\n"
           "  \"info\": { \"title\": \"Sample Pet API\" },\n"
           "  \"servers\": [{ \"url\": \"https://httpbin.org\" }],\n"
           "  \"paths\": {\n"
           "    \"/get\": { \"get\": { \"summary\": \"List Pets\" } },\n"
           "    \"/post\": { \"post\": { \"summary\": \"Create Pet\" } }\n"
           "  }\n"
           "}";
}

StepRow stepRow(const CollectionRunStepResult& step) {
    StepRow row;
    row.passed = step.isSuccess();
    row.symbol = row.passed ? tarn::symbolNamed("checkmark.circle.fill")
                            : tarn::symbolNamed("xmark.octagon.fill");
    row.symbolRole = row.passed ? ColourRole::success : ColourRole::danger;
    row.method = std::string(rawValue(step.method));
    row.name = step.requestName;
    row.detail = step.errorMessage ? *step.errorMessage : step.resolvedURL;
    row.status = "HTTP " + numbers::formatInteger(step.statusCode);
    row.duration = DurationText::milliseconds(step.durationMs, "ms");
    row.assertions = numbers::formatInteger(step.passedAssertions) + "/" +
                     numbers::formatInteger(step.totalAssertions) + " tests";
    return row;
}

RunSummary runSummary(const std::vector<CollectionRunStepResult>& steps,
                      const std::optional<CollectionRunStop>& stop, tarn::TarnLanguage language) {
    const auto passed = std::count_if(
        steps.begin(), steps.end(), [](const CollectionRunStepResult& s) { return s.isSuccess(); });
    const auto total = static_cast<long long>(steps.size());
    RunSummary summary{numbers::formatInteger(passed) + " / " + numbers::formatInteger(total) +
                           " PASSED",
                       passed == total ? ColourRole::success : ColourRole::warning};
    if (stop) {
        // The stop comes first: "1 / 1 PASSED" alone reads as a whole run.
        const std::string n = numbers::formatInteger(stop->finishedSteps);
        const std::string m = numbers::formatInteger(stop->totalSteps);
        summary.text =
            tarn::tarnText("Stopped after " + n + " of " + m,
                           m + " adımın " + n + " tanesinden sonra durduruldu", language) +
            " · " + summary.text;
        summary.role = ColourRole::warning;
    }
    return summary;
}

std::string benchmarkStopText(const LoadBenchmarkStop& stop, tarn::TarnLanguage language) {
    const std::string n = numbers::formatInteger(stop.finishedRequests);
    const std::string m = numbers::formatInteger(stop.totalRequests);
    return tarn::tarnText("Stopped after " + n + " of " + m + " requests",
                          m + " isteğin " + n + " tanesinden sonra durduruldu", language);
}

std::array<MetricTile, 6> metricTiles(const LoadBenchmarkReport& report) {
    return {{
        {"Req / sec", DurationText::oneDecimal(report.requestsPerSecond)},
        {"Success", numbers::formatInteger(report.successCount) + "/" +
                        numbers::formatInteger(report.totalRequests)},
        {"Avg", DurationText::milliseconds(report.avgMs)},
        {"p50", DurationText::milliseconds(report.p50Ms)},
        {"p95", DurationText::milliseconds(report.p95Ms)},
        {"p99", DurationText::milliseconds(report.p99Ms)},
    }};
}

std::string benchmarkFailureText(const LoadBenchmarkReport& report, tarn::TarnLanguage language) {
    std::vector<std::pair<std::string, int>> reasons(report.failureReasons.begin(),
                                                     report.failureReasons.end());
    for (const auto& [status, count] : report.statusCounts)
        if (status < 200 || status > 399)
            reasons.emplace_back("HTTP " + numbers::formatInteger(status), count);
    if (reasons.empty())
        return {};
    // Most first; reasons as often as one another in the order of their text.
    std::sort(reasons.begin(), reasons.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    std::string text = tarn::tarnText("Failures: ", "Başarısız: ", language);
    for (std::size_t i = 0; i < reasons.size(); ++i) {
        if (i > 0)
            text += " \u00B7 ";
        text += reasons[i].first + " \u00D7" + numbers::formatInteger(reasons[i].second);
    }
    return text;
}

std::string targetLine(const APIRequestSpec& request) {
    std::string line = "Target: ";
    line += rawValue(request.method);
    line += ' ';
    line += request.url;
    return line;
}

} // namespace quiller::RunnerPresentation
