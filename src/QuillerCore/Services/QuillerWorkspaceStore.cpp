#include "QuillerCore/Services/QuillerWorkspaceStore.h"

#include "QuillerCore/Services/WorkspaceSecretAccounts.h"
#include "TarnKit/Base/BuildInfo.h"
#include "TarnKit/Base/PlatformError.h"
#include "TarnKit/IO/Files.h"
#include "TarnKit/JSON/JSON.h"
#include "TarnKit/JSON/JSONCoding.h"
#include "TarnKit/JSON/JSONStream.h"
#include "TarnKit/System/KeychainBackend.h"
#include "TarnKit/System/TarnKeychainStore.h"
#include "TarnKit/Utilities/TarnAppLogger.h"
#include "TarnKit/Utilities/TarnChecksum.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <type_traits>
#include <utility>

namespace quiller {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFileName = "workspace.json";
// Versions of the file that another program wrote are kept as
// "workspace.json.changed-<UTC time>".
constexpr std::string_view kChangedLabel = "changed";
// The code of the store's own save errors in the domain "Quiller".
constexpr long kSaveErrorCode = 1101;

using detail::workspaceSecretAccount;

void warn(const std::string& message) {
    tarn::TarnAppLogger::shared(tarn::buildinfo::productName).warn(message, "workspace");
}

} // namespace

// --- The store ---------------------------------------------------------------

QuillerWorkspaceStore::QuillerWorkspaceStore(std::optional<fs::path> directory)
    : QuillerWorkspaceStore(std::move(directory), tarn::TarnKeychainStore::systemKeychain()) {}

QuillerWorkspaceStore::QuillerWorkspaceStore(std::optional<fs::path> directory,
                                             tarn::KeychainBackend& keychain,
                                             std::vector<fs::path> spareRecoveryDirectories)
    : m_keychain(keychain), m_spareRecoveryDirectories(std::move(spareRecoveryDirectories)) {
    fs::path folder;
    if (directory) {
        folder = std::move(*directory);
    } else {
        // Also without a home folder: a recovery copy still has somewhere to go.
        if (m_spareRecoveryDirectories.empty())
            m_spareRecoveryDirectories = defaultSpareRecoveryDirectories();
        try {
            folder = defaultDirectory();
        } catch (const tarn::PlatformError&) {
            return; // no home folder: nothing can be stored, and load gives the defaults
        }
    }
    try {
        tarn::files::createDirectories(folder);
    } catch (const tarn::PlatformError&) {
        // Reads and writes will fail and say so through their results.
    }
    m_fileURL = folder / kFileName;
}

fs::path QuillerWorkspaceStore::defaultDirectory() {
    return tarn::files::applicationSupportDirectory() / "Quiller";
}

std::optional<QuillerWorkspacePayload>
QuillerWorkspaceStore::decodeWorkspace(std::string_view text) {
    // The requests are nearly all of a large workspace: each is decoded as
    // soon as the parser has it and its tree goes at once, so the tree of the
    // whole file (several times its size) is never built.
    // Never relocated as it grows: tens of thousands of requests with their
    // bodies would be copied over and over.
    std::deque<APIRequestSpec> requests;
    // A request that fails counts only where it stays in the tree: one of a
    // member given twice is overwritten, as a whole tree would overwrite it.
    std::map<std::size_t, tarn::json::DecodingError> failures;
    std::optional<nlohmann::json> document = tarn::json::parseHandingOver(
        text, {"collections", std::nullopt, "requests"},
        [&requests, &failures](nlohmann::json&& element, std::size_t) {
            try {
                requests.push_back(tarn::json::decode<APIRequestSpec>(element));
            } catch (const tarn::json::DecodingError& error) {
                failures.emplace(requests.size(), error);
                requests.emplace_back();
            }
            return tarn::json::ElementWish::more;
        });
    if (!document)
        return std::nullopt;
    // Each collection's requests stand in the tree as the ordinals of the
    // requests decoded; a member given twice keeps the last, as a whole tree
    // would.
    std::vector<std::vector<std::size_t>> ordinals;
    if (const auto collections = document->find("collections");
        document->is_object() && collections != document->end() && collections->is_array()) {
        for (nlohmann::json& collection : *collections) {
            std::vector<std::size_t>& kept = ordinals.emplace_back();
            if (!collection.is_object())
                continue;
            if (const auto found = collection.find("requests");
                found != collection.end() && found->is_array()) {
                for (const nlohmann::json& ordinal : *found) {
                    kept.push_back(ordinal.get<std::size_t>());
                    if (const auto failed = failures.find(kept.back()); failed != failures.end())
                        throw failed->second;
                }
                *found = nlohmann::json::array();
            }
        }
    }
    auto payload = tarn::json::decode<QuillerWorkspacePayload>(*document);
    for (std::size_t c = 0; c < payload.collections.size() && c < ordinals.size(); ++c) {
        std::vector<APIRequestSpec>& into = payload.collections[c].requests;
        into.reserve(ordinals[c].size());
        for (const std::size_t ordinal : ordinals[c])
            into.push_back(std::move(requests[ordinal]));
    }
    return payload;
}

