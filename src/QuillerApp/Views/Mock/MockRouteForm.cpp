#include "QuillerApp/Views/Mock/MockRouteForm.h"

#include "TarnKit/Localization/TarnText.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace quiller {

namespace {

constexpr int fallbackStatus = 200;

} // namespace

std::int64_t mockStatusFromText(std::string_view text) {
    // from_chars takes a "-" but no "+"; a "+" in front of a "-" stays wrong.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return fallbackStatus;
    }
    if (text.empty())
        return fallbackStatus;
    std::int64_t status = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, status);
    if (stop != end)
        return fallbackStatus;
    // A number past 64 bits is still a number, far out of range, never 200.
    if (error == std::errc::result_out_of_range)
        return text.front() == '-' ? std::numeric_limits<std::int64_t>::min()
                                   : std::numeric_limits<std::int64_t>::max();
    if (error != std::errc{})
        return fallbackStatus;
    return status;
}

bool mockStatusIsAccepted(std::string_view statusText) {
    const std::int64_t status = mockStatusFromText(statusText);
    return status >= lowestMockStatus && status <= highestMockStatus;
}

std::optional<MockRouteRule> routeFromForm(const MockRouteFormState& form) {
    if (!mockStatusIsAccepted(form.statusText))
        return std::nullopt;
    const std::int64_t status = mockStatusFromText(form.statusText);
    MockRouteRule rule;
    rule.id = tarn::UUID::random();
    rule.method = form.method;
    rule.path = form.path.starts_with('/') ? form.path : "/" + form.path;
    rule.statusCode = status;
    rule.contentType = "application/json";
    rule.responseBody = form.body;
    rule.isEnabled = true;
    return rule;
}

std::string mockStatusRefusedText(tarn::TarnLanguage language) {
    return tarn::tarnText("The status code must be a number from 100 to 599.",
                          "Durum kodu 100 ile 599 arasında bir sayı olmalı.", language);
}

} // namespace quiller
