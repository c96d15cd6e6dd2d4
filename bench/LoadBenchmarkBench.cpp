// The load benchmark end to end: 200 loopback GETs on 24 workers, each on a
// fresh transfer and connection, with the report and its log line.
//
//   LoadBenchmark200x24   against the mock server in this process
//
// Extra modes, used by bench/load-benchmark-vs-hey.sh:
//   --first-load=URL [--total=200] [--concurrency=24]
//       the first benchmark of the process, as a user's first press of Run
//       in a session, printing its requests per second: after the
//       application's start-up warm-up (the trust store, and the kept threads
//       the benchmark sends on, started), run on a thread of its own as the
//       application does, and on a new one, as each job of the application
//   --load=URL [--rounds=N] [--total=200] [--concurrency=24]
//       one unmeasured benchmark of URL, which starts the benchmark's worker
//       threads, then N more (default 1), printing each one's requests per
//       second on a line of its own
//
// Every mode runs with the allocation threshold the application sets at
// start. The log lines go to a temporary folder, never to the user's own log.

#include "BenchSupport.h"
#include "QuillerCore/Services/CollectionRunnerService.h"
#include "QuillerCore/Services/HTTPAndSSEClientService.h"
#include "QuillerCore/Services/LocalHTTPProxyService.h"
#include "TarnKit/Base/Memory.h"
#include "TarnKit/Base/Numbers.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>

namespace {

namespace Engine = quiller::CollectionRunnerService;

quiller::APIRequestSpec getSpec(const std::string& url) {
    quiller::APIRequestSpec spec;
    spec.name = "Bench";
    spec.url = url;
    return spec;
}

void LoadBenchmark200x24(benchmark::State& state) {
    quiller::MockRouteRule route;
    route.method = "GET";
    route.path = "/bench";
    route.statusCode = 200;
    route.contentType = "application/json";
    route.responseBody = R"({"ok":true})";
    quiller::LocalHTTPProxyService server;
    server.updateMockRoutes({route});
    const std::uint16_t port = server.start(0);
    const quiller::APIRequestSpec spec =
        getSpec("http://127.0.0.1:" + std::to_string(port) + "/bench");

    double requestsPerSecond = 0;
    for (auto _ : state) {
        const quiller::LoadBenchmarkReport report =
            Engine::runLoadBenchmark(spec, {}, 200, 24, std::stop_token());
        if (report.successCount != 200)
            state.SkipWithError("a send failed");
        requestsPerSecond += report.requestsPerSecond;
    }
    state.counters["req/s"] = requestsPerSecond / static_cast<double>(state.iterations());
    server.stop();
}
BENCHMARK(LoadBenchmark200x24)->Unit(benchmark::kMillisecond)->UseRealTime();

// `rounds` benchmarks of `url`, each one's rate on a line of its own, after
// `unmeasured` more.
int loadRounds(const std::string& url, long long unmeasured, long long rounds, int total,
               int concurrency) {
    const quiller::APIRequestSpec spec = getSpec(url);
    for (long long round = 0; round < unmeasured + rounds; ++round) {
        const quiller::LoadBenchmarkReport report =
            Engine::runLoadBenchmark(spec, {}, total, concurrency, std::stop_token());
        if (report.failureCount != 0) {
            std::cerr << tarn::numbers::formatInteger(report.failureCount)
                      << " requests failed; is the server at " << url << " up?\n";
            return 1;
        }
        // The unmeasured rounds start the worker threads, which the
        // benchmark keeps from one run to the next (as it does in the
        // application), so the measured rounds after them start none.
        if (round >= unmeasured)
            std::cout << tarn::numbers::formatFixed(report.requestsPerSecond, 1) << '\n';
    }
    return 0;
}

// The application's state when a user can first press Run: its start-up
// warm-up has run, the same calls in the same order on a thread that then
// ends, and the benchmark runs on a new thread, as every background job does.
int firstLoad(const std::string& url, int total, int concurrency) {
    std::jthread([] {
        quiller::HTTPAndSSEClientService::prepareTrustStore();
        quiller::CollectionRunnerService::prepareLoadBenchmark();
    }).join();
    int result = 1;
    std::jthread([&] { result = loadRounds(url, 0, 1, total, concurrency); }).join();
    return result;
}

} // namespace

int main(int argc, char** argv) {
    tarn::memory::keepLargeAllocationsMapped();
    // Log lines go to a scratch folder, never the real home.
    const quiller::bench::ScratchDataHome dataHome;

    const auto first = quiller::bench::option(argc, argv, "--first-load");
    if (const auto url = first ? first : quiller::bench::option(argc, argv, "--load")) {
        const auto rounds = quiller::bench::positiveOption(argc, argv, "--rounds", 1);
        const auto total = quiller::bench::positiveOption(
            argc, argv, "--total",
            quiller::CollectionRunnerAndBenchmarkEngine::maxBenchmarkRequests);
        const auto concurrency = quiller::bench::positiveOption(
            argc, argv, "--concurrency",
            quiller::CollectionRunnerAndBenchmarkEngine::maxBenchmarkWorkers);
        if (!rounds || !total || !concurrency) {
            std::cerr << "--rounds, --total and --concurrency take a positive number\n";
            return 2;
        }
        return first ? firstLoad(*url, static_cast<int>(*total), static_cast<int>(*concurrency))
                     : loadRounds(*url, 1, *rounds, static_cast<int>(*total),
                                  static_cast<int>(*concurrency));
    }
    return quiller::bench::runRegisteredBenchmarks(argc, argv);
}
