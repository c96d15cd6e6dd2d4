#include "QuillerCore/Engine/CollectionRunnerAndBenchmarkEngine.h"
#include "QuillerCore/Engine/JSONInspectorEngine.h"
#include "QuillerCore/Net/ServiceTestSupport.h"
#include "QuillerCore/Services/CollectionRunnerService.h"
#include "TarnKit/Base/Numbers.h"
#include "TarnKit/Base/PlatformError.h"
#include "TarnKit/JSON/JSON.h"
#include "TarnKit/Net/HTTPTransfer.h"
#include "support/GatheringReply.h"
#include "support/LoopbackHTTPServer.h"
#include "support/ScopedLocale.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <numeric>
#include <optional>
#include <sched.h>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using quiller::APIRequestSpec;
using quiller::ExecutionLogging;
using quiller::HTTPResponseSnapshot;
using quiller::LoadBenchmarkReport;
using quiller::TarnHTTPMethod;
using quiller::VariableMap;
using quiller::testing::ApplicationLogTest;
using quiller::testing::requestSpec;
using tarn::TarnLogLevel;
using tarn::testing::LoopbackHTTPServer;
using tarn::testing::ScriptedReply;
using Clock = std::chrono::steady_clock;
namespace Engine = quiller::CollectionRunnerAndBenchmarkEngine;
namespace Service = quiller::CollectionRunnerService;

// A stand-in for the network that records how many sends overlap. Each send
// waits (a bounded time) until `expectedPeak` sends have been in flight at
// once, so reaching the peak does not depend on the scheduler; a benchmark
// that lets too few run at once shows up as a lower peak, one that lets too
// many run as a higher one.
class InFlightProbe {
public:
    explicit InFlightProbe(int expectedPeak) : m_expectedPeak(expectedPeak) {}

    Engine::RequestSender sender() {
        return [this](const APIRequestSpec&, const VariableMap&, ExecutionLogging logging,
                      std::stop_token) {
            std::unique_lock lock(m_lock);
            m_logged = m_logged || logging == ExecutionLogging::logged;
            ++m_sends;
            m_threads.insert(std::this_thread::get_id());
            m_peak = std::max(m_peak, ++m_inFlight);
            m_changed.notify_all();
            m_changed.wait_for(lock, 2s, [this] { return m_peak >= m_expectedPeak; });
            // Every send lasts a moment, so that sends beyond the bound
            // would overlap the ones in flight.
            lock.unlock();
            std::this_thread::sleep_for(1ms);
            lock.lock();
            --m_inFlight;
            HTTPResponseSnapshot snapshot;
            snapshot.statusCode = 200;
            snapshot.timing.totalMs = 1;
            return snapshot;
        };
    }

    int sends() const { return m_sends; }
    int peak() const { return m_peak; }
    std::size_t threads() const { return m_threads.size(); }
    bool logged() const { return m_logged; }

private:
    const int m_expectedPeak;
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_inFlight = 0;
    int m_peak = 0;
    int m_sends = 0;
    bool m_logged = false;
    std::set<std::thread::id> m_threads;
};

// A benchmark sender over a blocking stand-in: a thread of its own for each
// send it keeps in flight. Records which threads the benchmark called it on
// and with how many sends each.
class ThreadPerSend {
public:
    explicit ThreadPerSend(Engine::RequestSender send) : m_send(std::move(send)) {}

    Engine::BenchmarkSender sender() {
        return [this](const APIRequestSpec& spec, const VariableMap& variables, int inFlight,
                      const std::function<bool()>& claim, const Engine::BenchmarkRecorder& record,
                      std::stop_token stop) {
            {
                const std::lock_guard guard(m_lock);
                m_shares.push_back(inFlight);
                m_threads.insert(std::this_thread::get_id());
            }
            std::vector<std::jthread> sends;
            sends.reserve(static_cast<std::size_t>(inFlight));
            for (int i = 0; i < inFlight; ++i)
                sends.emplace_back([&] {
                    while (claim()) {
                        try {
                            const HTTPResponseSnapshot snapshot =
                                m_send(spec, variables, ExecutionLogging::silent, stop);
                            record({.response = Engine::BenchmarkResponse{
                                        snapshot.statusCode, snapshot.timing.totalMs}});
                        } catch (const std::exception& error) {
                            record({.failure = error.what()});
                        } catch (...) {
                            record({});
                        }
                    }
                });
        };
    }

