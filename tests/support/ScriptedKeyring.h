#pragma once

// A stand-in for the system keyring at the keychain port, playing the ways a
// real one misbehaves: one that answers, one that owns its bus name but never
// replies (every call waits for its stop), one whose prompt the user
// dismisses (every store is refused), and one that shows its unlock prompt to
// nobody (calls wait as with a silent one, but it says that it prompts). It
// counts the calls made to it.

#include "TarnKit/Base/PlatformError.h"
#include "TarnKit/System/KeychainBackend.h"
#include "TarnKit/System/SystemKeychain.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

namespace tarn::testing {

class ScriptedKeyring final : public CancellableKeychainBackend {
public:
    enum class Behaviour { answers, hangs, refusesStores, promptsToUnlock };

    explicit ScriptedKeyring(Behaviour behaviour) : m_behaviour(behaviour) {}

    void cancellableSave(std::string_view secret, std::string_view service,
                         std::string_view account, std::stop_token stop) override {
        ++saves;
        if (m_behaviour == Behaviour::refusesStores)
            throw PlatformError("org.freedesktop.Secret.Error", 2, "The prompt was dismissed.");
        if (!waitForAnswer(stop))
            throw PlatformError("g-io-error-quark", 19, "Operation was cancelled");
        const std::lock_guard lock(m_mutex);
        m_items[{std::string(service), std::string(account)}] = std::string(secret);
    }

    std::optional<std::string> cancellableLoad(std::string_view service, std::string_view account,
                                               std::stop_token stop) override {
        ++loads;
        if (!waitForAnswer(stop))
            return std::nullopt;
        const std::lock_guard lock(m_mutex);
        const auto found = m_items.find({std::string(service), std::string(account)});
        return found == m_items.end() ? std::nullopt : std::optional(found->second);
    }

    void cancellableDelete(std::string_view service, std::string_view account,
                           std::stop_token stop) override {
        ++deletes;
        if (!waitForAnswer(stop))
            return;
        const std::lock_guard lock(m_mutex);
        m_items.erase({std::string(service), std::string(account)});
    }

    bool awaitsUnlock() const override {
        const std::lock_guard lock(m_mutex);
        return m_behaviour == Behaviour::promptsToUnlock && m_waiting > 0;
    }

    // A hanging keyring answers from now on, the waiting calls included.
    void answerAtLast() {
        {
            const std::lock_guard lock(m_mutex);
            m_behaviour = Behaviour::answers;
        }
        m_changed.notify_all();
    }

    void put(std::string service, std::string account, std::string secret) {
        const std::lock_guard lock(m_mutex);
        m_items[{std::move(service), std::move(account)}] = std::move(secret);
    }
    std::optional<std::string> item(const std::string& service, const std::string& account) const {
        const std::lock_guard lock(m_mutex);
        const auto found = m_items.find({service, account});
        return found == m_items.end() ? std::nullopt : std::optional(found->second);
    }

    std::atomic<int> saves{0};
    std::atomic<int> loads{0};
    std::atomic<int> deletes{0};

private:
    // False when the stop came first.
    bool waitForAnswer(const std::stop_token& stop) {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        const bool answered = m_changed.wait(lock, stop, [&] {
            return m_behaviour != Behaviour::hangs && m_behaviour != Behaviour::promptsToUnlock;
        });
        --m_waiting;
        return answered;
    }

    mutable std::mutex m_mutex;
    std::condition_variable_any m_changed;
    Behaviour m_behaviour;
    int m_waiting = 0;
    std::map<std::pair<std::string, std::string>, std::string> m_items;
};

// What a keychain connection hands out: calls go to a keyring the test keeps.
class BorrowedKeychain final : public KeychainBackend {
public:
    explicit BorrowedKeychain(std::shared_ptr<KeychainBackend> keyring)
        : m_keyring(std::move(keyring)) {}

    void save(std::string_view secret, std::string_view service,
              std::string_view account) override {
        m_keyring->save(secret, service, account);
    }
    std::optional<std::string> load(std::string_view service, std::string_view account) override {
        return m_keyring->load(service, account);
    }
    void delete_(std::string_view service, std::string_view account) override {
        m_keyring->delete_(service, account);
    }
    void cancellableSave(std::string_view secret, std::string_view service,
                         std::string_view account, std::stop_token stop) override {
        m_keyring->cancellableSave(secret, service, account, std::move(stop));
    }
    std::optional<std::string> cancellableLoad(std::string_view service, std::string_view account,
                                               std::stop_token stop) override {
        return m_keyring->cancellableLoad(service, account, std::move(stop));
    }
    void cancellableDelete(std::string_view service, std::string_view account,
                           std::stop_token stop) override {
        m_keyring->cancellableDelete(service, account, std::move(stop));
    }
    KeychainLookup cancellableLookup(std::string_view service, std::string_view account,
                                     std::stop_token stop) override {
        return m_keyring->cancellableLookup(service, account, std::move(stop));
    }
    bool awaitsUnlock() const override { return m_keyring->awaitsUnlock(); }

private:
    std::shared_ptr<KeychainBackend> m_keyring;
};

// A connector for SystemKeychain that connects to `keyring` at once.
inline SystemKeychain::Connector connectingTo(std::shared_ptr<KeychainBackend> keyring) {
    return [keyring](std::stop_token, std::string&) -> std::unique_ptr<KeychainBackend> {
        return std::make_unique<BorrowedKeychain>(keyring);
    };
}

// A connector for a service that owns its bus name but never replies: it
// waits for the stop of the call that connects. `waiting`, when given, counts
// the connections that have begun to wait.
inline SystemKeychain::Connector
neverConnecting(std::shared_ptr<std::atomic<int>> waiting = nullptr) {
    return
        [waiting](std::stop_token stop, std::string& reason) -> std::unique_ptr<KeychainBackend> {
            std::mutex mutex;
            std::condition_variable_any never;
            std::unique_lock lock(mutex);
            if (waiting)
                ++*waiting;
            never.wait(lock, stop, [] { return false; });
            reason = "no reply";
            return nullptr;
        };
}

} // namespace tarn::testing
