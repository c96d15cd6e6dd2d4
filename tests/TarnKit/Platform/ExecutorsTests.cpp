#include "TarnKit/Concurrency/Executors.h"
#include "TarnKit/Concurrency/Threads.h"
#include "support/Eventually.h"
#include "support/ManualExecutors.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <numeric>
#include <optional>
#include <sched.h>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using tarn::BackgroundTask;
using tarn::ThreadBackgroundExecutor;
using tarn::TimerToken;
using tarn::testing::ManualBackgroundExecutor;
using tarn::testing::ManualMainExecutor;
using Log = std::vector<std::string>;

// Blocks until a stop is requested on `token`, or gives up after `limit` so that
// a broken executor fails the test instead of hanging it. True when stopped.
bool waitForStop(const std::stop_token& token, std::chrono::milliseconds limit = 10s) {
    std::mutex mutex;
    std::condition_variable_any wakeUp;
    std::unique_lock lock(mutex);
    wakeUp.wait_for(lock, token, limit, [] { return false; });
    return token.stop_requested();
}

// --- ManualMainExecutor ----------------------------------------------------

TEST(ManualMainExecutor, RunsPostedJobsInFifoOrderAndNeverInline) {
    ManualMainExecutor main;
    Log log;
    main.post([&] {
        log.push_back("a");
        main.post([&] { log.push_back("posted by a"); });
        log.push_back("a returns");
    });
    main.post([&] { log.push_back("b"); });
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(main.pendingCount(), 2u);

    EXPECT_EQ(main.runUntilIdle(), 3u);
    EXPECT_EQ(log, (Log{"a", "a returns", "b", "posted by a"}));
    EXPECT_EQ(main.pendingCount(), 0u);
    EXPECT_EQ(main.runUntilIdle(), 0u);
}

TEST(ManualMainExecutor, FiresTimersInDueOrderOnTheVirtualClock) {
    ManualMainExecutor main;
    Log log;
    auto record = [&](std::string name) {
        return [&, name] { log.push_back(name + "@" + std::to_string(main.now().count())); };
    };
    (void)main.postAfter(30ms, record("t30"));
    (void)main.postAfter(10ms, [&] {
        record("t10a")();
        main.post(record("posted by t10a"));
        (void)main.postAfter(5ms, record("t15 from t10a"));
        (void)main.postAfter(100ms, record("t110 from t10a"));
    });
    (void)main.postAfter(10ms, record("t10b"));
    const TimerToken dropped = main.postAfter(20ms, record("t20 cancelled"));
    (void)main.postAfter(-5ms, record("negative delay"));
    main.cancel(dropped);
    main.cancel(dropped);         // already cancelled
    main.cancel(TimerToken{});    // names no timer
    main.cancel(TimerToken{999}); // unknown
    EXPECT_TRUE(log.empty()) << "postAfter ran a job inline";
    EXPECT_EQ(main.timerCount(), 4u);

    // Due now: runs without moving the clock; later timers wait.
    main.runUntilIdle();
    EXPECT_EQ(log, (Log{"negative delay@0"}));

    main.advance(9ms);
    EXPECT_EQ(main.now(), 9ms);
    EXPECT_EQ(log.size(), 1u);

    main.advance(21ms);
    EXPECT_EQ(main.now(), 30ms);
    EXPECT_EQ(log, (Log{"negative delay@0", "t10a@10", "posted by t10a@10", "t10b@10",
                        "t15 from t10a@15", "t30@30"}));
    EXPECT_EQ(main.timerCount(), 1u);

    main.advance(1s);
    EXPECT_EQ(log.back(), "t110 from t10a@110");
    EXPECT_EQ(main.now(), 1030ms);
    EXPECT_EQ(main.timerCount(), 0u);
}