    // The sends in flight the benchmark asked of each call, in any order.
    std::vector<int> shares() const {
        const std::lock_guard guard(m_lock);
        return m_shares;
    }
    std::size_t threads() const {
        const std::lock_guard guard(m_lock);
        return m_threads.size();
    }

private:
    Engine::RequestSender m_send;
    mutable std::mutex m_lock;
    std::vector<int> m_shares;
    std::set<std::thread::id> m_threads;
};

int sum(const std::vector<int>& values) {
    return std::accumulate(values.begin(), values.end(), 0);
}

// The processors the calling thread may run on, as sched_getaffinity counts
// them.
std::size_t allowedProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<std::size_t>(CPU_COUNT(&set))
                                                       : 1;
}

class LoadBenchmarkTest : public ApplicationLogTest {
protected:
    std::vector<tarn::TarnLogEntry> benchmarkLines() const {
        std::vector<tarn::TarnLogEntry> lines = logLines();
        std::erase_if(lines,
                      [](const tarn::TarnLogEntry& line) { return line.category != "benchmark"; });
        return lines;
    }

    LoopbackHTTPServer server;
};

TEST_F(LoadBenchmarkTest, ClampsItsNumbersAndKeepsAtMostTheWorkersInFlight) {
    struct Case {
        int totalRequests;
        int concurrency;
        int sends;
        int workers;
    };
    // In this order: the runs share the pool's threads, and a run that needs
    // fewer threads than it asked for (one send on 24 workers) leaves the
    // rest idle for the next, which still gets all of its workers.
    const std::vector<Case> cases = {
        {0, 0, 1, 1},   {-5, -3, 1, 1},     {1000, 100, 200, 24}, {200, 24, 200, 24},
        {50, 8, 50, 8}, {5, 10, 5, 10},     {7, 1, 7, 1},         {199, 25, 199, 24},
        {1, 24, 1, 24}, {200, 24, 200, 24},
    };
    for (const Case& c : cases) {
        const int expectedPeak = std::min(c.sends, c.workers);
        InFlightProbe probe(expectedPeak);
        ThreadPerSend sends(probe.sender());
        const LoadBenchmarkReport report =
            Engine::runLoadBenchmark(requestSpec("http://127.0.0.1:1/"), {}, c.totalRequests,
                                     c.concurrency, sends.sender(), {});
        const std::string label =
            std::to_string(c.totalRequests) + " requests, " + std::to_string(c.concurrency);
        EXPECT_EQ(probe.sends(), c.sends) << label;
        EXPECT_EQ(probe.peak(), expectedPeak) << label;
        // The sends in flight are shared among the threads, never more.
        EXPECT_EQ(sum(sends.shares()), expectedPeak) << label;
        EXPECT_FALSE(probe.logged()) << label;
        EXPECT_EQ(report.totalRequests, c.sends) << label;
        EXPECT_EQ(report.successCount, c.sends) << label;
        EXPECT_EQ(report.concurrency, c.workers) << label;
    }
}

// Runs at the same time each get all their workers, whether the threads they
// run on were left by an earlier run or are new.
TEST_F(LoadBenchmarkTest, RunsAtTheSameTimeEachKeepTheirWorkersInFlight) {
    constexpr int workers = 8;
    for (int round = 0; round < 2; ++round) {
        InFlightProbe probe(2 * workers);
        ThreadPerSend sends(probe.sender());
        std::vector<LoadBenchmarkReport> reports(2);
        {
            std::vector<std::jthread> runs;
            runs.reserve(reports.size());
            for (LoadBenchmarkReport& report : reports)
                runs.emplace_back([&] {
                    report = Engine::runLoadBenchmark(requestSpec("http://127.0.0.1:1/"), {},
                                                      2 * workers, workers, sends.sender(), {});
                });
        }
        EXPECT_EQ(probe.peak(), 2 * workers) << "round " << round;
        EXPECT_EQ(probe.sends(), 4 * workers) << "round " << round;
        for (const LoadBenchmarkReport& report : reports)
            EXPECT_EQ(report.successCount, 2 * workers) << "round " << round;
    }
}

