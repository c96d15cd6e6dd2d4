#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarn {

// What a lookup made of a secret. Unlike load(), it tells a secret that is not
// there from one that could not be read.
struct KeychainLookup {
    enum class Outcome {
        found,       // `secret` holds it
        missing,     // the keychain answered: there is no such item
        locked,      // the item is in a keyring that stayed locked
        unavailable, // no keychain answered (none, silent, or stopped)
    };
    Outcome outcome = Outcome::missing;
    std::string secret{};
    // Found in the private file that stands in for the keyring.
    bool inFallbackFile = false;

    friend bool operator==(const KeychainLookup&, const KeychainLookup&) = default;
};

// Where short secrets live: generic-password items addressed by a service and
// an account name. The system keyring implements it, a private file stands in
// when no keyring answers, and tests use an in-memory one.
//
// Every implementation may be called from any thread, concurrently.
//
// Service, account and secret are UTF-8 text; the service and the account may
// not contain U+0000 (the keyring keeps them as C strings), the secret may.
class KeychainBackend {
public:
    KeychainBackend() = default;
    KeychainBackend(const KeychainBackend&) = delete;
    KeychainBackend& operator=(const KeychainBackend&) = delete;
    virtual ~KeychainBackend() = default;

    // Stores `secret`, replacing any item with the same service and account in
    // one step: when it throws (tarn::PlatformError), the earlier secret is
    // still there. Text that breaks the rules above is refused the same way.
    virtual void save(std::string_view secret, std::string_view service,
                      std::string_view account) = 0;

    // The stored secret, or nothing: no item, a refused lookup and stored data
    // that is not UTF-8 all look the same. Never throws.
    virtual std::optional<std::string> load(std::string_view service, std::string_view account) = 0;

    // Removes the item if there is one. Never throws and reports nothing.
    virtual void delete_(std::string_view service, std::string_view account) = 0;

    // The same calls, ending promptly once `stop` is requested, as if the
    // keychain had not answered: a save throws (the earlier secret stays), a
    // load finds nothing, a delete does nothing. A keychain that always
    // answers at once need not override them.
    virtual void cancellableSave(std::string_view secret, std::string_view service,
                                 std::string_view account, std::stop_token stop) {
        (void)stop;
        save(secret, service, account);
    }
    virtual std::optional<std::string>
    cancellableLoad(std::string_view service, std::string_view account, std::stop_token stop) {
        (void)stop;
        return load(service, account);
    }
    virtual void cancellableDelete(std::string_view service, std::string_view account,
                                   std::stop_token stop) {
        (void)stop;
        delete_(service, account);
    }

    // load() with its outcome. A keyring whose collection is locked is asked
    // to unlock it, which may show the user a prompt: the call then waits for
    // the person (or `stop`). By default, from cancellableLoad(): nothing is
    // missing, or unavailable once `stop` was requested.
    virtual KeychainLookup cancellableLookup(std::string_view service, std::string_view account,
                                             std::stop_token stop) {
        std::optional<std::string> secret = cancellableLoad(service, account, stop);
        if (secret)
            return {.outcome = KeychainLookup::Outcome::found, .secret = std::move(*secret)};
        return {.outcome = stop.stop_requested() ? KeychainLookup::Outcome::unavailable
                                                 : KeychainLookup::Outcome::missing};
    }

    // Whether the item is held by the private fallback file rather than a
    // keyring. Never throws.
    virtual bool keepsInFallbackFile(std::string_view service, std::string_view account) {
        (void)service;
        (void)account;
        return false;
    }

    // Moves the secret that the private fallback file holds for the account
    // into a keyring, if one takes it now: true once no file holds it. Waits
    // as a save does. Nothing to move by default.
    virtual bool moveToKeyring(std::string_view service, std::string_view account,
                               std::stop_token stop) {
        (void)stop;
        return !keepsInFallbackFile(service, account);
    }

    // The application quits: calls under way stop waiting for the keychain,
    // and later ones do not wait for it. Nothing for a keychain that never
    // makes anyone wait.
    virtual void stopWaiting() {}

    // At start-up: when the private fallback file cannot be read, moves it
    // aside now (with a warning in the log) and returns where it is kept -
    // the file itself when it cannot be moved; also removes the temporary
    // files that its writes left when they were killed midway. Nothing for a
    // keychain without such a file, or when there is nothing to set aside.
    virtual std::optional<std::filesystem::path> tidyFallbackFile() { return std::nullopt; }

    // Where the private fallback file was moved aside since the last call,
    // because a save found it unreadable; cleared by the call. Nothing for a
    // keychain without such a file.
    virtual std::vector<std::filesystem::path> takeFilesSetAside() { return {}; }

    // Whether a call is waiting for the person at the keyring's unlock prompt
    // right now. Never throws.
    virtual bool awaitsUnlock() const { return false; }

    // The private file that holds the secrets in clear, once this keychain
    // keeps secrets there because no keyring answered or a keyring refused
    // them; nothing while they go to a keyring.
    virtual std::optional<std::filesystem::path> fallbackFile() const { return std::nullopt; }
};

// A keychain whose every call can be cancelled: the plain calls are the
// cancellable ones, never stopped.
class CancellableKeychainBackend : public KeychainBackend {
public:
    void save(std::string_view secret, std::string_view service, std::string_view account) final {
        cancellableSave(secret, service, account, {});
    }
    std::optional<std::string> load(std::string_view service, std::string_view account) final {
        return cancellableLoad(service, account, {});
    }
    void delete_(std::string_view service, std::string_view account) final {
        cancellableDelete(service, account, {});
    }

    void cancellableSave(std::string_view secret, std::string_view service,
                         std::string_view account, std::stop_token stop) override = 0;
    std::optional<std::string> cancellableLoad(std::string_view service, std::string_view account,
                                               std::stop_token stop) override = 0;
    void cancellableDelete(std::string_view service, std::string_view account,
                           std::stop_token stop) override = 0;
};

namespace detail {

// True when the three texts may name and hold an item (see KeychainBackend).
bool isValidKeychainAddress(std::string_view service, std::string_view account);
// Throws the PlatformError every backend uses for text it refuses to store.
void checkKeychainSave(std::string_view secret, std::string_view service, std::string_view account);

} // namespace detail

} // namespace tarn
