#pragma once

#include "QuillerCore/Models/RequestModel.h"
#include "QuillerCore/Models/RuntimeRecords.h"
#include "QuillerCore/Models/WorkspaceRecords.h"
#include "QuillerCore/Services/WorkspaceFileEncoder.h"
#include "TarnKit/Base/PlatformError.h"
#include "TarnKit/Base/UUID.h"
#include "TarnKit/IO/Files.h"
#include "TarnKit/Utilities/TarnChecksum.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace tarn {
class KeychainBackend;
struct KeychainLookup;
} // namespace tarn

namespace quiller {

// The workspace file "workspace.json" and the keychain items that hold the
// values of secret environment variables (service
// "com.corvane.quiller.envsecrets", account "<environment id>::<key>").
//
// load() never fails; save() reports a workspace it could not write, or a
// secret that neither the keychain nor its private file took, so that the user
// hears of it and the caller keeps the data for the next save. Beyond the file
// format, the store protects the user's data:
// - A file that cannot be read back gives the defaults and is moved aside
//   ("workspace.json.unreadable-<UTC time>") with a warning in the log before
//   the next save (or when the caller asks), never overwritten.
// - An empty secret value is a value: it is stored (as an empty item) when no
//   other row of the account holds one, so that it is known at the next
//   load. A row whose value is unknown (the snapshot names it; in a payload,
//   an empty row of an account this run has neither read nor stored) is no
//   value: nothing is written for it, and no item is ever deleted, so a
//   keychain that was locked at load cannot wipe anything.
// - The store writes no keychain item that it has neither read (or found
//   missing) nor been given a new value for during this run: a value that a
//   row got at load - a built-in sample, or whatever the row held while the
//   keychain had not answered yet - never replaces a stored secret.
// - The file is 0600 in a folder created 0700.
// - What the last save at quit could not store is kept in a recovery copy
//   ("workspace.json.recovery-<UTC time>") beside the file, else in the
//   first spare folder that takes it, refreshed by each save that fails and
//   removed by the next that succeeds; the next start names each copy once.
// - A file that another program replaced or wrote since this store last read
//   or wrote it is kept beside it ("workspace.json.changed-<UTC time>")
//   before the next save, never overwritten unseen; a version kept already
//   is not kept twice, and at most tarn::files::keptVersionsPerFile stay.
// - A symbolic link at the file's place is followed: the file it names is
//   read, compared and replaced, and the link stays.
// - Temporary files that a save killed midway left are removed at load.
// Saving after every edit stays cheap: a secret equal to what the store last
// loaded or stored for its account makes no keychain call, and bytes equal to
// the file's current content are not written again.
//
// One call at a time, on any one thread, except loadSecrets(),
// moveSecretsToKeyring() and secretPlaces(), which may run on other threads at
// the same time as a save (they wait for the keychain, which the window must
// not). File and keychain calls run on the caller's
// thread.
class QuillerWorkspaceStore final {
public:
    // The folder defaults to defaultDirectory() and the keychain to the
    // system's. The folder is created (0700) if missing; a failure is ignored
    // here and shows as failed reads and writes later. `keychain` must outlive
    // the store. A recovery copy that the folder does not take goes to the
    // first of `spareRecoveryDirectories` that takes it: with the default
    // folder, defaultSpareRecoveryDirectories(); with a folder of the
    // caller's, none unless given.
    explicit QuillerWorkspaceStore(std::optional<std::filesystem::path> directory = std::nullopt);
    QuillerWorkspaceStore(std::optional<std::filesystem::path> directory,
                          tarn::KeychainBackend& keychain,
                          std::vector<std::filesystem::path> spareRecoveryDirectories = {});

    // Where a recovery copy goes when the data folder takes none, each on
    // another file system as far as the system's layout goes:
    // "<XDG state home>/Quiller", "$XDG_RUNTIME_DIR/Quiller" (memory, per
    // user), then "Quiller-<user id>" in the temporary folder. Those that
    // cannot be named (no home, no runtime folder) are left out.
    static std::vector<std::filesystem::path> defaultSpareRecoveryDirectories();

