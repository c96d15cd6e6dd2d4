#include "QuillerApp/App/QuillerApp.h"
#include "QuillerApp/App/QuillerAppTestFixture.h"
#include "QuillerApp/App/QuillerCommandMenu.h"
#include "QuillerApp/App/QuillerStudioWindow.h"
#include "QuillerApp/ViewModels/QuillerViewModel.h"
#include "QuillerApp/ViewModels/RealPorts.h"
#include "QuillerApp/Views/Shell/MainQuillerStudioView.h"
#include "QuillerApp/Views/Workbench/APIClientWorkbenchView.h"
#include "TarnKit/Base/BuildInfo.h"
#include "TarnKit/Concurrency/Executors.h"
#include "TarnKit/Design/Chrome/TarnAppActivationDelegate.h"
#include "TarnKit/Platform/NotificationCenter.h"
#include "TarnKit/System/InMemoryKeychain.h"
#include "TarnKit/Utilities/TarnAppLogger.h"
#include "TarnKit/Utilities/TarnReleaseLog.h"
#include "support/EnvironmentScope.h"
#include "support/LoopbackHTTPServer.h"
#include "support/PointerInput.h"
#include "support/SlowCertificateFile.h"
#include "support/TemporaryFolder.h"
#include "support/ViewModelFakes.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

namespace quiller {
namespace {

using namespace std::chrono_literals;

// Quit while a send, a GraphQL fetch, a collection run and a benchmark wait
// on a server that never answers: the application is gone well within a
// second, the last edit is on disk, and nothing waits for the transfers' own
// time-outs.
TEST_F(QuillerAppTest, EndsWithinASecondDuringHangingTransfers) {
    server.route("/hang", tarn::testing::ScriptedReply::silence());
    std::unique_ptr<QuillerApp> app = makeApp();
    QuillerViewModel& model = app->viewModel();
    const tarn::UUID requestID = model.activeRequest()->id;
    model.updateRequest(requestID, [&](APIRequestSpec& spec) {
        spec.name = "Hanging";
        spec.method = TarnHTTPMethod::get;
        spec.url = server.url("/hang");
    });
    model.persist();
    model.sendActiveRequest();
    model.fetchGraphQLSchema();
    // The active request comes first in its collection: the run hangs on it.
    model.runActiveCollectionSuite();
    model.runLoadBenchmark(4, 2);
    ASSERT_TRUE(server.waitForRequests(5, 10s)) << "the transfers never reached the server";
    QCoreApplication::processEvents();
    ASSERT_TRUE(model.isSending());

    const auto start = std::chrono::steady_clock::now();
    app.reset();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(elapsed, 1s) << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()
                           << " ms";
    EXPECT_NE(workspaceFile().find("Hanging"), std::string::npos);
}

// Quit from the event loop with each kind of job in flight, its service
// hanging until its stop - or ignoring the stop altogether, which leaves the
// job running on its own thread: the loop returns and the application is gone
// well within a second.
TEST_F(QuillerAppTest, QuitsWithinASecondWhateverJobIsInFlight) {
    struct Case {
        const char* label;
        std::function<void(QuillerViewModel&)> start;
    };
    const Case cases[] = {
        {"send", [](QuillerViewModel& model) { model.sendActiveRequest(); }},
        {"GraphQL fetch", [](QuillerViewModel& model) { model.fetchGraphQLSchema(); }},
        {"MCP discovery", [](QuillerViewModel& model) { model.discoverMCPTools(); }},
        {"MCP tool call",
         [](QuillerViewModel& model) {
             model.setSelectedMCPToolName("echo");
             model.invokeSelectedMCPTool();
         }},
        {"collection run", [](QuillerViewModel& model) { model.runActiveCollectionSuite(); }},
        {"benchmark", [](QuillerViewModel& model) { model.runLoadBenchmark(5, 2); }},
    };
    for (const bool honoursStop : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (honoursStop ? "" : ", stop ignored"));
            // Blocks until its stop or, ignoring it, until the test lets go.
            struct Gate {
                std::mutex mutex;
                std::condition_variable_any changed;
                bool open = false;
                std::atomic<bool> entered{false};
            };
            auto gate = std::make_shared<Gate>();
            const auto hang = [gate, honoursStop](const std::stop_token& stop) {
                std::unique_lock lock(gate->mutex);
                gate->entered = true;
                if (honoursStop)
                    gate->changed.wait(lock, stop, [&] { return gate->open; });
                else
                    gate->changed.wait(lock, [&] { return gate->open; });
            };
            auto execution = std::make_shared<testing::FakeRequestExecution>();
            execution->onExecute = [hang](const auto& call, std::stop_token stop) {
                hang(stop);
                return testing::makeSnapshot(call.spec.name);
            };
            execution->onIntrospect = [hang](const auto&, std::stop_token stop) {
                hang(stop);
                return GraphQLSchemaSummary{};
            };
            auto runner = std::make_shared<testing::FakeCollectionRunner>();
            runner->onRun = [hang](const auto&, std::stop_token stop) {
                hang(stop);
                return std::vector<CollectionRunStepResult>{};
            };
            runner->onBenchmark = [hang](const auto&, std::stop_token stop) {
                hang(stop);
                return LoadBenchmarkReport{};
            };
            auto mcp = std::make_shared<testing::FakeMCPInspector>();
            mcp->onInspect = [hang](const auto&, std::stop_token stop) {
                hang(stop);
                return MCPInspectorPort::Inspection{};
            };
            // Kept here, so that a job left running never ends the executor
            // it posts to on its own thread.
            std::shared_ptr<tarn::MainExecutor> main;
            std::unique_ptr<QuillerApp> app = makeApp([&](QuillerViewModelPorts& ports) {
                main = ports.main;
                ports.requestExecution = execution;
                ports.collectionRunner = runner;
                ports.mcpInspector = mcp;
            });
            c.start(app->viewModel());
            ASSERT_TRUE(QTest::qWaitFor([&] { return gate->entered.load(); }, 10000));

            const auto start = std::chrono::steady_clock::now();
            QTimer::singleShot(0, [] { QCoreApplication::quit(); });
            QApplication::exec();
            app.reset();
            const auto elapsed = std::chrono::steady_clock::now() - start;
            EXPECT_LT(elapsed, 1s)
                << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() << " ms";

            {
                std::lock_guard lock(gate->mutex);
                gate->open = true;
            }
            gate->changed.notify_all();
            // The freed job lets go of the executor it posts to (what it
            // posts finds nobody), then the last copy goes on this thread.
            EXPECT_EQ(tarn::ThreadBackgroundExecutor::waitForLeftJobs(10s), 0u);
            ASSERT_TRUE(QTest::qWaitFor([&] { return main.use_count() == 1; }, 10000));
            main.reset();
        }
    }
}