// The sends are shared among one thread per processor the process may run
// on, however many the machine has: under a mask of two processors (as
// taskset or a container's CPU set gives) two threads keep 24 sends in
// flight, twelve each.
TEST_F(LoadBenchmarkTest, TheSendsAreSharedAmongAThreadPerUsableProcessor) {
    constexpr int workers = 24;
    const std::size_t processors = allowedProcessors();
    struct Case {
        std::size_t allowed;
        std::vector<int> shares;
    };
    std::vector<Case> cases;
    if (processors >= 2)
        cases.push_back({2, {12, 12}});
    cases.push_back({1, {24}});
    for (const Case& c : cases) {
        InFlightProbe probe(workers);
        ThreadPerSend sends(probe.sender());
        LoadBenchmarkReport report;
        std::jthread([&] {
            cpu_set_t set;
            CPU_ZERO(&set);
            cpu_set_t current;
            ASSERT_EQ(sched_getaffinity(0, sizeof current, &current), 0);
            for (int cpu = 0;
                 cpu < CPU_SETSIZE && static_cast<std::size_t>(CPU_COUNT(&set)) < c.allowed; ++cpu)
                if (CPU_ISSET(cpu, &current))
                    CPU_SET(cpu, &set);
            ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
            report = Engine::runLoadBenchmark(requestSpec("http://127.0.0.1:1/"), {}, 2 * workers,
                                              workers, sends.sender(), {});
        }).join();
        std::vector<int> shares = sends.shares();
        std::sort(shares.begin(), shares.end());
        EXPECT_EQ(shares, c.shares) << c.allowed << " processors";
        EXPECT_EQ(sends.threads(), c.shares.size()) << c.allowed << " processors";
        EXPECT_EQ(probe.peak(), workers) << c.allowed << " processors";
        EXPECT_EQ(report.successCount, 2 * workers) << c.allowed << " processors";
    }
    // Unrestricted, as many threads as processors, up to one per send.
    InFlightProbe probe(workers);
    ThreadPerSend sends(probe.sender());
    Engine::runLoadBenchmark(requestSpec("http://127.0.0.1:1/"), {}, workers, workers,
                             sends.sender(), {});
    EXPECT_EQ(sends.threads(), std::min<std::size_t>(processors, workers));
}

// The same through the real sender: the server answers only once every one
// of the workers' exchanges is open.
TEST_F(LoadBenchmarkTest, OverTheNetworkEveryWorkerIsInFlightAtOnce) {
    constexpr int workers = 24;
    server.route("/gather", tarn::testing::gatheringReply(workers));
    const LoadBenchmarkReport report =
        Service::runLoadBenchmark(requestSpec(server.url("/gather")), {}, workers, workers, {});
    EXPECT_EQ(report.statusCounts, (std::map<int, int>{{200, workers}}));
}

// An answer nested as deep as JSON may go, from every one of the 24 sends in
// flight at once, in the sanitizer build as well: a benchmark send neither
// prints nor inspects it, so no depth of the body can reach its stack.
TEST_F(LoadBenchmarkTest, AnAnswerNestedAsDeepAsJSONGoesIsJustAResponse) {
    const std::string deep =
        std::string(tarn::json::maxDepth - 1, '[') + std::string(tarn::json::maxDepth - 1, ']');
    ASSERT_NE(quiller::JSONInspectorEngine::prettyPrint(deep), deep);
    server.route("/deep",
                 ScriptedReply::status(200, deep).header("Content-Type", "application/json"));
    APIRequestSpec spec = requestSpec(server.url("/deep"));
    // Checked by Send, never by the benchmark.
    spec.assertions.push_back(
        {tarn::UUID::random(), quiller::AssertionKind::jsonPathEquals, "$[0]", "never", true});
    const LoadBenchmarkReport report = Service::runLoadBenchmark(spec, {}, 48, 24, {});
    EXPECT_EQ(report.successCount, 48);
    EXPECT_EQ(report.statusCounts, (std::map<int, int>{{200, 48}}));
}

