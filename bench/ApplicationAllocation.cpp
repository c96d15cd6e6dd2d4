// Linked into every benchmark program: it allocates by the rule the
// application sets at its start, so that figures which depend on how large
// blocks are allocated (fresh mapped pages or reused heap) are the user's.
#include "TarnKit/Base/Memory.h"

namespace {

// Before main, so before any thread a benchmark starts.
[[maybe_unused]] const bool applied = (tarn::memory::keepLargeAllocationsMapped(), true);

} // namespace
