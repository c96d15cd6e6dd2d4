#include "TarnKit/Platform/Fiber.h"

#include <cstdint>
#include <new>
#include <sys/mman.h>
#if !defined(__x86_64__)
#include <ucontext.h>
#endif
#include <unistd.h>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#define TARN_FIBER_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#define TARN_FIBER_TSAN 1
#endif

namespace tarn {
namespace {

// The stacks of a thread's fibers, cut from larger mappings and kept for its
// next fibers. A first touch of memory far from what the thread touched before
// costs a new page table besides the page; stacks side by side share them,
// and a kept stack costs nothing at all. Each stack has a guard page below it.
class StackPool {
public:
    StackPool() = default;
    StackPool(const StackPool&) = delete;
    StackPool& operator=(const StackPool&) = delete;
    ~StackPool() {
        for (const auto& [address, bytes] : m_mappings)
            munmap(address, bytes);
    }

    static StackPool& ofThisThread() {
        thread_local StackPool pool;
        return pool;
    }

    // The lowest usable address of a stack of Fiber::kStackBytes; null when
    // the system has no room.
    void* take() {
        if (m_free.empty())
            addMapping();
        if (m_free.empty())
            return nullptr;
        void* const stack = m_free.back();
        m_free.pop_back();
        return stack;
    }

    void give(void* stack) {
#ifdef TARN_FIBER_ASAN
        // What the last fiber's frames left marked is no longer theirs.
        __asan_unpoison_memory_region(stack, Fiber::kStackBytes);
#endif
        m_free.push_back(stack);
    }

private:
    static constexpr std::size_t kStacksPerMapping = 8;

    void addMapping() {
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const std::size_t slot = Fiber::kStackBytes + page;
        const std::size_t bytes = slot * kStacksPerMapping;
        void* const mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                                  MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
        if (mapped == MAP_FAILED)
            return;
        m_mappings.emplace_back(mapped, bytes);
        // Taken from the back: the first stack handed out is the highest.
        for (std::size_t i = 0; i < kStacksPerMapping; ++i) {
            char* const guard = static_cast<char*>(mapped) + i * slot;
            // A stack without its guard page is never handed out.
            if (mprotect(guard, page, PROT_NONE) != 0)
                return;
            m_free.push_back(guard + page);
        }
    }

    std::vector<std::pair<void*, std::size_t>> m_mappings;
    std::vector<void*> m_free;
};

// Where a suspended side of a switch left off, and the switch itself. On
// x86-64 a switch saves the registers a call must preserve and changes stacks,
// nothing more; the C library's context switch also saves and restores the
// signal mask, a system call each way, which fibers that never touch the mask
// do not need. Elsewhere the C library's switch serves.
#if defined(__x86_64__)

// The stack of a suspended side holds, from its saved stack pointer up: the
// SSE and x87 control words, r15, r14, r13, r12, rbx, rbp and the address to
// go on at.
extern "C" void tarn_fiber_switch(void** saveStackPointer, void* loadStackPointer);
extern "C" void tarn_fiber_start();
asm(R"(
    .text
    .globl tarn_fiber_switch
    .type tarn_fiber_switch, @function
    .p2align 4
tarn_fiber_switch:
    .cfi_startproc
    pushq %rbp
    pushq %rbx
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    subq $8, %rsp
    stmxcsr (%rsp)
    fnstcw 4(%rsp)
    movq %rsp, (%rdi)
    movq %rsi, %rsp
    ldmxcsr (%rsp)
    fldcw 4(%rsp)
    addq $8, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rbx
    popq %rbp
    ret
    .cfi_endproc
    .size tarn_fiber_switch, .-tarn_fiber_switch

    .globl tarn_fiber_start
    .type tarn_fiber_start, @function
    .p2align 4
tarn_fiber_start:
    .cfi_startproc
    .cfi_undefined rip
    movq %rbx, %rdi
    call *%r12
    ud2
    .cfi_endproc
    .size tarn_fiber_start, .-tarn_fiber_start
)");

class Context {
public:
    // A context that calls `entry(argument)` on the stack that ends below
    // `stackTop` when first switched to. `entry` must never return.
    bool prepare(void* stackTop, void (*entry)(void*), void* argument) {
        auto* top = static_cast<char*>(stackTop);
        top -= reinterpret_cast<std::uintptr_t>(top) % 16;
        // The address of tarn_fiber_start, which the first switch returns to,
        // then a null word and a spare one: at the call of entry the stack is
        // aligned to 16 bytes, as a call must find it.
        auto* slot = reinterpret_cast<std::uint64_t*>(top) - 3;
        slot[0] = reinterpret_cast<std::uint64_t>(&tarn_fiber_start);
        slot[1] = 0;
        slot[2] = 0;
        std::uint64_t* const saved = slot - 7;
        std::uint32_t controls[2] = {};
        asm volatile("stmxcsr %0\n\tfnstcw %1" : "=m"(controls[0]), "=m"(controls[1]));
        saved[0] = static_cast<std::uint64_t>(controls[1]) << 32 | controls[0];
        saved[1] = 0;                                         // r15
        saved[2] = 0;                                         // r14
        saved[3] = 0;                                         // r13
        saved[4] = reinterpret_cast<std::uint64_t>(entry);    // r12
        saved[5] = reinterpret_cast<std::uint64_t>(argument); // rbx
        saved[6] = 0;                                         // rbp
        m_stackPointer = saved;
        return true;
    }

