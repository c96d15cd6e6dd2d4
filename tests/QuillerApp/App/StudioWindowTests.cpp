// The studio window as the application shows it: its size and minimum with
// the schema drawer and the inspector's states, on offscreen screens and on
// X displays with and without a window manager, its texts and its keys.

#include "QuillerApp/App/QuillerAppTestFixture.h"
#include "QuillerApp/App/QuillerCommandMenu.h"
#include "QuillerApp/App/QuillerStudioWindow.h"
#include "QuillerApp/ViewModels/QuillerViewModel.h"
#include "QuillerApp/Views/Workbench/APIClientWorkbenchView.h"
#include "support/CutText.h"
#include "support/PointerInput.h"
#include "support/ViewModelFakes.h"
#include "support/XcbOnly.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace quiller {
namespace {

using namespace std::chrono_literals;

// The window a person opened from the application, by its name.
QWidget* shownWindowNamed(const char* name) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String(name) && widget->isVisible())
            return widget;
    return nullptr;
}

// The studio window shown, and the drawer toggled as a person toggles it:
// the URL bar's button opens it, the drawer's own close button closes it.
class StudioWindowTest : public QuillerAppTest {
protected:
    StudioWindowTest() { APIClientWorkbenchView::setAnimationsEnabled(false); }
    ~StudioWindowTest() override { APIClientWorkbenchView::setAnimationsEnabled(true); }

