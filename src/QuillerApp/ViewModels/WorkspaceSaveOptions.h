#pragma once

// How a call into the view model's workspace saving is to behave, named at
// the call instead of passed as a bare flag.

namespace quiller {

// Whether a due snapshot waits for a write under way and for the pause of a
// large save (`whenSaverFree`), or goes to the saver now (`atOnce`: at quit).
enum class SnapshotTiming { whenSaverFree, atOnce };

// Whether a large save that already waits keeps its pause or starts it anew
// because the user edited again.
enum class LargeSavePause { keep, restart };

// Whether a recovery copy that cannot be written is logged as lost here, or
// left to the caller, who asks the user first.
enum class RecoveryLoss { logged, leftToCaller };

} // namespace quiller
