#pragma once

// What the runner and benchmark screen shows of a run and a benchmark, as
// pure functions of the view model's values: the texts built from numbers are
// the same in every language; only a stopped run's words are translated.
//
// Pure functions, any thread.

#include "QuillerApp/Views/Shared/ViewColours.h"
#include "QuillerCore/Models/RequestModel.h"
#include "QuillerCore/Models/RunnerRecords.h"
#include "TarnKit/Localization/TarnLanguage.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quiller::RunnerPresentation {

// The import sheet's first draft: a small OpenAPI 3.0 document.
std::string_view sampleOpenAPIDocument();

// One result row of a collection run.
struct StepRow {
    bool passed = false;
    std::string_view symbol{};
    ColourRole symbolRole = ColourRole::success;
    std::string method{};
    std::string name{};
    // The error message when there is one, else the resolved URL.
    std::string detail{};
    std::string status{};     // "HTTP 200"
    std::string duration{};   // "13ms"
    std::string assertions{}; // "2/3 tests"

    friend bool operator==(const StepRow&, const StepRow&) = default;
};
StepRow stepRow(const CollectionRunStepResult& step);

// The line above the rows: "3 / 4 PASSED", in success when every step passed.
// A stopped run says first how far it got ("Stopped after 1 of 4 · 1 / 1
// PASSED") and is never a success: the rest of the collection did not run.
struct RunSummary {
    std::string text{};
    ColourRole role = ColourRole::success;

    friend bool operator==(const RunSummary&, const RunSummary&) = default;
};
RunSummary runSummary(const std::vector<CollectionRunStepResult>& steps,
                      const std::optional<CollectionRunStop>& stop = std::nullopt,
                      tarn::TarnLanguage language = tarn::TarnLanguage::en);

// "Stopped after 3 of 20 requests": what the benchmark card shows of a
// stopped benchmark, in its language.
std::string benchmarkStopText(const LoadBenchmarkStop& stop, tarn::TarnLanguage language);

// The six tiles of a benchmark report, in their order.
struct MetricTile {
    std::string_view title{};
    std::string value{};

    friend bool operator==(const MetricTile&, const MetricTile&) = default;
};
std::array<MetricTile, 6> metricTiles(const LoadBenchmarkReport& report);

// Why the benchmark's failed requests failed, each reason with its count,
// most first: "Failures: The network connection was lost. ×10 · HTTP 503 ×2"
// (a response outside 200...399 by its status). Empty without failures.
std::string benchmarkFailureText(const LoadBenchmarkReport& report, tarn::TarnLanguage language);

// "Target: GET {{baseUrl}}/users": the stored URL, templates unresolved.
std::string targetLine(const APIRequestSpec& request);

} // namespace quiller::RunnerPresentation
