// Stopping the long work of the screens: each kind of job is kept, stops
// quietly, and a new start or a switch of the active request stops the one in
// flight. What was stopped is told as such: a send in the history, a run on
// its screen.

#include "QuillerApp/ViewModels/QuillerViewModel.h"
#include "TarnKit/Base/PlatformError.h"
#include "TarnKit/Net/HTTPTransfer.h"
#include "support/ViewModelFakes.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

namespace quiller::testing {
namespace {

using namespace std::chrono_literals;
using JobKind = QuillerViewModel::JobKind;

[[noreturn]] void failAsStopped() {
    throw tarn::PlatformError(tarn::kURLErrorDomain, tarn::URLErrorCode::cancelled, "cancelled");
}

// A service call that blocks until its stop, as a server that never answers
// makes it: `entered` once it waits, `returned` once the stop freed it.
struct Hang {
    std::atomic<bool> entered{false};
    std::atomic<bool> returned{false};

    void wait(const std::stop_token& stop) {
        std::mutex mutex;
        std::condition_variable_any woken;
        std::unique_lock lock(mutex);
        entered = true;
        woken.wait(lock, stop, [] { return false; });
        returned = true;
    }
};

CollectionRunStepResult finishedStep() {
    return CollectionRunStepResult{.requestName = "Finished", .statusCode = 200};
}

// The fakes a job's service is one of.
struct Services {
    FakeRequestExecution& execution;
    FakeCollectionRunner& runner;
    FakeMCPInspector& mcp;
};

// One kind of job: how its service is made to hang (or, with `hang` null, to
// answer at once unless stopped), how a screen starts it, its busy flag and
// whether its result is on screen.
struct JobCase {
    const char* label;
    JobKind kind;
    std::function<void(const Services&, std::shared_ptr<Hang>)> serve;
    std::function<void(QuillerViewModel&)> start;
    std::function<bool(const QuillerViewModel&)> busy;
    std::function<bool(const QuillerViewModel&)> shown;
};

std::vector<JobCase> jobCases() {
    return {
        {"send", JobKind::send,
         [](const Services& t, std::shared_ptr<Hang> hang) {
             t.execution.onExecute = [hang](const auto& call, std::stop_token stop) {
                 if (hang)
                     hang->wait(stop);
                 if (stop.stop_requested())
                     failAsStopped();
                 return makeSnapshot(call.spec.name);
             };
         },
         [](QuillerViewModel& vm) { vm.sendActiveRequest(); },
         [](const QuillerViewModel& vm) { return vm.isSending(); },
         [](const QuillerViewModel& vm) { return vm.latestResponse().has_value(); }},
        {"GraphQL fetch", JobKind::graphQLFetch,
         [](const Services& t, std::shared_ptr<Hang> hang) {
             t.execution.onIntrospect = [hang](const auto&, std::stop_token stop) {
                 if (hang)
                     hang->wait(stop);
                 if (stop.stop_requested())
                     failAsStopped();
                 return GraphQLSchemaSummary{};
             };
         },
         [](QuillerViewModel& vm) { vm.fetchGraphQLSchema(); },
         [](const QuillerViewModel& vm) { return vm.isIntrospectingGraphQL(); },
         [](const QuillerViewModel& vm) { return vm.graphQLSchema().has_value(); }},
        {"MCP discovery", JobKind::mcpDiscovery,
         [](const Services& t, std::shared_ptr<Hang> hang) {
             t.mcp.onInspect = [hang](const auto&, std::stop_token stop) {
                 if (hang)
                     hang->wait(stop);
                 if (stop.stop_requested())
                     throw tarn::PlatformError("Quiller", 1, "The MCP server was stopped.");
                 return MCPInspectorPort::Inspection{.tools = {}, .rawOutput = "listed"};
             };
         },
         [](QuillerViewModel& vm) { vm.discoverMCPTools(); },
         [](const QuillerViewModel& vm) { return vm.isInspectingMCP(); },
         [](const QuillerViewModel& vm) { return vm.mcpRawLog() == "listed"; }},
        {"MCP tool call", JobKind::mcpToolCall,
         [](const Services& t, std::shared_ptr<Hang> hang) {
             t.mcp.onInspect = [hang](const auto&, std::stop_token stop) {
                 if (hang)
                     hang->wait(stop);
                 if (stop.stop_requested())
                     throw tarn::PlatformError("Quiller", 1, "The MCP server was stopped.");
                 return MCPInspectorPort::Inspection{.tools = {}, .rawOutput = "called"};
             };
         },
         [](QuillerViewModel& vm) {
             vm.setSelectedMCPToolName("echo");
             vm.invokeSelectedMCPTool();
         },
         [](const QuillerViewModel& vm) { return vm.isInspectingMCP(); },
         [](const QuillerViewModel& vm) { return vm.mcpRawLog() == "called"; }},
        // The runner never fails as a whole: a stopped run returns the steps
        // that ended before the stop.
        {"collection run", JobKind::collectionRun,
         [](const Services& t, std::shared_ptr<Hang> hang) {
             t.runner.onRun = [hang](const auto&, std::stop_token stop) {
                 if (hang)
                     hang->wait(stop);
                 if (stop.stop_requested())
                     return std::vector<CollectionRunStepResult>{finishedStep()};
                 return std::vector<CollectionRunStepResult>{finishedStep(), finishedStep()};
             };
         },
         [](QuillerViewModel& vm) { vm.runActiveCollectionSuite(); },
         [](const QuillerViewModel& vm) { return vm.isRunningCollection(); },
         [](const QuillerViewModel& vm) { return vm.collectionRunResults().size() == 2; }},
        {"benchmark", JobKind::benchmark,
         [](const Services& t, std::shared_ptr<Hang> hang) {
             t.runner.onBenchmark = [hang](const auto&, std::stop_token stop) {
                 if (hang)
                     hang->wait(stop);
                 // Stopped or not, the engine reports what it counted.
                 return LoadBenchmarkReport{.totalRequests = stop.stop_requested() ? 4 : 10,
                                            .concurrency = 2};
             };
         },
         [](QuillerViewModel& vm) { vm.runLoadBenchmark(10, 2); },
         [](const QuillerViewModel& vm) { return vm.isBenchmarking(); },
         [](const QuillerViewModel& vm) { return vm.latestBenchmark().has_value(); }},
    };
}

constexpr const char* stoppedSendText = "Stopped before the response arrived.";

// The one history entry a stopped send leaves: a failed attempt that says it
// was stopped.
void expectOneStoppedEntry(const QuillerViewModel& vm, const std::string& requestName) {
    ASSERT_EQ(vm.executionHistory().size(), 1u);
    const RequestHistoryEntry& entry = vm.executionHistory()[0];
    EXPECT_EQ(entry.requestName, requestName);
    EXPECT_EQ(entry.statusCode, 0);
    EXPECT_EQ(entry.errorMessage, stoppedSendText);
}

// What a stop leaves: nothing of the job but a send's history entry and the
// note that it stopped, a run's finished steps with how far it got, and how
// far a benchmark got.
void expectQuietEnd(const QuillerViewModel& vm, JobKind kind) {
    EXPECT_EQ(vm.toastMessage(), std::nullopt);
    if (kind == JobKind::send)
        expectOneStoppedEntry(vm, vm.activeRequest()->name);
    else
        EXPECT_TRUE(vm.executionHistory().empty());
    EXPECT_EQ(vm.latestResponse(), std::nullopt);
    EXPECT_EQ(vm.graphQLSchema(), std::nullopt);
    EXPECT_EQ(vm.graphQLIntrospectionError(), std::nullopt);
    EXPECT_EQ(vm.mcpRawLog(), "");
    EXPECT_EQ(vm.latestBenchmark(), std::nullopt);
    EXPECT_EQ(vm.benchmarkStop(),
              kind == JobKind::benchmark ? std::optional(LoadBenchmarkStop{4, 10}) : std::nullopt);
    // A stopped send is noted under the request it was of.
    EXPECT_EQ(vm.lastSendFailure(),
              kind == JobKind::send
                  ? std::optional(FailedSend{true, {}, vm.executionHistory().at(0).sourceRequestID})
                  : std::nullopt);
    if (kind == JobKind::collectionRun) {
        ASSERT_EQ(vm.collectionRunResults().size(), 1u);
        EXPECT_EQ(vm.collectionRunResults()[0].requestName, "Finished");
        const auto planned = static_cast<int>(vm.collections().front().requests.size());
        EXPECT_EQ(vm.collectionRunStop(), (CollectionRunStop{1, planned}));
    } else {
        EXPECT_TRUE(vm.collectionRunResults().empty());
        EXPECT_EQ(vm.collectionRunStop(), std::nullopt);
    }
}

class StoppingTest : public ViewModelTest {
protected:
    // A view model whose jobs run on threads of their own.
    QuillerViewModel& makeThreadedViewModel() {
        QuillerViewModelPorts threaded = ports();
        threaded.background = threads;
        return makeViewModel(threaded);
    }
    void serve(const JobCase& c, std::shared_ptr<Hang> hang = nullptr) {
        c.serve(Services{*execution, *runner, *mcp}, std::move(hang));
    }
    // The next case starts with an empty history file: the view model before
    // it is gone, with whatever its saver still had to write.
    void forgetHistory() {
        viewModel.reset();
        historyStore->stored.clear();
    }