    // "<Application Support>/Quiller": the application's data folder, which
    // one running instance holds at a time. Throws tarn::PlatformError when
    // there is no home folder.
    static std::filesystem::path defaultDirectory();
    // The workspace a file's text holds, read strictly; nothing when the text
    // is not JSON. Throws (tarn::json::DecodingError) when it is JSON but not
    // a workspace. Costs the records and the text, never a tree of the whole.
    static std::optional<QuillerWorkspacePayload> decodeWorkspace(std::string_view text);

    QuillerWorkspaceStore(const QuillerWorkspaceStore&) = delete;
    QuillerWorkspaceStore& operator=(const QuillerWorkspaceStore&) = delete;

    // The stored workspace with secret values filled in from the keychain, or
    // QuillerWorkspacePayload::defaults() (keychain not consulted) when there
    // is no file or it cannot be read or decoded. Writes nothing.
    QuillerWorkspacePayload load();

    // load() in two steps, so that a keychain that is slow to answer keeps
    // nobody waiting: the workspace as the file (or the defaults) gives it,
    // secret values not read yet...
    QuillerWorkspacePayload loadWithoutSecrets();
    // ...then, on any thread, the values the keychain holds for the secret
    // rows of that workspace (none for the defaults), with where each is
    // kept, and the rows whose value stays unknown (a locked keyring, none
    // answering); a row the keychain has no item for is left out. A locked
    // keyring is asked to unlock. Waits as long as the keychain takes; ends
    // promptly once `stop` is requested, with what was read by then.
    std::vector<StoredSecret> loadSecrets(std::stop_token stop = {});
    // Whether loadSecrets() has anything to read.
    bool hasSecretsToRead() const;
    // Where the values of the secret rows this run has read or stored are
    // kept (an unknown value empty). Any thread.
    std::vector<StoredSecret> secretPlaces() const;
    // Asks the keychain to move the values its private file holds into a
    // keyring (see tarn::KeychainBackend::moveToKeyring); on any thread, as
    // loadSecrets(). Returns whether the file still holds any of them.
    bool moveSecretsToKeyring(std::stop_token stop = {});

    // The application quits: keychain calls stop waiting (see
    // tarn::KeychainBackend::stopWaiting).
    void stopWaitingForKeychain();

    // Stores secrets in the keychain, then writes the workspace with secret
    // values blanked. `payload` itself is not changed. Returns why the file
    // could not be written (no folder, a failed write, an unreadable file that
    // cannot be set aside) or a secret could not be stored (neither the
    // keychain nor its private file took it: the file is written all the
    // same, without it, and the next save tries it again); nothing once
    // everything is stored.
    [[nodiscard]] std::optional<tarn::PlatformError> save(const QuillerWorkspacePayload& payload);
    // The same for a snapshot, written from its pieces (the same bytes).
    [[nodiscard]] std::optional<tarn::PlatformError> save(const QuillerWorkspaceSnapshot& snapshot);

    // The collections the last load gave, as the pieces that the snapshots
    // after it share: the texts of their requests are made now, so that the
    // first save after the load, an edit of a workspace of tens of megabytes
    // just opened, encodes only what changed. Called after the load, before
    // the first save, on any thread; ends early once `stop` is requested.
    void prepareSaving(const std::vector<std::shared_ptr<const SharedRequestCollection>>& pieces,
                       std::stop_token stop = {});

    // When the last load() found the file unreadable: moves it aside now
    // (with the warning in the log) and returns where it is kept - the file
    // itself when it cannot be moved, for then it stays as it is, and saves
    // fail (and say why) until it can be moved. Nothing when there is nothing
    // to set aside.
    std::optional<std::filesystem::path> setUnreadableFileAside();

