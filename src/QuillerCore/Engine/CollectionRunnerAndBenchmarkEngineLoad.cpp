// The load benchmark.

#include "QuillerCore/Engine/CollectionRunnerAndBenchmarkEngine.h"
#include "QuillerCore/Engine/RequestHistoryEngine.h"
#include "TarnKit/Platform/Numbers.h"
#include "TarnKit/Utilities/TarnAppLogger.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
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

// Threads kept from one benchmark to the next, so that a run neither starts
// nor ends two dozen threads inside its measured time; each also keeps its
// transfer machinery (the HTTP client's per-thread driver) warm. A thread idle
// for kIdleLifetime ends. Runs on several threads at once share the pool: a
// run takes idle threads and starts more when there are too few.
//
// The pool lives as long as the process and its idle threads are never
// joined at exit: joining them there would end them after the libraries they
// used (OpenSSL) had already freed their per-thread bookkeeping.
class HelperThreads {
public:
    static HelperThreads& shared() {
        static HelperThreads& pool = *new HelperThreads;
        return pool;
    }

    HelperThreads(const HelperThreads&) = delete;
    HelperThreads& operator=(const HelperThreads&) = delete;

    // Runs `work` on the calling thread and at the same time on `helpers`
    // other threads (fewer should the system refuse a thread), and returns
    // once every one of them has returned. `work` must not throw.
    void run(int helpers, const std::function<void()>& work) {
        Batch batch;
        batch.work = &work;
        // Threads that ended idle, joined when this run returns.
        std::vector<std::jthread> ended;
        {
            const std::lock_guard lock(m_lock);
            ended.swap(m_ended);
            for (int i = 0; i < helpers; ++i) {
                if (m_idle == 0 && !startThread())
                    break;
                --m_idle;
                ++batch.pending;
                m_queue.push_back(&batch);
            }
        }
        m_wake.notify_all();
        work();
        std::unique_lock lock(m_lock);
        batch.done.wait(lock, [&] { return batch.pending == 0; });
    }

private:
    static constexpr std::chrono::seconds kIdleLifetime{30};

    struct Batch {
        const std::function<void()>* work = nullptr;
        int pending = 0;
        std::condition_variable done;
    };

    HelperThreads() = default;

    // Under m_lock. A new thread counts as idle until it takes its batch.
    bool startThread() {
        const std::uint64_t id = m_nextID++;
        try {
            m_threads.emplace(id, std::jthread([this, id] { serve(id); }));
        } catch (const std::system_error&) {
            return false;
        }
        ++m_idle;
        return true;
    }

    void serve(std::uint64_t id) {
        std::unique_lock lock(m_lock);
        for (;;) {
            if (!m_wake.wait_for(lock, kIdleLifetime, [&] { return !m_queue.empty(); })) {
                // The next run joins the thread.
                const auto self = m_threads.find(id);
                m_ended.push_back(std::move(self->second));
                m_threads.erase(self);
                --m_idle;
                return;
            }
            Batch* batch = m_queue.front();
            m_queue.pop_front();
            lock.unlock();
            (*batch->work)();
            lock.lock();
            ++m_idle;
            if (--batch->pending == 0)
                batch->done.notify_all();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Batch*> m_queue;
    std::unordered_map<std::uint64_t, std::jthread> m_threads;
    std::vector<std::jthread> m_ended;
    std::uint64_t m_nextID = 0;
    int m_idle = 0;
};

// What the workers share for one benchmark.
struct BenchmarkRun {
    const APIRequestSpec& spec;
    const VariableMap& variables;
    const RequestSender& send;
    const std::stop_token& stop;
    const int total;

    // The number of the next request to send: workers take the next one as
    // soon as their previous send ends, so no worker idles while another has
    // a backlog, and no thread is made per request.
    std::atomic<int> next = 0;
    ThreadSafeSamples<double> latencies{};
    ThreadSafeSamples<int> statusCodes{};
    ThreadSafeCounter failures{};
    // Sends the stop ended before they could: no failure of the server's.
    ThreadSafeCounter cutShort{};

    void work() {
        // Once stopped, no worker takes another request.
        while (!stop.stop_requested() && next.fetch_add(1, std::memory_order_relaxed) < total) {
            try {
                const HTTPResponseSnapshot snapshot = send(spec, variables, false, stop);
                latencies.append(snapshot.timing.totalMs);
                statusCodes.append(snapshot.statusCode);
            } catch (...) {
                // Whatever went wrong is one failed send; an exception must
                // never leave a worker thread.
                (stop.stop_requested() ? cutShort : failures).increment();
            }
        }
    }
};

} // namespace

LoadBenchmarkReport runLoadBenchmark(const APIRequestSpec& spec, const VariableMap& variables,
                                     int totalRequests, int concurrency, const RequestSender& send,
                                     std::stop_token stop) {
    const int total = std::clamp(totalRequests, 1, maxBenchmarkRequests);
    const int workers = std::clamp(concurrency, 1, maxBenchmarkWorkers);

    const Clock::time_point start = Clock::now();
    BenchmarkRun run{
        .spec = spec, .variables = variables, .send = send, .stop = stop, .total = total};
    // The calling thread is one of the workers. Should the system refuse a
    // thread, the ones running share the work.
    HelperThreads::shared().run(std::min(workers, total) - 1, [&run] { run.work(); });
    const double wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();

    LoadBenchmarkReport report = buildBenchmarkReport(
        run.latencies.items(), run.statusCodes.items(), run.failures.count(), workers, wallMs);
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
    report.requestsPerSecond =
        totalWallMs > 0 ? static_cast<double>(report.totalRequests) / (totalWallMs / 1000) : 0;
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