// Every way of quitting reaches the question first: with nowhere to save, a
// quit the person answers with "keep open" leaves the event loop running and
// the studio window shown; the next quit, answered with "quit", ends it.
TEST_F(QuillerAppTest, AQuitThatWouldLoseChangesAsksFirst) {
    struct RecordedQuestion final : QuitQuestionPort {
        bool keepOpen(const Question& question) override {
            asked.push_back(question.message);
            return asked.size() == 1;
        }
        std::vector<std::string> asked;
    };
    auto question = std::make_shared<RecordedQuestion>();
    // A file where the data folder belongs: no save, and no recovery copy.
    std::ofstream(folder.path() / "taken") << "a file";
    std::unique_ptr<QuillerApp> app = makeApp([&](QuillerViewModelPorts& ports) {
        ports.workspaceStore =
            std::make_shared<WorkspaceStoreAdapter>(folder.path() / "taken" / "data", keychain);
        ports.quitQuestion = question;
    });
    QuillerViewModel& model = app->viewModel();
    model.updateRequest(model.activeRequest()->id,
                        [](APIRequestSpec& spec) { spec.name = "Unsaved"; });
    model.persist();

    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    bool stillRunning = false;
    bool windowShown = false;
    QTimer::singleShot(300, [&] {
        stillRunning = true;
        windowShown = app->studioWindow().isVisible();
        QCoreApplication::quit();
    });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(stillRunning) << "the first quit was not put off";
    ASSERT_EQ(question->asked.size(), 2u);
    EXPECT_NE(question->asked[0].find("Quitting now loses the changes to the workspace"),
              std::string::npos)
        << question->asked[0];
    EXPECT_TRUE(windowShown) << "the studio window is there to free space from";
    app.reset();
}