    // A save has failed (the application may quit or crash before the next
    // one succeeds): keeps `snapshot` in a recovery copy (0600, written
    // atomically) beside the workspace file, else in the spare recovery
    // folder, and returns where. A later call refreshes the same copy (a new
    // one where it cannot be written), and the next save that stores
    // everything removes it, so that only a copy holding unsaved changes is
    // left for the next start to name. Secret values are blanked as in the
    // workspace file, except those the last save could not store: the copy
    // is the one place left for them. Throws tarn::PlatformError when no copy
    // could be written.
    std::filesystem::path keepRecoveryCopy(const QuillerWorkspaceSnapshot& snapshot);
    // The recovery copies that earlier runs left and that have not been
    // announced yet, oldest first, with when each was written.
    std::vector<RecoveryCopy> recoveryCopies() const;
    // Remembers the copies as announced, in a list beside each of them, so
    // that recoveryCopies() leaves them out from now on. A list that cannot
    // be written leaves its copies to be announced again.
    void rememberAnnounced(const std::vector<RecoveryCopy>& copies);

    // Why the workspace file could not be written now (no folder, no
    // permission, a full file system); nothing when it could. Writes and
    // removes a small temporary file.
    std::optional<std::string> unwritableReason() const;
    // The keychain's private file, when it could not be read: moved aside
    // now and where it is kept (see tarn::KeychainBackend::tidyFallbackFile).
    std::optional<std::filesystem::path> tidyKeychainFile();

    // Where the last saves kept versions of the file that another program
    // had changed; cleared by the call.
    std::vector<std::filesystem::path> takeChangedFilesKept();
    // Whether the file is no longer the one this store last read or wrote
    // (another program replaced, wrote or removed it); false while that is
    // not known.
    bool fileChangedSinceLastWrite() const;
    // Whether a file there is gone once the user logs out or the system
    // restarts: it lies in $XDG_RUNTIME_DIR or in our folder of the
    // temporary folder, or on a memory file system.
    static bool lastsOnlyThisSession(const std::filesystem::path& file);
    // Where the saves since the last call moved the keychain's private file
    // aside because it could not be read; cleared by the call.
    std::vector<std::filesystem::path> takeKeychainFilesSetAside();
    // Whether a keychain call waits for the person at an unlock prompt now.
    // Any thread.
    bool keychainAwaitsUnlock() const;

    // The private file of the keychain, once a save has stored a secret in
    // it because no keyring answered; nothing while secrets go to a keyring.
    const std::optional<std::filesystem::path>& secretsFallbackFile() const {
        return m_secretsFallbackFile;
    }

    // The workspace file; empty when no folder could be found for it.
    const std::filesystem::path& fileURL() const { return m_fileURL; }

private:
    // What is known to be in the file right now, and how the file looked
    // then, so a file changed behind our back is written again. A digest
    // rather than the bytes: the text of a large workspace would stay in
    // memory for the whole run only to be compared.
    struct KnownFile {
        tarn::TarnChecksum::SHA256Digest digest{};
        std::size_t length = 0;
        // A chmod is no change of content: the mode is ours to restore.
        tarn::files::FileStamp stamp;
    };
    // The file just read or written holds `bytes` (whose digest is `digest`
    // when already known): its digest and stamp, which comes from the
    // descriptor it was read or written through, never from the path.
    void rememberFile(std::string_view bytes, const tarn::files::FileStamp& stamp,
                      std::optional<tarn::TarnChecksum::SHA256Digest> digest = std::nullopt);
    // Nothing should OpenSSL fail.
    static std::optional<tarn::TarnChecksum::SHA256Digest> digestOf(std::string_view bytes);

    enum class FileState {
        unknown,    // not looked at during this run
        usable,     // absent, or it decoded
        unreadable, // present but unusable; set aside before the next write
    };

    struct ReadResult {
        std::optional<QuillerWorkspacePayload> payload{};
        FileState state = FileState::unknown;
        std::string unreadableReason{};
    };

