#pragma once

// The route being typed on the mock-server screen, and the rule it makes.
// Qt-free; the screen keeps one form for as long as it lives and never
// clears it, so the next route starts from what the user left.
//
// Threads: any (plain values and a pure function).

#include "QuillerCore/Models/RuntimeRecords.h"
#include "TarnKit/Localization/TarnLanguage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quiller {

struct MockRouteFormState {
    std::string method = "GET";
    std::string path = "/v1/custom";
    std::string statusText = "200";
    std::string body = R"({"ok": true, "source": "Quiller"})";
};

// The statuses a route may answer with.
inline constexpr std::int64_t lowestMockStatus = 100;
inline constexpr std::int64_t highestMockStatus = 599;

// The status a typed text stands for: a whole decimal number with an optional
// leading "+" or "-", read as 64 bits (one beyond that range gives the
// nearest 64-bit value); 200 for anything else. Blanks count as "anything
// else".
std::int64_t mockStatusFromText(std::string_view text);

// Whether a route may answer with the status the text stands for.
bool mockStatusIsAccepted(std::string_view statusText);

// The rule the form describes, with a fresh identifier: the method and body as
// typed, the path with a leading "/" (an empty path is "/"), the status from
// mockStatusFromText, content type "application/json", enabled. Nothing when
// the status lies outside lowestMockStatus to highestMockStatus.
std::optional<MockRouteRule> routeFromForm(const MockRouteFormState& form);

// What the form says when it refuses a status.
std::string mockStatusRefusedText(tarn::TarnLanguage language);

} // namespace quiller