    std::shared_ptr<tarn::ThreadBackgroundExecutor> threads =
        std::make_shared<tarn::ThreadBackgroundExecutor>();
};

// Each job hangs in its service until its stop: Stop ends the busy state at
// once, the service call is freed, and what it reports then changes nothing
// on screen.
TEST_F(StoppingTest, StopEndsEachHangingJobQuietly) {
    for (const JobCase& c : jobCases()) {
        SCOPED_TRACE(c.label);
        auto hang = std::make_shared<Hang>();
        serve(c, hang);
        forgetHistory();
        makeThreadedViewModel();
        c.start(vm());
        ASSERT_TRUE(tarn::testing::pumpUntil(*main, [&] { return hang->entered.load(); }));
        ASSERT_TRUE(c.busy(vm()));
        ASSERT_TRUE(vm().isJobRunning(c.kind));

        const auto stopped = std::chrono::steady_clock::now();
        vm().stopJob(c.kind);
        EXPECT_TRUE(tarn::testing::pumpUntil(
            *main, [&] { return !c.busy(vm()); }, 100ms));
        EXPECT_FALSE(vm().isJobRunning(c.kind));
        ASSERT_TRUE(tarn::testing::pumpUntil(
            *main, [&] { return hang->returned.load(); }, 1s))
            << "the stop never reached the service";
        EXPECT_LT(std::chrono::steady_clock::now() - stopped, 1s);
        // Whatever the freed call reports is posted before its job returns:
        // once no job runs, it has arrived, and is dropped.
        ASSERT_TRUE(tarn::testing::pumpUntil(*main, [&] {
            return threads->runningJobCount() == 0;
        })) << "a job kept running after its stop";
        main->runUntilIdle();
        EXPECT_FALSE(c.busy(vm()));
        expectQuietEnd(vm(), c.kind);
    }
}

// A second start of the same work stops the first: the flag stays up for the
// second, the first one's result never shows, the second one's does.
TEST_F(StoppingTest, StartingTheSameWorkAgainStopsTheOneInFlight) {
    for (const JobCase& c : jobCases()) {
        SCOPED_TRACE(c.label);
        serve(c);
        makeViewModel();
        const std::size_t first = background->size();
        c.start(vm());
        c.start(vm());
        // A stopped send's history entry is saved in between.
        const std::size_t second = background->size() - 1;
        ASSERT_GT(second, first);
        EXPECT_TRUE(background->stopRequested(first));
        EXPECT_FALSE(background->stopRequested(second));

        background->run(first);
        main->runUntilIdle();
        EXPECT_TRUE(c.busy(vm())) << "the second job still runs";
        EXPECT_FALSE(c.shown(vm())) << "the first job's result shows";
        EXPECT_EQ(vm().toastMessage(), std::nullopt) << "the first job was heard of";

        background->run(second);
        main->runUntilIdle();
        EXPECT_FALSE(c.busy(vm()));
        EXPECT_TRUE(c.shown(vm()));
        EXPECT_FALSE(vm().toastIsError()) << vm().toastMessage().value_or("");
    }
}

// Discovery and a tool call are different work: neither stops the other.
TEST_F(StoppingTest, DiscoveryAndToolCallAreStoppedEachOnTheirOwn) {
    serve(jobCases()[2]);
    makeViewModel();
    vm().discoverMCPTools();
    vm().setSelectedMCPToolName("echo");
    vm().invokeSelectedMCPTool();
    EXPECT_FALSE(background->stopRequested(0));
    vm().stopJob(JobKind::mcpToolCall);
    EXPECT_TRUE(background->stopRequested(1));
    EXPECT_FALSE(background->stopRequested(0));
    EXPECT_TRUE(vm().isInspectingMCP()) << "the discovery still runs";
    EXPECT_TRUE(vm().isJobRunning(JobKind::mcpDiscovery));
    settle();
    EXPECT_FALSE(vm().isInspectingMCP());
    EXPECT_EQ(vm().mcpRawLog(), "listed");
}

// Every way of leaving a send behind stops it, and the attempt - which may
// have reached the server - stays in the history as stopped, without a toast;
// its response never shows. Choosing the same request again stops nothing.
TEST_F(StoppingTest, AnAbandonedSendIsRecordedAsStopped) {
    struct Case {
        const char* label;
        std::function<void(QuillerViewModel&, const tarn::UUID& second)> abandon;
        tarn::TarnLanguage language = tarn::TarnLanguage::en;
        std::string error = stoppedSendText;
    };
    const std::vector<Case> cases = {
        {"switch the request",
         [](QuillerViewModel& vm, const tarn::UUID& second) { vm.setSelectedRequestID(second); }},
        {"new request (Ctrl+N)",
         [](QuillerViewModel& vm, const tarn::UUID&) { vm.addRequestToActiveCollection(); }},
        {"delete the request",
         [](QuillerViewModel& vm, const tarn::UUID&) {
             const APIRequestCollection collection = vm.collections().front();
             vm.deleteRequest(collection.requests[0].id, collection.id);
         }},
        {"open a history entry",
         [](QuillerViewModel& vm, const tarn::UUID& second) {
             RequestHistoryEntry entry;
             entry.requestName = "Other";
             entry.sourceRequestID = second;
             vm.loadHistoryEntry(entry);
         }},
        {"Stop", [](QuillerViewModel& vm, const tarn::UUID&) { vm.stopJob(JobKind::send); }},
        {"quit", [](QuillerViewModel& vm, const tarn::UUID&) { EXPECT_TRUE(vm.mayQuit()); }},
        {"Stop, in Turkish",
         [](QuillerViewModel& vm, const tarn::UUID&) { vm.stopJob(JobKind::send); },
         tarn::TarnLanguage::tr, "Yanıt gelmeden durduruldu."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        language = c.language;
        serve(jobCases()[0]);
        forgetHistory();
        makeViewModel();
        const std::size_t job = background->size();
        const APIRequestCollection& starter = vm().collections().front();
        ASSERT_GE(starter.requests.size(), 2u);
        const tarn::UUID first = starter.requests[0].id;
        const tarn::UUID second = starter.requests[1].id;
        const std::string sentName = starter.requests[0].name;
        vm().setSelectedRequestID(first);
        vm().sendActiveRequest();
        vm().setSelectedRequestID(first);
        EXPECT_FALSE(background->stopRequested(job));
        EXPECT_TRUE(vm().isSending());

        c.abandon(vm(), second);
        EXPECT_TRUE(background->stopRequested(job));
        EXPECT_FALSE(vm().isSending());
        settle();
        EXPECT_EQ(vm().latestResponse(), std::nullopt);
        ASSERT_EQ(vm().executionHistory().size(), 1u);
        const RequestHistoryEntry& entry = vm().executionHistory()[0];
        EXPECT_EQ(entry.requestName, sentName);
        EXPECT_EQ(entry.errorMessage, c.error);
        EXPECT_EQ(historyFile(), vm().executionHistory()) << "the entry is saved";
        EXPECT_EQ(vm().toastIsError(), false);
        EXPECT_NE(vm().toastMessage().value_or(""), c.error);
    }

    // The next send is heard of again, and a stop after its end records nothing.
    language = tarn::TarnLanguage::en;
    forgetHistory();
    makeViewModel();
    vm().sendActiveRequest();
    settle();
    vm().stopJob(JobKind::send);
    ASSERT_TRUE(vm().latestResponse());
    ASSERT_EQ(vm().executionHistory().size(), 1u);
    EXPECT_EQ(vm().executionHistory()[0].errorMessage, std::nullopt);
}

// Quitting without asking first (the view model simply goes) leaves the
// send in flight in the history as stopped, as every other way of leaving it.
TEST_F(StoppingTest, AViewModelThatGoesWithASendInFlightRecordsItAsStopped) {
    serve(jobCases()[0]);
    forgetHistory();
    makeViewModel();
    vm().sendActiveRequest();
    ASSERT_TRUE(vm().isSending());
    const std::string sentName = vm().activeRequest()->name;
    viewModel.reset();
    ASSERT_EQ(historyStore->stored.size(), 1u) << "the history file holds the attempt";
    EXPECT_EQ(historyStore->stored[0].requestName, sentName);
    EXPECT_EQ(historyStore->stored[0].errorMessage, stoppedSendText);
}

// A new run or benchmark shows nothing of the one before it (of another
// collection or request, perhaps) while it runs, and a stopped benchmark
// leaves no figures behind.
TEST_F(StoppingTest, ANewRunOrBenchmarkStartsFromAnEmptyResult) {
    const auto a = makeCollection("A", {makeRequest("a1"), makeRequest("a2")});
    const auto b = makeCollection("B", {makeRequest("b1")});
    workspaceStore->payload.collections = {a, b};
    makeViewModel();
    vm().runActiveCollectionSuite();
    vm().runLoadBenchmark(10, 2);
    settle();
    ASSERT_EQ(vm().collectionRunResults().size(), 2u);
    ASSERT_TRUE(vm().latestBenchmark());

    vm().setSelectedCollectionID(b.id);
    vm().runActiveCollectionSuite();
    EXPECT_TRUE(vm().collectionRunResults().empty());
    vm().runLoadBenchmark(10, 2);
    EXPECT_EQ(vm().latestBenchmark(), std::nullopt);
    vm().stopJob(JobKind::benchmark);
    settle();
    EXPECT_EQ(vm().latestBenchmark(), std::nullopt);
    EXPECT_EQ(vm().benchmarkStop(), (LoadBenchmarkStop{0, 10}));
    ASSERT_EQ(vm().collectionRunResults().size(), 1u);
    EXPECT_EQ(vm().collectionRunStop(), std::nullopt);

    // A stopped run's record of how far it got goes with the next start too.
    runner->onRun = [](const auto&, std::stop_token) {
        return std::vector<CollectionRunStepResult>{};
    };
    vm().runActiveCollectionSuite();
    vm().stopJob(JobKind::collectionRun);
    settle();
    EXPECT_EQ(vm().collectionRunStop(), (CollectionRunStop{0, 1}));
    vm().runActiveCollectionSuite();
    EXPECT_EQ(vm().collectionRunStop(), std::nullopt);
    // So does a stopped benchmark's, and a stop after the last request
    // stopped nothing: its figures show.
    runner->onBenchmark = [](const auto&, std::stop_token) {
        return LoadBenchmarkReport{.totalRequests = 10, .concurrency = 2};
    };
    vm().runLoadBenchmark(10, 2);
    EXPECT_EQ(vm().benchmarkStop(), std::nullopt);
    vm().stopJob(JobKind::benchmark);
    settle();
    EXPECT_EQ(vm().benchmarkStop(), std::nullopt);
    ASSERT_TRUE(vm().latestBenchmark());
    EXPECT_EQ(vm().latestBenchmark()->totalRequests, 10);
}

// The view model's end stops every job still out, and a service that ignores
// its stop does not keep it.
TEST_F(StoppingTest, TheViewModelsEndStopsEveryJob) {
    for (const JobCase& c : jobCases()) {
        SCOPED_TRACE(c.label);
        serve(c);
        makeViewModel();
        const std::size_t job = background->size();
        c.start(vm());
        viewModel.reset();
        EXPECT_TRUE(background->stopRequested(job));
        background->runAll();
        main->runUntilIdle();
    }
}

} // namespace
} // namespace quiller::testing
