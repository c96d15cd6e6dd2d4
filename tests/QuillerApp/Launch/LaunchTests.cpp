// The built application on a real X server (the Xvfb display that
// scripts/with-session provides): it shows its studio window, a second launch
// hands over to it and exits, and SIGTERM ends it cleanly.

#include "LaunchedApplication.h"
#include "support/SlowCertificateFile.h"
#include "support/TemporaryFolder.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// Last: X11 defines macros (None, Bool, Status) that other headers use as names.
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace {

using namespace std::chrono_literals;
using quiller::testing::LaunchedApplication;
using quiller::testing::waitForFileContaining;
using Clock = std::chrono::steady_clock;

const char* const kStudioTitle = "Quiller — by Corvane";

// The viewable top-level windows titled like the studio window.
class Display {
public:
    Display() : m_display(::XOpenDisplay(nullptr)) {}
    ~Display() {
        if (m_display != nullptr)
            ::XCloseDisplay(m_display);
    }
    bool isOpen() const { return m_display != nullptr; }

    int studioWindowCount() {
        int count = 0;
        walk(DefaultRootWindow(m_display), [&](Window window) {
            XWindowAttributes attributes{};
            if (title(window) == kStudioTitle &&
                ::XGetWindowAttributes(m_display, window, &attributes) != 0 &&
                attributes.map_state == IsViewable)
                ++count;
        });
        return count;
    }

    bool waitForStudioWindows(int count, std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            if (studioWindowCount() == count)
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

private:
    void walk(Window window, const std::function<void(Window)>& visit) {
        visit(window);
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (::XQueryTree(m_display, window, &root, &parent, &children, &count) == 0)
            return;
        const std::vector<Window> list(children, children + count);
        if (children != nullptr)
            ::XFree(children);
        for (const Window child : list)
            walk(child, visit);
    }

    std::string title(Window window) {
        const Atom netName = ::XInternAtom(m_display, "_NET_WM_NAME", False);
        const Atom utf8 = ::XInternAtom(m_display, "UTF8_STRING", False);
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::string text;
        if (::XGetWindowProperty(m_display, window, netName, 0, 1024, False, utf8, &type, &format,
                                 &items, &after, &data) == Success &&
            data != nullptr) {
            text.assign(reinterpret_cast<const char*>(data), items);
            ::XFree(data);
        }
        return text;
    }

    ::Display* m_display;
};

// A private home for one run of the application.
std::map<std::string, std::string> isolatedEnvironment(const std::string& root) {
    return {
        {"HOME", root},
        {"XDG_DATA_HOME", root + "/data"},
        {"XDG_CONFIG_HOME", root + "/config"},
        {"XDG_CACHE_HOME", root + "/cache"},
        {"XDG_RUNTIME_DIR", root},
        {"TMPDIR", root},
        {"QT_QPA_PLATFORM", "xcb"},
        // Qt and the system libraries it loads keep some memory to the end.
        {"ASAN_OPTIONS", "detect_leaks=0"},
    };
}

class Launch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr)
            << "no X display: run under scripts/with-session";
        ASSERT_TRUE(m_display.isOpen());
        ASSERT_EQ(m_display.studioWindowCount(), 0);
    }

    // A second launch hands over to the running instance and exits 0.
    void launchAgain() {
        LaunchedApplication second(m_environment);
        const std::optional<int> status = second.waitForExit(30s);
        ASSERT_TRUE(status.has_value()) << "the second launch kept running";
        EXPECT_EQ(*status, 0);
    }

    // SIGTERM ends the application cleanly and its window goes.
    void terminate(LaunchedApplication& application) {
        ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
        const std::optional<int> status = application.waitForExit(30s);
        ASSERT_TRUE(status.has_value()) << "SIGTERM did not end the application";
        EXPECT_EQ(*status, 0);
        EXPECT_TRUE(m_display.waitForStudioWindows(0, 5s));
    }

    Display m_display;
    tarn::testing::TemporaryFolder m_home{"quiller-launch"};
    std::map<std::string, std::string> m_environment = isolatedEnvironment(m_home.path().string());
};

TEST_F(Launch, ShowsTheStudioWindowAnswersASecondLaunchAndQuitsOnTerm) {
    LaunchedApplication first(m_environment);
    ASSERT_GT(first.pid(), 0);
    // Showing a window waits for the display to map it, and the launch line
    // follows: once it is logged the window is there. A background start
    // relies on this to look for a window that must not be there.
    ASSERT_TRUE(waitForFileContaining(m_home.path() / "data", ") launched (", 60s))
        << "the application never logged its launch";
    EXPECT_EQ(m_display.studioWindowCount(), 1) << "the launch was logged before the window showed";
    ASSERT_TRUE(m_display.waitForStudioWindows(1, 60s)) << "the studio window never showed";

    ASSERT_NO_FATAL_FAILURE(launchAgain());
    EXPECT_TRUE(first.running());
    EXPECT_EQ(m_display.studioWindowCount(), 1);
    terminate(first);
}

// Started by a sibling for a background command: the application runs, but
// shows its studio window only when a later launch asks for it.
TEST_F(Launch, ABackgroundStartShowsNoWindowUntilAsked) {
    std::map<std::string, std::string> background = m_environment;
    background["CORVANE_SUITE_ACTIVATION"] = "background";
    LaunchedApplication first(background);
    ASSERT_GT(first.pid(), 0);
    // The launch line is logged once the event loop runs, when a front start
    // has shown its window (see the test above).
    ASSERT_TRUE(waitForFileContaining(m_home.path() / "data", ") launched (", 60s))
        << "the application never logged its launch";
    EXPECT_TRUE(first.running());
    EXPECT_EQ(m_display.studioWindowCount(), 0) << "a background start showed its window";

    ASSERT_NO_FATAL_FAILURE(launchAgain());
    EXPECT_TRUE(m_display.waitForStudioWindows(1, 60s)) << "asked, the window still did not show";
    terminate(first);
}

// Quitting while the trust store is still loading at start (a certificate
// file that takes seconds to read): the load ends on its stop and the process
// exits cleanly - no sanitizer report (which a thread that crashes while the
// process exits prints without changing the exit status), no hang in the TLS
// library's exit clean-up - round after round.
TEST_F(Launch, QuittingWhileTheTrustStoreLoadsEndsCleanly) {
    const std::filesystem::path certificates = m_home.path() / "slow.pem";
    tarn::testing::writeSlowCertificateFile(certificates);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // A data folder of its own: its log holds this round's launch only.
        const std::string data = (m_home.path() / ("data-" + std::to_string(round))).string();
        std::map<std::string, std::string> environment = m_environment;
        environment["XDG_DATA_HOME"] = data;
        environment["SSL_CERT_FILE"] = certificates.string();
        environment["CORVANE_SUITE_ACTIVATION"] = "background";
        const std::filesystem::path errors = m_home.path() / ("errors-" + std::to_string(round));
        LaunchedApplication application(environment, QUILLER_EXECUTABLE, errors);
        ASSERT_GT(application.pid(), 0);
        ASSERT_TRUE(waitForFileContaining(data, ") launched (", 60s))
            << "the application never logged its launch";
        ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
        const std::optional<int> status = application.waitForExit(30s);
        ASSERT_TRUE(status.has_value()) << "the application hung on its way out";
        EXPECT_EQ(*status, 0);
        std::ifstream stream(errors);
        const std::string printed(std::istreambuf_iterator<char>(stream), {});
        EXPECT_EQ(printed.find("Sanitizer"), std::string::npos) << printed;
    }
}

} // namespace
