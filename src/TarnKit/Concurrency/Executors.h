#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarn {

using Job = std::function<void()>;

// Names a job scheduled with MainExecutor::postAfter. The default value names
// no job; cancelling it does nothing.
struct TimerToken {
    std::uint64_t value = 0;

    friend bool operator==(const TimerToken&, const TimerToken&) = default;
};

// The thread that owns application state. post may be called from any thread;
// postAfter and cancel only on the main thread itself.
class MainExecutor {
public:
    MainExecutor() = default;
    MainExecutor(const MainExecutor&) = delete;
    MainExecutor& operator=(const MainExecutor&) = delete;
    virtual ~MainExecutor() = default;

    // Queues `job` to run on the main thread after every job posted before it.
    // Never runs it inline, not even when called on the main thread.
    virtual void post(Job job) = 0;
    // Runs `job` on the main thread once `delay` has passed (a negative delay
    // counts as zero). Never runs it inline.
    [[nodiscard]] virtual TimerToken postAfter(std::chrono::milliseconds delay, Job job) = 0;
    // Forgets a timer that has not fired yet; a fired or unknown token is ignored.
    virtual void cancel(TimerToken token) = 0;
};

// A handle on a job started by a BackgroundExecutor. Copies share the job; it
// is cheap to copy and safe to use from any thread. A default-constructed
// handle names no job.
class BackgroundTask {
public:
    BackgroundTask() = default;
    explicit BackgroundTask(std::stop_source source) : m_source(std::move(source)) {}

    // Asks the job to end: its stop token reports the request and wakes any
    // std::stop_callback registered on it. Does not wait for the job.
    void requestStop() const { m_source.request_stop(); }
    bool stopRequested() const { return m_source.stop_requested(); }

private:
    mutable std::stop_source m_source{std::nostopstate};
};

// Runs blocking work off the main thread. Each job gets a std::stop_token and
// should end promptly once a stop is requested. start may be called from any
// thread.
class BackgroundExecutor {
public:
    using BlockingJob = std::function<void(std::stop_token)>;

    BackgroundExecutor() = default;
    BackgroundExecutor(const BackgroundExecutor&) = delete;
    BackgroundExecutor& operator=(const BackgroundExecutor&) = delete;
    virtual ~BackgroundExecutor() = default;

    [[nodiscard]] virtual BackgroundTask start(BlockingJob job) = 0;
};

// One thread per job, which suits jobs that block for their whole life
// (streams, sockets, child processes). Threads of finished jobs are joined the
// next time a job starts, so they do not pile up.
//
// The destructor requests a stop on every job still running - including jobs
// those jobs start meanwhile - and waits for all of them to return; it must not
// run on one of the executor's own threads. An application that quits calls
// leaveRunningJobs first, so that a job that does not end never holds the
// process, and before it returns from main asks waitForLeftJobs whether any
// such job still runs: then it ends without running static destructors or the
// libraries' exit handlers, which would free what the job still uses. A job
// must not let an exception escape: as on any thread, that terminates the
// program.
class ThreadBackgroundExecutor final : public BackgroundExecutor {
public:
    ThreadBackgroundExecutor();
    ~ThreadBackgroundExecutor() override;

    // Throws PlatformError when no thread can be created.
    [[nodiscard]] BackgroundTask start(BlockingJob job) override;

    // Requests a stop on every job, as the destructor does, but waits at most
    // `patience` for them to return; jobs still running then are left to end
    // on their own, whenever they return, and waitForLeftJobs counts them
    // until they have. Jobs started afterwards are stopped at once. Returns
    // how many were left.
    std::size_t leaveRunningJobs(std::chrono::milliseconds patience);

    // Waits at most `patience` for the jobs that leaveRunningJobs left, in
    // every executor of the process, and joins the threads of those that
    // have returned. Returns how many still run. Any thread but such a job's.
    static std::size_t waitForLeftJobs(std::chrono::milliseconds patience);

