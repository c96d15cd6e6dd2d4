#include "TarnKit/System/SystemKeychain.h"

#include "TarnKit/Base/BuildInfo.h"
#include "TarnKit/Base/Numbers.h"
#include "TarnKit/Concurrency/Threads.h"
#include "TarnKit/Utilities/TarnAppLogger.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <utility>

namespace tarn {
namespace {

// The stop of one keyring call: requested when the caller's stop is, when the
// application quits, or once the call's time limit has passed.
class CallStop {
public:
    CallStop(const std::stop_token& caller, const std::stop_token& quitting,
             std::optional<std::chrono::milliseconds> limit)
        : m_onCaller(caller, Request{&m_source}), m_onQuit(quitting, Request{&m_source}) {
        // The time limit shares the process's delayed-call thread rather than
        // starting a thread for each call.
        if (limit)
            m_timer = DelayedCalls::shared().after(*limit, [this] {
                m_timedOut = true;
                m_source.request_stop();
            });
    }
    CallStop(const CallStop&) = delete;
    CallStop& operator=(const CallStop&) = delete;

    std::stop_token token() const { return m_source.get_token(); }
    bool timedOut() const { return m_timedOut; }

private:
    struct Request {
        std::stop_source* source;
        void operator()() const { source->request_stop(); }
    };