QuillerWorkspaceStore::ReadResult QuillerWorkspaceStore::readFile() {
    m_knownFile.reset();
    m_knownAbsent = false;
    if (m_fileURL.empty())
        return {.state = FileState::usable};

    std::optional<tarn::files::StampedContent> content;
    try {
        content = tarn::files::readStampedFile(m_fileURL);
    } catch (const tarn::PlatformError& error) {
        return {.state = FileState::unreadable, .unreadableReason = error.what()};
    }
    if (!content) {
        m_knownAbsent = true;
        return {.state = FileState::usable};
    }

    ReadResult result{.state = FileState::usable};
    try {
        std::optional<QuillerWorkspacePayload> payload = decodeWorkspace(content->bytes);
        if (!payload)
            return {.state = FileState::unreadable, .unreadableReason = "it is not JSON"};
        result.payload = std::move(payload);
    } catch (const std::exception& error) {
        return {.state = FileState::unreadable, .unreadableReason = error.what()};
    }
    rememberFile(content->bytes, content->stamp);
    return result;
}

void QuillerWorkspaceStore::rememberFile(std::string_view bytes,
                                         const tarn::files::FileStamp& stamp,
                                         std::optional<tarn::TarnChecksum::SHA256Digest> digest) {
    m_knownFile.reset();
    m_knownAbsent = false;
    if (!digest)
        digest = digestOf(bytes);
    // Without a digest the next save simply writes.
    if (digest)
        m_knownFile = KnownFile{*digest, bytes.size(), stamp};
}

