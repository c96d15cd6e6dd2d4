#pragma once

// Hints to the kernel about large buffers. Both are hints only: they never
// fail and never change what a buffer holds while it is in use.

#include <cstddef>

namespace tarn::memory {

// Buffers from this size on are worth the hints below.
inline constexpr std::size_t kLargeBufferBytes = std::size_t{4} << 20;

// Asks for huge pages behind the whole pages of [data, data + bytes) that are
// not yet touched: one page fault then maps 2 MiB instead of 4 KiB. Does
// nothing below kLargeBufferBytes.
void preferHugePages(const void* data, std::size_t bytes);

// The size of a huge page on x86-64 and arm64 with 4 KiB pages.
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// Gives the whole pages inside [data, data + bytes) back to the system, or
// with a `granularity` (a power of two) only the whole blocks of that size, so
// that huge pages are given back whole rather than split. The range stays
// mapped and reads as zeros until written again: only for scratch memory
// whose content is no longer needed.
void releasePages(void* data, std::size_t bytes, std::size_t granularity = 0);

// Keeps every block from 128 KiB on in a memory map of its own for the rest
// of the process. glibc otherwise raises that threshold each time such a
// block is freed, and from then on large blocks come from the heap, where one
// that grows is copied whole: a text document growing its block table past
// half a million lines then copies tens of megabytes in one event-loop turn.
// A mapped block grows by moving its pages instead. Call once at start,
// before other threads run.
void keepLargeAllocationsMapped();

// Gives the free memory of the heaps back to the system: after a burst of
// short-lived blocks (a large file read, decoded and let go) the heaps keep
// their pages resident otherwise. Takes a moment over a large heap: call it
// once such work has ended, not in a hot path. Any thread.
void returnFreeMemory();

} // namespace tarn::memory
