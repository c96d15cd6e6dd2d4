// The load benchmark.

#include "QuillerCore/Engine/CollectionRunnerAndBenchmarkEngine.h"
#include "QuillerCore/Engine/RequestHistoryEngine.h"
#include "TarnKit/Base/Numbers.h"
#include "TarnKit/Base/PlatformError.h"
#include "TarnKit/Concurrency/Executors.h"
#include "TarnKit/Localization/TarnLanguagePreference.h"
#include "TarnKit/Localization/TarnText.h"
#include "TarnKit/Utilities/TarnAppLogger.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace quiller::CollectionRunnerAndBenchmarkEngine {
namespace {

using Clock = std::chrono::steady_clock;

// Results collected from the workers; each holder has its own lock, held only
// for one append or one copy.
template <typename Element> class ThreadSafeSamples {
public:
    void append(Element element) {
        const std::lock_guard guard(m_lock);
        m_items.push_back(std::move(element));
    }
    std::vector<Element> items() const {
        const std::lock_guard guard(m_lock);
        return m_items;
    }

private:
    mutable std::mutex m_lock;
    std::vector<Element> m_items;
};

// How many of each: the failed sends by reason.
class ThreadSafeTally {
public:
    void add(const std::string& key, int count = 1) {
        const std::lock_guard guard(m_lock);
        m_counts[key] += count;
    }
    std::map<std::string, int> counts() const {
        const std::lock_guard guard(m_lock);
        return m_counts;
    }

private:
    mutable std::mutex m_lock;
    std::map<std::string, int> m_counts;
};

class ThreadSafeCounter {
public:
    void increment() {
        const std::lock_guard guard(m_lock);
        ++m_count;
    }
    int count() const {
        const std::lock_guard guard(m_lock);
        return m_count;
    }

private:
    mutable std::mutex m_lock;
    int m_count = 0;
};

// What the worker threads share for one benchmark.
struct BenchmarkRun {
    const int total;
    const std::stop_token& stop;

    // The number of the next request to send: a thread takes the next one as
    // soon as one of its sends ends, so none idles while another has a
    // backlog.
    std::atomic<int> next = 0;
    ThreadSafeSamples<double> latencies{};
    ThreadSafeSamples<int> statusCodes{};
    ThreadSafeTally failures{};
    // Sends the stop ended before they could: no failure of the server's.
    ThreadSafeCounter cutShort{};
    // Why senders threw instead of sending.
    ThreadSafeSamples<std::string> senderFailures{};

    bool claim() {
        // Once stopped, no thread takes another request.
        return !stop.stop_requested() && next.fetch_add(1, std::memory_order_relaxed) < total;
    }

    void record(const BenchmarkSendEnding& ending) {
        if (ending.response) {
            latencies.append(ending.response->totalMs);
            statusCodes.append(ending.response->statusCode);
        } else if (stop.stop_requested()) {
            cutShort.increment();
        } else {
            failures.add(ending.failure.empty() ? unexpectedFailure() : ending.failure);
        }
    }

    // Without a stop, every request is sent or failed: those a sender that
    // threw took or left fail with its reason.
    void failMissing() {
        const int ended = static_cast<int>(latencies.items().size()) + failureCount();
        const std::vector<std::string> reasons = senderFailures.items();
        if (stop.stop_requested() || ended >= total)
            return;
        failures.add(reasons.empty() ? unexpectedFailure() : reasons.front(), total - ended);
    }

    int failureCount() const {
        int count = 0;
        for (const auto& [reason, times] : failures.counts())
            count += times;
        return count;
    }

    static std::string unexpectedFailure() {
        return tarn::tarnText("The operation failed unexpectedly.",
                              "İşlem beklenmedik biçimde başarısız oldu.",
                              tarn::language::current());
    }
};

// One thread per processor the process may use, the caller among them, for
// `inFlight` sends at once: each keeps its share of the sends in flight, and
// more threads would only take turns.
int threadsFor(int inFlight) {
    return std::clamp(static_cast<int>(tarn::usableProcessorCount()), 1, inFlight);
}

} // namespace

void prepareLoadBenchmark() {
    tarn::WorkerPool::keep(threadsFor(maxBenchmarkWorkers) - 1);
}

