#pragma once

// Carries items that services report on their own threads (stream events,
// WebSocket frames, captured exchanges) to the main thread in batches, and
// keeps no more of them than a list would show.
//
// A sender may be called from any thread, as often as the service likes: it
// only queues the item, dropping the oldest waiting one when `capacity` items
// already wait. The first item after a quiet spell posts one job to the main
// thread; that job hands over everything waiting, and from then on what
// arrives is handed over at most once per `interval` (a frame), by a timer,
// until an interval passes with nothing new. A fast stream therefore costs
// the main thread one job per frame, however many items it delivers, and
// memory for at most `capacity` waiting items.
//
// Threads: make, flush, clear and destroy the feed on the main thread; the
// deliver callback is called there only, never after the feed is gone.
// Senders stay safe to call after that: what they send is dropped.

#include "TarnKit/Concurrency/Executors.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tarn {

template <class T> class MainThreadFeed {
public:
    // A batch, oldest first; never more than `capacity` items.
    using Deliver = std::function<void(std::deque<T> batch)>;

    static constexpr std::chrono::milliseconds frameInterval{16};

    MainThreadFeed(std::shared_ptr<MainExecutor> main, std::size_t capacity, Deliver deliver,
                   std::chrono::milliseconds interval = frameInterval)
        : m_state(
              std::make_shared<State>(std::move(main), capacity, std::move(deliver), interval)) {}
    ~MainThreadFeed() { m_state->close(); }
    MainThreadFeed(const MainThreadFeed&) = delete;
    MainThreadFeed& operator=(const MainThreadFeed&) = delete;

    // Queues an item from any thread.
    std::function<void(T)> sender() const {
        return [state = m_state](T item) { State::send(state, std::move(item)); };
    }
    // Hands over what waits now instead of at the next frame.
    void flush() {
        // What it hands over may end the feed itself.
        const std::shared_ptr<State> state = m_state;
        state->deliverWaiting();
    }
    // Forgets what waits.
    void clear() { m_state->takeWaiting(); }

private:
    class State : public std::enable_shared_from_this<State> {
    public:
        State(std::shared_ptr<MainExecutor> main, std::size_t capacity, Deliver deliver,
              std::chrono::milliseconds interval)
            : m_main(std::move(main)), m_capacity(capacity > 0 ? capacity : 1),
              m_deliver(std::move(deliver)), m_interval(interval) {}

        static void send(const std::shared_ptr<State>& state, T item) {
            {
                const std::lock_guard lock(state->m_mutex);
                if (state->m_closed)
                    return;
                if (state->m_waiting.size() == state->m_capacity)
                    state->m_waiting.pop_front();
                state->m_waiting.push_back(std::move(item));
                if (state->m_scheduled)
                    return;
                state->m_scheduled = true;
            }
            state->m_main->post([weak = std::weak_ptr<State>(state)] {
                if (const auto alive = weak.lock())
                    alive->frame();
            });
        }

        // Main thread: one frame's handing over. Keeps the feed scheduled
        // (senders post nothing) for another frame when there was something
        // to hand over, and opens it again when there was not.
        void frame() {
            m_timer.reset();
            if (m_closed)
                return;
            std::deque<T> batch = takeWaiting(true);
            if (batch.empty())
                return;
            m_timer = m_main->postAfter(m_interval, [weak = this->weak_from_this()] {
                if (const auto alive = weak.lock())
                    alive->frame();
            });
            m_deliver(std::move(batch));
        }

        void deliverWaiting() {
            if (m_closed)
                return;
            std::deque<T> batch = takeWaiting();
            if (!batch.empty())
                m_deliver(std::move(batch));
        }

        // What waits; with `openWhenEmpty`, an empty list also lets the next
        // sender post again.
        std::deque<T> takeWaiting(bool openWhenEmpty = false) {
            std::deque<T> batch;
            const std::lock_guard lock(m_mutex);
            batch.swap(m_waiting);
            if (batch.empty() && openWhenEmpty)
                m_scheduled = false;
            return batch;
        }

        void close() {
            {
                const std::lock_guard lock(m_mutex);
                m_closed = true;
                m_waiting.clear();
            }
            if (m_timer)
                m_main->cancel(*m_timer);
            m_timer.reset();
            // m_deliver stays: this may run inside it, from what it announced.
        }

    private:
        std::shared_ptr<MainExecutor> m_main;
        std::size_t m_capacity;
        Deliver m_deliver;
        std::chrono::milliseconds m_interval;

        std::mutex m_mutex;
        std::deque<T> m_waiting;
        // A job or a timer will hand over what arrives.
        bool m_scheduled = false;
        bool m_closed = false;

        // Main thread only.
        std::optional<TimerToken> m_timer;
    };

    std::shared_ptr<State> m_state;
};

} // namespace tarn
