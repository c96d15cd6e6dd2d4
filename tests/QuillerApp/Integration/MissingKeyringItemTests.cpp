// A keyring that answers but holds no item for a secret - made anew after a
// reset, or a workspace from another account - against the session keyring
// that scripts/with-session provides: the real Secret Service says "no such
// item", which a stand-in keyring would only say the way we think it does.

#include "QuillerApp/ViewModels/QuillerViewModel.h"
#include "QuillerApp/ViewModels/RealPorts.h"
#include "TarnKit/Concurrency/Executors.h"
#include "TarnKit/System/SecretServiceKeychain.h"
#include "support/EnvironmentScope.h"
#include "support/ManualExecutors.h"
#include "support/SessionKeyring.h"
#include "support/TemporaryFolder.h"
#include "support/ViewModelFakes.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace quiller::testing {
namespace {

namespace fs = std::filesystem;

TEST(MissingKeyringItem, MakesTheSecretUnknownAndNoRequestGoesOutWithItEmpty) {
    const std::unique_ptr<tarn::SecretServiceKeychain> keyring = tarn::testing::sessionKeyring();
    ASSERT_NE(keyring, nullptr);
    tarn::testing::TemporaryFolder folder{"quiller-missing-item"};
    const fs::path data = folder.path() / "data";
    const tarn::testing::EnvironmentScope dataHome{"XDG_DATA_HOME", data.string()};

    // A fresh environment id: no earlier item can answer for it.
    const APIEnvironmentProfile environment = makeEnvironment(
        "Team", {KeyValueRow{.key = "host", .value = "127.0.0.1:9"},
                 KeyValueRow{.key = "token", .value = "stored-T0ken", .isSecret = true}});
    const std::string service = "com.corvane.quiller.envsecrets";
    const std::string account = environment.id.string() + "::token";
    APIRequestSpec me = makeRequest("Me", "http://{{host}}/me");
    me.auth = RequestAuthConfig{.kind = RequestAuthKind::bearer, .bearerToken = "{{token}}"};
    ASSERT_FALSE(QuillerWorkspaceStore(data, *keyring)
                     .save(QuillerWorkspacePayload{.collections = {makeCollection("C", {me})},
                                                   .environments = {environment},
                                                   .activeEnvironmentID = environment.id,
                                                   .mockRoutes = {},
                                                   .proxyPort = 0}));
    ASSERT_EQ(keyring->load(service, account), "stored-T0ken");
    // The keyring is made anew: the item is gone, the workspace file is not.
    keyring->delete_(service, account);

    auto main = std::make_shared<tarn::testing::ManualMainExecutor>();
    auto background = std::make_shared<tarn::ThreadBackgroundExecutor>();
    auto execution = std::make_shared<FakeRequestExecution>();
    QuillerViewModelPorts ports =
        makeRealPorts(main, background, std::make_shared<FakeClipboard>(),
                      std::make_shared<FakeFilePanels>(), std::make_shared<FakeURLOpener>());
    ports.launchAtLogin = std::make_shared<FakeLaunchAtLogin>();
    ports.workspaceStore = std::make_shared<WorkspaceStoreAdapter>(data, *keyring);
    ports.historyStore = std::make_shared<HistoryStoreAdapter>(data);
    ports.requestExecution = execution;
    ports.language = tarn::TarnLanguage::en;
    auto viewModel = std::make_unique<QuillerViewModel>(std::move(ports));
    const auto tokenPlace = [&] {
        return viewModel->secretPlace(environment.id,
                                      viewModel->environments().at(0).variables.at(1));
    };
    ASSERT_TRUE(
        tarn::testing::pumpUntil(*main, [&] { return tokenPlace() == SecretPlace::missing; }));
    EXPECT_EQ(viewModel->secretPlaceText(SecretPlace::missing),
              "unknown: the value is not in the system keyring");

    viewModel->sendActiveRequest();
    main->runUntilIdle();
    EXPECT_TRUE(execution->executeCalls.empty()) << "sent as \"Authorization: Bearer \"";
    EXPECT_EQ(viewModel->toastMessage(), "Not sent: the value of the secret variable \"token\" is "
                                         "unknown (the value is not in the system keyring).");

    // Typed in again, the value is known and stored, and the request goes.
    viewModel->updateVariable(viewModel->environments().at(0).variables.at(1).id,
                              [](KeyValueRow& row) { row.value = "typed-T0ken"; });
    viewModel->persist();
    viewModel->sendActiveRequest();
    ASSERT_TRUE(tarn::testing::pumpUntil(*main, [&] { return !execution->executeCalls.empty(); }));
    EXPECT_EQ(execution->executeCalls[0].variables.at("token"), "typed-T0ken");
    viewModel->flushSaves();
    viewModel.reset();
    EXPECT_EQ(keyring->load(service, account), "typed-T0ken");
    keyring->delete_(service, account);
}

} // namespace
} // namespace quiller::testing
