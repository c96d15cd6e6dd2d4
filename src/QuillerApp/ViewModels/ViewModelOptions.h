#pragma once

// Small choices the view model's actions take, named at the call site.

namespace quiller {

// A toast that reports what was done, or what went wrong (shown as an error).
enum class ToastKind { info, error };

// Whether an exported .env text hides the values of secret variables (safe to
// commit) or carries them as they are.
enum class SecretMasking { masked, unmasked };

} // namespace quiller