    // On a GraphQL request, whose URL bar offers the drawer.
    QuillerStudioWindow& open() {
        app = makeApp();
        QuillerViewModel& model = app->viewModel();
        model.updateRequest(model.activeRequest()->id,
                            [](APIRequestSpec& spec) { spec.bodyKind = RequestBodyKind::graphql; });
        app->openStudio();
        settle();
        return app->studioWindow();
    }
    QAbstractButton* button(const char* name) const {
        auto* found = app->studioWindow().findChild<QAbstractButton*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void openDrawer() {
        tarn::testing::clickThroughWindow(button("schemaExplorerButton"));
        settle();
        ASSERT_TRUE(app->viewModel().showGraphQLSchemaExplorer());
    }
    void closeDrawer() {
        tarn::testing::clickThroughWindow(button("graphQLDrawerClose"));
        settle();
        ASSERT_FALSE(app->viewModel().showGraphQLSchemaExplorer());
    }
    // The feedback composer, from the application menu that the header's
    // button opens; nullptr when it did not open.
    QWidget* openComposer() {
        tarn::testing::clickThroughWindow(button("applicationMenuButton"));
        QMenu* menu = app->commandMenu().menu();
        QAction* appMenuItem = menu->actions().back();
        tarn::testing::chooseInMenu(menu, appMenuItem);
        QMenu* appMenu = appMenuItem->menu();
        EXPECT_TRUE(QTest::qWaitFor([&] { return appMenu->isVisible(); }, 2000));
        for (QAction* action : appMenu->actions())
            if (action->text().contains(QStringLiteral("Feedback")))
                tarn::testing::chooseInMenu(appMenu, action);
        return shownWindowNamed("feedbackWindow");
    }

    std::unique_ptr<QuillerApp> app;
};

// The studio window on a screen with room for its default size, 1920 by
// 1080: the offscreen platform's own 800 by 600 is smaller than the window,
// so a window that keeps its width there proves little. The screen comes
// from the test's entry in CTest (QT_QPA_PLATFORM with the configfile of
// tests/support/screen-1920x1080.json); on a smaller screen the test skips.
class LargeScreenStudioWindowTest : public StudioWindowTest {
protected:
    void SetUp() override {
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        if (screen.width() < 1920 || screen.height() < 1080)
            GTEST_SKIP() << "needs a 1920x1080 screen, has " << screen.width() << "x"
                         << screen.height() << ": run it through its CTest entry";
    }
};

// Opening and closing the schema drawer ten times, with the URL bar's button
// and the drawer's own close button, leaves the window as it was: its width,
// and a minimum that falls back when the drawer closes. With the drawer open
// the minimum stays within the default width, so a window of 1280 never
// widens for it, and the window never grows past its screen.
TEST_F(LargeScreenStudioWindowTest, DrawerOpenedAndClosedTenTimesLeavesTheWindowItsWidth) {
    QuillerStudioWindow& window = open();
    const QRect screen = window.screen()->availableGeometry();
    const QSize size = window.size();
    const int closedMinimum = window.minimumWidth();
    ASSERT_EQ(size, QSize(1280, 800));
    const auto withinScreen = [&] {
        EXPECT_LE(window.frameGeometry().width(), screen.width());
        EXPECT_LE(window.frameGeometry().height(), screen.height());
        EXPECT_TRUE(screen.contains(window.geometry()))
            << "window at " << window.x() << "," << window.y() << " " << window.width() << "x"
            << window.height();
    };
    withinScreen();
    for (int round = 1; round <= 10; ++round) {
        SCOPED_TRACE(round);
        openDrawer();
        EXPECT_LE(window.minimumWidth(), 1280);
        EXPECT_EQ(window.size(), size);
        withinScreen();
        closeDrawer();
        EXPECT_EQ(window.size(), size);
        EXPECT_EQ(window.minimumWidth(), closedMinimum);
        withinScreen();
    }
}

// The studio window on an X display of its own, with the drawer's slide as
// shipped: what the slide does to the window's size is what a person sees,
// and a window manager answers a resize late.
class XcbStudioWindowTest : public StudioWindowTest {
protected:
    XcbStudioWindowTest() { APIClientWorkbenchView::setAnimationsEnabled(true); }
    void SetUp() override { tarn::testing::requireXcbDisplay(); }
    // Lets the event loop run until `done` holds and `after` milliseconds
    // more (at most ten seconds on a busy machine), noting the widest the
    // window got. The time after is for a window manager's late answer to a
    // resize; a watch that another follows at once may leave it to that one.
    static void watch(const QWidget& window, const std::function<bool()>& done, int& widest,
                      int after = 300) {
        QElapsedTimer clock;
        clock.start();
        qint64 doneAt = -1;
        while (clock.elapsed() < 10000 && (doneAt < 0 || clock.elapsed() - doneAt < after)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            widest = std::max(widest, window.width());
            if (doneAt < 0 && done())
                doneAt = clock.elapsed();
        }
    }
};

// Ten times the drawer slides in from the URL bar's button and out through
// its own close button: the window of 1280 by 800 never widens on the way,
// not even for the length of a slide, and stays on its screen.
TEST_F(XcbStudioWindowTest, DrawerSlidingInAndOutTenTimesNeverWidensTheWindow) {
    QuillerStudioWindow& window = open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.windowHandle()));
    int widest = 0;
    watch(
        window, [] { return false; }, widest);
    const QSize size = window.size();
    ASSERT_EQ(size, QSize(1280, 800));
    const QRect screen = window.screen()->availableGeometry();
    auto* host = window.findChild<QWidget*>(QStringLiteral("graphQLDrawerHost"));
    ASSERT_NE(host, nullptr);
    for (int round = 1; round <= 10; ++round) {
        SCOPED_TRACE(round);
        tarn::testing::clickThroughWindow(button("schemaExplorerButton"));
        ASSERT_TRUE(app->viewModel().showGraphQLSchemaExplorer());
        watch(
            window, [&] { return host->width() == APIClientWorkbenchView::drawerWidth; }, widest);
        EXPECT_EQ(host->width(), APIClientWorkbenchView::drawerWidth);
        EXPECT_EQ(widest, size.width()) << "opening widened the window";
        tarn::testing::clickThroughWindow(button("graphQLDrawerClose"));
        ASSERT_FALSE(app->viewModel().showGraphQLSchemaExplorer());
        watch(
            window, [&] { return !host->isVisible(); }, widest);
        EXPECT_FALSE(host->isVisible());
        EXPECT_EQ(widest, size.width()) << "closing widened the window";
        EXPECT_EQ(window.size(), size);
        EXPECT_TRUE(screen.contains(window.frameGeometry()))
            << "window at " << window.x() << "," << window.y() << " " << window.width() << "x"
            << window.height();
        widest = window.width();
    }
}

