#include "TarnKit/Platform/Executors.h"

#include "TarnKit/Platform/PlatformError.h"

#include <atomic>
#include <condition_variable>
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
    void add(std::uint64_t id, std::jthread thread) {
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
        std::vector<std::jthread> returned;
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
    std::unordered_map<std::uint64_t, std::jthread> m_running;
    std::vector<std::jthread> m_returned;
};

// Never destroyed: destroying a thread of a job that is still running would
// wait for it.
LeftJobs& leftJobs() {
    static LeftJobs& jobs = *new LeftJobs;
    return jobs;
}

} // namespace

struct ThreadBackgroundExecutor::State {
    std::mutex mutex;
    // Told whenever a running job finishes.
    std::condition_variable finishedOne;
    bool stopping = false;
    std::unordered_map<std::uint64_t, std::jthread> running;
    std::vector<std::jthread> finished;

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
        std::unordered_map<std::uint64_t, std::jthread> running;
        std::vector<std::jthread> finishedThreads;
        {
            std::lock_guard lock(state.mutex);
            state.stopping = true;
            if (state.running.empty() && state.finished.empty())
                return;
            running.swap(state.running);
            finishedThreads.swap(state.finished);
        }
        for (auto& [id, thread] : running)
            thread.request_stop();
        // Leaving the scope joins every thread. A job that ends meanwhile looks
        // for itself in the running jobs, does not find it and simply returns.
    }
}

BackgroundTask ThreadBackgroundExecutor::start(BlockingJob job) {
    State& state = *m_state;
    std::vector<std::jthread> reaped;
    std::lock_guard lock(state.mutex);
    reaped.swap(state.finished); // joined after the lock is released (declared first)

    const std::uint64_t id = ++lastJobId;
    std::jthread& thread = state.running[id];
    try {
        // The new thread cannot report itself finished before this assignment:
        // finish() needs the lock we hold.
        thread = std::jthread(
            [shared = m_state, id, job = std::move(job)](std::stop_token token) mutable {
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
        thread.request_stop();
    return BackgroundTask(thread.get_stop_source());
}

std::size_t ThreadBackgroundExecutor::leaveRunningJobs(std::chrono::milliseconds patience) {
    State& state = *m_state;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    std::vector<std::jthread> finishedThreads;
    std::size_t left = 0;
    {
        std::unique_lock lock(state.mutex);
        state.stopping = true;
        for (auto& [id, thread] : state.running)
            thread.request_stop();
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
