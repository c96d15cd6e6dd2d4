#pragma once

// Small choices the view model's actions take, named at the call site.

#include "QuillerCore/Models/SecretMasking.h"

namespace quiller {

// A toast that reports what was done, or what went wrong (shown as an error).
enum class ToastKind { info, error };

} // namespace quiller