// The drawer slides in and out once over each state the inspector can be
// in: no response, a response with its phase times, a failed and a stopped
// send after a success, and another request's response, with long texts in
// them; at the window's default size and at its smallest, in English and in
// Turkish. The window keeps the size it was given all along: neither a state
// nor the drawer's slide widens it, and closing leaves it as it was.
TEST_F(XcbStudioWindowTest, InspectorStatesBesideTheSlidingDrawerKeepTheWindowsSize) {
    QuillerStudioWindow& window = open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.windowHandle()));
    QuillerViewModel& model = app->viewModel();
    auto* host = window.findChild<QWidget*>(QStringLiteral("graphQLDrawerHost"));
    ASSERT_NE(host, nullptr);
    const QSize defaultSize = window.size();
    const tarn::UUID shown = model.activeRequest()->id;
    HTTPResponseSnapshot answer = testing::makeSnapshot("Shown request", 200, "{}");
    answer.requestID = shown;
    answer.timing =
        TimingWaterfall{.dnsMs = 12.7, .tlsMs = 48.2, .ttfbMs = 212.4, .totalMs = 1275.5};
    HTTPResponseSnapshot another = answer;
    another.requestID = tarn::UUID::random();
    another.requestName = "A request with a rather long name that a narrow pane has to wrap";
    const FailedSend failed{false,
                            "Could not resolve host: "
                            "a-very-long-host-name-without-any-break.staging.internal.example.com",
                            shown};
    const struct State {
        const char* what;
        std::optional<HTTPResponseSnapshot> response;
        std::optional<FailedSend> failure;
    } states[] = {
        {"no response", std::nullopt, std::nullopt},
        {"a response", answer, std::nullopt},
        {"failed after a success", answer, failed},
        {"stopped after a success", answer, FailedSend{true, {}, shown}},
        {"another request's response", another, std::nullopt},
    };
    int widest = 0;
    for (const bool smallest : {false, true}) {
        for (const tarn::TarnLanguage language : {tarn::TarnLanguage::en, tarn::TarnLanguage::tr}) {
            model.setLanguage(language);
            model.setLatestResponse(std::nullopt);
            model.setLastSendFailure(std::nullopt);
            settle();
            // The smallest size follows the language: a Turkish header may
            // need more than an English one.
            const QSize wanted = smallest ? window.minimumSize() : defaultSize;
            window.resize(wanted);
            watch(
                window, [&] { return window.size() == wanted; }, widest);
            ASSERT_EQ(window.size(), wanted);
            for (const State& state : states) {
                SCOPED_TRACE(std::string(state.what) + " in " +
                             std::string(tarn::rawValue(language)) +
                             (smallest ? " at the smallest size" : " at the default size"));
                widest = window.width();
                model.setLatestResponse(state.response);
                model.setLastSendFailure(state.failure);
                settle();
                tarn::testing::clickThroughWindow(button("schemaExplorerButton"));
                ASSERT_TRUE(model.showGraphQLSchemaExplorer());
                // The close's watch waits for a late answer to the opening too.
                watch(
                    window, [&] { return host->width() == APIClientWorkbenchView::drawerWidth; },
                    widest, 0);
                EXPECT_EQ(host->width(), APIClientWorkbenchView::drawerWidth);
                tarn::testing::clickThroughWindow(button("graphQLDrawerClose"));
                ASSERT_FALSE(model.showGraphQLSchemaExplorer());
                watch(
                    window, [&] { return !host->isVisible(); }, widest);
                EXPECT_EQ(widest, wanted.width()) << "the state or the slide widened the window";
                EXPECT_EQ(window.size(), wanted);
            }
        }
    }
}