LoadBenchmarkReport runLoadBenchmark(const APIRequestSpec& spec, const VariableMap& variables,
                                     int totalRequests, int concurrency,
                                     const BenchmarkSender& send, std::stop_token stop) {
    const int total = std::clamp(totalRequests, 1, maxBenchmarkRequests);
    const int workers = std::clamp(concurrency, 1, maxBenchmarkWorkers);
    const int inFlight = std::min(workers, total);
    const int threads = threadsFor(inFlight);

    const Clock::time_point start = Clock::now();
    BenchmarkRun run{.total = total, .stop = stop};
    const std::function<bool()> claim = [&run] { return run.claim(); };
    const BenchmarkRecorder record = [&run](const BenchmarkSendEnding& ending) {
        run.record(ending);
    };
    tarn::WorkerPool::run(threads, [&](int part) {
        const int share = inFlight / threads + (part < inFlight % threads ? 1 : 0);
        try {
            send(spec, variables, share, claim, record, stop);
        } catch (const tarn::PlatformError& error) {
            run.senderFailures.append(error.description());
        } catch (...) {
            run.senderFailures.append(BenchmarkRun::unexpectedFailure());
        }
    });
    run.failMissing();
    const double wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();

    LoadBenchmarkReport report = buildBenchmarkReport(
        run.latencies.items(), run.statusCodes.items(), run.failureCount(), workers, wallMs);
    report.failureReasons = run.failures.counts();
    const std::string label = RequestHistoryEngine::sanitizedHostAndPath(
        EnvironmentTemplateEngine::urlAsSent(spec, variables));
    const bool stopped = report.totalRequests < total;
    if (stopped)
        report.requestsPerSecond = 0;
    tarn::TarnAppLogger::shared("Quiller").log(
        tarn::TarnLogLevel::info, "benchmark",
        stopped ? benchmarkStoppedLogMessage(spec.method, label, workers, report.totalRequests,
                                             total, run.cutShort.count())
                : benchmarkLogMessage(spec.method, label, report));
    return report;
}

LoadBenchmarkReport buildBenchmarkReport(std::vector<double> latenciesMs,
                                         const std::vector<int>& statusCodes, int failures,
                                         int concurrency, double totalWallMs) {
    std::sort(latenciesMs.begin(), latenciesMs.end());
    double sum = 0;
    for (const double latency : latenciesMs)
        sum += latency;

    LoadBenchmarkReport report;
    for (const int status : statusCodes) {
        ++report.statusCounts[status];
        if (status >= 200 && status <= 399)
            ++report.successCount;
    }

    const auto count = static_cast<int>(latenciesMs.size());
    report.totalRequests = count + failures;
    // Throughput is what the server served: a refused connection or an error
    // status ends faster than any answer, and counted in, a benchmark whose
    // every request failed would show its fastest rate.
    report.requestsPerSecond =
        totalWallMs > 0 ? static_cast<double>(report.successCount) / (totalWallMs / 1000) : 0;
    // A response with an error status is a failure, though its latency counts.
    report.failureCount = failures + (count - report.successCount);
    if (count > 0) {
        report.minMs = latenciesMs.front();
        report.maxMs = latenciesMs.back();
        report.avgMs = sum / count;
        const auto percentile = [&](double fraction) {
            const double index = std::round(fraction * static_cast<double>(count - 1));
            return latenciesMs[static_cast<std::size_t>(
                std::clamp(index, 0.0, static_cast<double>(count - 1)))];
        };
        report.p50Ms = percentile(0.5);
        report.p95Ms = percentile(0.95);
        report.p99Ms = percentile(0.99);
    }
    report.totalDurationMs = totalWallMs;
    report.concurrency = concurrency;
    return report;
}

std::string benchmarkLogMessage(TarnHTTPMethod method, std::string_view urlLabel,
                                const LoadBenchmarkReport& report) {
    using tarn::numbers::formatFixed;
    using tarn::numbers::formatInteger;
    // U+00B7 MIDDLE DOT, in UTF-8, between the groups.
    constexpr std::string_view separator = " \xC2\xB7 ";
    std::string message = "Load Benchmark ";
    message += rawValue(method);
    message += ' ';
    message += urlLabel;
    message += " (" + formatInteger(report.totalRequests) + " req, " +
               formatInteger(report.concurrency) +
               " workers): " + formatFixed(report.requestsPerSecond, 1) + " req/s";
    message += separator;
    message +=
        "ok=" + formatInteger(report.successCount) + " fail=" + formatInteger(report.failureCount);
    message += separator;
    message += "p50=" + formatFixed(report.p50Ms, 0) + "ms p95=" + formatFixed(report.p95Ms, 0) +
               "ms p99=" + formatFixed(report.p99Ms, 0) + "ms";
    return message;
}

std::string benchmarkStoppedLogMessage(TarnHTTPMethod method, std::string_view urlLabel,
                                       int workers, int finished, int total, int cutShort) {
    using tarn::numbers::formatInteger;
    std::string message = "Load Benchmark ";
    message += rawValue(method);
    message += ' ';
    message += urlLabel;
    message += " (" + formatInteger(workers) + " workers): stopped after " +
               formatInteger(finished) + " of " + formatInteger(total) + " requests";
    if (cutShort > 0)
        message += " (" + formatInteger(cutShort) + " cut short)";
    return message;
}

} // namespace quiller::CollectionRunnerAndBenchmarkEngine