    std::stop_source m_source;
    std::stop_callback<Request> m_onCaller;
    std::stop_callback<Request> m_onQuit;
    std::atomic<bool> m_timedOut{false};
    // Last: cancelled, or waited for when it is being made, before the
    // members it uses go.
    DelayedCalls::Call m_timer;
};

} // namespace

SystemKeychain::SystemKeychain(Connector connect, std::filesystem::path fallbackFile,
                               std::chrono::milliseconds promptWait,
                               std::chrono::milliseconds connectWait)
    : m_connect(std::move(connect)), m_file(std::move(fallbackFile)), m_promptWait(promptWait),
      m_connectWait(std::min(connectWait, promptWait)) {}

SystemKeychain::~SystemKeychain() = default;

KeychainBackend* SystemKeychain::keyring(const std::stop_token& stop) {
    if (m_fileOnly)
        return nullptr;
    std::string reason;
    KeychainBackend* connected = reconnect(stop, &reason);
    // A call that gave up may find the keyring at the next one.
    if (connected == nullptr && !stop.stop_requested() && !m_fileOnly)
        useFile("No Secret Service answered (" + reason + ")");
    return m_fileOnly ? nullptr : connected;
}

KeychainBackend* SystemKeychain::reconnect(const std::stop_token& stop, std::string* reason) {
    if (KeychainBackend* connected = m_connected.load())
        return connected;
    std::unique_lock lock(m_connectLock, std::defer_lock);
    // Another call may be connecting to a keyring that does not answer; a
    // call that only follows the file's lead stops waiting once it has given up.
    // Polled rather than a timed lock: ThreadSanitizer does not see the
    // clock-based lock a timed mutex takes, and would report every unlock.
    while (!lock.try_lock()) {
        if (stop.stop_requested() || (reason != nullptr && m_fileOnly))
            return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (KeychainBackend* connected = m_connected.load())
        return connected;
    if (reason != nullptr && m_fileOnly)
        return nullptr;
    std::string failure = "no connector";
    std::unique_ptr<KeychainBackend> connected = m_connect ? m_connect(stop, failure) : nullptr;
    if (!connected) {
        if (reason != nullptr)
            *reason = std::move(failure);
        return nullptr;
    }
    m_keyring = std::move(connected);
    m_connected = m_keyring.get();
    return m_keyring.get();
}

void SystemKeychain::useFile(const std::string& reason) {
    if (m_fileOnly.exchange(true))
        return;
    TarnAppLogger::shared(buildinfo::productName)
        .warn(reason + "; secrets are kept in the private file \"" + m_file.file().string() + "\"",
              "keychain");
}

void SystemKeychain::changeBegins(std::string_view service, std::string_view account,
                                  std::optional<std::string_view> secret) {
    const std::lock_guard lock(m_changesLock);
    LastChange& last = m_lastChanges[{std::string(service), std::string(account)}];
    ++last.number;
    last.secret = secret ? std::optional<std::string>(*secret) : std::nullopt;
}

std::optional<std::optional<std::string>> SystemKeychain::changeSince(const Address& address,
                                                                      std::uint64_t& number) const {
    const std::lock_guard lock(m_changesLock);
    const auto last = m_lastChanges.find(address);
    if (last == m_lastChanges.end() || last->second.number == number)
        return std::nullopt;
    number = last->second.number;
    return last->second.secret;
}

void SystemKeychain::cancellableSave(std::string_view secret, std::string_view service,
                                     std::string_view account, std::stop_token stop) {
    detail::checkKeychainSave(secret, service, account);
    changeBegins(service, account, secret);
    if (!m_fileOnly) {
        const CallStop call(stop, m_quitting.get_token(), m_promptWait);
        std::string refusal;
        bool silent = false;
        KeychainBackend* ring = nullptr;
        {
            const CallStop connecting(call.token(), m_quitting.get_token(), m_connectWait);
            ring = keyring(connecting.token());
            silent = connecting.timedOut();
        }
        if (ring != nullptr) {
            try {
                ring->cancellableSave(secret, service, account, call.token());
                // The file's copy, if any, is older now.
                m_file.delete_(service, account);
                return;
            } catch (const std::exception& error) {
                refusal = error.what();
                keyringDeclined(stop);
            }
        }
        if (silent)
            useFile("No Secret Service answered within " +
                    numbers::formatInteger(m_connectWait.count() / 1000) + " s");
        else if (call.timedOut())
            useFile("The system keyring did not store a secret within " +
                    numbers::formatInteger(m_promptWait.count() / 1000) + " s");
        else if (m_quitting.stop_requested())
            useFile("The application quit while the system keyring was storing a secret");
        else if (!refusal.empty())
            useFile("The system keyring did not store a secret (" + refusal + ")");
        else if (!m_fileOnly)
            useFile("The system keyring did not answer");
    }
    m_file.save(secret, service, account);
}

std::optional<std::string> SystemKeychain::cancellableLoad(std::string_view service,
                                                           std::string_view account,
                                                           std::stop_token stop) {
    KeychainLookup found = cancellableLookup(service, account, std::move(stop));
    if (found.outcome != KeychainLookup::Outcome::found)
        return std::nullopt;
    return std::move(found.secret);
}

KeychainLookup SystemKeychain::cancellableLookup(std::string_view service, std::string_view account,
                                                 std::stop_token stop) {
    using Outcome = KeychainLookup::Outcome;
    if (std::optional<std::string> kept = m_file.load(service, account))
        return {.outcome = Outcome::found, .secret = std::move(*kept), .inFallbackFile = true};
    // Without a keyring the secret may still be in one this run cannot reach.
    if (m_fileOnly)
        return {.outcome = Outcome::unavailable};
    const CallStop call(stop, m_quitting.get_token(), std::nullopt);
    KeychainBackend* ring = keyring(call.token());
    if (ring == nullptr)
        return {.outcome = Outcome::unavailable};
    KeychainLookup found = ring->cancellableLookup(service, account, call.token());
    // A stop makes the keyring look silent, not empty.
    if (found.outcome != Outcome::found && call.token().stop_requested())
        return {.outcome = Outcome::unavailable};
    found.inFallbackFile = false;
    return found;
}

bool SystemKeychain::keepsInFallbackFile(std::string_view service, std::string_view account) {
    return m_file.load(service, account).has_value();
}

void SystemKeychain::keyringDeclined(const std::stop_token& caller) {
    if (caller.stop_requested() || m_quitting.stop_requested() || m_declined.exchange(true))
        return;
    TarnAppLogger::shared(buildinfo::productName)
        .info("The system keyring is not asked again during this run to take the secrets the "
              "private file holds",
              "keychain");
}

bool SystemKeychain::moveToKeyring(std::string_view service, std::string_view account,
                                   std::stop_token stop) {
    const Address address{std::string(service), std::string(account)};
    // Before the file is read: a change that begins after it is newer.
    std::uint64_t seen = 0;
    (void)changeSince(address, seen);
    std::optional<std::string> kept = m_file.load(service, account);
    if (!kept)
        return true;
    // Asking again would show the person the prompt they just turned down.
    if (m_declined)
        return false;
    const CallStop call(stop, m_quitting.get_token(), m_promptWait);
    KeychainBackend* ring = nullptr;
    {
        const CallStop connecting(call.token(), m_quitting.get_token(), m_connectWait);
        ring = reconnect(connecting.token(), nullptr);
    }
    if (ring == nullptr)
        return false;
    try {
        ring->cancellableSave(*kept, service, account, call.token());
        // A save or a delete that began while this one waited may have
        // reached the keyring first: it is made again, last, so that neither
        // a newer value nor a deleted secret gives way to the older value.
        while (std::optional<std::optional<std::string>> newer = changeSince(address, seen)) {
            if (*newer)
                ring->cancellableSave(**newer, service, account, call.token());
            else
                ring->cancellableDelete(service, account, call.token());
            kept = std::move(*newer);
        }
    } catch (const std::exception&) {
        keyringDeclined(stop);
        return false;
    }
    // A newer value the file took meanwhile stays until it moves in turn:
    // compared and removed in one step under the file's lock, or a save
    // landing between the two would be the one removed.
    const bool moved = kept ? m_file.deleteIfHolds(service, account, *kept)
                            : !m_file.load(service, account).has_value();
    if (m_fileOnly.exchange(false))
        TarnAppLogger::shared(buildinfo::productName)
            .info("The system keyring answers; secrets are kept in it again", "keychain");
    return moved;
}

void SystemKeychain::cancellableDelete(std::string_view service, std::string_view account,
                                       std::stop_token stop) {
    changeBegins(service, account, std::nullopt);
    m_file.delete_(service, account);
    if (m_fileOnly)
        return;
    const CallStop call(stop, m_quitting.get_token(), m_promptWait);
    KeychainBackend* ring = nullptr;
    {
        const CallStop connecting(call.token(), m_quitting.get_token(), m_connectWait);
        ring = keyring(connecting.token());
    }
    if (ring != nullptr)
        ring->cancellableDelete(service, account, call.token());
}

bool SystemKeychain::awaitsUnlock() const {
    const KeychainBackend* ring = m_connected.load();
    return ring != nullptr && ring->awaitsUnlock();
}

void SystemKeychain::stopWaiting() {
    m_quitting.request_stop();
}

std::optional<std::filesystem::path> SystemKeychain::fallbackFile() const {
    if (!m_fileOnly || m_file.file().empty())
        return std::nullopt;
    return m_file.file();
}

} // namespace tarn
