#include "QuillerCore/Services/QuillerWorkspaceStore.h"
#include "QuillerCore/Services/WorkspaceSecretAccounts.h"
#include "TarnKit/System/KeychainBackend.h"
#include "TarnKit/System/TarnKeychainStore.h"

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

// The store's secrets: reading them from the keychain after the workspace,
// storing them on save, and knowing where each one is kept.

namespace quiller {

using detail::workspaceSecretAccount;
using detail::workspaceSecretService;

bool QuillerWorkspaceStore::hasSecretsToRead() const {
    const std::lock_guard lock(m_secretsLock);
    return !m_secretsToRead.empty();
}

StoredSecret QuillerWorkspaceStore::storedSecret(const SecretRow& row,
                                                 const tarn::KeychainLookup& lookup) {
    using Outcome = tarn::KeychainLookup::Outcome;
    switch (lookup.outcome) {
    case Outcome::found:
        return StoredSecret{row.environmentID, row.key, lookup.secret,
                            lookup.inFallbackFile ? SecretPlace::privateFile
                                                  : SecretPlace::keyring};
    case Outcome::locked:
        return StoredSecret{row.environmentID, row.key, {}, SecretPlace::locked};
    case Outcome::missing:
    case Outcome::unavailable:
        break;
    }
    return StoredSecret{row.environmentID, row.key, {}, SecretPlace::unreachable};
}

std::vector<StoredSecret> QuillerWorkspaceStore::loadSecrets(std::stop_token stop) {
    using Outcome = tarn::KeychainLookup::Outcome;
    std::vector<SecretRow> rows;
    {
        const std::lock_guard lock(m_secretsLock);
        rows = m_secretsToRead;
    }
    std::vector<StoredSecret> found;
    std::map<std::string, tarn::KeychainLookup> answers;
    for (const SecretRow& row : rows) {
        if (stop.stop_requested())
            break;
        auto answer = answers.find(row.account);
        if (answer == answers.end()) {
            std::size_t writesBefore = 0;
            {
                const std::lock_guard lock(m_secretsLock);
                writesBefore = m_secretWrites[row.account];
            }
            tarn::KeychainLookup lookup =
                m_keychain.cancellableLookup(workspaceSecretService(), row.account, stop);
            // A stop makes the keychain look silent, not empty.
            if (stop.stop_requested())
                break;
            answer = answers.emplace(row.account, std::move(lookup)).first;
            const tarn::KeychainLookup& result = answer->second;
            const std::lock_guard lock(m_secretsLock);
            // A save made meanwhile knows better than what was read before it.
            if (m_secretWrites[row.account] == writesBefore) {
                if (result.outcome == Outcome::missing)
                    m_places.erase(row.account);
                else
                    m_places.insert_or_assign(row.account, storedSecret(row, result));
                // A locked or silent keyring is no answer: nothing may be
                // written over what it holds.
                if (result.outcome == Outcome::found) {
                    m_answeredAccounts.insert(row.account);
                    m_knownSecrets.insert_or_assign(row.account, result.secret);
                } else if (result.outcome == Outcome::missing) {
                    m_answeredAccounts.insert(row.account);
                    m_knownSecrets.erase(row.account);
                }
            }
        }
        if (answer->second.outcome != Outcome::missing)
            found.push_back(storedSecret(row, answer->second));
    }
    return found;
}

std::vector<StoredSecret> QuillerWorkspaceStore::secretPlaces() const {
    std::vector<StoredSecret> places;
    const std::lock_guard lock(m_secretsLock);
    places.reserve(m_places.size());
    for (const auto& [account, place] : m_places)
        places.push_back(place);
    return places;
}

bool QuillerWorkspaceStore::moveSecretsToKeyring(std::stop_token stop) {
    std::vector<std::string> accounts;
    {
        const std::lock_guard lock(m_secretsLock);
        for (const auto& [account, place] : m_places) {
            if (place.place == SecretPlace::privateFile)
                accounts.push_back(account);
        }
    }
    bool left = false;
    for (const std::string& account : accounts) {
        if (stop.stop_requested())
            return true;
        const bool moved = m_keychain.moveToKeyring(workspaceSecretService(), account, stop);
        left = left || !moved;
        if (!moved)
            continue;
        const std::lock_guard lock(m_secretsLock);
        const auto place = m_places.find(account);
        if (place != m_places.end() && place->second.place == SecretPlace::privateFile)
            place->second.place = SecretPlace::keyring;
    }
    return left;
}

std::vector<std::filesystem::path> QuillerWorkspaceStore::takeKeychainFilesSetAside() {
    return m_keychain.takeFilesSetAside();
}

bool QuillerWorkspaceStore::keychainAwaitsUnlock() const {
    return m_keychain.awaitsUnlock();
}

void QuillerWorkspaceStore::stopWaitingForKeychain() {
    m_keychain.stopWaiting();
}

QuillerWorkspaceStore::PendingSecrets
QuillerWorkspaceStore::takeSecrets(std::vector<APIEnvironmentProfile>& environments,
                                   const std::set<tarn::UUID>* unknownRows) const {
    // Rows sharing an account share one item: the last non-empty value in
    // list order is the one kept, an empty one only when no row holds
    // another, so one call per account does it.
    PendingSecrets pending;
    auto& [accountsInOrder, wanted] = pending;
    std::vector<std::string> emptied;
    // Without the caller's word, an empty value is the user's choice only for
    // an account read or stored before this save began: a read that answers
    // while the file is written came after the edit, and its item stays.
    const std::lock_guard lock(m_secretsLock);
    for (APIEnvironmentProfile& environment : environments) {
        const std::string environmentID = environment.id.string();
        for (KeyValueRow& row : environment.variables) {
            if (!row.isSecret || row.key.empty())
                continue;
            std::string account = workspaceSecretAccount(environmentID, row.key);
            if (row.value.empty()) {
                const bool unknown = unknownRows != nullptr ? unknownRows->contains(row.id)
                                                            : !m_knownSecrets.contains(account);
                if (!unknown)
                    emptied.push_back(std::move(account));
                continue;
            }
            const auto [slot, inserted] = wanted.insert_or_assign(account, std::move(row.value));
            if (inserted)
                accountsInOrder.push_back(std::move(account));
            row.value.clear();
        }
    }
    for (std::string& account : emptied) {
        if (wanted.try_emplace(account).second)
            accountsInOrder.push_back(std::move(account));
    }
    return pending;
}

void QuillerWorkspaceStore::setPlace(const std::string& account, const std::string& value,
                                     SecretPlace place) {
    // Accounts are "<environment id>::<key>".
    constexpr std::size_t idLength = 36;
    const std::optional<tarn::UUID> environmentID =
        tarn::UUID::fromString(std::string_view(account).substr(0, idLength));
    if (!environmentID || account.size() < idLength + 2)
        return;
    m_places.insert_or_assign(
        account, StoredSecret{*environmentID, account.substr(idLength + 2), value, place});
}

std::optional<std::string> QuillerWorkspaceStore::storeSecrets(const PendingSecrets& pending) {
    const auto& [accountsInOrder, wanted] = pending;
    std::optional<std::string> failure;
    // Only what this save fails to store waits in the recovery copy.
    m_unstoredAccounts.clear();
    for (const std::string& account : accountsInOrder) {
        const std::string& value = wanted.at(account);
        {
            const std::lock_guard lock(m_secretsLock);
            const auto known = m_knownSecrets.find(account);
            if (known != m_knownSecrets.end() && known->second == value)
                continue;
            // Not given during this run, and the keychain's own value is not
            // known: writing would replace the user's secret with a sample.
            const auto loaded = m_loadedValues.find(account);
            if (!m_answeredAccounts.contains(account) && loaded != m_loadedValues.end() &&
                loaded->second == value)
                continue;
        }
        try {
            m_keychain.save(value, workspaceSecretService(), account);
            const SecretPlace place =
                m_keychain.keepsInFallbackFile(workspaceSecretService(), account)
                    ? SecretPlace::privateFile
                    : SecretPlace::keyring;
            const std::lock_guard lock(m_secretsLock);
            m_knownSecrets[account] = value;
            m_answeredAccounts.insert(account);
            ++m_secretWrites[account];
            setPlace(account, value, place);
        } catch (const std::exception& error) {
            // The keychain kept whatever it held; the secret still stays out
            // of the file, and the next save tries again.
            m_unstoredAccounts.insert(account);
            if (!failure)
                failure = error.what();
            const std::lock_guard lock(m_secretsLock);
            setPlace(account, value, SecretPlace::memoryOnly);
        }
        if (!m_secretsFallbackFile)
            m_secretsFallbackFile = m_keychain.fallbackFile();
    }

    return failure;
}

} // namespace quiller