// The session ends (SIGTERM) after another program changed workspace.json:
// quitting keeps their version and saves ours - nothing is at stake, so the
// application ends without a question that nobody may be there to answer.
TEST_F(QuillerAppTest, ATerminationSignalWithNothingAtStakeEndsWithoutAQuestion) {
    std::unique_ptr<QuillerApp> app = makeApp();
    QuillerViewModel& model = app->viewModel();
    model.updateRequest(model.activeRequest()->id,
                        [](APIRequestSpec& spec) { spec.url = "https://x.test/ours"; });
    model.persist();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return workspaceFile().find("x.test\\/ours") != std::string::npos; }, 10000));
    std::ofstream(folder.path() / "workspace" / "incoming") << "theirs";
    std::filesystem::rename(folder.path() / "workspace" / "incoming",
                            folder.path() / "workspace" / "workspace.json");

    // A question, should one come, is recorded and answered with Quit, so
    // that the test ends either way.
    std::string asked;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        asked = box->text().toStdString();
        for (QAbstractButton* button : box->buttons())
            if (box->buttonRole(button) == QMessageBox::DestructiveRole)
                tarn::testing::clickThroughWindow(button);
    });
    watch.start(10);
    QTimer::singleShot(0, [&] { app->quitForTerminationSignal(); });
    EXPECT_EQ(QApplication::exec(), 0);
    watch.stop();
    EXPECT_EQ(asked, "");
    EXPECT_NE(workspaceFile().find("x.test\\/ours"), std::string::npos);
    bool keptTheirs = false;
    for (const auto& item : std::filesystem::directory_iterator(folder.path() / "workspace"))
        keptTheirs |= item.path().filename().string().starts_with("workspace.json.changed-");
    EXPECT_TRUE(keptTheirs);
    app.reset();
}

// Quitting while the trust store is still loading (a certificate file of
// seconds, so that the quit lands inside the load): the warm-up ends on its
// stop and is waited for, so no job is left to run into the process's exit,
// where the TLS library frees what it reads. A warm-up that ignored its stop
// would outlast the destructor's patience and be left. Round after round.
TEST_F(QuillerAppTest, QuittingDuringTheTrustStoreWarmUpLeavesNoJobRunning) {
    const std::filesystem::path certificates = folder.path() / "slow.pem";
    tarn::testing::writeSlowCertificateFile(certificates);
    const tarn::testing::EnvironmentScope trusted("SSL_CERT_FILE", certificates.string());
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::unique_ptr<QuillerApp> app = makeApp();
        app.reset();
        EXPECT_EQ(tarn::ThreadBackgroundExecutor::waitForLeftJobs(0ms), 0u)
            << "a job was left running";
    }
}

// A reopen with no window visible opens the one studio window; another one
// while it is open, or minimised, leaves that same window shown and restored.
TEST_F(QuillerAppTest, ReopenOpensTheOneStudioWindow) {
    std::unique_ptr<QuillerApp> app = makeApp();
    QuillerStudioWindow& window = app->studioWindow();
    const auto reopen = [] {
        tarn::NotificationCenter::defaultCenter().post(
            tarn::TarnAppActivationDelegate::reopenStudioWindowNotificationName());
        QCoreApplication::processEvents();
    };
    const auto studioWindows = [] {
        int count = 0;
        for (const QWidget* widget : QApplication::topLevelWidgets())
            count += widget->objectName() == QStringLiteral("studio") && widget->isVisible();
        return count;
    };
    ASSERT_FALSE(window.isVisible());

    reopen();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(studioWindows(), 1);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quiller — by Corvane"));
    // Never below 1120 by 700; wider only where the header or a screen needs
    // it, and never so wide that the default size would not fit. The menu
    // button joins the header after the window took its first minimum: the
    // window follows that need a few turns later.
    settle();
    EXPECT_EQ(window.minimumHeight(), 700);
    EXPECT_GE(window.minimumWidth(), 1120);
    EXPECT_LE(window.minimumWidth(), 1280);

    // The schema drawer fits beside both panes in the smallest window: the
    // minimum stays while it is open, past its slide, and after it closed.
    const int closedMinimum = window.minimumWidth();
    const auto* drawerHost = window.findChild<QWidget*>(QStringLiteral("graphQLDrawerHost"));
    ASSERT_NE(drawerHost, nullptr);
    app->viewModel().setShowGraphQLSchemaExplorer(true);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return drawerHost->width() == APIClientWorkbenchView::drawerWidth; }));
    settle();
    EXPECT_EQ(window.minimumWidth(), closedMinimum);
    EXPECT_GE(window.width(), window.minimumWidth());
    app->viewModel().setShowGraphQLSchemaExplorer(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !drawerHost->isVisible(); }));
    settle();
    EXPECT_EQ(window.minimumWidth(), closedMinimum);

    window.showMaximized();
    window.showMinimized();
    QCoreApplication::processEvents();
    reopen();
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isMaximized());
    EXPECT_EQ(studioWindows(), 1);
}