// Redirects are followed as Send follows them: the report counts the final
// response's status.
TEST_F(LoadBenchmarkTest, RedirectsAreFollowedAsSendFollowsThem) {
    server.route("/moved", ScriptedReply::redirect(302, "/target"));
    server.route("/target", ScriptedReply::status(201, "here"));
    const LoadBenchmarkReport report =
        Service::runLoadBenchmark(requestSpec(server.url("/moved")), {}, 10, 4, {});
    EXPECT_EQ(report.statusCounts, (std::map<int, int>{{201, 10}}));
    EXPECT_EQ(server.requests().size(), 20u);
}

TEST_F(LoadBenchmarkTest, EverySendThatThrowsIsOneFailure) {
    std::atomic<int> calls = 0;
    const Engine::RequestSender flaky = [&](const APIRequestSpec&, const VariableMap&,
                                            ExecutionLogging,
                                            std::stop_token) -> HTTPResponseSnapshot {
        const int call = calls++;
        if (call % 3 == 0)
            throw std::runtime_error("refused");
        if (call % 3 == 1)
            throw 42; // not even an exception type: still one failure
        HTTPResponseSnapshot snapshot;
        snapshot.statusCode = 503;
        snapshot.timing.totalMs = 2;
        return snapshot;
    };
    ThreadPerSend sends(flaky);
    const LoadBenchmarkReport report =
        Engine::runLoadBenchmark(requestSpec("http://127.0.0.1:1/"), {}, 30, 4, sends.sender(), {});
    EXPECT_EQ(report.totalRequests, 30);
    EXPECT_EQ(report.successCount, 0);
    EXPECT_EQ(report.failureCount, 30);
    EXPECT_EQ(report.statusCounts, (std::map<int, int>{{503, 10}}));
    // A send that failed without words fails for no reason of the server's.
    EXPECT_EQ(
        report.failureReasons,
        (std::map<std::string, int>{{"refused", 10}, {"The operation failed unexpectedly.", 10}}));
    EXPECT_EQ(report.p99Ms, 2);
    EXPECT_EQ(benchmarkLines().size(), 1u);
}

// A sender that throws instead of sending - it cannot set up its transfers -
// fails the requests it took and those nobody took: the benchmark failed, it
// was not stopped.
TEST_F(LoadBenchmarkTest, ASenderThatCannotStartFailsTheRequestsWithItsReason) {
    const std::string reason = "The network transfer could not be set up.";
    const struct {
        const char* label;
        bool claimsFirst;
    } cases[] = {{"throws at once", false}, {"throws after taking a request", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        quiller::testing::capturedApplicationLog().clear();
        const Engine::BenchmarkSender broken = [&](const APIRequestSpec&, const VariableMap&, int,
                                                   const std::function<bool()>& claim,
                                                   const Engine::BenchmarkRecorder&,
                                                   std::stop_token) {
            if (c.claimsFirst)
                (void)claim();
            throw tarn::PlatformError(tarn::kURLErrorDomain, tarn::URLErrorCode::unknown, reason);
        };
        const LoadBenchmarkReport report =
            Engine::runLoadBenchmark(requestSpec("http://127.0.0.1:1/"), {}, 20, 4, broken, {});
        EXPECT_EQ(report.totalRequests, 20);
        EXPECT_EQ(report.failureCount, 20);
        EXPECT_EQ(report.failureReasons, (std::map<std::string, int>{{reason, 20}}));
        const auto lines = benchmarkLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].message.find("stopped"), std::string::npos) << lines[0].message;
        EXPECT_NE(lines[0].message.find("ok=0 fail=20"), std::string::npos) << lines[0].message;
    }
}

