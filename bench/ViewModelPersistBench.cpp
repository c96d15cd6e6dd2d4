// Editing one request of a 1,000-request workspace the way a screen does it on
// every keystroke - updateRequest() then persist() - over the real workspace
// store with secrets the keychain already holds.
//
// editOneRequestURL: the time from the call to the return on the main thread,
// as "p95_ms" (target: 0.1 ms or less); the save happens off the main thread.
// Each edit is its own event-loop turn, so the turn that follows it (where the
// snapshot is taken) is reported too, as "turn_p95_ms", untimed otherwise.
//
// burstOfEdits: 100 edits, each in its own turn, then a flush; reports the
// file writes they caused as "writes" (target: a few) and fails unless the
// file holds the last edit.

#include "BenchSupport.h"
#include "LargeWorkspace.h"
#include "QuillerApp/ViewModels/QuillerViewModel.h"
#include "ViewModelBenchPorts.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace quiller;

// The real store, counting its writes.
class CountingStore final : public WorkspaceStoreAdapter {
public:
    CountingStore(const fs::path& folder, tarn::InMemoryKeychain& keychain)
        : WorkspaceStoreAdapter(folder, keychain) {}
    void save(const QuillerWorkspacePayload& payload) override {
        WorkspaceStoreAdapter::save(payload);
        ++writes;
    }
    void saveSnapshot(const QuillerWorkspaceSnapshot& snapshot) override {
        WorkspaceStoreAdapter::saveSnapshot(snapshot);
        ++writes;
    }

    std::atomic<int> writes{0};
};

double percentile95(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(0.95 * double(values.size() - 1))];
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// A view model over the large workspace, its store, and the request edited.
struct Setup {
    quiller::bench::ScratchFolder scratch;
    tarn::InMemoryKeychain keychain;
    std::unique_ptr<tarn::TarnAppLogger> logger;
    std::shared_ptr<quiller::bench::QueueMainExecutor> main =
        std::make_shared<quiller::bench::QueueMainExecutor>();
    std::shared_ptr<CountingStore> store;
    std::unique_ptr<QuillerViewModel> viewModel;
    tarn::UUID requestID;

    Setup() {
        WorkspaceStoreAdapter(scratch.path(), keychain).save(quiller::bench::largeWorkspace());
        logger = std::make_unique<tarn::TarnAppLogger>("Quiller", scratch.path() / "logs", 1 << 20,
                                                       1, nullptr);
        store = std::make_shared<CountingStore>(scratch.path(), keychain);
        QuillerViewModelPorts ports =
            quiller::bench::benchPorts(main, scratch.path(), keychain, *logger);
        ports.workspaceStore = store;
        viewModel = std::make_unique<QuillerViewModel>(std::move(ports));
        requestID = viewModel->collections()[3].requests[42].id;
        // The store learns the secrets once.
        viewModel->persist();
        viewModel->flushSaves();
        main->runAll();
        keychain.resetCalls();
        store->writes = 0;
    }

    void edit(const std::string& url) {
        viewModel->updateRequest(requestID, [&](APIRequestSpec& request) { request.url = url; });
        viewModel->persist();
    }
};

void editOneRequestURL(benchmark::State& state) {
    Setup setup;
    std::vector<double> calls;
    std::vector<double> turns;
    std::size_t n = 0;
    for (auto _ : state) {
        const std::string url = "{{baseUrl}}/v1/items/" + std::to_string(++n);
        const auto start = std::chrono::steady_clock::now();
        setup.edit(url);
        calls.push_back(millisecondsSince(start));

        state.PauseTiming();
        const auto turn = std::chrono::steady_clock::now();
        setup.main->runAll();
        turns.push_back(millisecondsSince(turn));
        state.ResumeTiming();
    }
    setup.viewModel->flushSaves();
    state.counters["p95_ms"] = percentile95(calls);
    state.counters["turn_p95_ms"] = percentile95(turns);
    state.counters["writes"] = setup.store->writes.load();
    if (setup.keychain.calls().total() != 0)
        state.SkipWithError("an unchanged secret reached the keychain");
}

void burstOfEdits(benchmark::State& state) {
    Setup setup;
    int bursts = 0;
    for (auto _ : state) {
        std::string last;
        for (int i = 0; i < 100; ++i) {
            last = "{{baseUrl}}/burst/" + std::to_string(bursts) + "/" + std::to_string(i);
            setup.edit(last);
            setup.main->runAll();
        }
        setup.viewModel->flushSaves();
        ++bursts;
        const auto stored = WorkspaceStoreAdapter(setup.scratch.path(), setup.keychain).load();
        if (stored.collections.at(3).requests.at(42).url != last)
            state.SkipWithError("the file lacks the last edit of the burst");
    }
    state.counters["writes"] =
        benchmark::Counter(setup.store->writes.load(), benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(editOneRequestURL)->Unit(benchmark::kMicrosecond)->Iterations(1000);
BENCHMARK(burstOfEdits)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