// Without a global menu bar (as on most desktops) the application menu is
// still reachable: it hangs from the end of the command menu the tray shows.
TEST_F(QuillerAppTest, ApplicationMenuHangsFromTheCommandMenuWithoutAGlobalMenuBar) {
    std::unique_ptr<QuillerApp> app = makeApp();
    const QList<QAction*> items = app->commandMenu().menu()->actions();
    ASSERT_GE(items.size(), 2);
    EXPECT_TRUE(items[items.size() - 2]->isSeparator());
    QMenu* appMenu = items.back()->menu();
    ASSERT_NE(appMenu, nullptr);
    EXPECT_EQ(appMenu->title(), QStringLiteral("Quiller"));
    bool feedback = false;
    for (const QAction* action : appMenu->actions())
        feedback = feedback || action->text().contains(QStringLiteral("Feedback"));
    EXPECT_TRUE(feedback) << "the feedback composer cannot be opened";
}

// With neither a tray nor a global menu bar (as on the offscreen platform),
// the header carries a button that opens the same menu, and the feedback
// composer opens from the application menu hanging from it.
TEST_F(QuillerAppTest, HeaderButtonOpensTheApplicationMenuWithoutTrayOrMenuBar) {
    std::unique_ptr<QuillerApp> app = makeApp();
    ASSERT_EQ(app->trayIcon(), nullptr);
    app->openStudio();
    auto* button =
        app->studioWindow().findChild<QAbstractButton*>(QStringLiteral("applicationMenuButton"));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());

    tarn::testing::clickThroughWindow(button);
    QMenu* menu = app->commandMenu().menu();
    ASSERT_TRUE(menu->isVisible()) << "the button opened nothing";
    QAction* appMenuItem = menu->actions().back();
    ASSERT_NE(appMenuItem->menu(), nullptr);
    tarn::testing::chooseInMenu(menu, appMenuItem);
    QMenu* appMenu = appMenuItem->menu();
    ASSERT_TRUE(QTest::qWaitFor([&] { return appMenu->isVisible(); }, 2000));
    QAction* feedback = nullptr;
    for (QAction* action : appMenu->actions())
        if (action->text().contains(QStringLiteral("Feedback")))
            feedback = action;
    ASSERT_NE(feedback, nullptr);
    tarn::testing::chooseInMenu(appMenu, feedback);

    QWidget* composer = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QStringLiteral("feedbackWindow") && widget->isVisible())
            composer = widget;
    ASSERT_NE(composer, nullptr) << "the feedback composer did not open";
    composer->close();
}

// The application menu's keys act in the focused studio window, also when
// the menu hangs from nothing on screen: Ctrl+H minimises it, Ctrl+Q quits.
TEST_F(QuillerAppTest, ApplicationMenuShortcutsActInTheStudioWindow) {
    std::unique_ptr<QuillerApp> app = makeApp();
    app->openStudio();
    QuillerStudioWindow& window = app->studioWindow();
    tarn::testing::focusInWindow(&window);
    ASSERT_TRUE(window.isActiveWindow());

    tarn::testing::pressKeyInFocusedWindow(Qt::Key_H, Qt::ControlModifier);
    EXPECT_TRUE(window.isMinimized());

    app->openStudio();
    tarn::testing::focusInWindow(&window);
    QTimer::singleShot(
        0, &window, [] { tarn::testing::pressKeyInFocusedWindow(Qt::Key_Q, Qt::ControlModifier); });
    QTimer::singleShot(5000, &window, [] { QCoreApplication::exit(3); });
    EXPECT_EQ(QApplication::exec(), 0) << "Ctrl+Q did not quit";
}

