#pragma once

// For the set-up of a test that needs the xcb platform (window geometry, a
// window manager): each screen size, with and without openbox, is an entry
// of its own in CTest (tests/CMakeLists.txt), which starts the display.
// Elsewhere the test is skipped; where CTest asked for a display of its own
// and the test still runs on another platform, it fails. Either stops the
// test before its body.
//
// Threads: the GUI thread.

#include <QGuiApplication>
#include <cstdlib>
#include <gtest/gtest.h>

namespace tarn::testing {

inline void requireXcbDisplay() {
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        return;
    if (std::getenv("QUILLER_TEST_XVFB_SCREEN") != nullptr)
        FAIL() << "asked for an X display of its own but runs on "
               << QGuiApplication::platformName().toStdString();
    else
        GTEST_SKIP() << "needs the xcb platform: run it through its CTest entries";
}

} // namespace tarn::testing
