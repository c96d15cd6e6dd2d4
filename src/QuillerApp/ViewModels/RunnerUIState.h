#pragma once

// What the runner screen's controls hold between two visits: a tab switch
// builds the screen afresh, and the benchmark settings the user stepped to
// must not fall back to their start values with it. Kept for the process's
// life, never saved.
//
// Threads: the main thread, like the view model that holds it.

namespace quiller {

struct RunnerUIState {
    // The "Requests" stepper: 5 to 200 in steps of 5.
    int totalRequests = 20;
    // The "Workers" stepper: 1 to 24.
    int concurrency = 5;
};

} // namespace quiller
