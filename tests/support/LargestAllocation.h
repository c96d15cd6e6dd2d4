#pragma once

// The largest single allocation the calling thread makes while a watch is
// open: a copy of a large text shows as an allocation of its size, whoever
// makes it (std::string, QString, a container). Read from AddressSanitizer's
// allocation hooks, which the test build has; without them available() is
// false.

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define QUILLER_HAS_ALLOCATION_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLER_HAS_ALLOCATION_HOOKS 1
#endif
#endif

#ifdef QUILLER_HAS_ALLOCATION_HOOKS
// From the sanitizer runtime (its header does not come with every compiler);
// the reserved name is the runtime's own.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*,
                                                                            std::size_t),
                                                         void (*freeHook)(const volatile void*));
#endif

namespace quiller::testing {

class LargestAllocationWatch {
public:
    LargestAllocationWatch() {
        installHooks();
        largestSeen() = 0;
        watching() = true;
    }
    ~LargestAllocationWatch() { watching() = false; }
    LargestAllocationWatch(const LargestAllocationWatch&) = delete;
    LargestAllocationWatch& operator=(const LargestAllocationWatch&) = delete;

    static bool available() {
#ifdef QUILLER_HAS_ALLOCATION_HOOKS
        return true;
#else
        return false;
#endif
    }
    std::size_t largest() const {
        return largestSeen();
    }

private:
    static bool& watching() {
        thread_local bool on = false;
        return on;
    }
    static std::size_t& largestSeen() {
        thread_local std::size_t largest = 0;
        return largest;
    }
    static void installHooks() {
#ifdef QUILLER_HAS_ALLOCATION_HOOKS
        // Hooks stay for the life of the process: install them once.
        static const bool installed = [] {
            return __sanitizer_install_malloc_and_free_hooks(
                       [](const volatile void*, std::size_t size) {
                           if (watching() && size > largestSeen())
                               largestSeen() = size;
                       },
                       [](const volatile void*) {}) != 0;
        }();
        (void)installed;
#endif
    }
};

} // namespace quiller::testing
