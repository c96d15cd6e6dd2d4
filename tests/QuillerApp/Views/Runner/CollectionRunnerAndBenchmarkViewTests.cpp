#include "QuillerApp/Views/Runner/CollectionImportSheet.h"
#include "QuillerApp/Views/Runner/CollectionRunnerAndBenchmarkView.h"
#include "QuillerApp/Views/Runner/RunStepList.h"
#include "QuillerApp/Views/Runner/RunnerPresentation.h"
#include "QuillerApp/Views/Runner/RunnerViewTest.h"
#include "TarnKit/Design/Glass/TarnGlassButtons.h"
#include "TarnKit/Design/Glass/TarnStepper.h"
#include "TarnKit/PlatformQt/QtConversions.h"
#include "support/PointerInput.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace quiller {
namespace {

using RunnerPresentation::StepRow;

CollectionRunStepResult step(int status, int passed, int total, double durationMs = 12.5,
                             std::optional<std::string> error = std::nullopt) {
    CollectionRunStepResult result;
    result.requestName = "List users";
    result.method = TarnHTTPMethod::post;
    result.resolvedURL = "https://api.test/users";
    result.statusCode = status;
    result.durationMs = durationMs;
    result.passedAssertions = passed;
    result.totalAssertions = total;
    result.errorMessage = std::move(error);
    return result;
}

TEST(RunnerPresentation, StepVerdictIconAndFigures) {
    const struct {
        const char* what;
        CollectionRunStepResult result;
        bool passed;
        std::string detail;
        std::string status;
        std::string duration;
        std::string assertions;
    } cases[] = {
        {"200, all assertions", step(200, 2, 2), true, "https://api.test/users", "HTTP 200", "13ms",
         "2/2 tests"},
        {"a redirect passes", step(302, 1, 1, 0.4), true, "https://api.test/users", "HTTP 302",
         "0ms", "1/1 tests"},
        {"no assertions: the status decides", step(204, 0, 0), true, "https://api.test/users",
         "HTTP 204", "13ms", "0/0 tests"},
        {"one failed assertion", step(200, 1, 2), false, "https://api.test/users", "HTTP 200",
         "13ms", "1/2 tests"},
        {"client error", step(404, 0, 0), false, "https://api.test/users", "HTTP 404", "13ms",
         "0/0 tests"},
        {"199 is below the range", step(199, 0, 0), false, "https://api.test/users", "HTTP 199",
         "13ms", "0/0 tests"},
        {"400 is above it", step(400, 0, 0), false, "https://api.test/users", "HTTP 400", "13ms",
         "0/0 tests"},
        {"an error beats a 200", step(200, 0, 0, 3, "Timed out"), false, "Timed out", "HTTP 200",
         "3ms", "0/0 tests"},
        {"a failed send", step(0, 0, 1, std::numeric_limits<double>::quiet_NaN(), "Offline"), false,
         "Offline", "HTTP 0", "0ms", "0/1 tests"},
    };
    for (const auto& c : cases) {
        const StepRow row = RunnerPresentation::stepRow(c.result);
        EXPECT_EQ(row.passed, c.passed) << c.what;
        EXPECT_EQ(row.symbol, c.passed ? "checkmark.circle.fill" : "xmark.octagon.fill") << c.what;
        EXPECT_EQ(row.symbolRole, c.passed ? ColourRole::success : ColourRole::danger) << c.what;
        EXPECT_EQ(row.method, "POST") << c.what;
        EXPECT_EQ(row.name, "List users") << c.what;
        EXPECT_EQ(row.detail, c.detail) << c.what;
        EXPECT_EQ(row.status, c.status) << c.what;
        EXPECT_EQ(row.duration, c.duration) << c.what;
        EXPECT_EQ(row.assertions, c.assertions) << c.what;
    }
}

TEST(RunnerPresentation, SummaryCountsPassingStepsAndTurnsToWarningOnOneFailure) {
    using Summary = RunnerPresentation::RunSummary;
    EXPECT_EQ(RunnerPresentation::runSummary({step(200, 1, 1), step(302, 0, 0)}),
              (Summary{"2 / 2 PASSED", ColourRole::success}));
    EXPECT_EQ(RunnerPresentation::runSummary(
                  {step(200, 1, 1), step(200, 1, 2), step(500, 0, 0), step(201, 0, 0)}),
              (Summary{"2 / 4 PASSED", ColourRole::warning}));
}

TEST(RunnerPresentation, AStoppedRunSaysHowFarItGotAndIsNoSuccess) {
    using Summary = RunnerPresentation::RunSummary;
    const struct {
        std::vector<CollectionRunStepResult> steps;
        CollectionRunStop stop;
        tarn::TarnLanguage language;
        Summary expected;
    } cases[] = {
        {{step(200, 1, 1)},
         {1, 4},
         tarn::TarnLanguage::en,
         {"Stopped after 1 of 4 · 1 / 1 PASSED", ColourRole::warning}},
        {{step(200, 1, 1), step(404, 0, 0)},
         {2, 3},
         tarn::TarnLanguage::tr,
         {"3 adımın 2 tanesinden sonra durduruldu · 1 / 2 PASSED", ColourRole::warning}},
        {{},
         {0, 2},
         tarn::TarnLanguage::en,
         {"Stopped after 0 of 2 · 0 / 0 PASSED", ColourRole::warning}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunnerPresentation::runSummary(c.steps, c.stop, c.language), c.expected);
}

TEST(RunnerPresentation, MetricTilesInTheirOrderAndFormats) {
    LoadBenchmarkReport report;
    report.totalRequests = 200;
    report.successCount = 198;
    report.requestsPerSecond = 1234.25; // "%.1f" of the binary value: 1234.2
    report.avgMs = 12.5;
    report.p50Ms = 11.49;
    report.p95Ms = std::numeric_limits<double>::infinity();
    report.p99Ms = 1000000;
    const auto tiles = RunnerPresentation::metricTiles(report);
    const RunnerPresentation::MetricTile expected[] = {
        {"Req / sec", "1234.2"}, {"Success", "198/200"}, {"Avg", "13 ms"},
        {"p50", "11 ms"},        {"p95", "0 ms"},        {"p99", "1000000 ms"},
    };
    ASSERT_EQ(tiles.size(), std::size(expected));
    for (std::size_t i = 0; i < tiles.size(); ++i)
        EXPECT_EQ(tiles[i], expected[i]) << i;

    report.requestsPerSecond = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(RunnerPresentation::metricTiles(report)[0].value, "0.0");
}

TEST(RunnerPresentation, TheCardNamesTheFailureReasonsWithTheirCountsMostFirst) {
    LoadBenchmarkReport report;
    report.statusCounts = {{200, 5}, {302, 1}, {404, 1}, {503, 3}};
    report.failureReasons = {{"Ağ bağlantısı kesildi.", 10}, {"İstek zaman aşımına uğradı.", 1}};
    EXPECT_EQ(RunnerPresentation::benchmarkFailureText(report, tarn::TarnLanguage::tr),
              "Başarısız: Ağ bağlantısı kesildi. ×10 · HTTP 503 ×3 · "
              "HTTP 404 ×1 · İstek zaman aşımına uğradı. ×1");
    report.failureReasons = {{"The network connection was lost.", 2}};
    report.statusCounts = {{200, 5}};
    EXPECT_EQ(RunnerPresentation::benchmarkFailureText(report, tarn::TarnLanguage::en),
              "Failures: The network connection was lost. ×2");
    report.failureReasons.clear();
    EXPECT_EQ(RunnerPresentation::benchmarkFailureText(report, tarn::TarnLanguage::en), "");
}

TEST(RunnerPresentation, SampleOpenAPIDocumentIsNineLinesOfOpenAPIWithoutATrailingBreak) {
    const std::string_view sample = RunnerPresentation::sampleOpenAPIDocument();
    EXPECT_EQ(std::count(sample.begin(), sample.end(), '\n'), 8);
    EXPECT_EQ(sample.front(), '{');
    EXPECT_EQ(sample.back(), '}');
    EXPECT_NE(sample.find("  \"openapi\": \"3.0.0\",\n"), std::string_view::npos);
    EXPECT_NE(sample.find("    \"/post\": { \"post\": { \"summary\": \"Create Pet\" } }\n  }\n}"),
              std::string_view::npos);
}

TEST_F(RunnerViewTest, ResultsReplaceTheDescriptionWithTheSummaryAndOneRowPerStep) {
    EXPECT_TRUE(child("runnerDescription")->isVisible());
    EXPECT_FALSE(child("runSummary")->isVisible());
    EXPECT_FALSE(child("runStepList")->isVisible());

    vm().setCollectionRunResults({step(200, 1, 1), step(302, 0, 0), step(201, 2, 2)});
    endTurn();
    EXPECT_FALSE(child("runnerDescription")->isVisible());
    EXPECT_EQ(labelText("runSummary"), QStringLiteral("3 / 3 PASSED"));
    EXPECT_EQ(colourOf(child<QLabel>("runSummary")),
              roleTextColour(ColourRole::success, studioAccent()));
    auto* list = child<RunStepList>("runStepList");
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->rowCount(), 3);
    EXPECT_EQ(list->height(), 3 * list->rowHeight() + 2 * RunStepList::rowGap);

    vm().setCollectionRunResults({step(200, 1, 1), step(200, 1, 2)});
    endTurn();
    EXPECT_EQ(labelText("runSummary"), QStringLiteral("1 / 2 PASSED"));
    EXPECT_EQ(colourOf(child<QLabel>("runSummary")),
              roleTextColour(ColourRole::warning, studioAccent()));
    EXPECT_EQ(list->rowCount(), 2);
    EXPECT_EQ(list->rows()[1].symbol, "xmark.octagon.fill");

    vm().setCollectionRunResults({});
    endTurn();
    EXPECT_TRUE(child("runnerDescription")->isVisible());
    EXPECT_FALSE(child("runSummary")->isVisible());
}

TEST_F(RunnerViewTest, RunButtonRunsTheCollectionAndShowsProgressWhileItRuns) {
    auto* run = child<QAbstractButton>("runCollectionButton");
    EXPECT_FALSE(spinnerShows("runCollectionButton"));
    click(run);
    EXPECT_TRUE(vm().isRunningCollection());
    EXPECT_TRUE(spinnerShows("runCollectionButton"));
    EXPECT_EQ(run->text(), QStringLiteral("Stop"));

    finishJobs();
    ASSERT_EQ(runner->runCalls.size(), 1u);
    EXPECT_FALSE(vm().isRunningCollection());
    EXPECT_TRUE(run->isEnabled());
    EXPECT_FALSE(spinnerShows("runCollectionButton"));
    EXPECT_EQ(run->text(), QStringLiteral("Run Entire Collection"));
    EXPECT_EQ(child<RunStepList>("runStepList")->rowCount(),
              static_cast<int>(runner->runCalls[0].collection.requests.size()));
}

// Run and the benchmark button read Stop while their work runs; Stop, or
// Escape in the window, ends it quietly: a stopped run keeps the steps it
// finished, a stopped benchmark shows no result.
TEST_F(RunnerViewTest, RunAndBenchmarkReadStopAndEndTheirWorkQuietly) {
    // Both end as stopped work does: the run with the one step it finished.
    runner->onRun = [](const auto&, std::stop_token stop) {
        EXPECT_TRUE(stop.stop_requested());
        return std::vector<CollectionRunStepResult>{step(200, 1, 1)};
    };
    runner->onBenchmark = [](const auto&, std::stop_token stop) {
        EXPECT_TRUE(stop.stop_requested());
        return LoadBenchmarkReport{.totalRequests = 3, .concurrency = 5};
    };
    struct Case {
        const char* label;
        const char* button;
        bool byEscape;
        tarn::TarnLanguage language;
        QString stop;
    };
    const Case cases[] = {
        {"run, Stop", "runCollectionButton", false, tarn::TarnLanguage::en, QStringLiteral("Stop")},
        {"benchmark, Escape", "runBenchmarkButton", true, tarn::TarnLanguage::tr,
         QStringLiteral("Durdur")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        vm().setLanguage(c.language);
        endTurn();
        auto* button = child<QAbstractButton>(c.button);
        const QString label = button->text();
        click(button);
        EXPECT_EQ(button->text(), c.stop);
        if (c.byEscape) {
            tarn::testing::focusInWindow(button);
            tarn::testing::pressKeyInFocusedWindow(Qt::Key_Escape);
            endTurn();
        } else {
            click(button);
        }
        EXPECT_FALSE(vm().isRunningCollection());
        EXPECT_FALSE(vm().isBenchmarking());
        EXPECT_EQ(button->text(), label);
        EXPECT_FALSE(spinnerShows(c.button));
        finishJobs();
        EXPECT_EQ(vm().toastMessage(), std::nullopt);
    }
    EXPECT_EQ(child<RunStepList>("runStepList")->rowCount(), 1);
    // The stopped run says first how far it got, in the screen's language,
    // and is no success for having passed the one step it finished; the
    // stopped benchmark shows no figures but says how far it got.
    EXPECT_FALSE(child("benchmarkMetrics")->isVisible());
    EXPECT_TRUE(child("benchmarkStop")->isVisible());
    const std::string planned = std::to_string(vm().collections().front().requests.size());
    EXPECT_EQ(labelText("runSummary").toStdString(),
              planned + " adımın 1 tanesinden sonra durduruldu · 1 / 1 PASSED");
    EXPECT_EQ(labelText("benchmarkStop"),
              QStringLiteral("20 isteğin 3 tanesinden sonra durduruldu"));
    for (const char* name : {"runSummary", "benchmarkStop"})
        EXPECT_EQ(colourOf(child<QLabel>(name)),
                  roleTextColour(ColourRole::warning, studioAccent()))
            << name;
    vm().setLanguage(tarn::TarnLanguage::en);
    endTurn();
    EXPECT_EQ(labelText("runSummary").toStdString(),
              "Stopped after 1 of " + planned + " · 1 / 1 PASSED");
    EXPECT_EQ(labelText("benchmarkStop"), QStringLiteral("Stopped after 3 of 20 requests"));

    // The next benchmark starts without the note, and one that runs through
    // shows its figures.
    runner->onBenchmark = nullptr;
    click(child<QAbstractButton>("runBenchmarkButton"));
    EXPECT_FALSE(child("benchmarkStop")->isVisible());
    finishJobs();
    EXPECT_FALSE(child("benchmarkStop")->isVisible());
    EXPECT_TRUE(child("benchmarkMetrics")->isVisible());
}

TEST_F(RunnerViewTest, SteppersHoldTheirBoundsAndStepsAndTheBenchmarkUsesThem) {
    auto* requests = child<tarn::TarnStepper>("requestsStepper");
    auto* workers = child<tarn::TarnStepper>("workersStepper");
    EXPECT_EQ(requests->label()->text(), QStringLiteral("Requests: 20"));
    EXPECT_EQ(workers->label()->text(), QStringLiteral("Workers: 5"));

    click(requests->incrementButton());
    EXPECT_EQ(view->totalRequests(), 25);
    while (requests->decrementButton()->isEnabled())
        click(requests->decrementButton());
    EXPECT_EQ(view->totalRequests(), 5);
    EXPECT_EQ(requests->label()->text(), QStringLiteral("Requests: 5"));
    EXPECT_TRUE(requests->incrementButton()->isEnabled());
    int clicks = 0;
    while (requests->incrementButton()->isEnabled()) {
        click(requests->incrementButton());
        ASSERT_EQ(view->totalRequests() % 5, 0);
        ++clicks;
    }
    EXPECT_EQ(view->totalRequests(), 200);
    EXPECT_EQ(clicks, (200 - 5) / 5);
    EXPECT_FALSE(requests->incrementButton()->isEnabled());

    while (workers->incrementButton()->isEnabled())
        click(workers->incrementButton());
    EXPECT_EQ(view->concurrency(), 24);
    while (workers->decrementButton()->isEnabled())
        click(workers->decrementButton());
    EXPECT_EQ(view->concurrency(), 1);
    click(workers->incrementButton());

    auto* benchmark = child<QAbstractButton>("runBenchmarkButton");
    click(benchmark);
    EXPECT_EQ(benchmark->text(), QStringLiteral("Stop"));
    EXPECT_TRUE(spinnerShows("runBenchmarkButton"));
    finishJobs();
    ASSERT_EQ(runner->benchmarkCalls.size(), 1u);
    EXPECT_EQ(runner->benchmarkCalls[0].totalRequests, 200);
    EXPECT_EQ(runner->benchmarkCalls[0].concurrency, 2);
    EXPECT_TRUE(benchmark->isEnabled());
    EXPECT_TRUE(child("benchmarkMetrics")->isVisible());
}

TEST_F(RunnerViewTest, TargetLineAndBenchmarkFollowTheActiveRequest) {
    const APIRequestSpec active = *vm().activeRequest();
    EXPECT_EQ(labelText("benchmarkTarget").toStdString(),
              "Target: " + std::string(rawValue(active.method)) + " " + active.url);
    EXPECT_FALSE(child("benchmarkMetrics")->isVisible());

    vm().updateRequest(active.id, [](APIRequestSpec& spec) {
        spec.method = TarnHTTPMethod::delete_;
        spec.url = "{{baseUrl}}/items/<b>1</b>";
    });
    endTurn();
    EXPECT_EQ(labelText("benchmarkTarget"),
              QStringLiteral("Target: DELETE {{baseUrl}}/items/<b>1</b>"));
    EXPECT_EQ(child<QLabel>("benchmarkTarget")->textFormat(), Qt::PlainText);

    vm().setCollections({});
    endTurn();
    EXPECT_FALSE(child("benchmarkTarget")->isVisible());
    EXPECT_FALSE(child<QAbstractButton>("runBenchmarkButton")->isEnabled());

    LoadBenchmarkReport report;
    report.totalRequests = 20;
    report.successCount = 20;
    report.requestsPerSecond = 40.05;
    vm().setLatestBenchmark(report);
    endTurn();
    auto* tiles = child("benchmarkMetrics");
    EXPECT_TRUE(tiles->isVisible());
    EXPECT_EQ(tiles->findChild<QLabel*>(QStringLiteral("metricValue"))->text(),
              QStringLiteral("40.0"));
}

TEST_F(RunnerViewTest, LanguageChangesTitlesAndButtonsButNotTheFigures) {
    vm().setCollectionRunResults({step(200, 1, 1)});
    click(child<QAbstractButton>("importSpecButton"));
    endTurn();
    const QString target = labelText("benchmarkTarget");

    vm().setLanguage(tarn::TarnLanguage::tr);
    endTurn();
    EXPECT_EQ(child<QAbstractButton>("runCollectionButton")->text(),
              QStringLiteral("Tüm Koleksiyonu Çalıştır"));
    EXPECT_EQ(child<QAbstractButton>("importSpecButton")->text(),
              QStringLiteral("OpenAPI / Postman Aktar"));
    EXPECT_EQ(child<QAbstractButton>("runBenchmarkButton")->text(),
              QStringLiteral("Yük Testi Başlat"));
    EXPECT_EQ(child<QAbstractButton>("collectionImportCancel")->text(), QStringLiteral("İptal"));
    EXPECT_EQ(child<QLabel>("collectionImportTitle")->text(),
              QStringLiteral("OpenAPI 3.0 veya Postman v2.1 JSON İçe Aktar"));
    EXPECT_EQ(labelText("runSummary"), QStringLiteral("1 / 1 PASSED"));
    EXPECT_EQ(child<tarn::TarnStepper>("requestsStepper")->label()->text(),
              QStringLiteral("Requests: 20"));
    EXPECT_EQ(labelText("benchmarkTarget"), target);
}

} // namespace
} // namespace quiller
