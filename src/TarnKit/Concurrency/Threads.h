#pragma once

#include <chrono>
#include <concepts>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace tarn {

// A long-lived thread of the process: every thread the process starts of its
// own is one of these, beside the executors that pool them, so that each is
// named for the system's tools (top -H, a debugger, a sanitizer's report) and
// counted while it runs.
//
// It is owned the way a std::jthread is: its owner stops and joins it, or
// leaves it to run (an owner that never ends, such as a pool kept for the
// life of the process). Destroying or assigning over a thread that has not
// been joined requests its stop and waits for it; an owner whose body needs a
// stop of its own (quitting a loop, waking a poll) gives that and joins before
// it lets go. The body gets the thread's stop token. It must not let an
// exception escape: as on any thread, that terminates the program.
//
// Any thread may start one; the owner alone stops, joins or moves it.
class OwnedThread {
public:
    // The longest name the system shows; a longer one is counted in full and
    // shown cut.
    static constexpr std::size_t kShownNameLength = 15;

    OwnedThread() noexcept = default;
    // Starts `body(stop_token)` on a new thread called `name`. Throws
    // std::system_error, as std::thread does, when the system refuses a
    // thread; nothing is counted then.
    template <class Body>
    requires std::invocable<Body&, std::stop_token> OwnedThread(std::string_view name, Body body);
    OwnedThread(OwnedThread&&) noexcept = default;
    OwnedThread& operator=(OwnedThread&&) noexcept = default;
    OwnedThread(const OwnedThread&) = delete;
    OwnedThread& operator=(const OwnedThread&) = delete;
    ~OwnedThread() = default;

    // Holds a thread that has not been joined yet.
    bool joinable() const noexcept { return m_thread.joinable(); }
    void join() { m_thread.join(); }
    // Reports the stop on the body's token and wakes any std::stop_callback
    // registered on it. Does not wait.
    void requestStop() noexcept { m_thread.request_stop(); }
    std::stop_source stopSource() noexcept { return m_thread.get_stop_source(); }

    // Threads started under `name` whose body has not returned yet (its
    // captures destroyed with it), joined or not. Any thread; for tests.
    static std::size_t runningCount(std::string_view name);

private:
    // The count and the name of a thread: started before it exists, begins
    // and ended on it.
    static void started(const std::string& name);
    static void begins(const std::string& name);
    static void ended(const std::string& name);

    std::jthread m_thread;
};

template <class Body>
requires std::invocable<Body&, std::stop_token> OwnedThread::OwnedThread(std::string_view name,
                                                                         Body body) {
    std::string fullName(name);
    // Counted before it exists, so that it is counted as soon as the owner
    // holds it.
    started(fullName);
    try {
        m_thread =
            std::jthread([name = std::move(fullName), body = std::optional<Body>(std::move(body))](
                             std::stop_token stop) mutable {
                begins(name);
                (*body)(std::move(stop));
                // What the body captured goes before it counts as ended.
                body.reset();
                ended(name);
            });
    } catch (const std::system_error&) {
        ended(std::string(name));
        throw;
    }
}

// Calls made once a delay has passed, all on one thread of their own, which
// starts with the first call and lives as long as the DelayedCalls. For short
// jobs that must happen on time whatever the other threads do (a time limit
// that requests a stop): a call holds back every later one while it runs.
// A call must not let an exception escape.
//
// after and cancel may be called from any thread, a call's own included.
class DelayedCalls {
public:
    using Clock = std::chrono::steady_clock;

    // A call made by after. Destroying or cancelling it makes sure the call
    // does not start any more and, unless that happens on the calls' own
    // thread, that it has returned: what the call uses may go right after.
    // A default-constructed one names no call.
    class Call {
    public:
        Call() noexcept = default;
        Call(Call&& other) noexcept
            : m_owner(std::exchange(other.m_owner, nullptr)),
              m_key(std::exchange(other.m_key, {})) {}
        Call& operator=(Call&& other) noexcept {
            if (this != &other) {
                cancel();
                m_owner = std::exchange(other.m_owner, nullptr);
                m_key = std::exchange(other.m_key, {});
            }
            return *this;
        }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
        ~Call() { cancel(); }

        // False when the call had already started or was cancelled.
        bool cancel() noexcept;

    private:
        friend class DelayedCalls;
        using Key = std::pair<Clock::time_point, std::uint64_t>;
        Call(DelayedCalls* owner, Key key) : m_owner(owner), m_key(key) {}

        DelayedCalls* m_owner = nullptr;
        Key m_key{};
    };

    // `threadName` names the thread the calls run on.
    explicit DelayedCalls(std::string threadName);
    // Stops and joins the thread. Every Call it made must be gone by then.
    // Not on the calls' own thread.
    ~DelayedCalls();
    DelayedCalls(const DelayedCalls&) = delete;
    DelayedCalls& operator=(const DelayedCalls&) = delete;

    // The process's own, whose thread is "delayed-calls". It lives as long as
    // the process and its thread, idle between calls, is never joined: a call
    // still due at exit belongs to a job that was left running then.
    static DelayedCalls& shared();

    // Makes `job` once `delay` has passed (a negative delay counts as zero),
    // on the calls' thread, never inline. Throws std::system_error when the
    // thread cannot be started.
    [[nodiscard]] Call after(std::chrono::milliseconds delay, std::function<void()> job);

    // Calls not made yet; for tests.
    std::size_t pendingCount() const;

private:
    bool cancel(Call::Key key) noexcept;
    void serve(const std::stop_token& stop);

    const std::string m_threadName;
    mutable std::mutex m_mutex;
    // Told when a call is added or the thread is to end.
    std::condition_variable_any m_added;
    // Told when a call has returned.
    std::condition_variable m_made;
    std::map<Call::Key, std::function<void()>> m_due;
    std::uint64_t m_lastID = 0;
    // The call being made, 0 for none.
    std::uint64_t m_making = 0;
    std::thread::id m_callThread;
    // Last: stopped and joined before the members above go.
    OwnedThread m_thread;
};

} // namespace tarn
