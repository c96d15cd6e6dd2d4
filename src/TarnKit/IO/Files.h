#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// Folder locations and whole-file storage on the local file system.
//
// Every function may be called from any thread. Failures are thrown as
// tarn::PlatformError with the domain "NSPOSIXErrorDomain", the errno value as
// code and a description that names the path (English, never localised).
namespace tarn::files {

enum class StandardFolder {
    applicationSupport, // $XDG_DATA_HOME, default ~/.local/share
    caches,             // $XDG_CACHE_HOME, default ~/.cache
    config,             // $XDG_CONFIG_HOME, default ~/.config
    state,              // $XDG_STATE_HOME, default ~/.local/state
};

// The base folder for the kind of data, resolved from the environment on every
// call. A variable that is unset, empty or relative is ignored, as the XDG
// base-directory rules require; the home folder comes from $HOME, else from the
// user database. The folder is not created. Reads the environment, so it must
// not race with setenv on another thread.
std::filesystem::path standardFolder(StandardFolder folder);
// The user's home folder: $HOME when absolute, else the user database's.
std::filesystem::path homeDirectory();
std::filesystem::path applicationSupportDirectory();
std::filesystem::path cachesDirectory();
std::filesystem::path configDirectory();
std::filesystem::path stateDirectory();

// Creates `folder` and any missing parents with mode 0700 (whatever the umask).
// Folders that already exist are left as they are; a path component that exists
// but is not a folder is an error.
void createDirectories(const std::filesystem::path& folder);

// Where the writes below land for `file`: a symbolic link there, made by the
// user to keep the file elsewhere (a synced folder), is followed - link after
// link, a relative one from its own folder - so that the file it names is
// replaced and the link stays. `file` itself when it is no link (or nothing
// is there); a link whose target is missing gives that target, which a write
// then creates. Throws (ELOOP) for a loop of links.
std::filesystem::path resolveLinks(const std::filesystem::path& file);

// Every function below that writes, replaces, removes or sets aside `file`
// follows a link there (resolveLinks): it acts on the file the link names, in
// that file's folder, where its temporary files and the versions it keeps
// beside it are too.

// Replaces `file` with `bytes` so that a reader sees either the old or the new
// content, never a mixture, even after a crash: the bytes go to a new temporary
// file in the same folder with exactly `mode` (whatever the umask), which is
// synced and renamed over `file`, and then the folder is synced. Missing parent
// folders are created with mode 0700.
//
// If it throws before the rename, the temporary file is gone and the old file
// is untouched. Only a failure to sync the folder after the rename (an I/O
// error) throws with the new content already in place.
void writeAtomically(const std::filesystem::path& file, std::string_view bytes, mode_t mode = 0600);

// How a file looked when it was last read or written: another program that
// replaces it (a rename over it) or writes it in place changes one of these.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedSeconds = 0;
    long modifiedNanoseconds = 0;

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
// A regular file read a piece at a time, for texts too large to hold whole.
class PieceReader {
public:
    // Nothing when `file` does not exist (ENOENT); throws as readFile does
    // for any other failure.
    static std::optional<PieceReader> open(const std::filesystem::path& file);
    PieceReader(PieceReader&& other) noexcept;
    PieceReader(const PieceReader&) = delete;
    PieceReader& operator=(const PieceReader&) = delete;
    PieceReader& operator=(PieceReader&&) = delete;
    ~PieceReader();

    // The size when the file was opened.
    std::uintmax_t size() const { return m_size; }
    // The stamp of the file this reader reads, taken through its own
    // descriptor when it was opened: a version that another program renames
    // over the path meanwhile is not taken for this one, and one it writes in
    // place later shows as a change.
    const FileStamp& stamp() const { return m_stamp; }
    // Up to `capacity` further bytes into `buffer`; 0 at the end. Throws on a
    // read error.
    std::size_t read(char* buffer, std::size_t capacity);

private:
    PieceReader(int fd, std::filesystem::path file);

