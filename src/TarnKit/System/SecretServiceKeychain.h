#pragma once

#include "TarnKit/System/KeychainBackend.h"

#include <atomic>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace tarn {

// The session's Secret Service (the system keyring) through libsecret. Items
// carry the schema "com.corvane.GenericPassword" with the string attributes
// "service" and "account", live in the default collection and are labelled
// "<service> (<account>)"; they are found by "service" and "account" alone.
// Saving asks the service to replace the item with the same attributes, which
// it does in one step.
//
// The plain calls block until the service answers; a locked collection may
// make the service ask the user to unlock it first. The cancellable ones end
// once their stop is requested, dismissing a prompt still open.
class SecretServiceKeychain final : public CancellableKeychainBackend {
public:
    // Connects and opens a session with the service. Returns nullptr, with the
    // reason in `reason`, when no Secret Service answers (no session bus, or
    // nothing on it that owns the service name) or `stop` came first.
    static std::unique_ptr<SecretServiceKeychain> connect(std::string& reason,
                                                          std::stop_token stop = {});

    ~SecretServiceKeychain() override;

    void cancellableSave(std::string_view secret, std::string_view service,
                         std::string_view account, std::stop_token stop) override;
    std::optional<std::string> cancellableLoad(std::string_view service, std::string_view account,
                                               std::stop_token stop) override;
    void cancellableDelete(std::string_view service, std::string_view account,
                           std::stop_token stop) override;
    // Asks the service to unlock a locked item's collection (the user may
    // see a prompt and take their time); `locked` when it stays locked.
    KeychainLookup cancellableLookup(std::string_view service, std::string_view account,
                                     std::stop_token stop) override;
    // While a lookup waits for the user to unlock the item's collection.
    bool awaitsUnlock() const override { return m_unlocking.load() > 0; }

private:
    struct Connection;
    explicit SecretServiceKeychain(std::unique_ptr<Connection> connection);

    std::unique_ptr<Connection> m_connection;
    std::atomic<int> m_unlocking{0};
};

} // namespace tarn
