// The keyring as the user meets it through the view model: one that never
// answers, one whose prompt is dismissed, and one that hangs while the
// application quits. The keyring is a scripted stand-in at the keychain port;
// the stores, the savers' threads and the private file are the real ones.

#include "QuillerApp/ViewModels/QuillerViewModel.h"
#include "QuillerApp/ViewModels/RealPorts.h"
#include "TarnKit/Concurrency/Executors.h"
#include "TarnKit/IO/Files.h"
#include "TarnKit/System/FileKeychain.h"
#include "TarnKit/System/InMemoryKeychain.h"
#include "TarnKit/System/SystemKeychain.h"
#include "support/ScriptedKeyring.h"
#include "support/TemporaryFolder.h"
#include "support/ViewModelFakes.h"

#include <atomic>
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
        APIRequestSpec me = makeRequest("Me", "https://{{host}}/me");
        me.auth = RequestAuthConfig{.kind = RequestAuthKind::bearer, .bearerToken = "{{token}}"};
        EXPECT_FALSE(writer.save(QuillerWorkspacePayload{.collections = {makeCollection("C", {me})},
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
        return start(tarn::testing::connectingTo(keyring), saveWait);
    }
    QuillerViewModel& start(tarn::SystemKeychain::Connector connector,
                            std::chrono::milliseconds saveWait = 60s) {
        // A job of the view model before may still be using the one before.
        if (keychain)
            retired.push_back(std::move(keychain));
        keychain =
            std::make_unique<tarn::SystemKeychain>(std::move(connector), fallbackFile, saveWait);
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
    std::optional<SecretPlace> tokenPlace() const {
        return viewModel->secretPlace(environment.id, tokenRow());
    }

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
    std::vector<std::unique_ptr<tarn::SystemKeychain>> retired;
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

// A keyring showing its unlock prompt has answered: the user hears that it
// waits for them to unlock it, not that it is silent.
TEST_F(KeyringTest, AKeyringWaitingAtItsUnlockPromptSaysSo) {
    const struct {
        tarn::TarnLanguage language;
        const char* toast;
    } cases[] = {
        {tarn::TarnLanguage::en, "The system keyring is locked and waits for you to unlock it. "
                                 "Secret values stay empty until it is unlocked."},
        {tarn::TarnLanguage::tr, "Sistem anahtarlığı kilitli ve kilidini açmanızı bekliyor. "
                                 "Gizli değerler kilidi açılana kadar boş kalacak."},
    };
    for (const auto& c : cases) {
        language = c.language;
        toasts.clear();
        auto keyring = std::make_shared<ScriptedKeyring>(Behaviour::promptsToUnlock);
        keyring->put(kService, account, "stored-T0ken");
        start(keyring);
        ASSERT_TRUE(pumpUntil([&] { return keyring->loads == 1; }));
        advance(QuillerViewModel::keyringAnswerWait);
        EXPECT_EQ(toasts, std::vector<std::string>{c.toast});
        viewModel.reset();
    }
}

// The private file that stands in for the keyring can be damaged while the
// application runs (another application of the suite shares it): the save
// that finds it so sets it aside, and the user is told where it is kept.
TEST_F(KeyringTest, AKeychainFileSetAsideByASaveIsAnnounced) {
    auto keyring = std::make_shared<ScriptedKeyring>(Behaviour::refusesStores);
    start(keyring);
    ASSERT_TRUE(pumpUntil([&] { return keyring->loads == 1; }));
    main->runUntilIdle();
    fs::create_directories(fallbackFile.parent_path());
    tarn::files::writeAtomically(fallbackFile, "{ damaged");

    typeToken("typed-1");
    ASSERT_TRUE(pumpUntil([&] { return inFallbackFile() == "typed-1"; }));
    vm().flushSaves();
    main->runUntilIdle();
    std::vector<fs::path> setAside;
    for (const auto& entry : fs::directory_iterator(fallbackFile.parent_path()))
        if (entry.path().filename().string().starts_with("keychain.json.unreadable-"))
            setAside.push_back(entry.path());
    ASSERT_EQ(setAside.size(), 1u);
    EXPECT_EQ(toastsContaining("The private keychain file could not be read; it is kept as \"" +
                               setAside[0].string() + "\"."),
              1u);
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
    // Nor do the offers to move the file's value into the keyring, which
    // come back every little while.
    for (int offer = 0; offer < 3; ++offer) {
        advance(QuillerViewModel::keyringRetryInterval);
        // An offer has ended once it has scheduled the next.
        ASSERT_TRUE(pumpUntil([&] { return main->timerCount() > 0; }));
    }
    EXPECT_EQ(keyring->saves, 1) << "the dismissed prompt came back";
    EXPECT_EQ(inFallbackFile(), "typed-2");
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

// Without the keyring's word the value of a secret is unknown, never empty: a
// request that uses it is not sent, and the user hears which variable and why.
TEST_F(KeyringTest, ASecretWhoseValueIsUnknownIsNeverSent) {
    const struct {
        const char* name;
        std::function<tarn::SystemKeychain::Connector()> keyring;
        SecretPlace place;
        const char* reason;
    } cases[] = {
        {"no Secret Service",
         [] {
             return [](std::stop_token,
                       std::string& reason) -> std::unique_ptr<tarn::KeychainBackend> {
                 reason = "no session bus";
                 return nullptr;
             };
         },
         SecretPlace::unreachable, "no system keyring answered"},
        {"a locked keyring",
         [this] {
             auto locked = std::make_shared<tarn::InMemoryKeychain>();
             locked->save("stored-T0ken", kService, account);
             locked->setLocked(true);
             return tarn::testing::connectingTo(locked);
         },
         SecretPlace::locked, "the system keyring is locked"},
        {"a silent keyring",
         [this] {
             auto silent = std::make_shared<ScriptedKeyring>(Behaviour::hangs);
             silent->put(kService, account, "stored-T0ken");
             return tarn::testing::connectingTo(silent);
         },
         SecretPlace::reading, "the system keyring has not answered yet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        toasts.clear();
        start(c.keyring());
        ASSERT_TRUE(pumpUntil([&] { return tokenPlace() == c.place; }));
        EXPECT_EQ(tokenRow().value, "");
        EXPECT_EQ(vm().secretPlaceText(c.place), std::string("unknown: ") + c.reason);

        vm().sendActiveRequest();
        main->runUntilIdle();
        EXPECT_FALSE(vm().isSending());
        ASSERT_FALSE(vm().toastMessage() == std::nullopt);
        EXPECT_EQ(*vm().toastMessage(), "Not sent: the value of the secret variable \"token\" is "
                                        "unknown (" +
                                            std::string(c.reason) + ").");
        EXPECT_TRUE(vm().executionHistory().empty()) << "nothing went out, nothing is recorded";
        viewModel.reset();
        EXPECT_TRUE(execution->executeCalls.empty());
    }
}

// The unknown value reaches a request through another variable: `auth` is
// "Bearer {{token}}", and the header says {{auth}}. Every path that would
// send it refuses by name; the collection run sends its other steps, and a
// copied command keeps the template and says why.
TEST_F(KeyringTest, EveryPathRefusesAnUnknownSecretThatAnotherVariableBringsIn) {
    environment.variables.insert(environment.variables.begin() + 1,
                                 KeyValueRow{.key = "auth", .value = "Bearer {{token}}"});
    APIRequestSpec me = makeRequest("Me", "https://{{host}}/me");
    me.headers = {KeyValueRow{.key = "Authorization", .value = "{{auth}}"}};
    {
        tarn::InMemoryKeychain setup;
        QuillerWorkspaceStore writer(data, setup);
        ASSERT_FALSE(writer.save(QuillerWorkspacePayload{
            .collections = {makeCollection("C", {me, makeRequest("Plain", "https://{{host}}/")})},
            .environments = {environment},
            .activeEnvironmentID = environment.id,
            .mockRoutes = {},
            .proxyPort = 0}));
    }
    auto locked = std::make_shared<tarn::InMemoryKeychain>();
    locked->save("stored-T0ken", kService, account);
    locked->setLocked(true);
    start(tarn::testing::connectingTo(locked));
    const auto tokenRowNow = [this] { return viewModel->environments().at(0).variables.at(2); };
    ASSERT_TRUE(pumpUntil([&] {
        return viewModel->secretPlace(environment.id, tokenRowNow()) == SecretPlace::locked;
    }));
    vm().setSelectedRequestID(me.id);
    const std::string refusal = "Not sent: the value of the secret variable \"token\" is unknown "
                                "(the system keyring is locked).";

    const struct {
        const char* path;
        std::function<void()> act;
        std::function<bool()> sentNothing;
    } cases[] = {
        {"Send", [this] { vm().sendActiveRequest(); },
         [this] { return execution->executeCalls.empty() && !vm().isSending(); }},
        {"load benchmark", [this] { vm().runLoadBenchmark(10, 2); },
         [this] { return runner->benchmarkCalls.empty(); }},
        {"GraphQL fetch", [this] { vm().fetchGraphQLSchema(); },
         [this] { return execution->introspectionCalls.empty(); }},
        {"SSE stream",
         [this] {
             vm().setSseURL("https://{{host}}/feed?{{auth}}");
             vm().toggleSSEStream();
         },
         [this] { return execution->streamCalls.empty() && !vm().isSSEStreaming(); }},
        {"WebSocket",
         [this] {
             vm().setWsURL("wss://{{host}}/feed?auth={{auth}}");
             vm().toggleWebSocket();
         },
         [this] { return webSocket->connects.empty() && !vm().isWSConnected(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        toasts.clear();
        c.act();
        // Whatever started has ended before the look at what went out.
        ASSERT_TRUE(pumpUntil([&] {
            return !vm().isSending() && !vm().isBenchmarking() && !vm().isIntrospectingGraphQL() &&
                   !vm().isSSEStreaming();
        }));
        EXPECT_TRUE(c.sentNothing());
        EXPECT_EQ(toastsContaining(refusal), 1u);
    }

    // The run goes on: the step that would send the value fails with the
    // reason (the runner decides per step), the other is sent.
    toasts.clear();
    vm().runActiveCollectionSuite();
    ASSERT_TRUE(pumpUntil([&] { return !vm().isRunningCollection(); }));
    ASSERT_EQ(runner->runCalls.size(), 1u);
    EXPECT_EQ(runner->runCalls[0].unknown, (UnknownVariables{{"token", refusal}}));
    EXPECT_EQ(runner->runCalls[0].collection.requests.size(), 2u);

    // Copied, the command keeps the template instead of an empty value.
    toasts.clear();
    EXPECT_NE(vm().generatedCodeSnippet().find("-H 'Authorization: Bearer {{token}}'"),
              std::string::npos)
        << vm().generatedCodeSnippet();
    vm().copyCodeSnippet();
    ASSERT_TRUE(clipboard->contents);
    EXPECT_EQ(*clipboard->contents, vm().generatedCodeSnippet());
    const std::string kept = "{{token}} is kept: the value of the secret variable \"token\" is "
                             "unknown (the system keyring is locked).";
    EXPECT_EQ(vm().codeSnippetNote(), kept);
    EXPECT_EQ(toasts, std::vector<std::string>{"Copied cURL. " + kept});
}

// Asked for when a request needs it, a keyring the user unlocked gives the
// value, and the request goes out with it.
TEST_F(KeyringTest, ALockedKeyringIsAskedAgainWhenItsValueIsNeeded) {
    language = tarn::TarnLanguage::tr;
    auto keyring = std::make_shared<tarn::InMemoryKeychain>();
    keyring->save("stored-T0ken", kService, account);
    keyring->setLocked(true);
    start(tarn::testing::connectingTo(keyring));
    ASSERT_TRUE(pumpUntil([&] { return tokenPlace() == SecretPlace::locked; }));
    EXPECT_EQ(toastsContaining("Gizli değerler okunamadı (sistem anahtarlığı kilitli)"), 1u);

    keyring->setLocked(false); // the user answers the unlock prompt
    vm().sendActiveRequest();
    main->runUntilIdle();
    EXPECT_EQ(toastsContaining("Gönderilmedi: gizli \"token\" değişkeninin değeri bilinmiyor"), 1u);
    ASSERT_TRUE(pumpUntil([&] { return tokenRow().value == "stored-T0ken"; }));
    EXPECT_EQ(tokenPlace(), SecretPlace::keyring);
    EXPECT_EQ(vm().secretPlaceText(SecretPlace::keyring), "sistem anahtarlığında");

    vm().sendActiveRequest();
    ASSERT_TRUE(pumpUntil([&] { return vm().latestResponse().has_value(); }));
    ASSERT_EQ(execution->executeCalls.size(), 1u);
    EXPECT_EQ(execution->executeCalls[0].variables.at("token"), "stored-T0ken");
}

// After a keyring made anew, the only way to give the value is a second row
// of the same key. Deleting that row again leaves the first one unknown, as
// it was: it neither claims the value nor sends the request with it empty,
// and the item the two rows shared stays for it.
TEST_F(KeyringTest, ARowWhoseValueWasNeverReadStaysUnknownWhenItsTwinGoes) {
    auto keyring = std::make_shared<ScriptedKeyring>(Behaviour::answers);
    start(keyring);
    ASSERT_TRUE(pumpUntil([&] { return tokenPlace() == SecretPlace::missing; }));

    vm().addVariableToActiveEnvironment("token", "typed-T0ken", true);
    const KeyValueRow added = vm().environments().at(0).variables.at(2);
    ASSERT_TRUE(pumpUntil([&] { return keyring->item(kService, account) == "typed-T0ken"; }));
    ASSERT_TRUE(
        pumpUntil([&] { return vm().secretPlace(environment.id, added) == SecretPlace::keyring; }));
    EXPECT_EQ(tokenPlace(), SecretPlace::missing) << "the first row still has no value";

    vm().removeVariable(added.id);
    vm().flushSaves();
    main->runUntilIdle();
    EXPECT_EQ(tokenPlace(), SecretPlace::missing);
    EXPECT_EQ(keyring->item(kService, account), "typed-T0ken");
    EXPECT_EQ(keyring->deletes, 0);

    toasts.clear();
    vm().sendActiveRequest();
    main->runUntilIdle();
    EXPECT_EQ(toastsContaining("Not sent: the value of the secret variable \"token\" is "
                               "unknown (the value is not in the system keyring)."),
              1u);
    viewModel.reset();
    EXPECT_TRUE(execution->executeCalls.empty()) << "sent as \"Authorization: Bearer \"";
}

// A value emptied on purpose is a value: the next start knows it, and the
// request goes out with it.
TEST_F(KeyringTest, ASecretEmptiedOnPurposeIsKnownAfterARestart) {
    auto keyring = std::make_shared<ScriptedKeyring>(Behaviour::answers);
    keyring->put(kService, account, "stored-T0ken");
    start(keyring);
    ASSERT_TRUE(pumpUntil([&] { return tokenRow().value == "stored-T0ken"; }));
    typeToken("");
    ASSERT_TRUE(pumpUntil([&] { return keyring->item(kService, account) == ""; }));
    vm().flushSaves();
    main->runUntilIdle();
    EXPECT_EQ(tokenPlace(), SecretPlace::keyring);

    start(keyring);
    ASSERT_TRUE(pumpUntil([&] { return tokenPlace() == SecretPlace::keyring; }));
    EXPECT_EQ(tokenRow().value, "");
    vm().sendActiveRequest();
    ASSERT_TRUE(pumpUntil([&] { return !execution->executeCalls.empty(); }));
    EXPECT_EQ(execution->executeCalls[0].variables.at("token"), "");
}

// A value the private file took because no keyring answered moves into the
// keyring once one does, and leaves the file; the row says where it lives.
TEST_F(KeyringTest, APrivateFileSecretMovesIntoAKeyringThatAnswersLater) {
    auto keyring = std::make_shared<ScriptedKeyring>(Behaviour::answers);
    auto present = std::make_shared<std::atomic<bool>>(false);
    auto attempts = std::make_shared<std::atomic<int>>(0);
    start([keyring, present, attempts](
              std::stop_token, std::string& reason) -> std::unique_ptr<tarn::KeychainBackend> {
        ++*attempts;
        if (!*present) {
            reason = "no session bus";
            return nullptr;
        }
        return std::make_unique<tarn::testing::BorrowedKeychain>(keyring);
    });
    ASSERT_TRUE(pumpUntil([&] { return tokenPlace() == SecretPlace::unreachable; }));

    typeToken("typed-in-file");
    EXPECT_EQ(tokenPlace(), SecretPlace::memoryOnly) << "not stored yet";
    ASSERT_TRUE(pumpUntil([&] { return tokenPlace() == SecretPlace::privateFile; }));
    EXPECT_EQ(inFallbackFile(), "typed-in-file");
    EXPECT_EQ(toastsContaining("they are in a private file on disk"), 1u);
    EXPECT_TRUE(vm().toastIsError());

    // No keyring yet: the next offer finds none, and the value stays put.
    const int attemptsBefore = *attempts;
    advance(QuillerViewModel::keyringRetryInterval);
    ASSERT_TRUE(pumpUntil([&] { return *attempts > attemptsBefore; }));
    EXPECT_EQ(inFallbackFile(), "typed-in-file");

    *present = true;
    ASSERT_TRUE(pumpUntil([&] {
        advance(QuillerViewModel::keyringRetryInterval);
        return tokenPlace() == SecretPlace::keyring;
    }));
    EXPECT_EQ(keyring->item(kService, account), "typed-in-file");
    EXPECT_EQ(inFallbackFile(), std::nullopt);

    // Later values go to the keyring straight away.
    typeToken("typed-in-keyring");
    ASSERT_TRUE(pumpUntil([&] { return keyring->item(kService, account) == "typed-in-keyring"; }));
    vm().flushSaves();
    EXPECT_EQ(inFallbackFile(), std::nullopt);
}

} // namespace
} // namespace quiller::testing
