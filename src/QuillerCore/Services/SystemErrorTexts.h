#pragma once

// The words of the operating system's errors (the POSIX domain: an errno
// value and what the system calls it, after what we were doing) in the
// user's interface language. The layers below the languages word them in
// English, which the application log keeps; the services hand them on
// translated, as TransportErrorTexts does for the transfer layer.
//
// Pure functions, any thread.

#include "TarnKit/Base/PlatformError.h"
#include "TarnKit/Localization/TarnLanguage.h"

#include <string>

namespace quiller::SystemErrorTexts {

// What the system calls errno `code`, in `language`; tarn::posixErrorText
// (English) for a code without words of its own here.
std::string describe(int code, tarn::TarnLanguage language);

// A POSIX-domain error ("<what we did>: <what the system says>") with both
// parts in the interface language (tarn::language::current()): a context it
// does not know stays as it is, a quoted name in it too. Any other error
// unchanged.
tarn::PlatformError localized(const tarn::PlatformError& error);

} // namespace quiller::SystemErrorTexts
