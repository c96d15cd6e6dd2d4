#pragma once

// The collection runner, which sends the requests of a collection one after
// another and carries values from each response into the variables of the
// requests that follow, and the load benchmark, which sends one request many
// times with a bounded number of sends in flight.
//
// Both block the calling thread until every send has ended and must not run on
// the main thread; any number of runs may go on at the same time. Neither
// fails as a whole: a failed send becomes part of the result. A stop requested
// on the token ends a run promptly: the send in flight is cut short (it gets
// the stopped token), no request is sent after it, and the result holds only
// what finished before the stop - a send the stop cut short is no failed
// request. Each run writes one summary line to the "Quiller" application log,
// which says so when the run was stopped.

#include "QuillerCore/Engine/EnvironmentTemplateEngine.h"
#include "QuillerCore/Engine/MCPToolSampleArguments.h"
#include "QuillerCore/Models/ExecutionLogging.h"
#include "QuillerCore/Models/RequestModel.h"
#include "QuillerCore/Models/RunnerRecords.h"
#include "QuillerCore/Models/RuntimeRecords.h"
#include "TarnKit/Base/UUID.h"

#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace quiller::CollectionRunnerAndBenchmarkEngine {

// The extraction rules of each request, by the request's id, applied in order.
using ExtractionRules = std::map<tarn::UUID, std::vector<VariableExtractionRule>>;

// How a request reaches the network (CollectionRunnerService sends through
// HTTPAndSSEClientService::execute); a stand-in keeps its contract: a snapshot
// for any HTTP status, an exception for a send that failed. The benchmark calls
// it from several threads at once.
using RequestSender =
    std::function<HTTPResponseSnapshot(const APIRequestSpec& spec, const VariableMap& variables,
                                       ExecutionLogging logging, std::stop_token stop)>;

// What a benchmark send that got a response came to: all the report needs.
struct BenchmarkResponse {
    int statusCode = 0;
    double totalMs = 0;
};

// How a benchmark send ended: its response, or none and why, in the words the
// user reads (the error's description).
struct BenchmarkSendEnding {
    std::optional<BenchmarkResponse> response{};
    std::string failure{};
};
using BenchmarkRecorder = std::function<void(const BenchmarkSendEnding&)>;

// How the benchmark reaches the network (CollectionRunnerService sends
// through HTTPAndSSEClientService::executeRepeatedly). It sends `spec` with
// `variables` again and again, keeping up to `inFlight` sends under way on the
// calling thread: it starts one more whenever there is room and `claim()`
// grants it (false: no more), and hands how each ended to `record` on the
// calling thread: a response, or why the send failed. It returns
// once `claim` has refused and every send it started has ended; a stop ends
// the sends in flight at once. The callbacks do not throw. The benchmark
// calls it on several threads at once, each with its share of the sends.
using BenchmarkSender = std::function<void(const APIRequestSpec& spec, const VariableMap& variables,
                                           int inFlight, const std::function<bool()>& claim,
                                           const BenchmarkRecorder& record, std::stop_token stop)>;

inline constexpr int maxBenchmarkRequests = 200;
inline constexpr int maxBenchmarkWorkers = 24;

// One row per request of `collection`, in its order. Each request is sent
// (and logged) with the working variables: `initialVariables` plus whatever
// the enabled, named rules of the earlier steps found in their response
// bodies, the later value winning. The caller's map is not changed. A stopped
// run returns the rows of the steps that finished before the stop, fewer than
// the collection has requests, and logs "stopped after N of M". A request
// that would send a variable of `unknown` is not sent: its step fails with
// that variable's text and the run goes on (a value an earlier step extracted
// is known).
std::vector<CollectionRunStepResult> runCollection(const APIRequestCollection& collection,
                                                   const VariableMap& initialVariables,
                                                   const ExtractionRules& extractorsByRequestID,
                                                   const RequestSender& send, std::stop_token stop,
                                                   const UnknownVariables& unknown = {});

// Sends `spec` `totalRequests` times (1...200) on `concurrency` workers
// (1...24); values outside are brought into range. Never more than that many
// sends are in flight, and a new one starts as soon as any ends. The sends
// are shared among threads of tarn::WorkerPool, one per processor the
// process may use (the calling thread among them), each keeping its share in
// flight at once. The sends themselves are not logged. The report counts the
// failed sends by reason. A sender that throws instead of sending fails the
// requests it took and those no other took, with its error as the reason:
// a benchmark that could not send is a failed one, not a stopped one.
// A stopped benchmark
// reports the requests that finished before the stop and no rate (0), and
// its log line (benchmarkStoppedLogMessage) says how far it got instead of
// the figures.
LoadBenchmarkReport runLoadBenchmark(const APIRequestSpec& spec, const VariableMap& variables,
                                     int totalRequests, int concurrency,
                                     const BenchmarkSender& send, std::stop_token stop);

// Keeps, for the rest of the process, the pooled threads that a benchmark of
// the most workers sends on beside its caller, so that a first benchmark
// starts no thread inside its timed run, however long after this it comes.
// Each sets up its transfer state on its first send: made ahead, the TLS and
// transfer library's state would stay resident in an idle application.
// Blocks until they have started; for the application's start-up warm-up,
// off the main thread.
void prepareLoadBenchmark();

// The report of the samples in any order. Percentiles pick the sorted sample
// at p × (n − 1) rounded half away from zero, with no interpolation. The
// rate counts the successful responses (status 200...399) only, so a
// benchmark whose every request failed has a rate of 0; a `totalWallMs` of 0
// (or less) gives 0 too.
LoadBenchmarkReport buildBenchmarkReport(std::vector<double> latenciesMs,
                                         const std::vector<int>& statusCodes, int failures,
                                         int concurrency, double totalWallMs);

// The benchmark's log message, the same under every process locale:
// "Load Benchmark GET host/path (N req, W workers): 12.3 req/s · ok=N fail=N ·
// p50=12ms p95=20ms p99=31ms", the fixed-point numbers rounded as C's printf
// rounds them.
std::string benchmarkLogMessage(TarnHTTPMethod method, std::string_view urlLabel,
                                const LoadBenchmarkReport& report);

// The log message of a stopped benchmark: "Load Benchmark GET host/path (W
// workers): stopped after N of M requests", followed by " (K cut short)" when
// the stop cut sends short. No rate and no latencies: a part of a benchmark
// measures nothing the user asked for.
std::string benchmarkStoppedLogMessage(TarnHTTPMethod method, std::string_view urlLabel,
                                       int workers, int finished, int total, int cutShort);

} // namespace quiller::CollectionRunnerAndBenchmarkEngine
