#pragma once

#include "QuillerCore/Engine/RequestHistoryEngine.h"
#include "QuillerCore/Models/RequestHistoryEntry.h"
#include "TarnKit/Base/PlatformError.h"
#include "TarnKit/IO/Files.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quiller {

// Keeps the request history in "history.json": a pretty-printed JSON array of
// entries, newest first, replaced atomically on every save. The caller keeps
// the list; the store holds no entries between calls.
//
// A file that cannot be read back (foreign content, one bad entry, no
// permission) loads as an empty history and is never silently overwritten: the
// next save first renames it aside ("history.json.unreadable-<UTC time>") and
// logs a warning. Should that rename fail, the save writes nothing and the
// next one tries again. Likewise a file that another program replaced or
// wrote since this store last read or wrote it is kept beside it
// ("history.json.changed-<UTC time>") before a save or a clear replaces it -
// also one that lands while the save or the clear runs; a version kept
// already is not kept twice, and at most tarn::files::keptVersionsPerFile
// stay - and temporary files that a save killed midway left are removed at
// load. A symbolic link at the file's place is followed: the file it names
// is read, compared, replaced or removed, and the link stays.
//
// Every operation may be called from any thread; each runs whole under the
// store's lock, so a load never sees a save half done. Loading never fails;
// saving and clearing report why the file could not be written or removed.
class RequestHistoryStore {
public:
    // Where warnings go; called without the store's lock held, on the thread
    // of the operation.
    using WarningSink = std::function<void(const std::string& message)>;

    // The file is "history.json" in `folder`, which is created (0700) when
    // missing; without a folder it is "<Application Support>/Corvane/Quiller".
    // `maxEntries` below 1 counts as 1. Without a sink, warnings go to the
    // application's log in the category "history".
    explicit RequestHistoryStore(std::optional<std::filesystem::path> folder = std::nullopt,
                                 int maxEntries = RequestHistoryEngine::maxEntries,
                                 WarningSink warningSink = nullptr);
    RequestHistoryStore(const RequestHistoryStore&) = delete;
    RequestHistoryStore& operator=(const RequestHistoryStore&) = delete;

    // The first maxEntries entries of the file, in file order; empty when the
    // file is missing or unreadable. Never changes the file.
    std::vector<RequestHistoryEntry> load();
    // Writes the first maxEntries entries, dates in whole seconds. Returns
    // why nothing was written; nothing once the file is written.
    [[nodiscard]] std::optional<tarn::PlatformError>
    save(const std::vector<RequestHistoryEntry>& entries);
    // Deletes the file; the next load gives an empty history. Returns why the
    // file is still there; nothing once it is gone.
    [[nodiscard]] std::optional<tarn::PlatformError> clear();
    // When the last load found the file unreadable: moves it aside now (with
    // the warning) and returns where it is kept - the file itself when it
    // cannot be moved, for then it stays as it is and saves fail until it
    // can be moved. Nothing when there is nothing to set aside.
    std::optional<std::filesystem::path> setUnreadableFileAside();
    // Where saves and clears kept versions of the file that another program
    // had changed; cleared by the call.
    std::vector<std::filesystem::path> takeChangedFilesKept();
    // Whether the file is no longer the one this store last read or wrote
    // (another program replaced, wrote or removed it); false while that is
    // not known.
    bool fileChangedSinceLastWrite();

    const std::filesystem::path& fileURL() const { return m_fileURL; }
    int maxEntries() const { return m_maxEntries; }

    // The file's text for `entries` (all of them), and the first `limit`
    // entries of a file's text: nothing when it is not a history document.
    // Entries past the limit are checked as JSON only and never built, so an
    // over-long file costs no more than the entries kept - and one of them
    // that is no entry does not cost the history. The format's two halves,
    // for load/save and for whoever needs to check them.
    static std::string encode(std::span<const RequestHistoryEntry> entries);
    [[nodiscard]] static std::optional<std::vector<RequestHistoryEntry>>
    decode(std::string_view text, std::size_t limit = SIZE_MAX);

private:
    // What the store knows about the file on disk, so that it can tell its
    // own file from one it could not read without reading it on every save.
    enum class FileState { unknown, safeToReplace, unreadable };

    struct Preparation {
        bool mayReplace = true;
        // To log once the lock is released.
        std::string warning{};
        // Where an unreadable file went.
        std::optional<std::filesystem::path> keptAs{};
    };

    // Sets an unreadable file aside, so that the file may be replaced or
    // removed; with the lock held. Then keeps a file that another program
    // changed.
    Preparation setAsideIfUnreadableLocked();
    // Reads the file (its entries into `entries` unless null) and notes
    // what it found: absent, a history, or a file that is not one.
    void readLocked(std::vector<RequestHistoryEntry>* entries);
    void keepOutsideChangeLocked(Preparation& preparation);
    // Names a version of the file kept beside it (and the oldest removed for
    // it) in `warning`; `when` says when another program wrote it.
    void noteKeptLocked(const tarn::files::KeptVersion& kept, std::string_view when,
                        std::string& warning);
    // What a replacement or removal may take away without keeping it.
    tarn::files::LastKnownFile lastKnownLocked() const;
    // There is no file now.
    void rememberAbsentLocked();
    // Our file holds `text` now; `stamp` from the descriptor it was written
    // through, never the path, which another program may have taken since.
    void rememberWrittenLocked(std::string_view text, const tarn::files::FileStamp& stamp);

    // How the file looked when this store last read or wrote it: no stamp
    // when it was absent. Nothing while that is not known.
    struct KnownFile {
        std::optional<tarn::files::FileStamp> stamp{};
        // Of what this store wrote; a file it only read has none.
        std::optional<std::array<unsigned char, 32>> digest{};
        std::size_t length = 0;
    };

    const std::filesystem::path m_fileURL;
    const int m_maxEntries;
    const WarningSink m_warn;
    std::mutex m_lock;
    FileState m_fileState = FileState::unknown;
    std::optional<KnownFile> m_known;
    std::vector<std::filesystem::path> m_changedFilesKept;
    // What killed saves left was removed (at the first load).
    bool m_tidied = false;
};

} // namespace quiller
