#include "EnvironmentLocale.h"
#include "OwnXDisplay.h"
#include "RunFolders.h"
#include "TarnKit/Design/Glass/TarnGlassPainting.h"
#include "TarnKit/Design/Glass/TarnGlassStyle.h"
#include "TarnKit/Utilities/TarnProductPalette.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string_view>

// The main of the widget tests: one QApplication for the whole run, on the
// offscreen platform, so that widgets are real (layout, focus, painting, key
// events) without a window system. Tests find widgets by objectName and drive
// them with QTest. A test that needs another screen than the platform's
// 800 by 600 names the offscreen platform with its options itself
// ("offscreen:configfile=screen-1920x1080.json"); any other platform is
// replaced. Tests of window geometry, which an animation or a window manager
// can change, run on an X display of their own instead: with
// QUILLER_TEST_XVFB_SCREEN=<width>x<height> the run starts an Xvfb of that
// size (with openbox on it when QUILLER_TEST_WINDOW_MANAGER=openbox) and uses
// the xcb platform.
int main(int argc, char** argv) {
    // Made before the application, so that it ends after it.
    std::optional<tarn::testing::OwnXDisplay> display;
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (const char* screen = std::getenv("QUILLER_TEST_XVFB_SCREEN"); screen && *screen) {
        const char* manager = std::getenv("QUILLER_TEST_WINDOW_MANAGER");
        display.emplace(screen, manager && std::string_view(manager) == "openbox");
        ::setenv("DISPLAY", display->name().c_str(), 1);
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    } else if (platform == nullptr || std::string_view(platform).rfind("offscreen:", 0) != 0) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    adoptEnvironmentLocale();
    testing::InitGoogleTest(&argc, argv);
    static const tarn::testing::RunFolders folders;
    QApplication app(argc, argv);
    // The application's own style: pictures and metrics must not depend on the
    // desktop the tests run under.
    tarn::installGlassStyle(
        tarn::qColor(tarn::productpalette::accentColor(tarn::TarnProductPalette::deepIndigo)));
    QApplication::setApplicationName(QStringLiteral("Quiller"));
    return RUN_ALL_TESTS();
}