    // Suspends the calling side into `self` and goes on where `to` left off.
    static void switchTo(Context& self, Context& to) {
        tarn_fiber_switch(&self.m_stackPointer, to.m_stackPointer);
    }

private:
    void* m_stackPointer = nullptr;
};

#else

class Context {
public:
    // getcontext returns twice, which no caller's locals would survive.
    [[gnu::noinline]] bool prepare(void* stackTop, void (*entry)(void*), void* argument) {
        if (getcontext(&m_context) != 0)
            return false;
        m_context.uc_stack.ss_sp = static_cast<char*>(stackTop) - Fiber::kStackBytes;
        m_context.uc_stack.ss_size = Fiber::kStackBytes;
        m_context.uc_link = nullptr;
        m_entry = entry;
        m_argument = argument;
        const auto address = reinterpret_cast<std::uintptr_t>(this);
        makecontext(&m_context, reinterpret_cast<void (*)()>(&Context::start), 2,
                    static_cast<unsigned>(address >> 32),
                    static_cast<unsigned>(address & 0xFFFFFFFFu));
        return true;
    }

    static void switchTo(Context& self, Context& to) {
        swapcontext(&self.m_context, &to.m_context);
    }

private:
    static void start(unsigned high, unsigned low) {
        auto* self = reinterpret_cast<Context*>((static_cast<std::uintptr_t>(high) << 32) |
                                                static_cast<std::uintptr_t>(low));
        self->m_entry(self->m_argument);
    }

    ucontext_t m_context{};
    void (*m_entry)(void*) = nullptr;
    void* m_argument = nullptr;
};

#endif

} // namespace

// The sanitizers follow the program's stack; every switch is announced to
// them, or they would take the other stack for an overflow of this one.
struct Fiber::State {
    std::function<void()> body;
    void* stack = nullptr;
    Context context;
    Context caller;
    bool done = false;
    std::exception_ptr failure;
#ifdef TARN_FIBER_ASAN
    void* callerFakeStack = nullptr;
    void* fiberFakeStack = nullptr;
    const void* callerStackBottom = nullptr;
    std::size_t callerStackSize = 0;
#endif
#ifdef TARN_FIBER_TSAN
    void* tsanFiber = nullptr;
    void* tsanCaller = nullptr;
#endif

    // In the fiber, right after a switch into it.
    void arrived() {
#ifdef TARN_FIBER_ASAN
        __sanitizer_finish_switch_fiber(fiberFakeStack, &callerStackBottom, &callerStackSize);
#endif
    }

    // From the fiber back to its caller; `last` when the fiber never runs again.
    void leave(bool last) {
#ifdef TARN_FIBER_ASAN
        __sanitizer_start_switch_fiber(last ? nullptr : &fiberFakeStack, callerStackBottom,
                                       callerStackSize);
#else
        (void)last;
#endif
#ifdef TARN_FIBER_TSAN
        __tsan_switch_to_fiber(tsanCaller, 0);
#endif
        Context::switchTo(context, caller);
    }

    static void entry(void* argument) {
        auto* const self = static_cast<State*>(argument);
        self->arrived();
        try {
            self->body();
        } catch (...) {
            self->failure = std::current_exception();
        }
        self->done = true;
        self->leave(true);
        // Never resumed once done.
        std::terminate();
    }
};

thread_local Fiber::State* Fiber::s_running = nullptr;

Fiber::Fiber(std::function<void()> body) : m_state(std::make_unique<State>()) {
    m_state->body = std::move(body);
    m_state->stack = StackPool::ofThisThread().take();
    if (m_state->stack == nullptr)
        throw std::bad_alloc();
    if (!m_state->context.prepare(static_cast<char*>(m_state->stack) + kStackBytes, &State::entry,
                                  m_state.get())) {
        StackPool::ofThisThread().give(m_state->stack);
        throw std::bad_alloc();
    }
#ifdef TARN_FIBER_TSAN
    m_state->tsanFiber = __tsan_create_fiber(0);
#endif
}

Fiber::~Fiber() {
#ifdef TARN_FIBER_TSAN
    __tsan_destroy_fiber(m_state->tsanFiber);
#endif
    StackPool::ofThisThread().give(m_state->stack);
}

bool Fiber::resume() {
    State& state = *m_state;
    if (state.done)
        return true;
    State* const outer = std::exchange(s_running, &state);
#ifdef TARN_FIBER_ASAN
    __sanitizer_start_switch_fiber(&state.callerFakeStack, state.stack, kStackBytes);
#endif
#ifdef TARN_FIBER_TSAN
    state.tsanCaller = __tsan_get_current_fiber();
    __tsan_switch_to_fiber(state.tsanFiber, 0);
#endif
    Context::switchTo(state.caller, state.context);
#ifdef TARN_FIBER_ASAN
    __sanitizer_finish_switch_fiber(state.callerFakeStack, nullptr, nullptr);
#endif
    s_running = outer;
    return state.done;
}

bool Fiber::finished() const {
    return m_state->done;
}

std::exception_ptr Fiber::failure() const {
    return m_state->failure;
}

void Fiber::suspend() {
    State* const state = s_running;
    if (state == nullptr)
        return;
    state->leave(false);
    state->arrived();
}

bool Fiber::inside() {
    return s_running != nullptr;
}

} // namespace tarn
