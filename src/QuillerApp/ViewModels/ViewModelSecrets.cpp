#include "QuillerApp/ViewModels/ViewModelSecrets.h"

#include "QuillerApp/ViewModels/QuillerViewModel.h"
#include "QuillerApp/ViewModels/ViewModelJobTemplates.h"
#include "TarnKit/Utilities/TarnAppLogger.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quiller {
namespace {

std::string accountOf(const tarn::UUID& environmentID, const std::string& key) {
    return environmentID.string() + "::" + key;
}

} // namespace

ViewModelSecrets::ViewModelSecrets(QuillerViewModel& owner) : m_owner(owner) {}

void ViewModelSecrets::stop() {
    if (m_keyringWaitTimer)
        m_owner.m_ports.main->cancel(*m_keyringWaitTimer);
    // Its answer has nobody left to fill in.
    m_secretsRead.requestStop();
    if (m_moveToKeyringTimer)
        m_owner.m_ports.main->cancel(*m_moveToKeyringTimer);
    m_moveToKeyring.requestStop();
}

void ViewModelSecrets::readStoredSecrets() {
    m_secretsReadPending = true;
    // Until the keychain answers, the values of the stored secret rows are
    // unknown, not empty.
    for (const APIEnvironmentProfile& environment : m_owner.m_environments) {
        for (const KeyValueRow& row : environment.variables) {
            if (row.isSecret && !row.key.empty() && row.value.empty()) {
                m_secretPlaces.insert_or_assign(
                    accountOf(environment.id, row.key),
                    StoredSecret{environment.id, row.key, {}, SecretPlace::reading});
                m_unknownRows.insert_or_assign(row.id, SecretPlace::reading);
            }
        }
    }
    m_secretsRead = m_owner.runJob(
        [store = m_owner.m_ports.workspaceStore](std::stop_token stop) {
            return store->loadSecrets(std::move(stop));
        },
        [this](const std::vector<StoredSecret>& secrets) { storedSecretsRead(secrets); },
        [this](const JobFailure&) {
            // Nothing was read: the values stay unknown, as after a time-out.
            m_secretsReadPending = false;
        });
    m_keyringWaitTimer = m_owner.m_ports.main->postAfter(
        QuillerViewModel::keyringAnswerWait, tarn::guarded(m_owner.m_alive, [this] {
            m_keyringWaitTimer.reset();
            if (!m_secretsReadPending)
                return;
            // A keyring showing its unlock prompt has answered: it waits for
            // the person, who should hear that rather than of silence.
            if (m_owner.m_ports.workspaceStore->keychainAwaitsUnlock()) {
                m_owner.m_logger.warn("The system keyring is locked and waits at its unlock "
                                      "prompt; secret values stay empty until it is unlocked",
                                      "keychain");
                m_owner.showToast(
                    m_owner.text("The system keyring is locked and waits for you to unlock it. "
                                 "Secret values stay empty until it is unlocked.",
                                 "Sistem anahtarlığı kilitli ve kilidini açmanızı bekliyor. "
                                 "Gizli değerler kilidi açılana kadar boş kalacak."),
                    ToastKind::error);
                return;
            }
            m_owner.m_logger.warn("The system keyring has not answered; secret "
                                  "values stay empty until it does",
                                  "keychain");
            m_owner.showToast(m_owner.text("The system keyring did not answer. Secret "
                                           "values stay empty until it does.",
                                           "Sistem anahtarlığı yanıt vermedi. Gizli "
                                           "değerler o yanıt verene kadar boş kalacak."),
                              ToastKind::error);
        }));
}

void ViewModelSecrets::rereadUnknownSecrets() {
    if (m_secretsReadPending)
        return;
    m_secretsReadPending = true;
    m_secretsRead = m_owner.runJob(
        [store = m_owner.m_ports.workspaceStore](std::stop_token stop) {
            return store->loadSecrets(std::move(stop));
        },
        [this](const std::vector<StoredSecret>& secrets) { storedSecretsRead(secrets); },
        [this](const JobFailure&) { m_secretsReadPending = false; });
}

