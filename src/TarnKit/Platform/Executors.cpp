#include "TarnKit/Platform/Executors.h"

#include "TarnKit/Platform/PlatformError.h"
#include "TarnKit/Platform/Threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <sched.h>
#include <system_error>

namespace tarn {
namespace {

// Ids are unique in the process, so that a left job is known by its id alone
// after its executor is gone.
std::atomic<std::uint64_t> lastJobId{0};

// The threads of the jobs that executors left running. Their threads are kept
// rather than detached: joining one after its job has returned makes sure it
// has also left the thread-local clean-up of the libraries it used, which
// may not overlap their exit handlers either.
class LeftJobs {
public:
    // Under the lock of the executor that leaves the job, so that the job
    // cannot report itself returned before it is here.
    void add(std::uint64_t id, OwnedThread thread) {
        const std::lock_guard lock(m_mutex);
        m_running.emplace(id, std::move(thread));
    }

    // The job `id` has returned; nothing when it was never left.
    void returned(std::uint64_t id) {
        {
            const std::lock_guard lock(m_mutex);
            auto node = m_running.extract(id);
            if (node.empty())
                return;
            m_returned.push_back(std::move(node.mapped()));
        }
        m_changed.notify_all();
    }

    std::size_t wait(std::chrono::milliseconds patience) {
        std::vector<OwnedThread> returned;
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, patience, [&] { return m_running.empty(); });
        returned.swap(m_returned);
        const std::size_t running = m_running.size();
        lock.unlock();
        // Leaving the scope joins the returned jobs' threads.
        return running;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::unordered_map<std::uint64_t, OwnedThread> m_running;
    std::vector<OwnedThread> m_returned;
};

// Never destroyed: destroying a thread of a job that is still running would
// wait for it.
LeftJobs& leftJobs() {
    static LeftJobs& jobs = *new LeftJobs;
    return jobs;
}

// The threads of WorkerPool. Threads a burst has to start (all of them on the
// first burst) start one another: the caller starts one and goes to work at
// once, and each new thread starts its share of the rest before it takes a
// part, so the starting is spread over the threads and done while the first
// parts are under way rather than one after another in front of them.
class Pool {
public:
    static Pool& shared() {
        static Pool& pool = *new Pool;
        return pool;
    }

    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    void run(int count, const std::function<void(int)>& part) {
        if (count <= 0)
            return;
        Burst burst;
        burst.part = &part;
        const int helpers = count - 1;
        // Threads that ended idle, joined when this burst returns.
        std::vector<OwnedThread> ended;
        int toStart = 0;
        {
            const std::lock_guard lock(m_lock);
            ended.swap(m_ended);
            toStart = helpers - std::clamp(m_idle, 0, helpers);
            m_idle -= helpers - toStart;
            burst.pending = helpers;
            m_queue.insert(m_queue.end(), static_cast<std::size_t>(helpers), &burst);
        }
        m_wake.notify_all();
        startThreads(toStart);
        burst.runPart(0);
        std::unique_lock lock(m_lock);
        // Places no thread has taken yet: the caller runs them itself, and
        // the threads meant for them stay idle.
        const auto untaken = static_cast<int>(std::erase(m_queue, &burst));
        burst.pending -= untaken;
        m_idle += untaken;
        for (int i = 0; i < untaken; ++i) {
            const int index = burst.nextIndex++;
            lock.unlock();
            burst.runPart(index);
            lock.lock();
        }
        burst.done.wait(lock, [&] { return burst.pending == 0; });
        lock.unlock();
        if (burst.failure)
            std::rethrow_exception(burst.failure);
    }

    std::size_t threadCount() {
        const std::lock_guard lock(m_lock);
        return m_threads.size();
    }

private:
    struct Burst {
        const std::function<void(int)>* part = nullptr;
        // The next part to hand out, under the pool's lock.
        int nextIndex = 1;
        int pending = 0;
        std::condition_variable done;
        std::mutex failureLock;
        std::exception_ptr failure;

        void runPart(int index) {
            try {
                (*part)(index);
            } catch (...) {
                const std::lock_guard lock(failureLock);
                if (!failure)
                    failure = std::current_exception();
            }
        }
    };

    Pool() = default;

