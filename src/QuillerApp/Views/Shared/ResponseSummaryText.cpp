#include "QuillerApp/Views/Shared/ResponseSummaryText.h"

#include "TarnKit/Localization/TarnText.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace quiller::ResponseSummaryText {
namespace {

// Far beyond any real duration and still exact in a double and an int64.
constexpr double kLimit = 1e15;

double guarded(double milliseconds) {
    if (!std::isfinite(milliseconds))
        return 0;
    return std::clamp(milliseconds, -kLimit, kLimit);
}

std::string decimal(std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

} // namespace

StatusTone statusTone(int statusCode) {
    return statusCode >= 200 && statusCode <= 299 ? StatusTone::success : StatusTone::danger;
}

std::int64_t roundedMilliseconds(double milliseconds) {
    return static_cast<std::int64_t>(std::llround(guarded(milliseconds)));
}

std::int64_t truncatedMilliseconds(double milliseconds) {
    return static_cast<std::int64_t>(std::trunc(guarded(milliseconds)));
}

std::string totalTime(const TimingWaterfall& timing) {
    return decimal(roundedMilliseconds(timing.totalMs)) + " ms";
}

std::string bodySize(std::size_t byteCount) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, byteCount);
    return std::string(buffer, result.ptr) + " B";
}

bool showsPhaseLine(const TimingWaterfall& timing) {
    // NaN compares false: a broken measurement shows no line.
    return timing.dnsMs > 0 || timing.tlsMs > 0;
}

std::string phaseLine(const TimingWaterfall& timing) {
    return "DNS " + decimal(truncatedMilliseconds(timing.dnsMs)) + " \u00B7 TLS " +
           decimal(truncatedMilliseconds(timing.tlsMs)) + " \u00B7 TTFB " +
           decimal(truncatedMilliseconds(timing.ttfbMs));
}

std::string failedSendNote(const FailedSend& failure, tarn::TarnLanguage language) {
    if (failure.stopped)
        return tarn::tarnText("Last send stopped before the response arrived.",
                              "Son g\u00F6nderim yan\u0131t gelmeden durduruldu.", language);
    return tarn::tarnText(
               "Last send failed: ", "Son g\u00F6nderim ba\u015Far\u0131s\u0131z: ", language) +
           failure.reason;
}

ShownResponseNote shownResponseNote(const HTTPResponseSnapshot* response, const FailedSend* failure,
                                    const std::optional<tarn::UUID>& selectedRequest,
                                    bool selectedWasSent, tarn::TarnLanguage language) {
    const auto isSelected = [&](const std::optional<tarn::UUID>& request) {
        return !request || request == selectedRequest;
    };
    ShownResponseNote shown;
    if (failure && isSelected(failure->requestID)) {
        shown.note = failedSendNote(*failure, language);
        shown.tone = failure->stopped ? NoteTone::stopped : NoteTone::failed;
    } else if (response && selectedRequest && !isSelected(response->requestID)) {
        shown.note = selectedWasSent
                         ? tarn::tarnText("The response below answers another request.",
                                          "A\u015Fa\u011F\u0131daki yan\u0131t ba\u015Fka bir "
                                          "iste\u011Fe ait.",
                                          language)
                         : tarn::tarnText("This request has not been sent yet.",
                                          "Bu istek hen\u00FCz g\u00F6nderilmedi.", language);
    }
    if (response && !shown.note.empty()) {
        // A 401 is no success, though it is a response.
        shown.caption =
            (response->isSuccessStatus()
                 ? tarn::tarnText("Last success: ", "Son ba\u015Far\u0131l\u0131: ", language)
                 : tarn::tarnText("Last response: ", "Son yan\u0131t: ", language)) +
            response->requestName;
    }
    return shown;
}

} // namespace quiller::ResponseSummaryText
