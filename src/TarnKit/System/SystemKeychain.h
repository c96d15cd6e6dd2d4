#pragma once

#include "TarnKit/System/FileKeychain.h"
#include "TarnKit/System/KeychainBackend.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarn {

// The keychain the application uses: the system keyring, with the private
// file (FileKeychain) standing in wherever the keyring cannot serve. Nothing
// here makes its caller wait long:
// - The keyring is connected at the first call, never when this is made.
// - Connecting gives up after `connectWait`: a keyring that does not even
//   open a session is silent, not asking anyone.
// - A save or a delete, once connected, gives up after `promptWait`: the
//   keyring may be asking the user to choose a password or to unlock it, and
//   a person takes minutes (the prompt is dismissed then). Every call gives
//   up at once when its own stop is requested or stopWaiting() is called.
// - A keyring that cannot be reached, or that refuses, cancels or does not
//   finish a save, is not asked to store anything again during this run:
//   that secret and every later one go to the file, with one warning in the
//   log, so a prompt the user dismissed does not come back at every save.
//   fallbackFile() names the file from then on.
// - The file only ever takes secrets the keyring did not, so a secret found
//   there is newer than the keyring's: loads look there first, and a save the
//   keyring takes removes the file's copy.
// - moveToKeyring() asks again, for the secrets the file holds: once a keyring
//   takes one, the file's copy goes, and saves go to the keyring again. A
//   keyring that answered but did not take a secret (the person dismissed
//   its prompt, or let it wait out) is not asked to take one again during
//   this run: every ask may put a prompt in front of the person. One that
//   did not answer at all is asked again, since connecting prompts no one.
// Any thread, concurrently.
class SystemKeychain final : public CancellableKeychainBackend {
public:
    // Connects to the keyring: nullptr, with the reason, when there is none.
    // May block until `stop` is requested (then also nullptr).
    using Connector =
        std::function<std::unique_ptr<KeychainBackend>(std::stop_token stop, std::string& reason)>;

    static constexpr std::chrono::milliseconds kDefaultPromptWait{std::chrono::minutes(5)};
    static constexpr std::chrono::milliseconds kDefaultConnectWait{10'000};

    // Connecting waits for the shorter of the two waits.
    SystemKeychain(Connector connect, std::filesystem::path fallbackFile,
                   std::chrono::milliseconds promptWait = kDefaultPromptWait,
                   std::chrono::milliseconds connectWait = kDefaultConnectWait);
    ~SystemKeychain() override;

    void cancellableSave(std::string_view secret, std::string_view service,
                         std::string_view account, std::stop_token stop) override;
    std::optional<std::string> cancellableLoad(std::string_view service, std::string_view account,
                                               std::stop_token stop) override;
    void cancellableDelete(std::string_view service, std::string_view account,
                           std::stop_token stop) override;
    // The file first (it is newer); then the keyring, which may ask the user
    // to unlock it and waits for them without a limit but the stops.
    KeychainLookup cancellableLookup(std::string_view service, std::string_view account,
                                     std::stop_token stop) override;
    bool keepsInFallbackFile(std::string_view service, std::string_view account) override;
    // Connects anew if no keyring answered before; once the keyring has
    // taken the secret, saves go to it again. False at once, asking nothing,
    // after a keyring declined a secret during this run.
    bool moveToKeyring(std::string_view service, std::string_view account,
                       std::stop_token stop) override;
    void stopWaiting() override;
    std::optional<std::filesystem::path> fallbackFile() const override;
    std::optional<std::filesystem::path> tidyFallbackFile() override {
        return m_file.tidyFallbackFile();
    }
    std::vector<std::filesystem::path> takeFilesSetAside() override {
        return m_file.takeFilesSetAside();
    }
    bool awaitsUnlock() const override;

private:
    // The keyring, connected on first use; nullptr when there is none (the
    // file then serves for the rest of the run) or `stop` came first.
    KeychainBackend* keyring(const std::stop_token& stop);
    // The keyring, connecting again when none answered before; nullptr when
    // none answers now. With `reason`, for calls that follow the file once it
    // serves: nullptr as soon as it does, and why the connection failed.
    KeychainBackend* reconnect(const std::stop_token& stop, std::string* reason);
    // From now on the file keeps every secret; the first time, a warning.
    void useFile(const std::string& reason);
    // A connected keyring did not take a secret, and not because a stop
    // was requested: moves ask it nothing more during this run.
    void keyringDeclined(const std::stop_token& caller);

    // The last change of an account that began, in order - a save, or a
    // delete (no secret): a move that waited (an unlock prompt) may land
    // after a newer change, and then makes that change again rather than
    // leave its older value.
    struct LastChange {
        std::uint64_t number = 0;
        std::optional<std::string> secret{};
    };
    using Address = std::pair<std::string, std::string>;
    // Counts a save of `secret`, or a delete, that begins now.
    void changeBegins(std::string_view service, std::string_view account,
                      std::optional<std::string_view> secret);
    // The change begun since `number`, if any (the number then becomes its).
    std::optional<std::optional<std::string>> changeSince(const Address& address,
                                                          std::uint64_t& number) const;

    Connector m_connect;
    FileKeychain m_file;
    std::chrono::milliseconds m_promptWait;
    std::chrono::milliseconds m_connectWait;
    std::stop_source m_quitting;
    // Held while connecting; callers waiting for it keep an eye on their stop.
    std::mutex m_connectLock;
    std::unique_ptr<KeychainBackend> m_keyring;
    std::atomic<KeychainBackend*> m_connected{nullptr};
    std::atomic<bool> m_fileOnly{false};
    std::atomic<bool> m_declined{false};
    mutable std::mutex m_changesLock;
    std::map<Address, LastChange> m_lastChanges;
};

} // namespace tarn
