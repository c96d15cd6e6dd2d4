#include "TarnKit/Concurrency/Executors.h"

#include "TarnKit/Base/PlatformError.h"
#include "TarnKit/Concurrency/Threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <latch>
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

} // namespace

// The threads of a ThreadPool. Threads a burst has to start (all of them on
// the first burst) start one another: the caller starts one and goes to work
// at once, and each new thread starts its share of the rest before it takes
// a part, so the starting is spread over the threads and done while the
// first parts are under way rather than one after another in front of them.
class ThreadPool::State {
public:
    State(std::string threadName, std::chrono::milliseconds idleLifetime)
        : m_threadName(std::move(threadName)), m_idleLifetime(idleLifetime) {}

    State(const State&) = delete;
    State& operator=(const State&) = delete;

    ~State() {
        // A thread may still be starting others (a burst returns before the
        // threads meant for places its caller took have all started): keep
        // going until none is left.
        for (;;) {
            std::unordered_map<std::uint64_t, Member> threads;
            std::vector<OwnedThread> ended;
            {
                const std::lock_guard lock(m_lock);
                m_closing = true;
                if (m_threads.empty() && m_ended.empty())
                    return;
                threads.swap(m_threads);
                ended.swap(m_ended);
            }
            m_wake.notify_all();
            // Leaving the scope joins them.
        }
    }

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

    void keep(int count, const std::function<void()>& setUp) {
        count = std::max(count, 0);
        int toStart = 0;
        {
            const std::lock_guard lock(m_lock);
            // Fewer: the others end once idle, as any thread does.
            for (auto member = m_threads.begin(); m_kept > count && member != m_threads.end();
                 ++member) {
                if (member->second.kept) {
                    member->second.kept = false;
                    --m_kept;
                }
            }
            // More: threads that are already there stay as they are, since
            // they were never set up; new ones are.
            toStart = count - m_kept;
            if (toStart <= 0)
                return;
            m_kept = count;
            // Idle from now on: a burst that comes meanwhile queues places
            // for them, which they take once set up.
            m_idle += toStart;
        }
        std::latch setUpDone(toStart);
        for (int i = 0; i < toStart; ++i) {
            if (!startThread(0, &setUp, &setUpDone)) {
                {
                    const std::lock_guard lock(m_lock);
                    m_idle -= toStart - i;
                    m_kept -= toStart - i;
                }
                setUpDone.count_down(toStart - i);
                break;
            }
        }
        setUpDone.wait();
    }

    std::size_t threadCount() const {
        const std::lock_guard lock(m_lock);
        return m_threads.size();
    }

private:
    struct Member {
        OwnedThread thread;
        // Set up by keep, and never ended idle.
        bool kept = false;
    };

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

    // Starts `count` threads: one here, which starts half of the rest, and
    // so on. A thread the system refuses leaves its places in the queue for
    // the caller.
    void startThreads(int count) {
        while (count > 0) {
            const int share = count / 2;
            count -= share + 1;
            if (!startThread(share, nullptr, nullptr)) {
                const std::lock_guard lock(m_lock);
                m_idle -= share + 1 + count;
                return;
            }
        }
    }

    // The thread is registered before it exists, so that the map always
    // holds it by the time it could end; it is not idle until it has served.
    // With `setUp`, it is a kept thread: it runs that first and then counts
    // down `setUpDone`, whose owner waits for it (and so keeps both alive).
    bool startThread(int share, const std::function<void()>* setUp, std::latch* setUpDone) {
        std::uint64_t id = 0;
        {
            const std::lock_guard lock(m_lock);
            if (m_closing)
                return false;
            id = m_nextID++;
            m_threads.emplace(id, Member{OwnedThread(), setUp != nullptr});
        }
        OwnedThread thread;
        try {
            thread = OwnedThread(m_threadName,
                                 [this, id, share, setUp, setUpDone](const std::stop_token&) {
                                     startThreads(share);
                                     if (setUp != nullptr) {
                                         try {
                                             if (*setUp)
                                                 (*setUp)();
                                         } catch (...) {
                                             // Its work makes what it lacks.
                                         }
                                         setUpDone->count_down();
                                     }
                                     serve(id);
                                 });
        } catch (const std::system_error&) {
            const std::lock_guard lock(m_lock);
            m_threads.erase(id);
            return false;
        }
        const std::lock_guard lock(m_lock);
        // The destructor may have taken the map meanwhile; it joins this one
        // on its next round.
        m_threads[id].thread = std::move(thread);
        return true;
    }

    void serve(std::uint64_t id) {
        std::unique_lock lock(m_lock);
        for (;;) {
            if (!m_wake.wait_for(lock, m_idleLifetime,
                                 [&] { return !m_queue.empty() || m_closing; })) {
                const auto self = m_threads.find(id);
                // A kept thread stays however long it waits, so that the
                // next burst meets it set up. One not yet handed its own
                // handle stays for another while.
                if (self->second.kept || !self->second.thread.joinable())
                    continue;
                // The next burst joins the thread.
                m_ended.push_back(std::move(self->second.thread));
                m_threads.erase(self);
                --m_idle;
                return;
            }
            if (m_queue.empty())
                return; // closing: the destructor joins the thread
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

    const std::string m_threadName;
    const std::chrono::milliseconds m_idleLifetime;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Burst*> m_queue;
    std::unordered_map<std::uint64_t, Member> m_threads;
    std::vector<OwnedThread> m_ended;
    std::uint64_t m_nextID = 0;
    // Threads waiting for work, less the places queued for them; below zero
    // while threads meant for queued places are still being started.
    int m_idle = 0;
    // Members marked kept, and those keep is still starting.
    int m_kept = 0;
    bool m_closing = false;
};

ThreadPool::ThreadPool(std::string threadName, std::chrono::milliseconds idleLifetime)
    : m_state(std::make_unique<State>(std::move(threadName), idleLifetime)) {}

ThreadPool::~ThreadPool() = default;

void ThreadPool::run(int count, const std::function<void(int)>& part) {
    m_state->run(count, part);
}

void ThreadPool::keep(int count, const std::function<void()>& setUp) {
    m_state->keep(count, setUp);
}

std::size_t ThreadPool::threadCount() const {
    return m_state->threadCount();
}

namespace {

// Never destroyed: see WorkerPool.
ThreadPool& sharedPool() {
    static ThreadPool& pool = *new ThreadPool("worker-pool", WorkerPool::kIdleLifetime);
    return pool;
}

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
    sharedPool().run(count, part);
}

void keep(int count, const std::function<void()>& setUp) {
    sharedPool().keep(count, setUp);
}

std::size_t threadCount() {
    return sharedPool().threadCount();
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