// The application's own release log ships beside the executable, where the
// version and logs sheet looks for it, and it records this version.
TEST(ReleaseLog, ShipsWithTheExecutableAndRecordsThisVersion) {
    const std::filesystem::path executable(QUILLER_EXECUTABLE);
    tarn::TarnBundle bundle;
    bundle.resourceDirectory = executable.parent_path().parent_path() / "share" / "quiller";
    const auto records = tarn::TarnReleaseLogReader::loadBundled("Quiller", bundle);
    ASSERT_FALSE(records.empty()) << bundle.resourceDirectory;
    EXPECT_EQ(records.front().toVersion, tarn::buildinfo::version);
    EXPECT_EQ(std::to_string(records.front().toBuild), tarn::buildinfo::build);
    EXPECT_FALSE(records.front().localizedSummary("tr").empty());
    EXPECT_FALSE(records.front().localizedSummary("en").empty());
}

// The workspace store of the application with its start-up read held back
// until the test releases it, as a large file would hold it.
class HeldBackWorkspaceStore final : public testing::ForwardingWorkspaceStore {
public:
    HeldBackWorkspaceStore(std::shared_ptr<WorkspaceStorePort> store,
                           std::shared_future<void> release)
        : testing::ForwardingWorkspaceStore(std::move(store)), m_release(std::move(release)) {}

    QuillerWorkspacePayload load() override { return loadDeferringSecrets().payload; }
    DeferredLoad loadDeferringSecrets() override {
        m_release.wait();
        return testing::ForwardingWorkspaceStore::loadDeferringSecrets();
    }

private:
    std::shared_future<void> m_release;
};

// However long the workspace takes to load, the window is on the screen
// first, saying so; what needs the workspace waits for it, and then it lands.
TEST_F(QuillerAppTest, TheWindowShowsBeforeTheWorkspaceHasLoaded) {
    QuillerWorkspacePayload stored = QuillerWorkspacePayload::defaults();
    stored.collections.front().name = "Stored";
    WorkspaceStoreAdapter(folder.path() / "workspace", keychain).save(stored);
    const std::string before = workspaceFile();

    std::promise<void> release;
    std::unique_ptr<QuillerApp> app = makeApp([&](QuillerViewModelPorts& ports) {
        ports.loadStoresInBackground = true;
        ports.workspaceStore = std::make_shared<HeldBackWorkspaceStore>(
            ports.workspaceStore, release.get_future().share());
    });
    QuillerViewModel& model = app->viewModel();
    app->openStudio();
    QuillerStudioWindow& window = app->studioWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    ASSERT_TRUE(model.isLoadingWorkspace());
    auto* loading = window.findChild<QWidget*>(QStringLiteral("workspaceLoadingText"));
    ASSERT_NE(loading, nullptr);
    EXPECT_TRUE(loading->isVisible());
    EXPECT_EQ(window.studioView()->shownTab(), QString());

    // A user's clicks and shortcuts find nothing to change, and nothing is written.
    auto* history = window.findChild<QWidget*>(QStringLiteral("tab.history"));
    ASSERT_NE(history, nullptr);
    EXPECT_FALSE(history->isEnabled());
    tarn::testing::clickThroughWindow(history);
    EXPECT_EQ(model.selectedTab(), QuillerTab::client);
    EXPECT_FALSE(app->commandMenu().newRequestAction()->isEnabled());
    tarn::testing::pressKeyInFocusedWindow(Qt::Key_N, Qt::ControlModifier);
    model.flushSaves();
    EXPECT_EQ(workspaceFile(), before);

    release.set_value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoadingWorkspace(); }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(model.collections().front().name, "Stored");
    EXPECT_EQ(window.studioView()->shownTab(), QStringLiteral("client"));
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("workspaceLoadingText")), nullptr);
    EXPECT_TRUE(history->isEnabled());
    EXPECT_TRUE(app->commandMenu().newRequestAction()->isEnabled());
    tarn::testing::clickThroughWindow(history);
    EXPECT_EQ(model.selectedTab(), QuillerTab::history);
}

} // namespace
} // namespace quiller