TEST(ManualMainExecutor, CancelFromAnEarlierTimerStopsALaterOne) {
    ManualMainExecutor main;
    Log log;
    TimerToken later;
    (void)main.postAfter(5ms, [&] {
        log.push_back("first");
        main.cancel(later);
    });
    later = main.postAfter(5ms, [&] { log.push_back("later"); });
    main.advance(10ms);
    EXPECT_EQ(log, (Log{"first"}));
}

TEST(ManualMainExecutor, PostIsSafeFromOtherThreadsAndKeepsEachThreadsOrder) {
    ManualMainExecutor main;
    constexpr int kThreads = 4;
    constexpr int kJobsEach = 2000;
    std::vector<std::vector<int>> seen(kThreads);
    {
        std::vector<std::jthread> posters;
        posters.reserve(kThreads);
        for (int t = 0; t < kThreads; ++t)
            posters.emplace_back([&main, &seen, t] {
                for (int i = 0; i < kJobsEach; ++i)
                    main.post([&seen, t, i] { seen[static_cast<std::size_t>(t)].push_back(i); });
            });
        // Drain while they post, so the queue is contended.
        for (int round = 0; round < 50; ++round)
            main.runUntilIdle();
    }
    main.runUntilIdle();
    for (int t = 0; t < kThreads; ++t) {
        const auto& jobs = seen[static_cast<std::size_t>(t)];
        ASSERT_EQ(jobs.size(), static_cast<std::size_t>(kJobsEach));
        for (int i = 0; i < kJobsEach; ++i)
            ASSERT_EQ(jobs[static_cast<std::size_t>(i)], i) << "thread " << t;
    }
}

TEST(ManualMainExecutor, RunawayJobFailsInsteadOfHanging) {
    ManualMainExecutor main;
    std::function<void()> again = [&] { main.post(again); };
    main.post(again);
    EXPECT_THROW(main.runUntilIdle(), std::logic_error);
}

// --- ManualBackgroundExecutor ----------------------------------------------

TEST(ManualBackgroundExecutor, TestCompletesJobsInAnyOrder) {
    ManualBackgroundExecutor background;
    std::vector<std::string> log;
    (void)background.start([&](std::stop_token) { log.emplace_back("zero"); });
    BackgroundTask one = background.start([&](std::stop_token token) {
        log.emplace_back(token.stop_requested() ? "one stopped" : "one running");
    });
    (void)background.start([&](std::stop_token) {
        log.emplace_back("two");
        (void)background.start([&](std::stop_token) { log.emplace_back("three, started by two"); });
    });
    EXPECT_EQ(background.size(), 3u);
    EXPECT_TRUE(log.empty()) << "start ran a job";

    // A copy is what is under test: it shares the job.
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
    const BackgroundTask copy = one;
    copy.requestStop();
    EXPECT_TRUE(one.stopRequested());
    EXPECT_TRUE(background.stopRequested(1));
    EXPECT_FALSE(background.stopRequested(0));

    background.run(2);
    background.run(1);
    EXPECT_EQ(background.size(), 4u);
    EXPECT_TRUE(background.hasRun(1));
    EXPECT_FALSE(background.hasRun(0));
    EXPECT_THROW(background.run(1), std::logic_error);
    EXPECT_THROW(background.run(4), std::logic_error);

    background.runAll();
    EXPECT_EQ(log, (Log{"two", "one stopped", "zero", "three, started by two"}));
}

TEST(BackgroundTask, DefaultHandleNamesNoJob) {
    const BackgroundTask none;
    none.requestStop();
    EXPECT_FALSE(none.stopRequested());
}

// --- guarded ---------------------------------------------------------------

