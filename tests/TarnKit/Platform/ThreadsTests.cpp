#include "TarnKit/Concurrency/Executors.h"
#include "TarnKit/Concurrency/Threads.h"
#include "support/Eventually.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using tarn::DelayedCalls;
using tarn::OwnedThread;

using tarn::testing::eventually;

// Whether thread `tid` of this process is asleep (blocked) now, from /proc.
bool threadSleeps(pid_t tid) {
    std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    if (!std::getline(file, line))
        return false;
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

// A gate one side opens and the other waits at, for a bounded time.
class Gate {
public:
    void open() {
        {
            const std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    bool wait(std::chrono::milliseconds limit = 10s) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return m_open; });
    }
    bool waitForStop(const std::stop_token& stop, std::chrono::milliseconds limit = 10s) {
        std::unique_lock lock(m_mutex);
        m_stopWake.wait_for(lock, stop, limit, [] { return false; });
        return stop.stop_requested();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::condition_variable_any m_stopWake;
    bool m_open = false;
};

// --- OwnedThread ------------------------------------------------------------------

// Sets its flag, a while after it is asked to go, when it goes: a count that
// drops before the body's captures are gone shows as the flag still unset.
class SlowToGo {
public:
    explicit SlowToGo(std::atomic<bool>& gone) : m_gone(gone) {}
    SlowToGo(const SlowToGo&) = delete;
    SlowToGo& operator=(const SlowToGo&) = delete;
    ~SlowToGo() {
        std::this_thread::sleep_for(30ms);
        m_gone = true;
    }

private:
    std::atomic<bool>& m_gone;
};

TEST(OwnedThread, IsCountedFromItsStartUntilItsBodyAndCapturesAreGone) {
    const std::string name = "counted-thread";
    Gate release;
    std::atomic<bool> gone = false;
    ASSERT_EQ(OwnedThread::runningCount(name), 0U);
    OwnedThread thread(name, [&release, capture = std::make_shared<SlowToGo>(gone)](
                                 const std::stop_token&) { release.wait(); });
    // Counted as soon as the owner holds it, whether or not it has run yet.
    EXPECT_EQ(OwnedThread::runningCount(name), 1U);
    OwnedThread second(name, [&release](const std::stop_token&) { release.wait(); });
    EXPECT_EQ(OwnedThread::runningCount(name), 2U);
    EXPECT_EQ(OwnedThread::runningCount("another-name"), 0U);

    release.open();
    // Ended means no longer counted, joined or not.
    EXPECT_TRUE(eventually([&] { return OwnedThread::runningCount(name) == 0; }));
    EXPECT_TRUE(gone);
    EXPECT_TRUE(thread.joinable());
    thread.join();
    second.join();
}

TEST(OwnedThread, TheSystemShowsItsName) {
    struct Case {
        std::string name;
        std::string shown;
    };
    const std::array cases{
        Case{"proxy-server", "proxy-server"},
        // The system shows 15 bytes; the count knows the whole name.
        Case{"a-name-longer-than-the-system-shows", "a-name-longer-t"},
    };
    for (const Case& c : cases) {
        std::array<char, 64> shown{};
        OwnedThread thread(c.name, [&](const std::stop_token&) {
            pthread_getname_np(pthread_self(), shown.data(), shown.size());
        });
        thread.join();
        EXPECT_EQ(std::string(shown.data()), c.shown) << c.name;
    }
}

// Every way an owner lets go of a thread reaches the body's stop token, and
// every way but a bare request waits for the body to return.
TEST(OwnedThread, EveryWayItsOwnerLetsGoStopsItAndAllButARequestJoinIt) {
    struct Case {
        const char* how;
        std::function<void(std::optional<OwnedThread>&)> letGo;
    };
    const std::array cases{
        Case{"requestStop then join",
             [](std::optional<OwnedThread>& thread) {
                 thread->requestStop();
                 thread->join();
             }},
        Case{"a copy of its stop source",
             [](std::optional<OwnedThread>& thread) {
                 std::stop_source source = thread->stopSource();
                 source.request_stop();
                 thread->join();
             }},
        Case{"the owner goes away", [](std::optional<OwnedThread>& thread) { thread.reset(); }},
        Case{"another thread is assigned over it",
             [](std::optional<OwnedThread>& thread) {
                 *thread = OwnedThread("replacement", [](const std::stop_token&) {});
                 thread->join();
             }},
        Case{"it is moved to a new owner that goes away",
             [](std::optional<OwnedThread>& thread) {
                 OwnedThread taken = std::move(*thread);
                 EXPECT_FALSE(thread->joinable());
             }},
    };
    for (const Case& c : cases) {
        Gate gate;
        std::atomic<bool> stopped = false;
        std::atomic<bool> returned = false;
        std::optional<OwnedThread> thread;
        thread.emplace("stopped-thread", [&](const std::stop_token& stop) {
            stopped = gate.waitForStop(stop);
            // Slow to return, so that an owner that does not wait misses it.
            std::this_thread::sleep_for(30ms);
            returned = true;
        });
        c.letGo(thread);
        EXPECT_TRUE(stopped) << c.how;
        EXPECT_TRUE(returned) << c.how;
        EXPECT_EQ(OwnedThread::runningCount("stopped-thread"), 0U) << c.how;
    }
}

TEST(OwnedThread, TheExecutorsStartTheirThreadsThroughIt) {
    // A background job is counted while it runs and not once it has returned.
    Gate release;
    const std::size_t before = OwnedThread::runningCount("background-job");
    {
        tarn::ThreadBackgroundExecutor executor;
        const tarn::BackgroundTask task =
            executor.start([&](const std::stop_token&) { release.wait(); });
        EXPECT_EQ(OwnedThread::runningCount("background-job"), before + 1);
        release.open();
        EXPECT_TRUE(eventually([&] { return executor.runningJobCount() == 0; }));
    }
    EXPECT_EQ(OwnedThread::runningCount("background-job"), before);

    // The pool's threads, busy or idle, are counted as its own.
    tarn::WorkerPool::run(3, [](int) {});
    // A thread may still be starting another when the burst has returned.
    EXPECT_TRUE(eventually([] {
        return OwnedThread::runningCount("worker-pool") == tarn::WorkerPool::threadCount();
    }));
    // The caller starts the first itself, before any part runs.
    EXPECT_GE(OwnedThread::runningCount("worker-pool"), 1U);
}

// --- DelayedCalls -----------------------------------------------------------------

// What the calls did, in order, with when they did it.
class CallLog {
public:
    std::function<void()> note(int call) {
        return [this, call] {
            const std::lock_guard lock(m_mutex);
            m_calls.push_back(call);
            m_times.push_back(std::chrono::steady_clock::now());
            m_changed.notify_all();
        };
    }
    // Waits (bounded) for `call` to be made; then the calls made so far.
    std::vector<int> until(int call) {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, 10s, [&] { return std::ranges::count(m_calls, call) > 0; });
        return m_calls;
    }
    // Waits (bounded) for `count` calls to be made; then the calls made so far.
    std::vector<int> untilMade(std::size_t count) {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, 10s, [&] { return m_calls.size() >= count; });
        return m_calls;
    }
    std::chrono::steady_clock::time_point madeAt(std::size_t index) {
        const std::lock_guard lock(m_mutex);
        return m_times.at(index);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int> m_calls;
    std::vector<std::chrono::steady_clock::time_point> m_times;
};

