// Stopping work over the real execution service and runner, against a
// loopback server that reads each request and never answers: Stop ends the
// busy state at once, the transfer lets go of its connection, and nothing of
// the stopped work shows but the send's attempt in the history and a run's
// finished steps with how far it got.

#include "QuillerApp/ViewModels/QuillerViewModel.h"
#include "QuillerApp/ViewModels/RealPorts.h"
#include "TarnKit/Concurrency/Executors.h"
#include "TarnKit/System/InMemoryKeychain.h"
#include "TarnKit/Utilities/TarnAppLogger.h"
#include "support/EnvironmentScope.h"
#include "support/LoopbackHTTPServer.h"
#include "support/ManualExecutors.h"
#include "support/TemporaryFolder.h"
#include "support/ViewModelFakes.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace quiller::testing {
namespace {

using namespace std::chrono_literals;
using JobKind = QuillerViewModel::JobKind;

class StoppingEndToEndTest : public ::testing::Test {
protected:
    StoppingEndToEndTest() {
        // Each hanging exchange counts itself open until the client goes.
        server.route("/hang", tarn::testing::ScriptedReply::takeOver(
                                  [this](int fd, const tarn::testing::ServedRequest&, std::string) {
                                      ++opened;
                                      char byte = 0;
                                      while (::read(fd, &byte, 1) > 0) {
                                      }
                                      ++closed;
                                  }));
        server.route("/ok", tarn::testing::ScriptedReply::status(200, "{}"));
        hanging = makeRequest("Hanging", server.url("/hang"));
        hanging.bodyKind = RequestBodyKind::graphql;
        QuillerWorkspacePayload payload{
            .collections = {makeCollection("Loopback",
                                           {makeRequest("Answered", server.url("/ok")), hanging,
                                            makeRequest("Never sent", server.url("/ok"))})},
            .environments = {},
            .activeEnvironmentID = std::nullopt,
            .mockRoutes = {},
            .proxyPort = 0};
        auto store = std::make_shared<FakeWorkspaceStore>();
        store->payload = payload;

        QuillerViewModelPorts ports =
            makeRealPorts(main, background, std::make_shared<FakeClipboard>(),
                          std::make_shared<FakeFilePanels>(), std::make_shared<FakeURLOpener>());
        ports.launchAtLogin = std::make_shared<FakeLaunchAtLogin>();
        ports.workspaceStore = store;
        ports.historyStore = std::make_shared<FakeHistoryStore>();
        ports.logger = &logger;
        ports.language = tarn::TarnLanguage::en;
        viewModel = std::make_unique<QuillerViewModel>(std::move(ports));
        viewModel->setSelectedRequestID(hanging.id);
    }

    ~StoppingEndToEndTest() override {
        viewModel.reset();
        background.reset();
    }

    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
        return tarn::testing::pumpUntil(*main, done, limit);
    }

    QuillerViewModel& vm() { return *viewModel; }

    tarn::testing::TemporaryFolder folder{"quiller-stop-e2e"};
    // The services log to the application's shared log: keep it out of the
    // real home.
    tarn::testing::EnvironmentScope dataHome{"XDG_DATA_HOME", (folder.path() / "data").string()};
    tarn::TarnAppLogger logger{"Quiller", folder.path() / "logs", 1 << 20, 1, nullptr};
    std::atomic<int> opened{0};
    std::atomic<int> closed{0};
    tarn::testing::LoopbackHTTPServer server;
    APIRequestSpec hanging;
    std::shared_ptr<tarn::testing::ManualMainExecutor> main =
        std::make_shared<tarn::testing::ManualMainExecutor>();
    std::shared_ptr<tarn::ThreadBackgroundExecutor> background =
        std::make_shared<tarn::ThreadBackgroundExecutor>();
    std::unique_ptr<QuillerViewModel> viewModel;
};

TEST_F(StoppingEndToEndTest, StopEndsHangingTransfersQuietly) {
    struct Case {
        const char* label;
        JobKind kind;
        std::function<void(QuillerViewModel&)> start;
        std::function<bool(const QuillerViewModel&)> busy;
        // Exchanges left hanging on the server before the stop.
        int hangs;
    };
    const Case cases[] = {
        {"send", JobKind::send, [](QuillerViewModel& m) { m.sendActiveRequest(); },
         [](const QuillerViewModel& m) { return m.isSending(); }, 1},
        {"GraphQL fetch", JobKind::graphQLFetch,
         [](QuillerViewModel& m) { m.fetchGraphQLSchema(); },
         [](const QuillerViewModel& m) { return m.isIntrospectingGraphQL(); }, 1},
        {"collection run", JobKind::collectionRun,
         [](QuillerViewModel& m) { m.runActiveCollectionSuite(); },
         [](const QuillerViewModel& m) { return m.isRunningCollection(); }, 1},
        {"benchmark", JobKind::benchmark, [](QuillerViewModel& m) { m.runLoadBenchmark(6, 3); },
         [](const QuillerViewModel& m) { return m.isBenchmarking(); }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const int before = opened;
        c.start(vm());
        ASSERT_TRUE(pumpUntil([&] { return opened >= before + c.hangs; }))
            << "the transfers never reached the server";
        ASSERT_TRUE(c.busy(vm()));

        vm().stopJob(c.kind);
        EXPECT_TRUE(pumpUntil([&] { return !c.busy(vm()); }, 100ms));
        EXPECT_TRUE(pumpUntil([&] { return closed == opened; }, 1s))
            << closed << " of " << opened << " connections closed";
        // Whatever the stopped job still reports arrives meanwhile.
        pumpUntil([] { return false; }, 200ms);
        EXPECT_EQ(vm().toastMessage(), std::nullopt);
        EXPECT_EQ(vm().executionHistory().size(), 1u) << "only the stopped send is recorded";
        EXPECT_EQ(vm().latestResponse(), std::nullopt);
        EXPECT_EQ(vm().graphQLIntrospectionError(), std::nullopt);
        EXPECT_EQ(vm().latestBenchmark(), std::nullopt);
    }
    ASSERT_EQ(vm().executionHistory().size(), 1u);
    EXPECT_EQ(vm().executionHistory()[0].requestName, "Hanging");
    EXPECT_EQ(vm().executionHistory()[0].errorMessage, "Stopped before the response arrived.");
    // The run kept the step it finished before the hanging one, and only it,
    // and says it stopped there.
    ASSERT_EQ(vm().collectionRunResults().size(), 1u);
    EXPECT_EQ(vm().collectionRunResults()[0].requestName, "Answered");
    EXPECT_EQ(vm().collectionRunResults()[0].statusCode, 200);
    EXPECT_EQ(vm().collectionRunStop(), (CollectionRunStop{1, 3}));
    // The benchmark's three requests all hung: none of its six finished.
    EXPECT_EQ(vm().benchmarkStop(), (LoadBenchmarkStop{0, 6}));
}

} // namespace
} // namespace quiller::testing
