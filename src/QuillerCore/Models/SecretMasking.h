#pragma once

namespace quiller {

// Whether an exported .env text hides the values of secret variables (safe to
// commit) or carries them as they are.
enum class SecretMasking { masked, unmasked };

} // namespace quiller
