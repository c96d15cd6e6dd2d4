#include "KeychainTestSupport.h"
#include "TarnKit/IO/Files.h"
#include "TarnKit/System/FileKeychain.h"
#include "TarnKit/System/InMemoryKeychain.h"
#include "TarnKit/System/SystemKeychain.h"
#include "support/Eventually.h"
#include "support/ScriptedKeyring.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Behaviour = tarn::testing::ScriptedKeyring::Behaviour;
using tarn::testing::connectingTo;
using tarn::testing::neverConnecting;
using tarn::testing::ScriptedKeyring;

template <class F> std::chrono::milliseconds timed(F f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
}

class SystemKeychainTest : public ::testing::Test {
protected:
    keychaintest::TemporaryFolder temp;
    fs::path file = temp.path() / "Keychain" / "keychain.json";
};

// A dismissed prompt is answered once, by the file: the next save does not
// prompt again, and the secret is there at the next start.
TEST_F(SystemKeychainTest, ARefusedStoreIsNotAskedAgainAndTheFileKeepsTheSecret) {
    auto keyring = std::make_shared<ScriptedKeyring>(Behaviour::refusesStores);
    tarn::SystemKeychain keychain(connectingTo(keyring), file);
    EXPECT_EQ(keychain.fallbackFile(), std::nullopt);

    keychain.save("first", "service", "account");
    keychain.save("second", "service", "account");
    keychain.save("other", "service", "another");
    EXPECT_EQ(keyring->saves, 1);
    EXPECT_EQ(keychain.fallbackFile(), file);
    EXPECT_EQ(keychaintest::modeOf(file), 0600u);

    auto nextStart = std::make_shared<ScriptedKeyring>(Behaviour::answers);
    tarn::SystemKeychain next(connectingTo(nextStart), file);
    EXPECT_EQ(next.load("service", "account"), "second");
    EXPECT_EQ(next.load("service", "another"), "other");
}

TEST_F(SystemKeychainTest, AHangingStoreGivesUpAfterItsWaitAndAtOnceWhenTheAppQuits) {
    auto keyring = std::make_shared<ScriptedKeyring>(Behaviour::hangs);
    {
        tarn::SystemKeychain keychain(connectingTo(keyring), file, 300ms);
        const auto took = timed([&] { keychain.save("waited", "service", "account"); });
        EXPECT_GE(took, 300ms);
        EXPECT_LT(took, 3s);
        EXPECT_EQ(keychain.fallbackFile(), file);
        keychain.save("later", "service", "account");
        EXPECT_EQ(keyring->saves, 1) << "a keyring that kept us waiting is not asked again";
    }
    keyring->saves = 0;
    tarn::SystemKeychain keychain(connectingTo(keyring), file, 60s);
    auto saving =
        std::async(std::launch::async, [&] { keychain.save("at quit", "service", "account"); });
    while (keyring->saves == 0)
        std::this_thread::sleep_for(5ms);
    const auto took = timed([&] {
        keychain.stopWaiting();
        saving.get();
    });
    EXPECT_LT(took, 1s);
    EXPECT_EQ(tarn::FileKeychain(file).load("service", "account"), "at quit");
}

// A service that owns its name but never replies: reads end with their stop,
// stores go to the file after their wait.
TEST_F(SystemKeychainTest, AKeyringThatNeverConnectsKeepsNobodyWaiting) {
    auto waiting = std::make_shared<std::atomic<int>>(0);
    tarn::SystemKeychain keychain(neverConnecting(waiting), file, 200ms);
    std::stop_source stop;
    auto loading = std::async(std::launch::async, [&] {
        return keychain.cancellableLoad("service", "account", stop.get_token());
    });
    // The stop is to free a read that waits for the keyring, not one that
    // has not begun.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (*waiting == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(*waiting, 1) << "the read never waited for the keyring";
    const auto took = timed([&] {
        stop.request_stop();
        EXPECT_EQ(loading.get(), std::nullopt);
    });
    EXPECT_LT(took, 1s);
    EXPECT_EQ(keychain.fallbackFile(), std::nullopt) << "a read that gave up changes nothing";

    keychain.save("kept", "service", "account");
    EXPECT_EQ(keychain.fallbackFile(), file);
    EXPECT_EQ(keychain.load("service", "account"), "kept");
}

