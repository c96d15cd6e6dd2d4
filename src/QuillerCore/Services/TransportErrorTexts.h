#pragma once

// The words of transport errors - those of the transfer layer and of the
// WebSocket client, in the URL error domain - in the user's interface
// language, as the platform's own errors come. The transfer layer, below the
// languages, words them in English, which the application log keeps; the
// services hand them on translated. All of them are kept here, in both
// languages.
//
// Pure functions, any thread.

#include "TarnKit/Base/PlatformError.h"
#include "TarnKit/Localization/TarnLanguage.h"

#include <optional>
#include <string>
#include <string_view>

namespace quiller::TransportErrorTexts {

// `english` in `language`: each known text, also one that carries a detail
// ("The operation couldn’t be completed. (…)"), whose detail stays as it is.
// A text it does not know comes back unchanged.
std::string localized(std::string_view english, tarn::TarnLanguage language);

// `text` as `before`, a detail that is not empty and `after`, written as
// `newBefore`, the same detail and `newAfter`; nullopt when `text` is not so
// framed.
std::optional<std::string> reframed(std::string_view text, std::string_view before,
                                    std::string_view after, std::string_view newBefore,
                                    std::string_view newAfter);

// A URL-domain error with its description in the interface language
// (tarn::language::current()); any other error unchanged.
tarn::PlatformError localized(const tarn::PlatformError& error);

} // namespace quiller::TransportErrorTexts
