#pragma once

// An X display of a test's own: an Xvfb server with one screen of the size
// the test needs and, when asked, the openbox window manager on it. Tests of
// window geometry run on it, so that what they see depends neither on the
// display a session happens to offer nor on its window manager.
//
//     tarn::testing::OwnXDisplay display("1600x1000", true);
//     ::setenv("DISPLAY", display.name().c_str(), 1);
//
// Made before the QApplication and ended after it (the server goes with it).
// Throws std::runtime_error when Xvfb or openbox cannot be started.
//
// Threads: any, one thread at a time.

#include <string>
#include <sys/types.h>

namespace tarn::testing {

class OwnXDisplay {
public:
    // `screen` is "<width>x<height>".
    OwnXDisplay(const std::string& screen, bool windowManager);
    ~OwnXDisplay();
    OwnXDisplay(const OwnXDisplay&) = delete;
    OwnXDisplay& operator=(const OwnXDisplay&) = delete;

    // ":<number>", for DISPLAY.
    const std::string& name() const { return m_name; }

private:
    void stop();

    std::string m_name;
    pid_t m_server = -1;
    pid_t m_windowManager = -1;
};

} // namespace tarn::testing