TEST_F(SystemKeychainTest, WithoutAKeyringTheFileServesAndAStoredSecretLeavesIt) {
    {
        tarn::SystemKeychain keychain(
            [](std::stop_token, std::string& reason) -> std::unique_ptr<tarn::KeychainBackend> {
                reason = "no session bus";
                return nullptr;
            },
            file);
        keychain.save("from a run without keyring", "service", "account");
        EXPECT_EQ(keychain.fallbackFile(), file);
        EXPECT_EQ(keychain.load("service", "account"), "from a run without keyring");
    }
    // The file holds only what a keyring did not take: newer than the keyring.
    auto keyring = std::make_shared<ScriptedKeyring>(Behaviour::answers);
    keyring->put("service", "account", "older");
    tarn::SystemKeychain keychain(connectingTo(keyring), file);
    EXPECT_EQ(keychain.load("service", "account"), "from a run without keyring");
    keychain.save("stored in the keyring", "service", "account");
    EXPECT_EQ(keyring->item("service", "account"), "stored in the keyring");
    EXPECT_EQ(tarn::FileKeychain(file).load("service", "account"), std::nullopt);
    EXPECT_EQ(keychain.load("service", "account"), "stored in the keyring");
    EXPECT_EQ(keychain.fallbackFile(), std::nullopt);
}

// A keyring that asks the user to choose a password or to unlock it gets the
// time a person needs: the secret lands in the keyring, not in the file.
TEST_F(SystemKeychainTest, APromptIsGivenTheTimeAPersonNeeds) {
    auto keyring = std::make_shared<ScriptedKeyring>(Behaviour::hangs);
    tarn::SystemKeychain keychain(connectingTo(keyring), file, 60s, 100ms);
    auto saving = std::async(std::launch::async,
                             [&] { keychain.save("answered late", "service", "account"); });
    EXPECT_EQ(saving.wait_for(600ms), std::future_status::timeout)
        << "a prompt is not given up after the connection's wait";
    keyring->answerAtLast();
    saving.get();
    EXPECT_EQ(keyring->item("service", "account"), "answered late");
    EXPECT_EQ(tarn::FileKeychain(file).load("service", "account"), std::nullopt);
    EXPECT_EQ(keychain.fallbackFile(), std::nullopt);
}

// A lookup tells a secret that is not there from one that could not be read.
TEST_F(SystemKeychainTest, ALookupTellsAMissingSecretFromAnUnknownOne) {
    using Outcome = tarn::KeychainLookup::Outcome;
    const auto noService = [](std::stop_token,
                              std::string& reason) -> std::unique_ptr<tarn::KeychainBackend> {
        reason = "no session bus";
        return nullptr;
    };
    auto answering = std::make_shared<ScriptedKeyring>(Behaviour::answers);
    answering->put("service", "stored", "in the keyring");
    auto locked = std::make_shared<tarn::InMemoryKeychain>();
    locked->save("in the keyring", "service", "stored");
    locked->setLocked(true);
    tarn::FileKeychain(file).save("in the file", "service", "kept");

    const struct {
        const char* name;
        tarn::SystemKeychain::Connector keyring;
        const char* account;
        tarn::KeychainLookup expected;
    } cases[] = {
        {"in the keyring",
         connectingTo(answering),
         "stored",
         {.outcome = Outcome::found, .secret = "in the keyring"}},
        {"no item", connectingTo(answering), "never saved", {.outcome = Outcome::missing}},
        {"in the file",
         connectingTo(answering),
         "kept",
         {.outcome = Outcome::found, .secret = "in the file", .inFallbackFile = true}},
        {"no keyring", noService, "stored", {.outcome = Outcome::unavailable}},
        {"no keyring, in the file",
         noService,
         "kept",
         {.outcome = Outcome::found, .secret = "in the file", .inFallbackFile = true}},
        {"a locked keyring", connectingTo(locked), "stored", {.outcome = Outcome::locked}},
    };
    for (const auto& c : cases) {
        tarn::SystemKeychain keychain(c.keyring, file);
        EXPECT_EQ(keychain.cancellableLookup("service", c.account, {}), c.expected) << c.name;
    }

    // A lookup that waits for a silent keyring and is stopped learns nothing.
    auto silent = std::make_shared<ScriptedKeyring>(Behaviour::hangs);
    tarn::SystemKeychain keychain(connectingTo(silent), file);
    std::stop_source stop;
    auto looking = std::async(std::launch::async, [&] {
        return keychain.cancellableLookup("service", "stored", stop.get_token());
    });
    while (silent->loads == 0)
        std::this_thread::sleep_for(1ms);
    stop.request_stop();
    EXPECT_EQ(looking.get().outcome, Outcome::unavailable);
}

