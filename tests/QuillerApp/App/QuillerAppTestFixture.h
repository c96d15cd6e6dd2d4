#pragma once

// The application over the real execution service, the real background
// executor and real stores in a folder of the test's, for the tests of the
// application object and of its studio window.
//
// Threads: the GUI thread.

#include "QuillerApp/App/QuillerApp.h"
#include "QuillerApp/ViewModels/QuillerViewModel.h"
#include "QuillerApp/ViewModels/RealPorts.h"
#include "TarnKit/System/InMemoryKeychain.h"
#include "TarnKit/Utilities/TarnAppLogger.h"
#include "support/LoopbackHTTPServer.h"
#include "support/TemporaryFolder.h"
#include "support/ViewModelFakes.h"

#include <QCoreApplication>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <string>

namespace quiller {

// The application whose desktop ports are fakes; its stores and log lie in
// `folder`.
class QuillerAppTest : public ::testing::Test {
protected:
    // `adjust` may replace ports before the view model gets them.
    std::unique_ptr<QuillerApp>
    makeApp(const std::function<void(QuillerViewModelPorts&)>& adjust = {}) {
        return std::make_unique<QuillerApp>(
            [this, adjust](std::shared_ptr<tarn::MainExecutor> main,
                           std::shared_ptr<tarn::BackgroundExecutor> background) {
                QuillerViewModelPorts ports;
                ports.main = std::move(main);
                ports.background = std::move(background);
                ports.clock = std::make_shared<SystemClock>();
                ports.clipboard = std::make_shared<testing::FakeClipboard>();
                ports.filePanels = std::make_shared<testing::FakeFilePanels>();
                ports.launchAtLogin = std::make_shared<testing::FakeLaunchAtLogin>();
                ports.urlOpener = std::make_shared<testing::FakeURLOpener>();
                ports.workspaceStore =
                    std::make_shared<WorkspaceStoreAdapter>(folder.path() / "workspace", keychain);
                ports.historyStore =
                    std::make_shared<HistoryStoreAdapter>(folder.path() / "history");
                ports.requestExecution = std::make_shared<RequestExecutionAdapter>();
                ports.collectionRunner = std::make_shared<CollectionRunnerAdapter>();
                ports.mcpInspector = std::make_shared<testing::FakeMCPInspector>();
                ports.mockServer = std::make_shared<testing::FakeMockServer>();
                ports.webSocket = std::make_shared<testing::FakeWebSocket>();
                ports.logger = &logger;
                ports.language = tarn::TarnLanguage::en;
                if (adjust)
                    adjust(ports);
                return ports;
            });
    }

    // A change of need climbs the widget tree one posted layout request per
    // level before it reaches the window.
    static void settle() {
        for (int turn = 0; turn < 12; ++turn)
            QCoreApplication::processEvents();
    }

    std::string workspaceFile() {
        std::ifstream in(folder.path() / "workspace" / "workspace.json");
        return {std::istreambuf_iterator<char>(in), {}};
    }

    tarn::testing::TemporaryFolder folder{"quiller-quit"};
    tarn::InMemoryKeychain keychain;
    tarn::TarnAppLogger logger{"Quiller", folder.path() / "log", 1 << 20, 1, nullptr};
    tarn::testing::LoopbackHTTPServer server;
};

} // namespace quiller