    int m_fd;
    std::filesystem::path m_file;
    std::uintmax_t m_size = 0;
    FileStamp m_stamp{};
    bool m_reachedEnd = false;
};

// The whole content of `file`, or nullopt when it does not exist (ENOENT).
// Any other failure - no permission, a folder at that path, an I/O error -
// throws, so that a store can tell "nothing saved yet" from "saved but
// unreadable" and never overwrites the latter unseen.
std::optional<std::string> readFile(const std::filesystem::path& file);

// The same with the stamp of the file the bytes came from (see PieceReader),
// for a store that later checks whether the file is still the version it
// read.
struct StampedContent {
    std::string bytes{};
    FileStamp stamp{};
};
std::optional<StampedContent> readStampedFile(const std::filesystem::path& file);

// Renames `file` to "<name>.unreadable-<UTC time>" in the same folder, the time
// written like "20261210T123456Z". When that name is taken, "-2", "-3", ... is
// appended; an existing file is never replaced. Returns the new path, or
// nullopt when `file` does not exist.
std::optional<std::filesystem::path> moveAside(const std::filesystem::path& file,
                                               std::chrono::system_clock::time_point now);
// The same with another label: "<name>.<label>-<UTC time>".
std::optional<std::filesystem::path> moveAside(const std::filesystem::path& file,
                                               std::string_view label,
                                               std::chrono::system_clock::time_point now);

// Writes `bytes` to a new file "<name>.<label>-<UTC time>" in the folder of
// `file` (which need not exist), named and numbered as moveAside names, and
// written as writeAtomically writes (with `mode`, missing folders created
// 0700), except that an existing file is never replaced. Returns the new
// path.
std::filesystem::path writeAside(const std::filesystem::path& file, std::string_view label,
                                 std::string_view bytes, std::chrono::system_clock::time_point now,
                                 mode_t mode = 0600);

// A private folder of ours inside a shared one (the temporary folder): made
// 0700 when missing, and refused (thrown) unless it is a real folder - not a
// link - that belongs to this user and that nobody else may enter, for anyone
// can make a folder of that name there first. Returns `parent / name`.
std::filesystem::path privateFolder(const std::filesystem::path& parent, std::string_view name);

// Whether `file` could be written now: makes its folder if missing, writes a
// small temporary file beside it (named as writeAtomically names its own),
// syncs it and removes it. Throws the failure (no folder, no permission, a
// full file system). `file` itself is not touched.
void checkWritable(const std::filesystem::path& file);

// Removes the temporary files that writes of `file` (writeAtomically,
// writeAside) left beside it when they were killed midway - at least
// `minimumAge` old, so that a write under way in another process keeps its
// own. Returns how many went; failures are ignored.
std::size_t removeStaleTemporaries(const std::filesystem::path& file,
                                   std::chrono::seconds minimumAge = std::chrono::seconds(0));

// The stamp of what is at `file` now; nothing when there is nothing there or
// it cannot be looked at. Its permission bits go to `mode` when given.
std::optional<FileStamp> stampOf(const std::filesystem::path& file, mode_t* mode = nullptr);

// What the caller knows of the stored file it is about to replace.
struct LastKnownFile {
    enum class Kind {
        unknown, // never looked at, or a write whose outcome is unclear
        absent,  // there was no file
        stamped, // the file had `stamp`
    };
    Kind kind = Kind::unknown;
    FileStamp stamp{};

    static LastKnownFile unknown() { return {}; }
    static LastKnownFile absent() { return {.kind = Kind::absent}; }
    static LastKnownFile stamped(const FileStamp& stamp) {
        return {.kind = Kind::stamped, .stamp = stamp};
    }
};

// How many versions of one file that another program wrote stay kept beside
// it under one label: a sync client rewriting a large file while the user
// types must not fill the disk with copies.
inline constexpr std::size_t keptVersionsPerFile = 5;

// A version of a stored file that another program wrote, kept beside it as
// "<name>.<label>-<UTC time>".
struct KeptVersion {
    std::filesystem::path path{};
    // The same bytes were kept already, at `path`: nothing new was kept.
    bool keptBefore = false;
    // The oldest versions kept under the label, removed so that no more than
    // keptVersionsPerFile stay.
    std::vector<std::filesystem::path> removed{};
};

// Keeps `bytes`, another program's version of `file`, beside it under
// `label` (written as writeAside writes), unless a version with the same
// bytes is kept there already; then removes the oldest versions beyond
// keptVersionsPerFile. Throws as writeAside does; a failure to remove an old
// version is no failure (it stays).
KeptVersion keepVersion(const std::filesystem::path& file, std::string_view label,
                        std::string_view bytes, std::chrono::system_clock::time_point now);
// The versions of `file` kept under `label`, oldest first (by the time in
// their names).
std::vector<std::filesystem::path> keptVersions(const std::filesystem::path& file,
                                                std::string_view label);

struct Replacement {
    // Our own file, as written: what the next save compares with.
    FileStamp written{};
    // Another program's version that was at the path (not the one `last`
    // names), kept beside it as keepVersion keeps one.
    std::optional<KeptVersion> keptAside{};
};

// Replaces the stored `file` with `bytes` as writeAtomically does, without
// losing a version that another program puts there while it runs: the new
// file is swapped in whole (renameat2 RENAME_EXCHANGE, or RENAME_NOREPLACE
// where there is no file), and the one swapped out is removed only when it is
// the one `last` names - else it is kept aside under `changedLabel`, named as
// moveAside names. Without a known last version, whatever was there is
// replaced. On a file system that cannot exchange, a plain rename replaces
// it. The stamp of what we wrote comes from our own descriptor, never from
// the path, which another program may have taken meanwhile.
//
// Throws as writeAtomically does; a version kept aside stays kept then too.
Replacement replaceFile(const std::filesystem::path& file, std::string_view bytes,
                        const LastKnownFile& last, std::string_view changedLabel = "changed",
                        mode_t mode = 0600);

// Removes the stored `file` unless another program put a version there that
// is not the one `last` names: the removal takes whatever is at the path in
// one step (a rename), and the version taken is removed only when it is the
// one `last` names (or nothing is known) - else it is kept beside as
// keepVersion keeps one, and returned. Nothing there is no failure. Throws
// (PlatformError) when the file could not be removed; a version kept aside
// stays kept then too.
std::optional<KeptVersion> removeFile(const std::filesystem::path& file, const LastKnownFile& last,
                                      std::string_view changedLabel = "changed");

namespace detail {
// Where a read or replaceFile lets a test act as another program would.
enum class FileStep {
    readToEnd,  // a PieceReader (any read of a whole file) has read the last byte
    beforeSwap, // replaceFile: our temporary file is written and synced;
                // removeFile: about to take the file away
    afterSwap,  // replaceFile: ours is in place; removeFile: the file is taken
                // away; the one taken not looked at yet
};
using FileStepObserver = std::function<void(FileStep step, const std::filesystem::path& file)>;
// For tests: called at each step of every read and replacement, on its
// thread, until replaced by another or an empty one. Any thread.
void setFileStepObserver(FileStepObserver observer);
} // namespace detail

} // namespace tarn::files