// A secret the file took while no keyring answered moves into the keyring
// once one does; saves then go to the keyring again.
TEST_F(SystemKeychainTest, AFileSecretMovesIntoAKeyringThatAnswersLater) {
    auto keyring = std::make_shared<ScriptedKeyring>(Behaviour::answers);
    auto present = std::make_shared<std::atomic<bool>>(false);
    tarn::SystemKeychain keychain(
        [keyring, present](std::stop_token,
                           std::string& reason) -> std::unique_ptr<tarn::KeychainBackend> {
            if (!*present) {
                reason = "no session bus";
                return nullptr;
            }
            return std::make_unique<tarn::testing::BorrowedKeychain>(keyring);
        },
        file);
    keychain.save("while none answered", "service", "account");
    EXPECT_TRUE(keychain.keepsInFallbackFile("service", "account"));
    EXPECT_FALSE(keychain.moveToKeyring("service", "account", {}));
    EXPECT_EQ(tarn::FileKeychain(file).load("service", "account"), "while none answered");

    *present = true;
    EXPECT_TRUE(keychain.moveToKeyring("service", "account", {}));
    EXPECT_EQ(keyring->item("service", "account"), "while none answered");
    EXPECT_EQ(tarn::FileKeychain(file).load("service", "account"), std::nullopt);
    EXPECT_FALSE(keychain.keepsInFallbackFile("service", "account"));
    EXPECT_TRUE(keychain.moveToKeyring("service", "account", {})) << "nothing left to move";

    keychain.save("later", "service", "another");
    EXPECT_EQ(keyring->item("service", "another"), "later");
    EXPECT_EQ(keychain.fallbackFile(), std::nullopt);
}

// Whether a process waits for the lock on `lockFile` now: the kernel lists
// each blocked request in /proc/locks as "-> FLOCK ...", with the file's
// device and inode ("08:01:1234") as its sixth word.
bool someoneWaitsToLock(const fs::path& lockFile) {
    struct stat about {};
    if (::stat(lockFile.c_str(), &about) != 0)
        return false;
    const std::string inode = ":" + std::to_string(about.st_ino);
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream words(line);
        std::string number, arrow, kind, mode, access, pid, where;
        words >> number >> arrow >> kind >> mode >> access >> pid >> where;
        if (arrow == "->" && kind == "FLOCK" && where.ends_with(inode))
            return true;
    }
    return false;
}

// While a secret moves from the file into the keyring, another save (of this
// process or another application of the suite) may land in the file: that
// newer value stays in the file, which lookups read first, and moves in turn;
// it is never the one removed.
TEST_F(SystemKeychainTest, ASaveLandingWhileASecretMovesIsKept) {
    auto keyring = std::make_shared<ScriptedKeyring>(Behaviour::answers);
    tarn::FileKeychain(file).save("older", "service", "account");
    tarn::SystemKeychain keychain(connectingTo(keyring), file);

    // Whoever holds the file's lock writes the newer value while the move
    // has stored the older one in the keyring and is about to tidy the file.
    const fs::path lockFile = file.parent_path() / ".keychain.json.lock";
    const int held = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    auto moving = std::async(std::launch::async,
                             [&] { return keychain.moveToKeyring("service", "account", {}); });
    ASSERT_TRUE(tarn::testing::eventually([&] { return someoneWaitsToLock(lockFile); }))
        << "the move never reached the file's lock";
    EXPECT_EQ(keyring->saves, 1);
    tarn::files::writeAtomically(file, R"({"service" : {"account" : "newer"}})");
    ::close(held);

    EXPECT_FALSE(moving.get()) << "the file still holds a value to move";
    EXPECT_EQ(keyring->item("service", "account"), "older");
    EXPECT_EQ(tarn::FileKeychain(file).load("service", "account"), "newer");
    EXPECT_EQ(keychain.load("service", "account"), "newer");

    EXPECT_TRUE(keychain.moveToKeyring("service", "account", {}));
    EXPECT_EQ(keyring->item("service", "account"), "newer");
    EXPECT_EQ(tarn::FileKeychain(file).load("service", "account"), std::nullopt);
}

