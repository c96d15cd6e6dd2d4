#pragma once

// A fiber: a function that runs on a stack of its own and can suspend itself
// part way, handing the thread back to whoever resumed it, to be resumed later
// where it left off. Several fibers on one thread take turns; only one runs at
// a time, and they switch only where one suspends itself, so they need no
// locks among themselves.
//
// A fiber is made, run and destroyed on one thread. Code that runs in a fiber
// must not suspend while it holds a lock another fiber of its thread could
// take, nor from inside a catch handler (the thread's record of the exceptions
// being handled is one for all its fibers).

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>

namespace tarn {

class Fiber {
public:
    // The stack is reserved at once, but only the pages the fiber touches
    // take memory; a guard page below it ends an overflow with a crash rather
    // than a write into someone else's memory.
    static constexpr std::size_t kStackBytes = std::size_t{256} * 1024;

    // Throws std::bad_alloc when the stack cannot be reserved.
    explicit Fiber(std::function<void()> body);
    // A fiber must have finished before it goes.
    ~Fiber();
    Fiber(const Fiber&) = delete;
    Fiber& operator=(const Fiber&) = delete;

    // Runs the fiber on the calling thread until it suspends itself or
    // finishes. Returns true once it has finished; an exception its body let
    // out is kept in failure() rather than thrown here.
    bool resume();
    bool finished() const;
    std::exception_ptr failure() const;

    // From inside a running fiber: back to the resume() that ran it.
    static void suspend();
    // Whether the calling code runs in a fiber.
    static bool inside();

private:
    struct State;
    // The fiber the thread runs now, if any.
    static thread_local State* s_running;
    std::unique_ptr<State> m_state;
};

} // namespace tarn
