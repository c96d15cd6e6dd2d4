#pragma once

// The process's entry: makes the Qt application and the application object
// with the real services, opens the studio window (not when a sibling started
// it in the background, SuiteLaunchActivation.h: then at the first reopen)
// and runs the event loop until Quit (or, without a system tray, until the
// studio window closes).
// SIGTERM and SIGINT end the run the same way, so the last edits are saved.
// A later launch in the same desktop session on the same data folder hands
// over to the run (it reopens its window) and ends; one on another data folder
// (another HOME) is a run of its own. The run holds its data folder for its
// whole life: a launch from another desktop session of the user, on the same
// folder, shows a message naming the folder and ends without writing anything.
// When a background job that ignored its stop still runs after the saves, the
// process ends there (quick_exit, the count in the log) instead of returning:
// static destructors and the libraries' exit handlers must not run under it.
//
// Threads: the process's main thread, once.

#include <functional>

namespace quiller {

class QuillerApp;

// Returns the process's exit status. `started`, when given, runs once the
// application object exists and the studio window has been asked to show
// (the start-up benchmark watches the first frame from there).
int runQuillerApplication(int argc, char** argv,
                          const std::function<void(QuillerApp&)>& started = {});

} // namespace quiller