void ViewModelSecrets::storedSecretsRead(const std::vector<StoredSecret>& secrets) {
    m_secretsReadPending = false;
    if (m_keyringWaitTimer) {
        m_owner.m_ports.main->cancel(*m_keyringWaitTimer);
        m_keyringWaitTimer.reset();
    }
    // A row still being read that the answer leaves out has no item: the
    // keyring that answered does not hold its value (made anew, another
    // account's workspace), which is therefore unknown, never empty.
    for (auto& [account, secret] : m_secretPlaces) {
        if (secret.place == SecretPlace::reading)
            secret.place = SecretPlace::missing;
    }
    std::optional<SecretPlace> unknown;
    for (const StoredSecret& secret : secrets) {
        const std::string account = accountOf(secret.environmentID, secret.key);
        if (isKnown(secret.place)) {
            m_secretPlaces.insert_or_assign(account, secret);
            continue;
        }
        // A value the user typed meanwhile is known whatever the keyring says.
        const auto kept = m_secretPlaces.find(account);
        if (kept == m_secretPlaces.end() || !isKnown(kept->second.place))
            m_secretPlaces.insert_or_assign(account, secret);
        unknown = secret.place;
    }

    std::vector<APIEnvironmentProfile> environments = m_owner.m_environments;
    for (APIEnvironmentProfile& environment : environments) {
        for (KeyValueRow& row : environment.variables) {
            const auto unknownRow = m_unknownRows.find(row.id);
            if (unknownRow == m_unknownRows.end())
                continue;
            // A row the user filled meanwhile holds a newer value.
            if (!row.isSecret || !row.value.empty()) {
                m_unknownRows.erase(unknownRow);
                continue;
            }
            // Left out of the answer: the keychain holds no item for it.
            unknownRow->second = SecretPlace::missing;
            for (const StoredSecret& secret : secrets) {
                if (secret.environmentID != environment.id || secret.key != row.key)
                    continue;
                unknownRow->second = secret.place;
                if (isKnown(secret.place))
                    row.value = secret.value;
            }
            if (isKnown(unknownRow->second))
                m_unknownRows.erase(unknownRow);
        }
    }
    if (environments != m_owner.m_environments) {
        // Nothing to save: the store knows these values, and the file never
        // holds them.
        m_owner.setEnvironments(std::move(environments));
        m_owner.shareSecretValues();
    } else {
        // Where the values are kept has changed all the same.
        for (std::size_t i = 0; i < m_owner.m_environments.size(); ++i)
            m_owner.announceUpdate(QuillerViewModelField::environments, i,
                                   m_owner.m_environments[i].id);
    }

    if (unknown && !m_announcedUnknownSecrets) {
        m_announcedUnknownSecrets = true;
        m_owner.m_logger.warn("Some secret values could not be read: " +
                                  std::string(*unknown == SecretPlace::locked
                                                  ? "the system keyring is locked"
                                                  : "no system keyring answered") +
                                  "; requests that use them are not sent",
                              "keychain");
        const std::string reason = unknownReasonText(*unknown);
        m_owner.showToast(
            m_owner.text("Secret values could not be read (" + reason +
                             "). Requests that use them are not sent until they are known.",
                         "Gizli değerler okunamadı (" + reason +
                             "). Onları kullanan istekler, değerler bilinene kadar gönderilmez."),
            ToastKind::error);
    }
    // A keyring that answered the read may take the file's values at once.
    scheduleMoveToKeyring(std::chrono::milliseconds(0));
}

void ViewModelSecrets::secretPlacesKnown(const std::vector<StoredSecret>& places) {
    bool changed = false;
    for (const StoredSecret& place : places) {
        // What the store could not read stays as start-up's read reported it.
        if (!isKnown(place.place))
            continue;
        auto& kept = m_secretPlaces[accountOf(place.environmentID, place.key)];
        changed = changed || !(kept == place);
        kept = place;
    }
    if (!changed)
        return;
    for (std::size_t i = 0; i < m_owner.m_environments.size(); ++i)
        m_owner.announceUpdate(QuillerViewModelField::environments, i,
                               m_owner.m_environments[i].id);
    scheduleMoveToKeyring(QuillerViewModel::keyringRetryInterval);
}

void ViewModelSecrets::valueEdited(const tarn::UUID& rowID) {
    if (!m_unknownRows.contains(rowID))
        return;
    for (const APIEnvironmentProfile& environment : m_owner.m_environments) {
        for (const KeyValueRow& row : environment.variables) {
            if (row.id == rowID && !row.value.empty())
                m_unknownRows.erase(rowID);
        }
    }
}

std::set<tarn::UUID> ViewModelSecrets::unknownRows() const {
    std::set<tarn::UUID> rows;
    for (const auto& [id, place] : m_unknownRows)
        rows.insert(id);
    return rows;
}

void ViewModelSecrets::scheduleMoveToKeyring(std::chrono::milliseconds delay) {
    if (m_moveToKeyringTimer || m_movingToKeyring)
        return;
    const bool inFile =
        std::any_of(m_secretPlaces.begin(), m_secretPlaces.end(),
                    [](const auto& e) { return e.second.place == SecretPlace::privateFile; });
    if (!inFile)
        return;
    m_moveToKeyringTimer = m_owner.m_ports.main->postAfter(
        delay, tarn::guarded(m_owner.m_alive, [this] {
            m_moveToKeyringTimer.reset();
            m_movingToKeyring = true;
            m_moveToKeyring = m_owner.runJob(
                [store = m_owner.m_ports.workspaceStore](std::stop_token stop) {
                    store->moveSecretsToKeyring(std::move(stop));
                    return store->secretPlaces();
                },
                [this](const std::vector<StoredSecret>& places) {
                    m_movingToKeyring = false;
                    secretPlacesKnown(places);
                    scheduleMoveToKeyring(QuillerViewModel::keyringRetryInterval);
                },
                [this](const JobFailure&) {
                    m_movingToKeyring = false;
                    scheduleMoveToKeyring(QuillerViewModel::keyringRetryInterval);
                });
        }));
}

