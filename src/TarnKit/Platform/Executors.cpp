#include "TarnKit/Platform/Executors.h"

#include "TarnKit/Platform/PlatformError.h"

#include <condition_variable>
#include <system_error>

namespace tarn {

struct ThreadBackgroundExecutor::State {
    std::mutex mutex;
    // Told whenever a running job finishes.
    std::condition_variable finishedOne;
    std::uint64_t nextId = 0;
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

    const std::uint64_t id = ++state.nextId;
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
    std::unordered_map<std::uint64_t, std::jthread> left;
    {
        std::unique_lock lock(state.mutex);
        state.stopping = true;
        for (auto& [id, thread] : state.running)
            thread.request_stop();
        state.finishedOne.wait_until(lock, deadline, [&] { return state.running.empty(); });
        finishedThreads.swap(state.finished);
        left.swap(state.running);
    }
    // Each left thread holds the shared state and finds itself gone from the
    // running jobs when it ends.
    for (auto& [id, thread] : left)
        thread.detach();
    return left.size();
}

std::size_t ThreadBackgroundExecutor::threadCount() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->running.size() + m_state->finished.size();
}

} // namespace tarn
