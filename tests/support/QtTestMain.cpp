#include "EnvironmentLocale.h"
#include "RunFolders.h"
#include "TarnKit/Design/Glass/TarnGlassPainting.h"
#include "TarnKit/Design/Glass/TarnGlassStyle.h"
#include "TarnKit/Utilities/TarnProductPalette.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string_view>

// The main of the widget tests: one QApplication for the whole run, on the
// offscreen platform, so that widgets are real (layout, focus, painting, key
// events) without a window system. Tests find widgets by objectName and drive
// them with QTest. A test that needs another screen than the platform's
// 800 by 600 names the offscreen platform with its options itself
// ("offscreen:configfile=screen-1920x1080.json"); any other platform is
// replaced.
int main(int argc, char** argv) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform == nullptr || std::string_view(platform).rfind("offscreen:", 0) != 0)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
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