std::optional<SecretPlace> ViewModelSecrets::secretPlace(const tarn::UUID& environmentID,
                                                         const KeyValueRow& row) const {
    if (!row.isSecret)
        return std::nullopt;
    if (row.key.empty())
        return row.value.empty() ? std::nullopt : std::optional(SecretPlace::memoryOnly);
    if (row.value.empty()) {
        const auto unknown = m_unknownRows.find(row.id);
        if (unknown != m_unknownRows.end())
            return unknown->second;
    }
    // A value the store has not taken yet - or is still storing, while the
    // keyring asks the user - is only in memory; so is a value that differs
    // from the one the item holds (another row of the key gave that one).
    const auto kept = m_secretPlaces.find(accountOf(environmentID, row.key));
    if (kept == m_secretPlaces.end() || !isKnown(kept->second.place) ||
        kept->second.value != row.value)
        return SecretPlace::memoryOnly;
    return kept->second.place;
}

std::string ViewModelSecrets::unknownReasonText(SecretPlace place) const {
    switch (place) {
    case SecretPlace::locked:
        return m_owner.text("the system keyring is locked", "sistem anahtarlığı kilitli");
    case SecretPlace::unreachable:
        return m_owner.text("no system keyring answered",
                            "hiçbir sistem anahtarlığı yanıt vermedi");
    case SecretPlace::missing:
        return m_owner.text("the value is not in the system keyring",
                            "değer sistem anahtarlığında yok");
    default:
        return m_owner.text("the system keyring has not answered yet",
                            "sistem anahtarlığı henüz yanıt vermedi");
    }
}

std::string ViewModelSecrets::secretPlaceText(SecretPlace place) const {
    switch (place) {
    case SecretPlace::keyring:
        return m_owner.text("in the system keyring", "sistem anahtarlığında");
    case SecretPlace::privateFile:
        return m_owner.text("in a private file on disk", "diskte özel bir dosyada");
    case SecretPlace::memoryOnly:
        return m_owner.text("only in memory", "yalnızca bellekte");
    case SecretPlace::reading:
    case SecretPlace::locked:
    case SecretPlace::unreachable:
    case SecretPlace::missing:
        break;
    }
    return m_owner.text("unknown: ", "bilinmiyor: ") + unknownReasonText(place);
}

std::map<std::string, SecretPlace, std::less<>> ViewModelSecrets::unknownSecrets() const {
    std::map<std::string, SecretPlace, std::less<>> unknown;
    const auto index = m_owner.activeEnvironmentIndex();
    const APIEnvironmentProfile* environment =
        index ? &m_owner.m_environments[*index]
              : (m_owner.m_environments.empty() ? nullptr : &m_owner.m_environments[0]);
    if (environment == nullptr)
        return unknown;
    for (const KeyValueRow& row : environment->variables) {
        if (!row.isEnabled || row.key.empty())
            continue;
        const std::optional<SecretPlace> place = secretPlace(environment->id, row);
        if (place && !isKnown(*place))
            unknown.insert_or_assign(row.key, *place);
        else
            unknown.erase(row.key);
    }
    return unknown;
}

UnknownVariables ViewModelSecrets::unknownVariables() const {
    UnknownVariables refusals;
    for (const auto& [key, place] : unknownSecrets()) {
        const std::string reason = unknownReasonText(place);
        refusals.emplace(key,
                         m_owner.text("Not sent: the value of the secret variable \"" + key +
                                          "\" is unknown (" + reason + ").",
                                      "Gönderilmedi: gizli \"" + key +
                                          "\" değişkeninin değeri bilinmiyor (" + reason + ")."));
    }
    return refusals;
}

bool ViewModelSecrets::refusedForUnknownSecret(const APIRequestSpec& spec) {
    return refusedForUnknownSecret(
        [&spec](const VariableMap& variables, const UnknownVariables& unknown) {
            return EnvironmentTemplateEngine::firstUnknownVariable(spec, variables, unknown);
        });
}

bool ViewModelSecrets::refusedForUnknownSecret(std::string_view text) {
    return refusedForUnknownSecret(
        [text](const VariableMap& variables, const UnknownVariables& unknown) {
            return EnvironmentTemplateEngine::firstUnknownVariable(text, variables, unknown);
        });
}

bool ViewModelSecrets::refusedForUnknownSecret(const FirstUnknown& firstUnknown) {
    const UnknownVariables unknown = unknownVariables();
    if (unknown.empty())
        return false;
    // Decided on the values as they would be filled in, so that a variable
    // whose value brings in the unknown one is caught as well.
    const std::optional<std::string> key = firstUnknown(m_owner.activeVariables(), unknown);
    if (!key)
        return false;
    // An unknown value would go out empty: the request waits until it is known.
    m_owner.m_logger.warn("Not sent: the value of the secret variable \"" + *key + "\" is unknown",
                          "http");
    m_owner.showToast(unknown.at(*key), ToastKind::error);
    // A locked keyring is asked to unlock now that the value is needed.
    const SecretPlace place = unknownSecrets().at(*key);
    if (place != SecretPlace::reading && place != SecretPlace::missing)
        rereadUnknownSecrets();
    return true;
}

} // namespace quiller