TEST(Guarded, ResultPostedBackIsDroppedOnceTheOwnerIsGone) {
    struct Owner {
        std::optional<int> result;
    };
    for (const bool ownerAlive : {true, false}) {
        SCOPED_TRACE(ownerAlive ? "owner alive" : "owner gone");
        ManualMainExecutor main;
        ManualBackgroundExecutor background;
        int delivered = 0;
        auto owner = std::make_shared<Owner>();
        // A raw pointer, as a state object hands out `this`: if the guard
        // failed, the job would write into a destroyed owner.
        Owner* raw = owner.get();
        (void)background.start(
            [&main, &delivered, raw, alive = std::weak_ptr<void>(owner)](std::stop_token) {
                const int result = 42;
                main.post(tarn::guarded(alive, [&delivered, raw, result] {
                    raw->result = result;
                    ++delivered;
                }));
            });
        background.run(0);
        if (!ownerAlive)
            owner.reset();

        EXPECT_EQ(main.runUntilIdle(), 1u);
        EXPECT_EQ(delivered, ownerAlive ? 1 : 0);
        if (ownerAlive) {
            EXPECT_EQ(owner->result, 42);
        }
    }
}

// --- ThreadBackgroundExecutor ----------------------------------------------

TEST(ThreadBackgroundExecutor, RunsEachJobOnItsOwnThreadConcurrently) {
    ThreadBackgroundExecutor background;
    std::mutex mutex;
    std::condition_variable bothArrived;
    int arrived = 0;
    std::vector<std::thread::id> ids;
    std::vector<std::future<bool>> met;
    for (int i = 0; i < 2; ++i) {
        auto promise = std::make_shared<std::promise<bool>>();
        met.push_back(promise->get_future());
        (void)background.start([&, promise](std::stop_token) {
            std::unique_lock lock(mutex);
            ids.push_back(std::this_thread::get_id());
            ++arrived;
            bothArrived.notify_all();
            // Only possible when the other job runs at the same time.
            promise->set_value(bothArrived.wait_for(lock, 10s, [&] { return arrived == 2; }));
        });
    }
    for (auto& future : met)
        EXPECT_TRUE(future.get());
    std::lock_guard lock(mutex);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[0], std::this_thread::get_id());
}

TEST(ThreadBackgroundExecutor, RequestStopEndsTheJob) {
    ThreadBackgroundExecutor background;
    std::promise<bool> stopped;
    auto result = stopped.get_future();
    const BackgroundTask task = background.start(
        [&stopped](std::stop_token token) { stopped.set_value(waitForStop(token)); });
    // A copy is what is under test: it shares the job.
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
    const BackgroundTask copy = task;
    copy.requestStop();
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(result.get());
}

TEST(ThreadBackgroundExecutor, DestructorStopsEveryJobAndWaitsForIt) {
    std::atomic<bool> sawStop{false};
    std::atomic<bool> returned{false};
    std::atomic<bool> lateSawStop{false};
    std::atomic<bool> lateReturned{false};
    {
        ThreadBackgroundExecutor background;
        std::promise<void> started;
        (void)background.start([&](std::stop_token token) {
            started.set_value();
            sawStop = waitForStop(token);
            // A job may still start work while the executor shuts down; that
            // job must be stopped and waited for as well.
            (void)background.start([&](std::stop_token lateToken) {
                lateSawStop = waitForStop(lateToken);
                std::this_thread::sleep_for(30ms);
                lateReturned = true;
            });
            std::this_thread::sleep_for(30ms);
            returned = true;
        });
        started.get_future().wait();
    }
    EXPECT_TRUE(sawStop);
    EXPECT_TRUE(returned);
    EXPECT_TRUE(lateSawStop);
    EXPECT_TRUE(lateReturned);
}

