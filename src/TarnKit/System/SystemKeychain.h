#pragma once

#include "TarnKit/System/FileKeychain.h"
#include "TarnKit/System/KeychainBackend.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace tarn {

// The keychain the application uses: the system keyring, with the private
// file (FileKeychain) standing in wherever the keyring cannot serve. Nothing
// here makes its caller wait long:
// - The keyring is connected at the first call, never when this is made.
// - A save or a delete gives up after `saveWait` (a keyring prompt the user
//   leaves open is dismissed then). Every call gives up at once when its own
//   stop is requested or stopWaiting() is called.
// - A keyring that cannot be reached, or that refuses, cancels or does not
//   finish a save, is not asked to store anything again during this run:
//   that secret and every later one go to the file, with one warning in the
//   log, so a prompt the user dismissed does not come back at every save.
//   fallbackFile() names the file from then on.
// - The file only ever takes secrets the keyring did not, so a secret found
//   there is newer than the keyring's: loads look there first, and a save the
//   keyring takes removes the file's copy.
// Any thread, concurrently.
class SystemKeychain final : public CancellableKeychainBackend {
public:
    // Connects to the keyring: nullptr, with the reason, when there is none.
    // May block until `stop` is requested (then also nullptr).
    using Connector =
        std::function<std::unique_ptr<KeychainBackend>(std::stop_token stop, std::string& reason)>;

    static constexpr std::chrono::milliseconds kDefaultSaveWait{10'000};

    SystemKeychain(Connector connect, std::filesystem::path fallbackFile,
                   std::chrono::milliseconds saveWait = kDefaultSaveWait);
    ~SystemKeychain() override;

    void cancellableSave(std::string_view secret, std::string_view service,
                         std::string_view account, std::stop_token stop) override;
    std::optional<std::string> cancellableLoad(std::string_view service, std::string_view account,
                                               std::stop_token stop) override;
    void cancellableDelete(std::string_view service, std::string_view account,
                           std::stop_token stop) override;
    void stopWaiting() override;
    std::optional<std::filesystem::path> fallbackFile() const override;

private:
    // The keyring, connected on first use; nullptr when there is none (the
    // file then serves for the rest of the run) or `stop` came first.
    KeychainBackend* keyring(const std::stop_token& stop);
    // From now on the file keeps every secret; the first time, a warning.
    void useFile(const std::string& reason);

    Connector m_connect;
    FileKeychain m_file;
    std::chrono::milliseconds m_saveWait;
    std::stop_source m_quitting;
    // Held while connecting; callers waiting for it keep an eye on their stop.
    std::timed_mutex m_connectLock;
    std::unique_ptr<KeychainBackend> m_keyring;
    std::atomic<KeychainBackend*> m_connected{nullptr};
    std::atomic<bool> m_fileOnly{false};
};

} // namespace tarn
