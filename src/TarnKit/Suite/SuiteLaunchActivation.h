#pragma once

// Whether a suite application was started to come forward or to work in the
// background. A sibling that starts another one for a background command
// (Smart RAM Offload, Thaw, Kill Frozen, ...) must not bring it to the front,
// and the desktop has no way to start a program unseen, so the wish travels in
// one environment variable that every suite application reads at start:
//
//     CORVANE_SUITE_ACTIVATION=background   start without showing a window;
//                                           show one only when asked (a
//                                           second launch, the tray, a command
//                                           that opens a window)
//     CORVANE_SUITE_ACTIVATION=front        an ordinary start
//
// Any other value, or none (a start from the desktop or a terminal), is an
// ordinary start. The suite's opener always sets the variable, so a value this
// process inherited never reaches a sibling it starts.

#include <string>
#include <string_view>

namespace tarn {

enum class SuiteLaunchActivation { front, background };

namespace suitelaunch {

inline constexpr std::string_view activationVariable = "CORVANE_SUITE_ACTIVATION";

// "front" or "background".
std::string_view rawValue(SuiteLaunchActivation activation);
// background only for "background"; front for anything else, null included.
SuiteLaunchActivation activationFrom(const char* value);
// "CORVANE_SUITE_ACTIVATION=<raw value>", for a child's environment.
std::string environmentEntry(SuiteLaunchActivation activation);

// How this process was started: read from the variable on first use and kept
// for the rest of the process. Any thread.
SuiteLaunchActivation launchActivation();
// launchActivation(), and removes the variable from this process's
// environment so that programs it starts by other means do not inherit the
// wish. Call once at the very start of main, before any thread exists.
SuiteLaunchActivation takeLaunchActivation();

} // namespace suitelaunch
} // namespace tarn
