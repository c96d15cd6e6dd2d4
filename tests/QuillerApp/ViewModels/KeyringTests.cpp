// The keyring as the user meets it through the view model: one that never
// answers, one whose prompt is dismissed, and one that hangs while the
// application quits. The keyring is a scripted stand-in at the keychain port;
// the stores, the savers' threads and the private file are the real ones.

#include "QuillerApp/ViewModels/QuillerViewModel.h"
#include "QuillerApp/ViewModels/RealPorts.h"
#include "TarnKit/Platform/Executors.h"
#include "TarnKit/System/FileKeychain.h"
#include "TarnKit/System/InMemoryKeychain.h"
#include "TarnKit/System/SystemKeychain.h"
#include "support/ScriptedKeyring.h"
#include "support/TemporaryFolder.h"
#include "support/ViewModelFakes.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quiller::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Behaviour = tarn::testing::ScriptedKeyring::Behaviour;
using tarn::testing::ScriptedKeyring;

const std::string kService = "com.corvane.quiller.envsecrets";

class KeyringTest : public ViewModelTest {
protected:
    KeyringTest() {
        environment = makeEnvironment(
            "Team", {KeyValueRow{.key = "host", .value = "api.test"},
                     KeyValueRow{.key = "token", .value = "stored-T0ken", .isSecret = true}});
        account = environment.id.string() + "::token";
        tarn::InMemoryKeychain setup;
        QuillerWorkspaceStore writer(data, setup);
        EXPECT_FALSE(writer.save(QuillerWorkspacePayload{.collections = {makeCollection("C", {})},
                                                         .environments = {environment},
                                                         .activeEnvironmentID = environment.id,
                                                         .mockRoutes = {},
                                                         .proxyPort = 0}));
    }

    ~KeyringTest() override { viewModel.reset(); }

    // Starts the view model over the real stores, with `keyring` as the
    // system keyring, and records every toast from then on.
    QuillerViewModel& start(const std::shared_ptr<ScriptedKeyring>& keyring,
                            std::chrono::milliseconds saveWait = 60s) {
        keychain = std::make_unique<tarn::SystemKeychain>(tarn::testing::connectingTo(keyring),
                                                          fallbackFile, saveWait);
        QuillerViewModelPorts real = ports();
        real.background = threads;
        real.workspaceStore = std::make_shared<WorkspaceStoreAdapter>(data, *keychain);
        real.logger = logger.get();
        QuillerViewModel& model = makeViewModel(std::move(real));
        (void)model.addObserver([this](const QuillerViewModel::Change& change) {
            if (change.field == QuillerViewModel::Field::toastMessage && vm().toastMessage())
                toasts.push_back(*vm().toastMessage());
        });
        return model;
    }

    bool pumpUntil(const std::function<bool()>& done) {
        return tarn::testing::pumpUntil(*main, done);
    }

    std::size_t toastsContaining(std::string_view words) const {
        std::size_t count = 0;
        for (const std::string& toast : toasts)
            count += toast.find(words) != std::string::npos ? 1 : 0;
        return count;
    }

    const KeyValueRow& tokenRow() const { return viewModel->environments().at(0).variables.at(1); }

    void typeToken(const std::string& value) {
        vm().updateVariable(tokenRow().id, [&](KeyValueRow& row) { row.value = value; });
        vm().persist();
    }

    std::optional<std::string> inFallbackFile() const {
        return tarn::FileKeychain(fallbackFile).load(kService, account);
    }

    tarn::testing::TemporaryFolder folder{"quiller-keyring"};
    fs::path data = folder.path() / "Quiller";
    fs::path fallbackFile = folder.path() / "Keychain" / "keychain.json";
    APIEnvironmentProfile environment;
    std::string account;
    std::unique_ptr<tarn::SystemKeychain> keychain;
    // After the keychain, so that jobs still using it end before it goes.
    std::shared_ptr<tarn::ThreadBackgroundExecutor> threads =
        std::make_shared<tarn::ThreadBackgroundExecutor>();
    std::vector<std::string> toasts;
};