// Quitting: jobs that end on their stop are waited for, a job that ignores
// its stop is left behind on its own thread, which may end long after the
// executor is gone; until it has, the process counts it among the left jobs.
TEST(ThreadBackgroundExecutor, LeavingRunningJobsWaitsOnlyForThoseThatEnd) {
    struct Ignorer {
        std::mutex mutex;
        std::condition_variable released;
        bool free = false;
        std::atomic<bool> started{false};
        std::atomic<bool> returned{false};
    };
    auto ignorer = std::make_shared<Ignorer>();
    std::atomic<bool> stoppedOne{false};
    std::promise<void> bothStarted;
    std::atomic<int> started{0};
    {
        ThreadBackgroundExecutor background;
        const auto arrive = [&] {
            if (++started == 2)
                bothStarted.set_value();
        };
        (void)background.start([&](std::stop_token token) {
            arrive();
            stoppedOne = waitForStop(token);
        });
        // Holds only what it shares: the test's locals may be gone when it ends.
        (void)background.start([ignorer, arrive](std::stop_token) {
            arrive();
            std::unique_lock lock(ignorer->mutex);
            ignorer->released.wait(lock, [&] { return ignorer->free; });
            ignorer->returned = true;
        });
        bothStarted.get_future().wait();
        EXPECT_EQ(background.runningJobCount(), 2u);

        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(background.leaveRunningJobs(200ms), 1u);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
        EXPECT_TRUE(stoppedOne) << "a job that ended on its stop was not waited for";
        EXPECT_FALSE(ignorer->returned);
        // A job started now is stopped at once.
        std::promise<bool> late;
        (void)background.start(
            [&late](std::stop_token token) { late.set_value(waitForStop(token, 5s)); });
        EXPECT_TRUE(late.get_future().get());
    }
    EXPECT_EQ(ThreadBackgroundExecutor::waitForLeftJobs(0ms), 1u);
    EXPECT_EQ(ThreadBackgroundExecutor::waitForLeftJobs(50ms), 1u) << "a left job ended unasked";
    {
        std::lock_guard lock(ignorer->mutex);
        ignorer->free = true;
    }
    ignorer->released.notify_all();
    // Its thread reports itself finished to the state it shares, and is joined.
    EXPECT_EQ(ThreadBackgroundExecutor::waitForLeftJobs(10s), 0u);
    EXPECT_TRUE(ignorer->returned);
}

TEST(ThreadBackgroundExecutor, FinishedThreadsDoNotAccumulate) {
    ThreadBackgroundExecutor background;
    for (int i = 0; i < 200; ++i) {
        std::promise<void> done;
        (void)background.start([&done](std::stop_token) { done.set_value(); });
        done.get_future().wait();
    }
    // A job counts as finished only once its thread has left the job, which on
    // a loaded machine can lag behind the promise; without reaping all 200
    // threads would still be counted.
    EXPECT_LE(background.threadCount(), 50u);
}