    ReadResult readFile();
    // save() with the workspace of either form.
    template <class Workspace>
    std::optional<tarn::PlatformError> saveWorkspace(const Workspace& workspace);
    // The secret values a save stores, taken out of its environments.
    struct PendingSecrets {
        std::vector<std::string> accountsInOrder;
        std::map<std::string, std::string> wanted;
    };
    // Blanks the secret values of `environments` and returns them, leaving out
    // the rows whose value is unknown: those named in `unknownRows`, or
    // without it, the empty ones of accounts this run has not read or stored.
    PendingSecrets takeSecrets(std::vector<APIEnvironmentProfile>& environments,
                               const std::set<tarn::UUID>* unknownRows) const;
    // The file part of a save.
    template <class Workspace>
    std::optional<tarn::PlatformError>
    writeWorkspace(const Workspace& workspace,
                   const std::vector<APIEnvironmentProfile>& environments);
    // Returns why a secret was not stored, when one was not.
    std::optional<std::string> storeSecrets(const PendingSecrets& pending);
    // Records where the account's value is kept; m_secretsLock held.
    void setPlace(const std::string& account, const std::string& value, SecretPlace place);
    // Moves the unreadable file aside; false when it cannot be moved.
    bool moveUnreadableFileAside(std::optional<std::filesystem::path>* keptAs = nullptr);

    // Before a write: keeps a file that another program changed since this
    // store last read or wrote it. False when it had to stay where it is.
    bool keepOutsideChange();
    // Logs a version of the file kept beside it (`when` a clause saying
    // when another program wrote it, or empty) and the oldest ones removed
    // for it, and names a new one to the caller.
    void noteKeptVersion(const tarn::files::KeptVersion& kept, std::string_view when);
    // Everything is saved: the recovery copy of this run, if any, holds
    // nothing more and goes.
    void dropRecoveryCopy();

    std::filesystem::path m_fileURL;
    tarn::KeychainBackend& m_keychain;
    std::vector<std::filesystem::path> m_spareRecoveryDirectories;
    // The recovery copy this run keeps while saves fail: refreshed in place,
    // removed once a save stores everything.
    std::optional<std::filesystem::path> m_recoveryCopy;
    // This run read the file or found none: another's file appearing later
    // is theirs. False until then, and while what is there is not known.
    bool m_knownAbsent = false;
    std::vector<std::filesystem::path> m_changedFilesKept;
    // What killed saves left was removed (at the first load).
    bool m_tidied = false;

    FileState m_fileState = FileState::unknown;
    std::string m_unreadableReason;
    bool m_reportedStuckFile = false;
    std::optional<KnownFile> m_knownFile;
    // A secret row of the loaded workspace.
    struct SecretRow {
        tarn::UUID environmentID;
        std::string key;
        std::string account;
    };
    // What a lookup made of the row's value (not for a missing one).
    static StoredSecret storedSecret(const SecretRow& row, const tarn::KeychainLookup& lookup);

    // Guards the secret bookkeeping below, which loadSecrets() shares with
    // save(). Never held during a keychain call.
    mutable std::mutex m_secretsLock;
    // Account -> the value this store last loaded from or stored in the
    // keychain during this run.
    std::map<std::string, std::string> m_knownSecrets;
    // Accounts the keychain answered for (found or missing), or that this
    // store wrote, during this run.
    std::set<std::string> m_answeredAccounts;
    // Account -> how often this store wrote or deleted its item.
    std::map<std::string, std::size_t> m_secretWrites;
    // Account -> the value its rows got at load without the keychain's word.
    std::map<std::string, std::string> m_loadedValues;
    // Accounts whose value the last attempt could not store.
    std::set<std::string> m_unstoredAccounts;
    // Account -> where its value is kept, as far as this run knows.
    std::map<std::string, StoredSecret> m_places;
    // What loadSecrets() reads.
    std::vector<SecretRow> m_secretsToRead;
    std::optional<std::filesystem::path> m_secretsFallbackFile;
    detail::WorkspaceFileEncoder m_encoder;
    // What the last save encoded, kept for its capacity.
    std::string m_encoded;
};

} // namespace quiller