TEST_F(KeyringTest, AKeyringThatNeverAnswersKeepsNobodyWaitingAndIsNamedOnce) {
    auto keyring = std::make_shared<ScriptedKeyring>(Behaviour::hangs);
    keyring->put(kService, account, "stored-T0ken");

    const auto startedAt = std::chrono::steady_clock::now();
    start(keyring);
    EXPECT_LT(std::chrono::steady_clock::now() - startedAt, 1s);
    EXPECT_EQ(tokenRow().value, "") << "unknown until the keyring answers";
    main->runUntilIdle();
    EXPECT_TRUE(toasts.empty());

    advance(QuillerViewModel::keyringAnswerWait);
    EXPECT_EQ(toasts, std::vector<std::string>{"The system keyring did not answer. Secret values "
                                               "stay empty until it does."});

    // Edits are saved meanwhile; the unknown secret is neither written nor
    // deleted.
    vm().setProxyPortText("9000");
    vm().persist();
    main->runUntilIdle();
    ASSERT_TRUE(pumpUntil([&] {
        return WorkspaceStoreAdapter(data, *keychain).loadDeferringSecrets().payload.proxyPort ==
               9000;
    }));
    advance(10 * QuillerViewModel::keyringAnswerWait);
    EXPECT_EQ(toasts.size(), 1u);

    // A late answer fills the value in, and still nothing is written.
    keyring->answerAtLast();
    ASSERT_TRUE(pumpUntil([&] { return tokenRow().value == "stored-T0ken"; }));
    vm().flushSaves();
    EXPECT_EQ(keyring->saves, 0);
    EXPECT_EQ(keyring->deletes, 0);
    EXPECT_EQ(keyring->item(kService, account), "stored-T0ken");
    EXPECT_EQ(toasts.size(), 1u);
}

// A dismissed "choose a password for the new keyring" prompt is answered once:
// the private file takes the secret, the user hears it once, and no later save
// prompts again.
TEST_F(KeyringTest, ADismissedPromptIsAnsweredOnceByThePrivateFile) {
    auto keyring = std::make_shared<ScriptedKeyring>(Behaviour::refusesStores);
    start(keyring);
    ASSERT_TRUE(pumpUntil([&] { return keyring->loads == 1; }));

    typeToken("typed-1");
    ASSERT_TRUE(pumpUntil([&] { return inFallbackFile() == "typed-1"; }));
    typeToken("typed-2");
    ASSERT_TRUE(pumpUntil([&] { return inFallbackFile() == "typed-2"; }));
    main->runUntilIdle();
    EXPECT_EQ(keyring->saves, 1);
    EXPECT_EQ(toastsContaining("did not store the secret values"), 1u);
    viewModel.reset();

    // The next start, with the keyring answering again, finds the secret.
    tarn::SystemKeychain nextStart(
        tarn::testing::connectingTo(std::make_shared<ScriptedKeyring>(Behaviour::answers)),
        fallbackFile);
    const QuillerWorkspacePayload loaded = WorkspaceStoreAdapter(data, nextStart).load();
    EXPECT_EQ(loaded.environments.at(0).variables.at(1).value, "typed-2");
}

TEST_F(KeyringTest, QuittingDuringAHangingStoreEndsAtOnceAndKeepsTheSecret) {
    auto keyring = std::make_shared<ScriptedKeyring>(Behaviour::hangs);
    start(keyring);
    typeToken("typed at the end");
    main->runUntilIdle();
    ASSERT_TRUE(pumpUntil([&] { return keyring->saves == 1; }));

    const auto quitAt = std::chrono::steady_clock::now();
    viewModel.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - quitAt, 1s);
    EXPECT_EQ(inFallbackFile(), "typed at the end");
}

} // namespace
} // namespace quiller::testing
