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
// Threads a run has to start (all of them on a session's first run) start
// one another: the caller starts one and goes to work at once, and each new
// thread starts its share of the rest before it takes work, so the starting
// is spread over the threads and done while the first sends are under way
// rather than one after another in front of them.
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
    // once every one of them has returned. `work` must not throw, and once it
    // has returned on any thread, a further call must return at once.
    void run(int helpers, const std::function<void()>& work) {
        Batch batch;
        batch.work = &work;
        // Threads that ended idle, joined when this run returns.
        std::vector<std::jthread> ended;
        int toStart = 0;
        {
            const std::lock_guard lock(m_lock);
            ended.swap(m_ended);
            toStart = helpers - std::clamp(m_idle, 0, helpers);
            m_idle -= helpers - toStart;
            batch.pending = helpers;
            m_queue.insert(m_queue.end(), static_cast<std::size_t>(helpers), &batch);
        }
        m_wake.notify_all();
        startThreads(toStart);
        work();
        std::unique_lock lock(m_lock);
        // Places no thread has taken yet would only return at once: they
        // are withdrawn, and the threads meant for them stay idle.
        const auto untaken = static_cast<int>(std::erase(m_queue, &batch));
        batch.pending -= untaken;
        m_idle += untaken;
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

    // Starts `count` threads: one here, which starts half of the rest, and
    // so on, each thread that starts starting its share in turn. A thread
    // the system refuses leaves a place in the queue for the others.
    void startThreads(int count) {
        while (count > 0) {
            const int share = count / 2;
            count -= share + 1;
            if (!startThread(share)) {
                const std::lock_guard lock(m_lock);
                m_idle -= share + 1 + count;
                return;
            }
        }
    }

    // The thread is registered before it exists, so that the map always
    // holds it by the time it could end; it is not idle until it has served.
    bool startThread(int share) {
        std::uint64_t id = 0;
        {
            const std::lock_guard lock(m_lock);
            id = m_nextID++;
            m_threads.emplace(id, std::jthread());
        }
        std::jthread thread;
        try {
            thread = std::jthread([this, id, share] {
                startThreads(share);
                serve(id);
            });
        } catch (const std::system_error&) {
            const std::lock_guard lock(m_lock);
            m_threads.erase(id);
            return false;
        }
        const std::lock_guard lock(m_lock);
        m_threads[id] = std::move(thread);
        return true;
    }

    void serve(std::uint64_t id) {
        std::unique_lock lock(m_lock);
        for (;;) {
            if (!m_wake.wait_for(lock, kIdleLifetime, [&] { return !m_queue.empty(); })) {
                const auto self = m_threads.find(id);
                // Not yet handed its own handle: it stays for another while.
                if (!self->second.joinable())
                    continue;
                // The next run joins the thread.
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
    // Threads waiting for work, less the places queued for them; below zero
    // while threads meant for queued places are still being started.
    int m_idle = 0;
};

// Threads for `inFlight` sends that can share a thread: one per core. Every
// send keeps its thread busy with the network stack's work for most of its
// time, so a run on fewer threads than cores is held by them; a session's
// first run starts the threads it lacks, one another in turn, while its
// first sends are under way.
int threadsForSendsTogether(int inFlight) {
    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    return std::clamp(cores, 1, inFlight);
}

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
                                     std::stop_token stop, const SendsTogether& together) {
    const int total = std::clamp(totalRequests, 1, maxBenchmarkRequests);
    const int workers = std::clamp(concurrency, 1, maxBenchmarkWorkers);
    const int inFlight = std::min(workers, total);
    const int threads = together ? threadsForSendsTogether(inFlight) : inFlight;

    const Clock::time_point start = Clock::now();
    BenchmarkRun run{
        .spec = spec, .variables = variables, .send = send, .stop = stop, .total = total};
    std::atomic<int> nextThread = 0;
    // The calling thread is one of them. Should the system refuse a thread,
    // the ones running share the work.
    HelperThreads::shared().run(threads - 1, [&] {
        const int index = nextThread.fetch_add(1, std::memory_order_relaxed);
        const int share = inFlight / threads + (index < inFlight % threads ? 1 : 0);
        if (share <= 1) {
            run.work();
            return;
        }
        try {
            together(share, [&run] { run.work(); });
        } catch (...) {
            // No room for the thread's fibers: it works alone.
            run.work();
        }
    });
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