TEST(DelayedCalls, MakesCallsInTheOrderTheyFallDueAndNeverEarly) {
    using Clock = std::chrono::steady_clock;
    DelayedCalls calls("due-order");
    CallLog log;
    // A negative delay counts as none: it falls due with the one of no delay,
    // after it, as they were asked for in that order.
    const std::array delays{120ms, 40ms, 0ms, -5ms, 80ms};
    // A call falls due its delay after a moment between these two. The first
    // call starts the thread, which may take long on a busy machine, so the
    // order is whatever these bounds decide, never the delays alone.
    std::array<Clock::time_point, delays.size()> earliestDue{};
    std::array<Clock::time_point, delays.size()> latestDue{};
    std::vector<DelayedCalls::Call> made;
    made.reserve(delays.size());
    for (std::size_t i = 0; i < delays.size(); ++i) {
        const auto delay = std::max(delays[i], 0ms);
        earliestDue[i] = Clock::now() + delay;
        made.push_back(calls.after(delays[i], log.note(static_cast<int>(i))));
        latestDue[i] = Clock::now() + delay;
    }
    const std::vector<int> order = log.untilMade(delays.size());
    ASSERT_EQ(order.size(), delays.size());
    // Calls due at the same moment are made in the order they were asked for.
    const auto mustPrecede = [&](std::size_t first, std::size_t second) {
        return latestDue[first] < earliestDue[second] ||
               (latestDue[first] == earliestDue[second] && first < second);
    };
    for (std::size_t k = 0; k < order.size(); ++k) {
        const auto call = static_cast<std::size_t>(order[k]);
        EXPECT_GE(log.madeAt(k), earliestDue[call]) << "call " << call << " made early";
        for (std::size_t l = k + 1; l < order.size(); ++l)
            EXPECT_FALSE(mustPrecede(static_cast<std::size_t>(order[l]), call))
                << "call " << order[l] << " made after call " << call;
    }
    EXPECT_EQ(calls.pendingCount(), 0U);
    // Cancelling a call already made reports that it was.
    EXPECT_FALSE(made.front().cancel());
}