// The feedback composer opens wholly on the screen, the window manager's
// frame and all, also where its wanted height and a frame do not both fit.
TEST_F(XcbStudioWindowTest, ComposerLiesWhollyOnTheScreen) {
    QuillerStudioWindow& window = open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.windowHandle()));
    QWidget* composer = openComposer();
    ASSERT_NE(composer, nullptr) << "the composer did not open";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(composer->windowHandle()));
    // Framed by the window manager, and corrected where the frame made it
    // stick out.
    const QRect screen = composer->screen()->availableGeometry();
    (void)QTest::qWaitFor(
        [&] {
            return tarn::testing::framedIfManaged(*composer) &&
                   screen.contains(composer->frameGeometry());
        },
        5000);
    const QRect frame = composer->frameGeometry();
    EXPECT_TRUE(screen.contains(frame))
        << "frame at " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
        << frame.height() << " on a screen of " << screen.width() << "x" << screen.height();
    composer->close();
}

// Without a global menu bar (this display has none) no window holds the
// Window menu, yet its keys act on the focused window: Ctrl+W closes the
// version sheet it is typed in and leaves the studio window open, Ctrl+M hands
// the studio window to the window manager, and Ctrl+W, typed in the URL
// field of the studio window brought back, closes it.
TEST_F(XcbStudioWindowTest, KeysMinimiseAndCloseTheFocusedWindow) {
    QuillerStudioWindow& window = open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.windowHandle()));
    const auto activeWithin = [](QWidget* widget) {
        return QTest::qWaitFor([widget] { return widget->isActiveWindow(); }, 5000);
    };

    tarn::testing::clickThroughWindow(button("versionBadgeButton"));
    QPointer<QWidget> sheet = shownWindowNamed("versionAndLogsSheet");
    ASSERT_NE(sheet, nullptr) << "the version sheet did not open";
    tarn::testing::activateWindowOf(sheet);
    ASSERT_TRUE(activeWithin(sheet));
    tarn::testing::pressKeyInFocusedWindow(Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.isNull() || !sheet->isVisible(); }, 5000))
        << "Ctrl+W left the sheet open";
    EXPECT_TRUE(window.isVisible()) << "Ctrl+W in the sheet closed the studio window";

    auto* url = window.findChild<QWidget*>(QStringLiteral("urlField"));
    ASSERT_NE(url, nullptr);
    tarn::testing::focusInWindow(url);
    ASSERT_TRUE(activeWithin(&window));
    tarn::testing::pressKeyInFocusedWindow(Qt::Key_M, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.windowHandle()->isExposed(); }, 5000))
        << "Ctrl+M left the window on the screen";
    EXPECT_TRUE(window.isMinimized());

    app->openStudio();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.windowHandle()));
    tarn::testing::focusInWindow(url);
    ASSERT_TRUE(activeWithin(&window));
    tarn::testing::pressKeyInFocusedWindow(Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 5000))
        << "Ctrl+W left the window open";
}

// The window widens only as far as its screen: one already wider than the
// screen it is on (the test screen is 800 wide) does not widen for the
// drawer at all, and keeps its size when the drawer closes.
TEST_F(StudioWindowTest, NeverWidensPastItsScreen) {
    QuillerStudioWindow& window = open();
    const QRect screen = window.screen()->availableGeometry();
    ASSERT_LT(screen.width(), QuillerStudioWindow::defaultMinimumSize.width());
    window.resize(QuillerStudioWindow::defaultMinimumSize);
    settle();
    const QSize smallest = window.size();
    openDrawer();
    EXPECT_EQ(window.size(), smallest);
    EXPECT_LE(window.minimumWidth(), smallest.width());
    closeDrawer();
    EXPECT_EQ(window.size(), smallest);
}