TEST(ThreadBackgroundExecutor, ResultsPostedFromJobsReachTheMainExecutor) {
    ManualMainExecutor main;
    std::vector<int> results;
    {
        ThreadBackgroundExecutor background;
        for (int i = 0; i < 8; ++i)
            (void)background.start([&main, &results, i](std::stop_token) {
                main.post([&results, i] { results.push_back(i); });
            });
    }
    EXPECT_EQ(main.pendingCount(), 8u);
    main.runUntilIdle();
    std::sort(results.begin(), results.end());
    EXPECT_EQ(results, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

// --- WorkerPool ---------------------------------------------------------------------

// Parts that each wait (a bounded time) until `count` parts have started, so
// that parts run one after another show up as a shortfall, not a hang.
class Rendezvous {
public:
    explicit Rendezvous(int count) : m_count(count) {}

    void arrive(int part) {
        std::unique_lock lock(m_lock);
        m_parts.push_back(part);
        m_threads.push_back(std::this_thread::get_id());
        m_changed.notify_all();
        m_met = m_changed.wait_for(lock, 5s, [&] {
            return m_parts.size() >= static_cast<std::size_t>(m_count);
        }) && m_met;
    }

    bool met() const { return m_met; }
    std::vector<int> parts() const {
        std::vector<int> sorted = m_parts;
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }
    std::vector<std::thread::id> threads() const { return m_threads; }

private:
    const int m_count;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<int> m_parts;
    std::vector<std::thread::id> m_threads;
    bool m_met = true;
};

std::vector<int> upTo(int count) {
    std::vector<int> numbers(static_cast<std::size_t>(count));
    std::iota(numbers.begin(), numbers.end(), 0);
    return numbers;
}

TEST(WorkerPool, RunsEveryPartOnceAllAtTheSameTimeTheFirstOnTheCaller) {
    for (const int count : {1, 2, 9}) {
        Rendezvous rendezvous(count);
        std::thread::id first;
        tarn::WorkerPool::run(count, [&](int part) {
            if (part == 0)
                first = std::this_thread::get_id();
            rendezvous.arrive(part);
        });
        EXPECT_TRUE(rendezvous.met()) << count << " parts";
        EXPECT_EQ(rendezvous.parts(), upTo(count)) << count << " parts";
        const std::vector<std::thread::id> threads = rendezvous.threads();
        EXPECT_EQ(std::set<std::thread::id>(threads.begin(), threads.end()).size(),
                  static_cast<std::size_t>(count));
        EXPECT_EQ(first, std::this_thread::get_id());
    }
}

TEST(WorkerPool, KeepsItsThreadsFromOneBurstToTheNext) {
    constexpr int count = 6;
    std::set<std::thread::id> threads;
    std::size_t pooled = 0;
    for (int burst = 0; burst < 3; ++burst) {
        Rendezvous rendezvous(count);
        tarn::WorkerPool::run(count, [&](int part) { rendezvous.arrive(part); });
        ASSERT_TRUE(rendezvous.met());
        for (const std::thread::id id : rendezvous.threads())
            threads.insert(id);
        if (burst == 0)
            pooled = tarn::WorkerPool::threadCount();
    }
    EXPECT_GE(pooled, static_cast<std::size_t>(count - 1));
    // The later bursts started no thread: they ran on the first one's.
    EXPECT_EQ(tarn::WorkerPool::threadCount(), pooled);
    EXPECT_LE(threads.size(), pooled + 1);
}

TEST(WorkerPool, BurstsFromSeveralThreadsEachGetThreadsOfTheirOwn) {
    constexpr int count = 4;
    Rendezvous rendezvous(2 * count);
    {
        std::vector<std::jthread> callers;
        callers.reserve(2);
        for (int caller = 0; caller < 2; ++caller)
            callers.emplace_back(
                [&] { tarn::WorkerPool::run(count, [&](int part) { rendezvous.arrive(part); }); });
    }
    EXPECT_TRUE(rendezvous.met());
    EXPECT_EQ(rendezvous.threads().size(), static_cast<std::size_t>(2 * count));
}

TEST(WorkerPool, APartsExceptionReachesTheCallerOnceEveryPartHasReturned) {
    std::atomic<int> returned = 0;
    EXPECT_THROW(tarn::WorkerPool::run(4,
                                       [&](int part) {
                                           if (part == 2)
                                               throw std::runtime_error("part 2");
                                           std::this_thread::sleep_for(30ms);
                                           ++returned;
                                       }),
                 std::runtime_error);
    EXPECT_EQ(returned, 3);
    // The pool goes on serving.
    Rendezvous rendezvous(3);
    tarn::WorkerPool::run(3, [&](int part) { rendezvous.arrive(part); });
    EXPECT_TRUE(rendezvous.met());
}

using tarn::testing::eventually;

// Whether keep's set-up ran on the calling thread: only that very thread
// sees it, so a part that does was served by a kept thread, not a new one.
thread_local bool setUpHere = false;

// A pool whose threads end after a short idle lifetime, so that a test can
// sit through many.
constexpr std::chrono::milliseconds kShortIdleLifetime = 10ms;

TEST(WorkerPool, KeptThreadsOutliveTheIdleLifetimeAndServeTheNextBurstAsSetUp) {
    const std::string name = "kept-pool";
    {
        tarn::ThreadPool pool(name, kShortIdleLifetime);
        pool.keep(2, [] { setUpHere = true; });
        EXPECT_FALSE(setUpHere) << "set up on the caller";
        EXPECT_EQ(pool.threadCount(), 2U);
        EXPECT_EQ(tarn::OwnedThread::runningCount(name), 2U);

        // A burst that needs more starts one, which ends once idle.
        Rendezvous crowd(4);
        pool.run(4, [&](int part) { crowd.arrive(part); });
        ASSERT_TRUE(crowd.met());
        EXPECT_EQ(pool.threadCount(), 3U);
        EXPECT_TRUE(eventually([&] { return tarn::OwnedThread::runningCount(name) == 2; }));

        // Twenty idle lifetimes later the kept ones are still there...
        std::this_thread::sleep_for(20 * kShortIdleLifetime);
        EXPECT_EQ(pool.threadCount(), 2U);
        EXPECT_EQ(tarn::OwnedThread::runningCount(name), 2U);

        // ...and serve the next burst as they were set up, starting none.
        std::atomic<int> servedSetUp = 0;
        Rendezvous next(3);
        pool.run(3, [&](int part) {
            if (part != 0 && setUpHere)
                ++servedSetUp;
            next.arrive(part);
        });
        ASSERT_TRUE(next.met());
        EXPECT_EQ(servedSetUp, 2);
        EXPECT_EQ(tarn::OwnedThread::runningCount(name), 2U);
    }
    // The pool's end joins them.
    EXPECT_EQ(tarn::OwnedThread::runningCount(name), 0U);
}

TEST(WorkerPool, ALaterKeepStartsMoreOrLetsTheOthersEndWhenIdle) {
    // The counts kept one after another, the threads left in the end, and
    // those set up on the way.
    struct Case {
        std::vector<int> keeps;
        std::size_t left;
        std::size_t started;
    };
    const std::string name = "keeping-pool";
    for (const Case& keeping : {Case{{2, 1}, 1, 2}, Case{{1, 3}, 3, 3}, Case{{2, 0}, 0, 2},
                                Case{{3, 1, 2}, 2, 4}, Case{{2, 2}, 2, 2}, Case{{-1}, 0, 0}}) {
        std::size_t started = 0;
        std::mutex startedLock;
        {
            tarn::ThreadPool pool(name, kShortIdleLifetime);
            for (const int count : keeping.keeps)
                pool.keep(count, [&] {
                    const std::lock_guard lock(startedLock);
                    ++started;
                });
            // Well past the idle lifetime of those no longer kept.
            std::this_thread::sleep_for(20 * kShortIdleLifetime);
            EXPECT_TRUE(eventually([&] { return pool.threadCount() == keeping.left; }))
                << ::testing::PrintToString(keeping.keeps);
            EXPECT_EQ(tarn::OwnedThread::runningCount(name), keeping.left)
                << ::testing::PrintToString(keeping.keeps);
        }
        // Each call starts only what the kept threads lack, and the pool's end
        // joins all of them.
        EXPECT_EQ(started, keeping.started) << ::testing::PrintToString(keeping.keeps);
        EXPECT_EQ(tarn::OwnedThread::runningCount(name), 0U);
    }
}

// Pools are sized by the processors the process may use: a taskset or a
// container's CPU set narrows them below the machine's count.
TEST(UsableProcessorCount, FollowsTheAffinityMask) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const int all = CPU_COUNT(&allowed);
    EXPECT_EQ(tarn::usableProcessorCount(), static_cast<std::size_t>(all));
    for (const int wanted : {1, 2}) {
        if (wanted > all)
            continue;
        std::size_t seen = 0;
        std::jthread([&] {
            cpu_set_t narrowed;
            CPU_ZERO(&narrowed);
            for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&narrowed) < wanted; ++cpu)
                if (CPU_ISSET(cpu, &allowed))
                    CPU_SET(cpu, &narrowed);
            ASSERT_EQ(sched_setaffinity(0, sizeof narrowed, &narrowed), 0);
            seen = tarn::usableProcessorCount();
        }).join();
        EXPECT_EQ(seen, static_cast<std::size_t>(wanted));
    }
}

} // namespace
