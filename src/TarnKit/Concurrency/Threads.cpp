#include "TarnKit/Concurrency/Threads.h"

#include <algorithm>
#include <pthread.h>

namespace tarn {
namespace {

// The threads running under each name.
class RunningThreads {
public:
    // Never destroyed: a thread left running at exit reports its end after
    // static destruction.
    static RunningThreads& shared() {
        static RunningThreads& threads = *new RunningThreads;
        return threads;
    }

    void started(const std::string& name) {
        const std::lock_guard lock(m_mutex);
        ++m_counts[name];
    }

    void ended(const std::string& name) {
        const std::lock_guard lock(m_mutex);
        const auto found = m_counts.find(name);
        if (--found->second == 0)
            m_counts.erase(found);
    }

    std::size_t count(std::string_view name) {
        const std::lock_guard lock(m_mutex);
        const auto found = m_counts.find(name);
        return found == m_counts.end() ? 0 : found->second;
    }

private:
    std::mutex m_mutex;
    std::map<std::string, std::size_t, std::less<>> m_counts;
};

} // namespace

void OwnedThread::started(const std::string& name) {
    RunningThreads::shared().started(name);
}

void OwnedThread::begins(const std::string& name) {
    const std::string shown = name.substr(0, kShownNameLength);
    pthread_setname_np(pthread_self(), shown.c_str());
}

void OwnedThread::ended(const std::string& name) {
    RunningThreads::shared().ended(name);
}

std::size_t OwnedThread::runningCount(std::string_view name) {
    return RunningThreads::shared().count(name);
}

bool DelayedCalls::Call::cancel() noexcept {
    DelayedCalls* owner = std::exchange(m_owner, nullptr);
    return owner != nullptr && owner->cancel(m_key);
}

DelayedCalls::DelayedCalls(std::string threadName) : m_threadName(std::move(threadName)) {}

// The thread, last of the members, is stopped and joined first.
DelayedCalls::~DelayedCalls() = default;

DelayedCalls& DelayedCalls::shared() {
    static DelayedCalls& calls = *new DelayedCalls("delayed-calls");
    return calls;
}

DelayedCalls::Call DelayedCalls::after(std::chrono::milliseconds delay, std::function<void()> job) {
    const Clock::time_point due = Clock::now() + std::max(delay, std::chrono::milliseconds(0));
    Call::Key key;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_thread.joinable())
            m_thread =
                OwnedThread(m_threadName, [this](const std::stop_token& stop) { serve(stop); });
        key = {due, ++m_lastID};
        m_due.emplace(key, std::move(job));
    }
    m_added.notify_all();
    return Call(this, key);
}

std::size_t DelayedCalls::pendingCount() const {
    const std::lock_guard lock(m_mutex);
    return m_due.size();
}

bool DelayedCalls::cancel(Call::Key key) noexcept {
    std::function<void()> dropped;
    std::unique_lock lock(m_mutex);
    const auto found = m_due.find(key);
    if (found != m_due.end()) {
        dropped = std::move(found->second);
        m_due.erase(found);
        lock.unlock();
        // `dropped` goes outside the lock: what it captured may take locks
        // of its own.
        return true;
    }
    // A call cancelled from its own thread, itself or another, is not being
    // made by anyone else: the thread makes one at a time.
    if (std::this_thread::get_id() != m_callThread)
        m_made.wait(lock, [&] { return m_making != key.second; });
    return false;
}

void DelayedCalls::serve(const std::stop_token& stop) {
    std::unique_lock lock(m_mutex);
    m_callThread = std::this_thread::get_id();
    while (!stop.stop_requested()) {
        if (m_due.empty()) {
            m_added.wait(lock, stop, [&] { return !m_due.empty(); });
            continue;
        }
        const Clock::time_point next = m_due.begin()->first.first;
        if (Clock::now() < next) {
            // Woken early by a call added ahead of this one, or by a stop.
            m_added.wait_until(lock, stop, next,
                               [&] { return m_due.empty() || m_due.begin()->first.first < next; });
            continue;
        }
        auto node = m_due.extract(m_due.begin());
        m_making = node.key().second;
        lock.unlock();
        node.mapped()();
        node.mapped() = nullptr;
        lock.lock();
        m_making = 0;
        m_made.notify_all();
    }
}

} // namespace tarn