// A keyring that holds the store of one value until the test lets it go, as
// an unlock prompt holds it until the person answers; other stores go through.
class HeldKeyring final : public tarn::KeychainBackend {
public:
    explicit HeldKeyring(std::string held) : m_held(std::move(held)) {}

    void save(std::string_view secret, std::string_view service,
              std::string_view account) override {
        if (secret == m_held) {
            holding.set_value();
            released.wait();
        }
        m_items.save(secret, service, account);
    }
    std::optional<std::string> load(std::string_view service, std::string_view account) override {
        return m_items.load(service, account);
    }
    void delete_(std::string_view service, std::string_view account) override {
        m_items.delete_(service, account);
    }

    std::promise<void> holding;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();

private:
    const std::string m_held;
    tarn::InMemoryKeychain m_items;
};

// The file's value moves while the keyring asks the person to unlock it, and
// meanwhile a newer value is saved, or the secret deleted: the keyring ends
// with the newer value, or with none, and so does every lookup.
TEST_F(SystemKeychainTest, AChangeMadeWhileAMoveWaitsForThePersonIsTheOneKept) {
    using Outcome = tarn::KeychainLookup::Outcome;
    const struct {
        const char* name;
        std::optional<std::string> change;
    } cases[] = {
        {"a newer value saved", "newer"},
        {"the secret deleted", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(file.parent_path());
        auto keyring = std::make_shared<HeldKeyring>("older");
        std::future<void> holding = keyring->holding.get_future();
        tarn::FileKeychain(file).save("older", "service", "account");
        tarn::SystemKeychain keychain(connectingTo(keyring), file);

        auto moving = std::async(std::launch::async,
                                 [&] { return keychain.moveToKeyring("service", "account", {}); });
        holding.wait();
        if (c.change)
            keychain.save(*c.change, "service", "account");
        else
            keychain.delete_("service", "account");
        EXPECT_EQ(keyring->load("service", "account"), c.change);
        keyring->release.set_value();

        EXPECT_TRUE(moving.get());
        EXPECT_EQ(keyring->load("service", "account"), c.change);
        EXPECT_EQ(tarn::FileKeychain(file).load("service", "account"), std::nullopt);
        EXPECT_EQ(keychain.load("service", "account"), c.change);
        EXPECT_EQ(keychain.cancellableLookup("service", "account", {}).outcome,
                  c.change ? Outcome::found : Outcome::missing);
        EXPECT_FALSE(keychain.keepsInFallbackFile("service", "account"));
    }
}

// Every ask may put a prompt in front of the person: a keyring that answered
// but did not take the file's secret is not asked again during this run,
// unless the application itself stopped the ask. The next start asks again.
TEST_F(SystemKeychainTest, AKeyringThatDeclinedTheFileSecretIsNotAskedAgainThisRun) {
    const struct {
        const char* name;
        Behaviour behaviour;
        std::chrono::milliseconds promptWait;
        bool stoppedByTheApplication;
        bool askedAgain;
    } cases[] = {
        {"the person dismissed the prompt", Behaviour::refusesStores, 60s, false, false},
        {"the prompt waited out its time", Behaviour::hangs, 100ms, false, false},
        {"the application stopped the ask", Behaviour::hangs, 60s, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tarn::FileKeychain(file).save("from a run without keyring", "service", "account");
        auto keyring = std::make_shared<ScriptedKeyring>(c.behaviour);
        tarn::SystemKeychain keychain(connectingTo(keyring), file, c.promptWait, c.promptWait);
        std::stop_source stop;
        if (c.stoppedByTheApplication)
            stop.request_stop();
        EXPECT_FALSE(keychain.moveToKeyring("service", "account", stop.get_token()));
        EXPECT_EQ(keyring->saves, 1);

        keyring->answerAtLast();
        EXPECT_EQ(keychain.moveToKeyring("service", "account", {}), c.askedAgain);
        EXPECT_EQ(keyring->saves, c.askedAgain ? 2 : 1);
        EXPECT_EQ(tarn::FileKeychain(file).load("service", "account"),
                  c.askedAgain ? std::nullopt
                               : std::optional<std::string>("from a run without keyring"));

        tarn::SystemKeychain nextStart(connectingTo(keyring), file);
        EXPECT_TRUE(nextStart.moveToKeyring("service", "account", {}));
        EXPECT_EQ(keyring->item("service", "account"), "from a run without keyring");
        EXPECT_EQ(tarn::FileKeychain(file).load("service", "account"), std::nullopt);
    }
}

} // namespace
