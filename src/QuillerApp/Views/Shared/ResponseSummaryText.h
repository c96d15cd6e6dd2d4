#pragma once

// The texts of the response inspector's summary row, made from a response
// snapshot's numbers. Qt-free, so one table of cases pins every rounding rule.
//
// Threads: any (pure functions).

#include "QuillerApp/ViewModels/FailedSend.h"
#include "QuillerCore/Models/RuntimeRecords.h"
#include "TarnKit/Localization/TarnLanguage.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quiller::ResponseSummaryText {

enum class StatusTone { success, danger };

// success for 200...299, danger otherwise (1xx and 3xx included).
StatusTone statusTone(int statusCode);

// Milliseconds rounded to the nearest whole number, halves away from zero
// (12.5 is 13, -0.5 is -1). A time that is not a finite number counts as 0;
// absurd magnitudes are held at +/- 10^15 instead of overflowing.
std::int64_t roundedMilliseconds(double milliseconds);
// Milliseconds cut toward zero (9.9 is 9), with the same guards.
std::int64_t truncatedMilliseconds(double milliseconds);

// "13 ms": the total, rounded.
std::string totalTime(const TimingWaterfall& timing);
// "0 B": the body's byte count, never in a larger unit.
std::string bodySize(std::size_t byteCount);
// Whether the phase line shows: a DNS or TLS time above 0.
bool showsPhaseLine(const TimingWaterfall& timing);
// "DNS 9 · TLS 0 · TTFB 80": the phases, each truncated.
std::string phaseLine(const TimingWaterfall& timing);

// What the row says of a last send that brought no response: "Last send
// failed: " and the error, or that it was stopped, in `language`.
std::string failedSendNote(const FailedSend& failure, tarn::TarnLanguage language);

// How a note above the row reads: a failed send, a stopped one, or a plain
// remark.
enum class NoteTone { failed, stopped, plain };

// What the inspector says of the response it shows, which is the single
// latest one whichever request is selected. Under the request that answered
// it and whose last send did so: nothing. Otherwise a note above the row
// (the selected request's last send failed or stopped, the request was never
// sent, or its response is not the one kept) and a caption before the status
// naming the request that the shown response answered.
struct ShownResponseNote {
    std::string note{};
    NoteTone tone = NoteTone::plain;
    std::string caption{};
    friend bool operator==(const ShownResponseNote&, const ShownResponseNote&) = default;
};

// `selectedRequest` is the selected request, if any; `selectedWasSent`
// whether the history holds a send of it. A response or failure that names no
// request counts as the selected request's.
ShownResponseNote shownResponseNote(const HTTPResponseSnapshot* response, const FailedSend* failure,
                                    const std::optional<tarn::UUID>& selectedRequest,
                                    bool selectedWasSent, tarn::TarnLanguage language);

} // namespace quiller::ResponseSummaryText
