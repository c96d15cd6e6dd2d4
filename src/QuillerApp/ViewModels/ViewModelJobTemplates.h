#pragma once

// The definitions of the view model's job templates (runJob, startJob): only
// the sources that start jobs include them, so that the many files that only
// read the view model do not compile them.

#include "QuillerApp/ViewModels/QuillerViewModel.h"
#include "QuillerApp/ViewModels/ViewModelJobs.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace quiller {

// Runs `work(stop)` on the background executor, then on the main thread
// exactly one of `onSuccess(result)` (`onSuccess()` for void work) or
// `onFailure(JobFailure)` - neither once the view model is gone. `work`
// runs on another thread: it must not touch the view model, only what it
// captured by value (copies of fields, shared_ptr copies of ports).
template <class Work, class OnSuccess, class OnFailure>
tarn::BackgroundTask QuillerViewModel::runJob(Work work, OnSuccess onSuccess, OnFailure onFailure) {
    using Result = std::invoke_result_t<Work&, std::stop_token>;
    try {
        // The logger outlives every job (see QuillerViewModelPorts).
        return startBackground([&logger = m_logger, work = std::move(work), onSuccess,
                                onFailure](std::stop_token stop) mutable -> tarn::Job {
            try {
                if constexpr (std::is_void_v<Result>) {
                    work(stop);
                    return [onSuccess]() mutable { onSuccess(); };
                } else {
                    return [onSuccess, result = work(stop)]() mutable {
                        onSuccess(std::move(result));
                    };
                }
            } catch (const std::exception& error) {
                // Errors quote what was sent (a filled-in URL): never a secret
                // on screen. Masked here, off the main thread: an error may
                // quote megabytes of a server's output.
                return [onFailure, failure = JobFailure{maskedFailureDescription(logger, error),
                                                        stop.stop_requested()}]() mutable {
                    onFailure(std::move(failure));
                };
            } catch (...) {
                return [onFailure, failure = JobFailure{unknownFailureDescription(),
                                                        stop.stop_requested()}]() mutable {
                    onFailure(std::move(failure));
                };
            }
        });
    } catch (const std::exception& error) {
        postFailure(onFailure, JobFailure{failureDescription(error), false});
        return {};
    }
}

// runJob for a job of `kind`, kept: stops the one in flight and raises the
// busy flag. `onSuccess(result)` and `onFailure(JobFailure)` store what
// the job brought and return the toast to show; the flag falls between
// the two. When the job is stopped, `onStop()` runs at once (after the
// flag fell) and its result, should it still arrive, goes to
// `onStopped(result)` unless a newer job of its kind has started; nothing
// else of it is heard.
template <class Work, class OnSuccess, class OnFailure, class OnStopped>
void QuillerViewModel::startJob(JobKind kind, Work work, OnSuccess onSuccess, OnFailure onFailure,
                                OnStopped onStopped, std::function<void()> onStop) {
    stopJob(kind);
    const auto slot = static_cast<std::size_t>(kind);
    const std::uint64_t generation = m_jobs->keep(slot, std::move(onStop));
    // Whether the job that reports is the one kept, and whether it is still
    // running; it is forgotten either way.
    const auto ends = [this, slot, generation](bool& running) {
        return m_jobs->ends(slot, generation, running);
    };
    beginBusy(busyKindOf(kind));
    tarn::BackgroundTask task = runJob(
        std::move(work),
        [this, kind, ends, onSuccess, onStopped](auto&&... result) mutable {
            bool running = false;
            if (!ends(running))
                return;
            if (!running) {
                onStopped(std::forward<decltype(result)>(result)...);
                return;
            }
            endJob(kind, onSuccess(std::forward<decltype(result)>(result)...));
        },
        [this, kind, ends, onFailure](JobFailure failure) mutable {
            bool running = false;
            if (!ends(running) || !running)
                return;
            if (failure.stopRequested)
                endJob(kind, std::nullopt);
            else
                endJob(kind, onFailure(std::move(failure)));
        });
    m_jobs->setTask(slot, std::move(task));
}

} // namespace quiller
