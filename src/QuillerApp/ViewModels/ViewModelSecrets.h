#pragma once

// The secret values the keychain holds, read after start-up: a keyring that is
// slow to answer, or never does, must not keep the window from showing. Where
// each value is kept, and the sends that must wait until it is known.
//
// Threads: the main thread only, like the view model that owns it.

#include "QuillerCore/Engine/EnvironmentTemplateEngine.h"
#include "QuillerCore/Models/WorkspaceRecords.h"
#include "TarnKit/Concurrency/Executors.h"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quiller {

class QuillerViewModel;

class ViewModelSecrets {
public:
    explicit ViewModelSecrets(QuillerViewModel& owner);
    ViewModelSecrets(const ViewModelSecrets&) = delete;
    ViewModelSecrets& operator=(const ViewModelSecrets&) = delete;

    // Reads the secret values the keychain holds for the loaded workspace off
    // the main thread, and tells the user once when it has not answered
    // within keyringAnswerWait. Meanwhile those rows stay empty, and the store
    // writes nothing over their items.
    void readStoredSecrets();
    // Reads the values that are still unknown again, asking a locked keyring
    // to unlock; nothing when a read is under way.
    void rereadUnknownSecrets();
    // Takes in where the store keeps the values, and shows it.
    void secretPlacesKnown(const std::vector<StoredSecret>& places);
    // The user edited the row: a value typed into a row whose stored value
    // was unknown is its value from then on, also once emptied again.
    void valueEdited(const tarn::UUID& rowID);
    // The secret rows whose value is unknown (for the saver: it writes
    // nothing for them).
    std::set<tarn::UUID> unknownRows() const;
    // The owner's end: no timer fires and no read answers after it.
    void stop();

    // QuillerViewModel::secretPlace and secretPlaceText.
    std::optional<SecretPlace> secretPlace(const tarn::UUID& environmentID,
                                           const KeyValueRow& row) const;
    std::string secretPlaceText(SecretPlace place) const;
    // Why a value is unknown, as a clause ("the system keyring is locked").
    std::string unknownReasonText(SecretPlace place) const;

    // The variables of the active environment whose value is unknown, and
    // why; of rows sharing a key, the last enabled one decides, as it gives
    // the value.
    std::map<std::string, SecretPlace, std::less<>> unknownSecrets() const;
    // The same, each with the text that refuses a request sending it.
    UnknownVariables unknownVariables() const;
    // When `spec` (or the text, filled in as it is) would send a secret whose
    // value is unknown, also through another variable: tells the user which
    // and why, asks the keyring again, and returns true - the caller sends
    // nothing.
    bool refusedForUnknownSecret(const APIRequestSpec& spec);
    bool refusedForUnknownSecret(std::string_view text);

private:
    using FirstUnknown =
        std::function<std::optional<std::string>(const VariableMap&, const UnknownVariables&)>;
    bool refusedForUnknownSecret(const FirstUnknown& firstUnknown);
    // Fills the values in, into rows the user has not filled meanwhile, and
    // tells the user once when some stay unknown.
    void storedSecretsRead(const std::vector<StoredSecret>& secrets);
    // Offers the values in the private file to the keyring after `delay`,
    // unless an offer is already scheduled or under way.
    void scheduleMoveToKeyring(std::chrono::milliseconds delay);

    QuillerViewModel& m_owner;
    // The start-up read of the keychain, and the timer that tells the user
    // when it takes too long.
    tarn::BackgroundTask m_secretsRead;
    std::optional<tarn::TimerToken> m_keyringWaitTimer;
    bool m_secretsReadPending = false;
    // Where each secret value is kept, by "<environment id>::<key>"; an
    // unknown value is empty. Rows without an entry hold a value of this run.
    std::map<std::string, StoredSecret> m_secretPlaces;
    // The rows whose value the keychain has not given, and why. Per row, not
    // per account: a row added later with the same key gives a value to the
    // account, never to the row that could not be read.
    std::map<tarn::UUID, SecretPlace> m_unknownRows;
    bool m_announcedUnknownSecrets = false;
    // The values in the private file go to the keyring as soon as it answers.
    tarn::BackgroundTask m_moveToKeyring;
    std::optional<tarn::TimerToken> m_moveToKeyringTimer;
    bool m_movingToKeyring = false;
};

} // namespace quiller