std::optional<tarn::TarnChecksum::SHA256Digest>
QuillerWorkspaceStore::digestOf(std::string_view bytes) {
    try {
        return tarn::TarnChecksum::sha256Of(bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QuillerWorkspacePayload QuillerWorkspaceStore::load() {
    QuillerWorkspacePayload payload = loadWithoutSecrets();
    const std::vector<StoredSecret> secrets = loadSecrets();
    for (APIEnvironmentProfile& environment : payload.environments) {
        for (KeyValueRow& row : environment.variables) {
            if (!row.isSecret || row.key.empty())
                continue;
            // The keychain's value wins over whatever the file held.
            for (const StoredSecret& secret : secrets) {
                if (isKnown(secret.place) && secret.environmentID == environment.id &&
                    secret.key == row.key)
                    row.value = secret.value;
            }
        }
    }
    return payload;
}

QuillerWorkspacePayload QuillerWorkspaceStore::loadWithoutSecrets() {
    // What a killed save left is nobody's - but a temporary file of a save
    // under way (another store on this folder, an instance in another
    // session meeting the lock) is young, and stays.
    if (!std::exchange(m_tidied, true)) {
        if (!m_fileURL.empty())
            tarn::files::removeStaleTemporaries(m_fileURL, std::chrono::minutes(1));
        for (const fs::path& folder : m_spareRecoveryDirectories)
            tarn::files::removeStaleTemporaries(folder / kFileName, std::chrono::minutes(10));
    }
    ReadResult result = readFile();
    m_fileState = result.state;
    m_unreadableReason = std::move(result.unreadableReason);
    const bool fromFile = result.payload.has_value();
    QuillerWorkspacePayload payload =
        fromFile ? std::move(*result.payload) : QuillerWorkspacePayload::defaults();

    const std::lock_guard lock(m_secretsLock);
    m_secretsToRead.clear();
    m_loadedValues.clear();
    for (const APIEnvironmentProfile& environment : payload.environments) {
        const std::string environmentID = environment.id.string();
        for (const KeyValueRow& row : environment.variables) {
            if (!row.isSecret || row.key.empty())
                continue;
            std::string account = workspaceSecretAccount(environmentID, row.key);
            m_loadedValues.insert_or_assign(account, row.value);
            // The keychain is not asked about the built-in environments: their
            // ids are fixed, and their samples are no stored secret.
            if (fromFile)
                m_secretsToRead.push_back(SecretRow{environment.id, row.key, std::move(account)});
        }
    }
    return payload;
}

std::optional<fs::path> QuillerWorkspaceStore::setUnreadableFileAside() {
    std::optional<fs::path> keptAs;
    if (m_fileState == FileState::unreadable && !moveUnreadableFileAside(&keptAs))
        keptAs = m_fileURL;
    return keptAs;
}

bool QuillerWorkspaceStore::moveUnreadableFileAside(std::optional<fs::path>* keptAs) {
    try {
        const std::optional<fs::path> aside =
            tarn::files::moveAside(m_fileURL, std::chrono::system_clock::now());
        if (keptAs != nullptr)
            *keptAs = aside;
        if (aside)
            warn("The workspace file \"" + m_fileURL.string() + "\" could not be read (" +
                 m_unreadableReason + "); it was moved aside to \"" + aside->string() +
                 "\" and a new one is saved");
    } catch (const tarn::PlatformError& error) {
        if (!m_reportedStuckFile) {
            m_reportedStuckFile = true;
            warn("The workspace file \"" + m_fileURL.string() + "\" could not be read (" +
                 m_unreadableReason + ") nor moved aside (" + error.what() +
                 "); it is kept as it is and the workspace is not saved");
        }
        return false;
    }
    m_fileState = FileState::usable;
    m_knownFile.reset();
    m_knownAbsent = true;
    return true;
}

bool QuillerWorkspaceStore::keepOutsideChange() {
    const std::optional<tarn::files::FileStamp> now = tarn::files::stampOf(m_fileURL);
    if (!now)
        return true; // nothing there: nothing to keep
    if (m_knownFile) {
        if (*now == m_knownFile->stamp)
            return true;
    } else if (!m_knownAbsent) {
        // What was there is not known (a write whose outcome is unclear):
        // nothing to compare with.
        return true;
    }
    // Copied rather than moved, so that a reader never finds the file gone;
    // one we may not read is moved.
    std::optional<tarn::files::StampedContent> theirs;
    bool readable = true;
    try {
        theirs = tarn::files::readStampedFile(m_fileURL);
        if (!theirs)
            return true; // gone meanwhile
    } catch (const tarn::PlatformError&) {
        readable = false;
    }
    // Touched, or copied back as it was: the same bytes are no change.
    if (readable && m_knownFile && theirs->bytes.size() == m_knownFile->length &&
        digestOf(theirs->bytes) == m_knownFile->digest) {
        m_knownFile->stamp = theirs->stamp;
        return true;
    }
    const auto time = std::chrono::system_clock::now();
    std::optional<tarn::files::KeptVersion> kept;
    try {
        if (readable)
            kept = tarn::files::keepVersion(m_fileURL, kChangedLabel, theirs->bytes, time);
        else if (std::optional<fs::path> moved =
                     tarn::files::moveAside(m_fileURL, kChangedLabel, time))
            kept = tarn::files::KeptVersion{.path = std::move(*moved)};
    } catch (const tarn::PlatformError& error) {
        warn("The workspace file \"" + m_fileURL.string() +
             "\" was changed by another program and could not be kept aside (" + error.what() +
             "); it is not overwritten");
        return false;
    }
    if (kept)
        noteKeptVersion(*kept, "");
    // Theirs is kept: what is at the path now may be replaced, and only that
    // - a later version is kept in turn.
    m_knownFile.reset();
    m_knownAbsent = !readable;
    if (readable)
        rememberFile(theirs->bytes, theirs->stamp);
    return true;
}

void QuillerWorkspaceStore::noteKeptVersion(const tarn::files::KeptVersion& kept,
                                            std::string_view when) {
    const std::string file = "The workspace file \"" + m_fileURL.string() + "\"";
    if (kept.keptBefore) {
        warn(file + " was changed by another program" + std::string(when) +
             " back to the version already kept as \"" + kept.path.string() + "\"");
    } else {
        warn(file + " was changed by another program" + std::string(when) +
             "; its version is kept as \"" + kept.path.string() + "\"");
        m_changedFilesKept.push_back(kept.path);
    }
    for (const fs::path& removed : kept.removed)
        warn("The oldest kept version of the workspace file, \"" + removed.string() +
             "\", was removed: at most " + std::to_string(tarn::files::keptVersionsPerFile) +
             " are kept");
}

bool QuillerWorkspaceStore::fileChangedSinceLastWrite() const {
    if (m_fileURL.empty())
        return false;
    const std::optional<tarn::files::FileStamp> now = tarn::files::stampOf(m_fileURL);
    if (m_knownFile)
        return now != m_knownFile->stamp;
    return m_knownAbsent && now.has_value();
}

std::vector<fs::path> QuillerWorkspaceStore::takeChangedFilesKept() {
    return std::exchange(m_changedFilesKept, {});
}

std::optional<std::string> QuillerWorkspaceStore::unwritableReason() const {
    if (m_fileURL.empty())
        return "There is no folder to save the workspace in.";
    try {
        tarn::files::checkWritable(m_fileURL);
    } catch (const tarn::PlatformError& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

std::optional<fs::path> QuillerWorkspaceStore::tidyKeychainFile() {
    return m_keychain.tidyFallbackFile();
}

template <class Workspace>
std::optional<tarn::PlatformError>
QuillerWorkspaceStore::saveWorkspace(const Workspace& workspace) {
    // Only the environments hold secrets; the rest is encoded straight from
    // the caller's value, which stays as it is.
    std::vector<APIEnvironmentProfile> environments = workspace.environments;
    const std::set<tarn::UUID>* unknownRows = nullptr;
    if constexpr (std::is_same_v<Workspace, QuillerWorkspaceSnapshot>)
        unknownRows = &workspace.unknownSecretRows;
    const PendingSecrets secrets = takeSecrets(environments, unknownRows);
    // The file first: the keyring may be asking the user for a password, and
    // the rest of the workspace is safe to write without the secret meanwhile.
    std::optional<tarn::PlatformError> written = writeWorkspace(workspace, environments);
    const std::optional<std::string> secretFailure = storeSecrets(secrets);
    if (written)
        return written;
    if (secretFailure)
        return tarn::PlatformError("Quiller", kSaveErrorCode,
                                   "A secret value could not be stored (" + *secretFailure + ")");
    dropRecoveryCopy();
    return std::nullopt;
}

template <class Workspace>
std::optional<tarn::PlatformError>
QuillerWorkspaceStore::writeWorkspace(const Workspace& workspace,
                                      const std::vector<APIEnvironmentProfile>& environments) {
    std::string& bytes = m_encoded;
    try {
        m_encoder.encode(workspace, environments, bytes);
    } catch (const std::exception&) {
        // The previous file stays.
        return tarn::PlatformError("Quiller", kSaveErrorCode,
                                   "The workspace could not be encoded.");
    }
    if (m_fileURL.empty())
        return tarn::PlatformError("Quiller", kSaveErrorCode,
                                   "There is no folder to save the workspace in.");

    // A file this run has not looked at may be one that cannot be read back;
    // it must not be overwritten unseen.
    if (m_fileState == FileState::unknown) {
        ReadResult result = readFile();
        m_fileState = result.state;
        m_unreadableReason = std::move(result.unreadableReason);
    }
    if (m_fileState == FileState::unreadable && !moveUnreadableFileAside())
        return tarn::PlatformError("Quiller", kSaveErrorCode,
                                   "The unreadable workspace file \"" + m_fileURL.string() +
                                       "\" could not be moved aside.");
    if (!keepOutsideChange())
        return tarn::PlatformError("Quiller", kSaveErrorCode,
                                   "The workspace file \"" + m_fileURL.string() +
                                       "\" was changed by another program and could not be "
                                       "kept aside.");

    // Only bytes of the known length need their digest before the write; it
    // then serves for the written file too, so a save hashes its bytes once.
    std::optional<tarn::TarnChecksum::SHA256Digest> digest;
    if (m_knownFile && m_knownFile->length == bytes.size()) {
        mode_t mode = 0;
        const std::optional<tarn::files::FileStamp> now = tarn::files::stampOf(m_fileURL, &mode);
        if (now == m_knownFile->stamp && mode == 0600) {
            // Without a digest it is unknown whether anything changed: written.
            digest = digestOf(bytes);
            if (digest == m_knownFile->digest)
                return std::nullopt;
        }
    }

    tarn::files::LastKnownFile last = tarn::files::LastKnownFile::unknown();
    if (m_knownFile) {
        last = tarn::files::LastKnownFile::stamped(m_knownFile->stamp);
    } else if (m_knownAbsent) {
        last = tarn::files::LastKnownFile::absent();
    }
    tarn::files::Replacement replacement;
    try {
        replacement = tarn::files::replaceFile(m_fileURL, bytes, last, kChangedLabel, 0600);
    } catch (const tarn::PlatformError& error) {
        // The previous file normally stays, and stays known; only one whose
        // rename went through before the failure is not.
        if (m_knownFile) {
            if (tarn::files::stampOf(m_fileURL) != m_knownFile->stamp)
                m_knownFile.reset();
        } else if (m_knownAbsent && tarn::files::stampOf(m_fileURL)) {
            m_knownAbsent = false;
        }
        return error;
    }
    if (replacement.keptAside)
        noteKeptVersion(*replacement.keptAside, " while it was saved");
    // Ours as written: a version another program puts there from now on is
    // theirs, however soon it comes.
    rememberFile(bytes, replacement.written, digest);
    return std::nullopt;
}

void QuillerWorkspaceStore::prepareSaving(
    const std::vector<std::shared_ptr<const SharedRequestCollection>>& pieces,
    std::stop_token stop) {
    m_encoder.prepare(pieces, std::move(stop));
}

std::optional<tarn::PlatformError>
QuillerWorkspaceStore::save(const QuillerWorkspacePayload& payload) {
    return saveWorkspace(payload);
}

std::optional<tarn::PlatformError>
QuillerWorkspaceStore::save(const QuillerWorkspaceSnapshot& snapshot) {
    return saveWorkspace(snapshot);
}

} // namespace quiller
