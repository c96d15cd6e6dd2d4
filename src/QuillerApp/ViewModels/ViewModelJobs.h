#pragma once

// The jobs the view model keeps: one slot for each kind of job the screens
// start, so that starting one again, Stop and the view model's end find the one
// in flight, and the count of jobs behind each busy flag.
//
// Threads: the main thread only, like the view model that owns it.

#include "TarnKit/Concurrency/Executors.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>

namespace tarn {
class TarnAppLogger;
}

namespace quiller {

// Why a background job failed: what() of what it threw, and whether a stop had
// been requested by then (a cancelled job, not an error to show).
struct JobFailure {
    std::string description{};
    bool stopRequested = false;
};

// What a stopped job's late result goes to when the job asks for nothing
// else: it is dropped.
struct DropStoppedResult {
    template <class... Result> void operator()(Result&&... /*result*/) const {}
};

// The text a toast shows for what a job threw: a tarn::PlatformError's own
// description, never the standard library's texts.
std::string failureDescription(const std::exception& error);
// The same with the secrets `logger` knows masked; any thread.
std::string maskedFailureDescription(const tarn::TarnAppLogger& logger,
                                     const std::exception& error);
// The text for a job that threw something other than an exception; any
// thread.
std::string unknownFailureDescription();

class ViewModelJobs {
public:
    // One slot for each QuillerViewModel::JobKind, one count for each busy flag.
    static constexpr std::size_t kindCount = 6;
    static constexpr std::size_t busyKindCount = 5;

    // Keeps a new job in `slot` as running, replacing what the slot held, and
    // returns the job's generation: what a stopped or replaced job still
    // reports finds itself outdated by it. `onStop` runs when the job is
    // stopped while it runs.
    std::uint64_t keep(std::size_t slot, std::function<void()> onStop);
    // The handle of the job kept in `slot`.
    void setTask(std::size_t slot, tarn::BackgroundTask task);
    // Whether the job of `generation` is still the one kept in `slot`, and
    // whether it is still running; it is forgotten either way.
    bool ends(std::size_t slot, std::uint64_t generation, bool& running);
    bool isRunning(std::size_t slot) const;
    // Asks the running job in `slot` to stop and marks it stopped, keeping its
    // generation, so that a collection run's last steps still land. Returns
    // false when none runs; else true with the job's `onStop` (maybe empty).
    bool stop(std::size_t slot, std::function<void()>& onStop);
    // Asks every kept job to stop; whatever they report finds nobody.
    void requestStopAll() const;

    // Counts a job in or out of a busy flag; `leave` says whether it was the
    // last one.
    void enter(std::size_t busy) { ++m_busyCounts[busy]; }
    bool leave(std::size_t busy);

private:
    struct Kept {
        tarn::BackgroundTask task{};
        std::uint64_t generation = 0;
        bool running = false;
        std::function<void()> onStop{};
    };
    std::array<Kept, kindCount> m_jobs{};
    std::uint64_t m_generation = 0;
    std::array<int, busyKindCount> m_busyCounts{};
};

} // namespace quiller
