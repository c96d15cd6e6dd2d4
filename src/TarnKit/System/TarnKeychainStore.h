#pragma once

#include "TarnKit/System/KeychainBackend.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The suite's keychain: short secrets as generic-password items addressed by
// service and account. Every function may be called from any thread.
namespace tarn::TarnKeychainStore {

// The process's keychain, chosen on first use by openSystemKeychain with the
// default fallback file. It lives until the process ends.
KeychainBackend& systemKeychain();

// The Secret Service of the session bus, connected at the first call, with
// the private file `fallbackFile` (folder 0700, file 0600) where no Secret
// Service answers or it does not store a secret; the first time the file
// takes over, one warning in the application's log. A silent keyring is
// given up soon, one that asks the user gets the time a person needs: see
// SystemKeychain.
std::unique_ptr<KeychainBackend> openSystemKeychain(const std::filesystem::path& fallbackFile);

// "<Application Support>/Corvane/Keychain/keychain.json". Throws
// tarn::PlatformError when there is no home folder to put it in.
std::filesystem::path defaultFallbackFile();

// The operations of systemKeychain(), as KeychainBackend describes them.
void save(std::string_view secret, std::string_view service, std::string_view account);
std::optional<std::string> load(std::string_view service, std::string_view account);
void delete_(std::string_view service, std::string_view account);

} // namespace tarn::TarnKeychainStore