TEST_F(LoadBenchmarkTest, LoadsALoopbackServerOneConnectionPerSendAndLogsOneLine) {
    server.route("/bench", ScriptedReply::status(200, R"({"ok":true})").delayHead(5ms));
    APIRequestSpec spec = requestSpec("{{base}}/bench?token={{secret}}");
    const VariableMap variables = {{"base", "http://127.0.0.1:" + std::to_string(server.port())},
                                   {"secret", "hunter2"}};

    const LoadBenchmarkReport report = Service::runLoadBenchmark(spec, variables, 12, 3, {});

    EXPECT_EQ(report.totalRequests, 12);
    EXPECT_EQ(report.concurrency, 3);
    EXPECT_EQ(report.successCount, 12);
    EXPECT_EQ(report.failureCount, 0);
    EXPECT_EQ(report.statusCounts, (std::map<int, int>{{200, 12}}));
    EXPECT_GE(report.minMs, 5.0);
    EXPECT_LE(report.minMs, report.p50Ms);
    EXPECT_LE(report.p50Ms, report.p95Ms);
    EXPECT_LE(report.p95Ms, report.p99Ms);
    EXPECT_LE(report.p99Ms, report.maxMs);
    EXPECT_GT(report.requestsPerSecond, 0.0);
    EXPECT_GT(report.totalDurationMs, 0.0);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 12u);
    std::set<std::size_t> connections;
    for (const auto& request : requests)
        connections.insert(request.connection);
    EXPECT_EQ(connections.size(), 12u);

    // The sends themselves are not logged; the query (and its secret) never
    // reaches the line.
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, TarnLogLevel::info);
    EXPECT_EQ(lines[0].category, "benchmark");
    EXPECT_EQ(lines[0].message,
              Engine::benchmarkLogMessage(TarnHTTPMethod::get,
                                          "127.0.0.1:" + std::to_string(server.port()) + "/bench",
                                          report));
}

// Half the connections are reset once the request is in: the report counts
// the failures by their reason.
TEST_F(LoadBenchmarkTest, ResetConnectionsAreNamedAsTheReasonOfTheirFailures) {
    std::atomic<int> served = 0;
    server.route("/flaky", ScriptedReply::takeOver([&](int fd, const tarn::testing::ServedRequest&,
                                                       std::string) {
                     if (served++ % 2 == 0) {
                         // Closed with a reset, not an orderly end.
                         const linger abort{1, 0};
                         ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
                         return;
                     }
                     const std::string_view answer =
                         "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
                     (void)::write(fd, answer.data(), answer.size());
                 }));
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/flaky";
    const LoadBenchmarkReport report = Service::runLoadBenchmark(requestSpec(url), {}, 20, 4, {});
    EXPECT_EQ(report.totalRequests, 20);
    EXPECT_EQ(report.successCount, 10);
    EXPECT_EQ(report.failureCount, 10);
    EXPECT_EQ(report.statusCounts, (std::map<int, int>{{200, 10}}));
    EXPECT_EQ(report.failureReasons,
              (std::map<std::string, int>{{"The network connection was lost.", 10}}));
}

TEST_F(LoadBenchmarkTest, WithEverySendRefusedTheReportHasOnlyFailures) {
    const std::string url =
        "http://127.0.0.1:" + std::to_string(tarn::testing::closedLoopbackPort()) + "/x";
    const LoadBenchmarkReport report =
        Service::runLoadBenchmark(requestSpec(url, TarnHTTPMethod::post), {}, 9, 4, {});
    EXPECT_EQ(report.totalRequests, 9);
    EXPECT_EQ(report.failureCount, 9);
    EXPECT_EQ(report.successCount, 0);
    EXPECT_TRUE(report.statusCounts.empty());
    EXPECT_EQ(report.maxMs, 0.0);
    // Refusals come back faster than any answer: they are no throughput.
    EXPECT_EQ(report.requestsPerSecond, 0.0);
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "Load Benchmark POST " + url.substr(7) +
                                    " (9 req, 4 workers): 0.0 req/s \u00B7 ok=0 fail=9 \u00B7 "
                                    "p50=0ms p95=0ms p99=0ms");
}