    // Jobs that have not returned yet. What a job posts before it returns is
    // therefore queued once this has dropped.
    std::size_t runningJobCount() const;
    // Threads not joined yet: running jobs plus finished ones not yet reaped.
    std::size_t threadCount() const;

private:
    // Shared with every thread, so that a detached one can still report
    // itself finished after the executor is gone.
    struct State;
    std::shared_ptr<State> m_state;
};

// The processors the calling thread may run on: its affinity mask, which a
// taskset or a container's CPU set narrows, not the machine's count; at least
// 1. Pools of parallel work are sized by it: more threads than processors
// only take turns and get in each other's way. Any thread; asked anew on each
// call (one system call), so it follows a change of the mask.
std::size_t usableProcessorCount();

// Threads for short bursts of parallel work (the load benchmark's transfers,
// the scan of a large body). A burst neither starts nor ends threads inside
// its own time unless the pool has too few: threads are kept from one burst
// to the next and end after an idle lifetime without work, all but those the
// pool is told to keep. Bursts from several threads at once share the pool,
// each getting threads of its own. Any thread may start a burst or keep
// threads.
class ThreadPool {
public:
    // Threads called `threadName`, each ending once it has had no work for
    // `idleLifetime` unless it is kept.
    ThreadPool(std::string threadName, std::chrono::milliseconds idleLifetime);
    // Ends and joins every thread. No burst or keep may be running then, and
    // not on one of the pool's threads.
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Runs `part(0)` on the calling thread and `part(1)` ... `part(count - 1)`
    // on pooled threads at the same time, and returns once every part has
    // returned. Each part runs exactly once: should the system refuse a
    // thread, the calling thread runs the parts nobody took once its own has
    // returned. The first exception a part lets out is rethrown here after
    // all of them have returned. A part may start a burst of its own: the
    // parts it waits for are always running or run by itself.
    void run(int count, const std::function<void(int part)>& part);

    // Keeps `count` threads for the life of the pool rather than ending them
    // when idle, so that a burst of up to `count` + 1 parts never has to
    // start one, however long the pool sat idle before it. The kept threads
    // are started here, each running `setUp` first (the per-thread state its
    // work will need, made here rather than inside the first burst's time),
    // and this returns once they all have; threads the pool already had stay
    // unkept. A later call keeps another count: more starts more, fewer lets
    // the others end when idle. A thread the system refuses is left for a
    // burst to start; an exception `setUp` lets out is dropped.
    void keep(int count, const std::function<void()>& setUp = {});

    // Threads of the pool, busy or idle; for tests.
    std::size_t threadCount() const;

private:
    // What the threads use; the destructor joins them before it goes.
    class State;
    std::unique_ptr<State> m_state;
};

// The process's pool, the one place where threads for bursts of parallel
// work start ("worker-pool"). It lives as long as the process and its idle
// threads are never joined at exit: joining them there would end them after
// the libraries they used (OpenSSL, curl) had already freed their per-thread
// bookkeeping. Only idle threads are left at exit: a burst returns only once
// all its parts have.
namespace WorkerPool {

inline constexpr std::chrono::seconds kIdleLifetime{30};

// ThreadPool::run, ThreadPool::keep and ThreadPool::threadCount of the
// process's pool.
void run(int count, const std::function<void(int part)>& part);
void keep(int count, const std::function<void()>& setUp = {});
std::size_t threadCount();

} // namespace WorkerPool

// Wraps `f` so that it runs only while the owner that `alive` watches still
// exists. An owner whose background result is posted back holds a
// std::shared_ptr (itself, or a member such as
// `std::shared_ptr<void> m_alive = std::make_shared<char>()`) and hands out a
// weak_ptr to it. Call the returned job on the thread that destroys the owner,
// normally the main thread, so that the check cannot race the destruction.
template <class F> Job guarded(std::weak_ptr<void> alive, F f) {
    return [alive = std::move(alive), f = std::move(f)]() mutable {
        if (const auto owner = alive.lock())
            f();
    };
}

} // namespace tarn
