#include "TarnKit/System/TarnKeychainStore.h"

#include "TarnKit/Base/BuildInfo.h"
#include "TarnKit/Base/PlatformError.h"
#include "TarnKit/IO/Files.h"
#include "TarnKit/System/SecretServiceKeychain.h"
#include "TarnKit/System/SystemKeychain.h"

#include <utility>

namespace tarn::TarnKeychainStore {

std::unique_ptr<KeychainBackend> openSystemKeychain(const std::filesystem::path& fallbackFile) {
    return std::make_unique<SystemKeychain>(
        [](std::stop_token stop, std::string& reason) -> std::unique_ptr<KeychainBackend> {
            return SecretServiceKeychain::connect(reason, std::move(stop));
        },
        fallbackFile);
}

std::filesystem::path defaultFallbackFile() {
    return files::applicationSupportDirectory() / "Corvane" / "Keychain" / "keychain.json";
}

KeychainBackend& systemKeychain() {
    // Never destroyed: other threads may still use it while statics are torn
    // down at exit, and the keyring connection needs no orderly goodbye.
    static KeychainBackend* const keychain = [] {
        std::filesystem::path fallback;
        try {
            fallback = defaultFallbackFile();
        } catch (const PlatformError&) {
            // No home folder: without a keyring, nothing can be kept.
        }
        return openSystemKeychain(fallback).release();
    }();
    return *keychain;
}

void save(std::string_view secret, std::string_view service, std::string_view account) {
    systemKeychain().save(secret, service, account);
}

std::optional<std::string> load(std::string_view service, std::string_view account) {
    return systemKeychain().load(service, account);
}

void delete_(std::string_view service, std::string_view account) {
    systemKeychain().delete_(service, account);
}

} // namespace tarn::TarnKeychainStore
