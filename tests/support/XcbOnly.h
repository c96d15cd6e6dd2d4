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
#include <QWidget>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string_view>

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

// Whether the run's window manager, when it has one, has framed `window`: its
// frame then counts in frameGeometry(). Without one, nothing frames it.
inline bool framedIfManaged(const QWidget& window) {
    const char* manager = std::getenv("QUILLER_TEST_WINDOW_MANAGER");
    if (manager == nullptr || std::string_view(manager) != "openbox")
        return true;
    return window.frameGeometry().size() != window.geometry().size();
}

} // namespace tarn::testing
