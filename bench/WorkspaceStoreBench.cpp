// Saving the workspace after an edit, as the application does after every
// keystroke that changes it: 1,000 requests and 50 variables, 20 of them
// secrets the keychain already holds. The in-memory keychain counts calls, so
// a run that reaches the keychain fails instead of reporting a time.

#include "BenchSupport.h"
#include "LargeWorkspace.h"
#include "QuillerCore/Services/QuillerWorkspaceStore.h"
#include "TarnKit/System/InMemoryKeychain.h"
#include "ui/StudioFixture.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using quiller::QuillerWorkspacePayload;

class Fixture {
public:
    Fixture() {
        m_store.emplace(m_folder.path(), m_keychain);
        m_payload = quiller::bench::largeWorkspace();
        m_store->save(m_payload); // the secrets reach the keychain once
        m_keychain.resetCalls();
    }

    quiller::QuillerWorkspaceStore& store() { return *m_store; }
    QuillerWorkspacePayload& payload() { return m_payload; }
    tarn::InMemoryKeychain& keychain() { return m_keychain; }

private:
    quiller::bench::ScratchFolder m_folder;
    tarn::InMemoryKeychain m_keychain;
    std::optional<quiller::QuillerWorkspaceStore> m_store;
    QuillerWorkspacePayload m_payload;
};

// An edit changes one request's name, so every save writes the file.
void saveAfterEdit(benchmark::State& state) {
    Fixture fixture;
    std::size_t edit = 0;
    for (auto _ : state) {
        fixture.payload().collections[3].requests[42].name = "Edited " + std::to_string(++edit);
        fixture.store().save(fixture.payload());
    }
    if (fixture.keychain().calls().total() != 0)
        state.SkipWithError("an unchanged secret reached the keychain");
}

// Nothing changed: no keychain call and no write.
void saveUnchanged(benchmark::State& state) {
    Fixture fixture;
    for (auto _ : state)
        fixture.store().save(fixture.payload());
    if (fixture.keychain().calls().total() != 0)
        state.SkipWithError("an unchanged secret reached the keychain");
}

// The first save after a load, in a fresh store as at start-up: a workspace
// of 5,000 requests with JSON bodies of about 8 KB (about 55 MB of file), one
// URL edited, then saved as the view model saves it, from pieces that share
// every request but the edited one with the load's. With the argument 1 the
// store is given those pieces after the load, as the view model gives them
// (prepareSaving, its time reported as "prepare_ms"); with 0 it is not.
void firstSaveAfterLoad(benchmark::State& state) {
    const bool prepared = state.range(0) == 1;
    double prepareMilliseconds = 0;
    quiller::bench::ScratchFolder folder;
    tarn::InMemoryKeychain keychain;
    {
        QuillerWorkspacePayload payload = quiller::bench::largeWorkspace(20, 250);
        int n = 0;
        for (quiller::APIRequestCollection& collection : payload.collections)
            for (quiller::APIRequestSpec& request : collection.requests)
                request.bodyText = quiller::bench::studioBody(7'800, n++);
        (void)quiller::QuillerWorkspaceStore(folder.path(), keychain).save(payload);
    }
    std::size_t edit = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<quiller::QuillerWorkspaceStore> store;
        store.emplace(folder.path(), keychain);
        quiller::QuillerWorkspaceSnapshot snapshot;
        {
            QuillerWorkspacePayload loaded = store->loadWithoutSecrets();
            for (const quiller::APIRequestCollection& collection : loaded.collections) {
                auto piece = std::make_shared<quiller::SharedRequestCollection>(
                    quiller::SharedRequestCollection{collection.id, collection.name, {}});
                for (const quiller::APIRequestSpec& request : collection.requests)
                    piece->requests.push_back(
                        std::make_shared<const quiller::APIRequestSpec>(request));
                snapshot.collections.push_back(std::move(piece));
            }
            snapshot.environments = std::move(loaded.environments);
            snapshot.activeEnvironmentID = loaded.activeEnvironmentID;
            snapshot.mockRoutes = std::move(loaded.mockRoutes);
            snapshot.proxyPort = loaded.proxyPort;
        }
        if (prepared) {
            const auto start = std::chrono::steady_clock::now();
            store->prepareSaving(snapshot.collections);
            prepareMilliseconds +=
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
        }
        auto collection =
            std::make_shared<quiller::SharedRequestCollection>(*snapshot.collections[3]);
        auto request = std::make_shared<quiller::APIRequestSpec>(*collection->requests[42]);
        request->url += "/" + std::to_string(++edit);
        collection->requests[42] = std::move(request);
        snapshot.collections[3] = std::move(collection);
        state.ResumeTiming();
        if (store->save(snapshot))
            state.SkipWithError("the save failed");
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.counters["prepare_ms"] =
        benchmark::Counter(prepareMilliseconds, benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(firstSaveAfterLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(saveAfterEdit)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly();
BENCHMARK(saveUnchanged)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly();
BENCHMARK_MAIN();