// Stopped while its first four sends hang: it ends at once, sends nothing
// more, counts no unsent request as a failure, and its one log line says it
// was stopped instead of giving a rate for a part of the work.
TEST_F(LoadBenchmarkTest, AStopEndsTheBenchmarkPromptlyAndLogsNoRate) {
    server.route("/slow", ScriptedReply::silence());
    std::stop_source source;
    std::jthread stopper([&] {
        server.waitForRequests(4);
        source.request_stop();
    });
    const auto started = Clock::now();
    const LoadBenchmarkReport report =
        Service::runLoadBenchmark(requestSpec(server.url("/slow")), {}, 200, 4, source.get_token());
    EXPECT_LT(Clock::now() - started, 5s);
    EXPECT_EQ(report.totalRequests, 0);
    EXPECT_EQ(report.failureCount, 0);
    EXPECT_EQ(report.requestsPerSecond, 0);
    EXPECT_EQ(server.requests().size(), 4u);
    const auto lines = benchmarkLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "Load Benchmark GET 127.0.0.1:" + std::to_string(server.port()) +
                                    "/slow (4 workers): stopped after 0 of 200 requests (4 cut "
                                    "short)");
}

// Whether `text` starts with one or more decimal digits; consumes them.
bool consumeDigits(std::string_view& text) {
    const auto digits =
        std::find_if(text.begin(), text.end(), [](char c) { return c < '0' || c > '9'; }) -
        text.begin();
    text.remove_prefix(static_cast<std::size_t>(digits));
    return digits > 0;
}

bool consume(std::string_view& text, std::string_view expected) {
    if (!text.starts_with(expected))
        return false;
    text.remove_prefix(expected.size());
    return true;
}

// The line as the Part's printf pattern makes it in the C locale: a point,
// never a comma, exactly one decimal for the rate, none for the percentiles.
bool hasBenchmarkLineShape(std::string_view line, std::string_view head) {
    return consume(line, head) && consumeDigits(line) && consume(line, ".") &&
           consumeDigits(line) && consume(line, " req/s \u00B7 ok=6 fail=0 \u00B7 p50=") &&
           consumeDigits(line) && consume(line, "ms p95=") && consumeDigits(line) &&
           consume(line, "ms p99=") && consumeDigits(line) && consume(line, "ms") && line.empty();
}

TEST_F(LoadBenchmarkTest, TheLogLineIsTheSameUnderEveryLocale) {
    server.route("/v1/items", ScriptedReply::status(200, "[]"));
    const std::string head = "Load Benchmark GET 127.0.0.1:" + std::to_string(server.port()) +
                             "/v1/items (6 req, 3 workers): ";
    for (const char* locale : {"de_DE.UTF-8", "tr_TR.UTF-8"}) {
        quiller::testing::capturedApplicationLog().clear();
        const tarn::testing::ScopedLocale scoped(locale);
        const LoadBenchmarkReport report =
            Service::runLoadBenchmark(requestSpec(server.url("/v1/items")), {}, 6, 3, {});
        const auto lines = benchmarkLines();
        ASSERT_EQ(lines.size(), 1u) << locale;
        const std::string& message = lines[0].message;
        EXPECT_TRUE(hasBenchmarkLineShape(message, head)) << locale << ": " << message;
        EXPECT_NE(message.find(tarn::numbers::formatFixed(report.requestsPerSecond, 1) + " req/s"),
                  std::string::npos)
            << message;
        EXPECT_NE(message.find("p95=" + tarn::numbers::formatFixed(report.p95Ms, 0) + "ms"),
                  std::string::npos)
            << message;
    }
}

} // namespace