TEST(DelayedCalls, ACallCancelledOrLetGoBeforeItFallsDueIsNeverMade) {
    DelayedCalls calls("cancelled");
    CallLog log;
    Gate release;
    // Holds the calls' thread: none of the calls below can be made before
    // the steps that take them back, however slow the machine.
    const DelayedCalls::Call holder = calls.after(0ms, [&] { release.wait(); });
    DelayedCalls::Call cancelled = calls.after(10ms, log.note(1));
    EXPECT_TRUE(cancelled.cancel());
    EXPECT_FALSE(cancelled.cancel());
    { const DelayedCalls::Call dropped = calls.after(10ms, log.note(2)); }
    DelayedCalls::Call moved = calls.after(10ms, log.note(3));
    moved = calls.after(15ms, log.note(4));
    const DelayedCalls::Call last = calls.after(40ms, log.note(5));
    release.open();
    // Each of the others would have been made before the last.
    EXPECT_EQ(log.until(5), (std::vector<int>{4, 5}));
}

TEST(DelayedCalls, CancellingACallBeingMadeWaitsForItToReturn) {
    DelayedCalls calls("being-made");
    Gate started;
    Gate release;
    std::atomic<bool> returned = false;
    DelayedCalls::Call call = calls.after(0ms, [&] {
        started.open();
        release.wait();
        std::this_thread::sleep_for(20ms);
        returned = true;
    });
    ASSERT_TRUE(started.wait());
    std::atomic<bool> cancelReturned = false;
    std::atomic<pid_t> cancellerThread = 0;
    bool returnedFirst = false;
    bool cancelled = true;
    std::thread canceller([&] {
        cancellerThread = ::gettid();
        cancelled = call.cancel();
        returnedFirst = returned;
        cancelReturned = true;
    });
    // Until cancel() returns, or blocks: the canceller then sleeps.
    ASSERT_TRUE(eventually(
        [&] { return cancelReturned || (cancellerThread != 0 && threadSleeps(cancellerThread)); }));
    EXPECT_FALSE(cancelReturned) << "cancel returned while the call was being made";
    release.open();
    canceller.join();
    EXPECT_FALSE(cancelled);
    EXPECT_TRUE(returnedFirst);
}

TEST(DelayedCalls, ACallMayCancelItselfAndOthersOnItsOwnThread) {
    DelayedCalls calls("self-cancel");
    CallLog log;
    Gate handlesReady;
    DelayedCalls::Call self;
    DelayedCalls::Call later;
    std::atomic<bool> cancelledLater = false;
    self = calls.after(0ms, [&] {
        handlesReady.wait();
        // Neither waits: the thread makes one call at a time, this one.
        EXPECT_FALSE(self.cancel());
        cancelledLater = later.cancel();
    });
    later = calls.after(30ms, log.note(1));
    const DelayedCalls::Call last = calls.after(60ms, log.note(2));
    handlesReady.open();
    EXPECT_EQ(log.until(2), (std::vector<int>{2}));
    EXPECT_TRUE(cancelledLater);
}

TEST(DelayedCalls, OneThreadFromTheFirstCallUntilTheCallsGo) {
    const std::string name = "one-calls-thread";
    std::atomic<int> made = 0;
    {
        DelayedCalls calls(name);
        EXPECT_EQ(OwnedThread::runningCount(name), 0U);
        std::vector<DelayedCalls::Call> handles;
        handles.reserve(20);
        for (int i = 0; i < 20; ++i)
            handles.push_back(calls.after(i < 10 ? 0ms : 10s, [&] { ++made; }));
        EXPECT_EQ(OwnedThread::runningCount(name), 1U);
        EXPECT_TRUE(eventually([&] { return made == 10; }));
        EXPECT_EQ(calls.pendingCount(), 10U);
        EXPECT_EQ(OwnedThread::runningCount(name), 1U);
        handles.clear();
        EXPECT_EQ(calls.pendingCount(), 0U);
    }
    // Gone with its owner, which did not wait for the calls let go.
    EXPECT_EQ(OwnedThread::runningCount(name), 0U);
    EXPECT_EQ(made, 10);
}

} // namespace