    // Starts `count` threads: one here, which starts half of the rest, and
    // so on. A thread the system refuses leaves its places in the queue for
    // the caller.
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
            m_threads.emplace(id, OwnedThread());
        }
        OwnedThread thread;
        try {
            thread = OwnedThread("worker-pool", [this, id, share](const std::stop_token&) {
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
            if (!m_wake.wait_for(lock, WorkerPool::kIdleLifetime,
                                 [&] { return !m_queue.empty(); })) {
                const auto self = m_threads.find(id);
                // Not yet handed its own handle: it stays for another while.
                if (!self->second.joinable())
                    continue;
                // The next burst joins the thread.
                m_ended.push_back(std::move(self->second));
                m_threads.erase(self);
                --m_idle;
                return;
            }
            Burst* burst = m_queue.front();
            m_queue.pop_front();
            const int index = burst->nextIndex++;
            lock.unlock();
            burst->runPart(index);
            lock.lock();
            ++m_idle;
            if (--burst->pending == 0)
                burst->done.notify_all();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Burst*> m_queue;
    std::unordered_map<std::uint64_t, OwnedThread> m_threads;
    std::vector<OwnedThread> m_ended;
    std::uint64_t m_nextID = 0;
    // Threads waiting for work, less the places queued for them; below zero
    // while threads meant for queued places are still being started.
    int m_idle = 0;
};

} // namespace

std::size_t usableProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
    // A mask larger than the set (a machine of more than 1,024 processors).
    return std::max(1u, std::thread::hardware_concurrency());
}

namespace WorkerPool {

void run(int count, const std::function<void(int)>& part) {
    Pool::shared().run(count, part);
}

std::size_t threadCount() {
    return Pool::shared().threadCount();
}

} // namespace WorkerPool

struct ThreadBackgroundExecutor::State {
    std::mutex mutex;
    // Told whenever a running job finishes.
    std::condition_variable finishedOne;
    bool stopping = false;
    std::unordered_map<std::uint64_t, OwnedThread> running;
    std::vector<OwnedThread> finished;

    void finish(std::uint64_t id) {
        {
            std::lock_guard lock(mutex);
            auto node = running.extract(id);
            if (!node.empty())
                finished.push_back(std::move(node.mapped()));
        }
        finishedOne.notify_all();
        // A job that is not running any more was left, or is being joined by
        // the destructor.
        leftJobs().returned(id);
    }
};

ThreadBackgroundExecutor::ThreadBackgroundExecutor() : m_state(std::make_shared<State>()) {}

ThreadBackgroundExecutor::~ThreadBackgroundExecutor() {
    State& state = *m_state;
    // A job may start another one while we wait; keep going until none is left.
    for (;;) {
        std::unordered_map<std::uint64_t, OwnedThread> running;
        std::vector<OwnedThread> finishedThreads;
        {
            std::lock_guard lock(state.mutex);
            state.stopping = true;
            if (state.running.empty() && state.finished.empty())
                return;
            running.swap(state.running);
            finishedThreads.swap(state.finished);
        }
        for (auto& [id, thread] : running)
            thread.requestStop();
        // Leaving the scope joins every thread. A job that ends meanwhile looks
        // for itself in the running jobs, does not find it and simply returns.
    }
}

BackgroundTask ThreadBackgroundExecutor::start(BlockingJob job) {
    State& state = *m_state;
    std::vector<OwnedThread> reaped;
    std::lock_guard lock(state.mutex);
    reaped.swap(state.finished); // joined after the lock is released (declared first)

    const std::uint64_t id = ++lastJobId;
    OwnedThread& thread = state.running[id];
    try {
        // The new thread cannot report itself finished before this assignment:
        // finish() needs the lock we hold.
        thread = OwnedThread("background-job", [shared = m_state, id, job = std::move(job)](
                                                   std::stop_token token) mutable {
            job(std::move(token));
            // Nothing the job captured outlives it on a detached thread.
            job = nullptr;
            shared->finish(id);
        });
    } catch (const std::system_error& error) {
        state.running.erase(id);
        throw PlatformError(kPOSIXErrorDomain, error.code().value(),
                            std::string("Could not start a background thread: ") + error.what());
    }
    if (state.stopping)
        thread.requestStop();
    return BackgroundTask(thread.stopSource());
}

std::size_t ThreadBackgroundExecutor::leaveRunningJobs(std::chrono::milliseconds patience) {
    State& state = *m_state;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    std::vector<OwnedThread> finishedThreads;
    std::size_t left = 0;
    {
        std::unique_lock lock(state.mutex);
        state.stopping = true;
        for (auto& [id, thread] : state.running)
            thread.requestStop();
        state.finishedOne.wait_until(lock, deadline, [&] { return state.running.empty(); });
        finishedThreads.swap(state.finished);
        // Each left thread holds the shared state and finds itself gone from
        // the running jobs when it ends.
        left = state.running.size();
        for (auto& [id, thread] : state.running)
            leftJobs().add(id, std::move(thread));
        state.running.clear();
    }
    return left;
}

std::size_t ThreadBackgroundExecutor::waitForLeftJobs(std::chrono::milliseconds patience) {
    return leftJobs().wait(patience);
}

std::size_t ThreadBackgroundExecutor::runningJobCount() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->running.size();
}

std::size_t ThreadBackgroundExecutor::threadCount() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->running.size() + m_state->finished.size();
}

} // namespace tarn