// No title or button text is cut in the studio window, on every tab, at its
// default size and at its smallest, with the schema drawer open and closed,
// in English and in Turkish (whose header is the widest).
TEST_F(StudioWindowTest, CutsNoTextAtTheDefaultAndTheSmallestSize) {
    QuillerStudioWindow& window = open();
    QuillerViewModel& model = app->viewModel();
    const QSize defaultSize = window.size();
    for (const tarn::TarnLanguage language : {tarn::TarnLanguage::en, tarn::TarnLanguage::tr}) {
        model.setLanguage(language);
        settle();
        for (const QuillerTab tab :
             {QuillerTab::client, QuillerTab::history, QuillerTab::runner, QuillerTab::streaming,
              QuillerTab::mcp, QuillerTab::proxy, QuillerTab::environments}) {
            model.setSelectedTab(tab);
            settle();
            for (const bool drawer : {false, true}) {
                if (tab != QuillerTab::client && drawer)
                    continue;
                if (drawer)
                    openDrawer();
                for (const bool smallest : {false, true}) {
                    SCOPED_TRACE(std::string(tarn::rawValue(language)) + " " +
                                 std::string(rawValue(tab)) + (drawer ? " with the drawer" : "") +
                                 (smallest ? " at the smallest size" : " at the default size"));
                    window.resize(smallest ? window.minimumSize() : defaultSize);
                    settle();
                    EXPECT_THAT(tarn::testing::cutTexts(&window), ::testing::IsEmpty());
                }
                window.resize(defaultSize);
                if (drawer)
                    closeDrawer();
            }
        }
    }
}

// Quit and Hide act from every window of the application: from the feedback
// composer and from the version and logs sheet (whose owner, the studio
// window, it blocks), keys typed into the focused window. What Hide took
// along comes back with the studio window.
TEST_F(StudioWindowTest, QuitAndHideKeysActFromTheComposerAndTheVersionSheet) {
    QuillerStudioWindow& studio = open();
    const auto openVersionSheet = [&]() -> QWidget* {
        tarn::testing::clickThroughWindow(button("versionBadgeButton"));
        return shownWindowNamed("versionAndLogsSheet");
    };
    const struct Case {
        const char* name;
        std::function<QWidget*()> open;
    } cases[] = {{"composer", [this] { return openComposer(); }},
                 {"version sheet", openVersionSheet}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app->openStudio();
        settle();
        // Quitting may close (and so delete) it.
        QPointer<QWidget> window = c.open();
        ASSERT_NE(window, nullptr) << "it did not open";
        tarn::testing::focusInWindow(window);
        ASSERT_TRUE(window->isActiveWindow());

        tarn::testing::pressKeyInFocusedWindow(Qt::Key_H, Qt::ControlModifier);
        EXPECT_TRUE(window->isMinimized()) << "Ctrl+H left it shown";
        EXPECT_TRUE(studio.isMinimized()) << "Ctrl+H left the studio window shown";

        // Brought back, the application comes back whole: the studio window,
        // and in front of it, with the keys, the window Hide was pressed in.
        app->openStudio();
        settle();
        EXPECT_FALSE(studio.isMinimized()) << "the studio window stayed hidden";
        EXPECT_FALSE(window->isMinimized()) << "it stayed hidden behind the studio window";
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->isActiveWindow(); }, 2000))
            << "it came back without the keys";

        tarn::testing::focusInWindow(window);
        QTimer::singleShot(0, window, [] {
            tarn::testing::pressKeyInFocusedWindow(Qt::Key_Q, Qt::ControlModifier);
        });
        QTimer::singleShot(5000, window, [] { QCoreApplication::exit(3); });
        EXPECT_EQ(QApplication::exec(), 0) << "Ctrl+Q did not quit";
        if (window)
            window->close();
        settle();
    }
}

} // namespace
} // namespace quiller
