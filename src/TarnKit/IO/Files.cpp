#include "TarnKit/IO/Files.h"

#include "TarnKit/Base/PlatformError.h"
#include "TarnKit/Base/UUID.h"
#include "TarnKit/IO/FileVersions.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tarn::files {
namespace {

namespace fs = std::filesystem;

std::string decimal(long long value, int width = 0) {
    std::array<char, 24> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    std::string text(digits.data(), result.ptr);
    if (static_cast<int>(text.size()) < width)
        text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
    return text;
}

[[noreturn]] void fail(int code, std::string_view action, const fs::path& path) {
    throwPOSIXError(code, "Could not " + std::string(action) + " \"" + path.string() + "\"");
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

    // Returns 0 or the errno of close. The descriptor is released either way:
    // on Linux close never leaves it open, not even after EINTR.
    int close() {
        const int fd = std::exchange(m_fd, -1);
        if (fd >= 0 && ::close(fd) != 0 && errno != EINTR)
            return errno;
        return 0;
    }

private:
    int m_fd;
};

// Removes the temporary file unless the write was committed by the rename.
class TemporaryFile {
public:
    explicit TemporaryFile(fs::path path) : m_path(std::move(path)) {}
    TemporaryFile(TemporaryFile&& other) noexcept
        : m_path(std::move(other.m_path)), m_committed(std::exchange(other.m_committed, true)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!m_committed)
            ::unlink(m_path.c_str());
    }

    const fs::path& path() const { return m_path; }
    void commit() { m_committed = true; }

private:
    fs::path m_path;
    bool m_committed = false;
};

// A name for the temporary file that still fits NAME_MAX when the target's
// name is long, cut at a UTF-8 character boundary so it stays readable.
std::string temporaryName(const std::string& targetName) {
    constexpr std::size_t kMaxStem = 100;
    std::size_t length = std::min(targetName.size(), kMaxStem);
    while (length > 0 && length < targetName.size() &&
           (static_cast<unsigned char>(targetName[length]) & 0xC0) == 0x80)
        --length;
    // The first six bytes of a random UUID are all random.
    // Built by appends: GCC 12 warns falsely (-Wrestrict) on the chain of "+".
    std::string name(".");
    name.append(targetName, 0, length).append(".tmp-");
    name.append(UUID::random().string(), 0, 12);
    return name;
}

void writeAll(int fd, std::string_view bytes, const fs::path& reported) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(errno, "write", reported);
        }
        if (written == 0)
            fail(EIO, "write", reported);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// The folder entry of a rename only survives a crash once the folder is synced.
// Some file systems cannot sync a folder (EINVAL); there is nothing more to do.
void syncFolder(const fs::path& folder) {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Without read access to the folder it cannot be opened for syncing; the
    // rename itself has succeeded, so this is not a failure of the write.
    if (!fd.valid())
        return;
    if (::fsync(fd.get()) != 0 && errno != EINVAL && errno != ENOTSUP)
        fail(errno, "sync the folder", folder);
}

std::string utcTimestamp(std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    const auto seconds = floor<std::chrono::seconds>(now);
    const auto day = floor<days>(seconds);
    const year_month_day date(day);
    const hh_mm_ss time(seconds - day);
    return decimal(static_cast<int>(date.year()), 4) +
           decimal(static_cast<unsigned>(date.month()), 2) +
           decimal(static_cast<unsigned>(date.day()), 2) + "T" + decimal(time.hours().count(), 2) +
           decimal(time.minutes().count(), 2) + decimal(time.seconds().count(), 2) + "Z";
}

bool entryExists(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

fs::path folderOf(const fs::path& file) {
    if (!file.has_filename())
        fail(EISDIR, "write", file);
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

FileStamp stampFrom(const struct stat& info) {
    return FileStamp{.device = info.st_dev,
                     .inode = info.st_ino,
                     .size = info.st_size,
                     .modifiedSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec),
                     .modifiedNanoseconds = info.st_mtim.tv_nsec};
}

// The bytes in a new temporary file beside `file`, synced and closed, with
// exactly `mode`; it is removed again unless the caller commits its rename.
// Its stamp goes to `stamp` when given.
TemporaryFile writeTemporary(const fs::path& file, std::string_view bytes, mode_t mode,
                             FileStamp* stamp = nullptr) {
    const fs::path folder = folderOf(file);
    createDirectories(folder);

    const std::string name = file.filename().string();
    fs::path temporaryPath;
    int raw = -1;
    for (int attempt = 0; raw < 0; ++attempt) {
        temporaryPath = folder / temporaryName(name);
        raw = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                     0600);
        if (raw < 0 && (errno != EEXIST || attempt >= 16))
            fail(errno, "write", file);
    }
    FileDescriptor fd(raw);
    TemporaryFile temporary(temporaryPath);

    // The umask must not decide who may read user data; set the mode exactly.
    if (::fchmod(fd.get(), mode) != 0)
        fail(errno, "write", file);
    writeAll(fd.get(), bytes, file);
    if (::fsync(fd.get()) != 0)
        fail(errno, "write", file);
    if (stamp != nullptr) {
        struct stat info {};
        if (::fstat(fd.get(), &info) != 0)
            fail(errno, "write", file);
        *stamp = stampFrom(info);
    }
    if (const int code = fd.close(); code != 0)
        fail(code, "write", file);
    return temporary;
}

// "<name>.<label>-<UTC time>", then "-2", "-3", ... for the later attempts.
fs::path asideName(const fs::path& file, std::string_view label,
                   std::chrono::system_clock::time_point now, int attempt) {
    std::string name = file.filename().string();
    name.append(".").append(label).append("-").append(utcTimestamp(now));
    if (attempt > 1)
        name.append("-").append(decimal(attempt));
    return file.parent_path() / name;
}

constexpr int kMaxAsideAttempts = 10000;

// The first number worth trying for a name set aside now: one past the
// highest taken in this second, so that a name freed by the removal of an
// old version is not given to a new one, which would then sort as the oldest.
int firstAsideAttempt(const fs::path& file, std::string_view label,
                      std::chrono::system_clock::time_point now) {
    const std::string first = asideName(file, label, now, 1).filename().string();
    int highest = 0;
    std::error_code error;
    for (fs::directory_iterator it(folderOf(file), error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(first))
            continue;
        int number = 1;
        if (name.size() > first.size()) {
            const char* begin = name.data() + first.size() + 1;
            const char* stop = name.data() + name.size();
            const auto [last, code] = std::from_chars(begin, stop, number);
            if (name[first.size()] != '-' || code != std::errc() || last != stop)
                continue;
        }
        highest = std::max(highest, number);
    }
    return std::min(highest, kMaxAsideAttempts - 1) + 1;
}

// Renames `from` to `to` unless something is at `to` already. Returns 0, or
// the errno of the failure (EEXIST when `to` is taken).
int renameWithoutReplacing(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    const int code = errno;
    if (code != EINVAL && code != ENOSYS && code != ENOTSUP)
        return code;
    // The file system cannot refuse to replace; check first instead. A racing
    // writer could slip in between, but nothing of ours does.
    if (entryExists(to))
        return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Renames `from` to a free name "<name of file>.<label>-<UTC time>[-n]"
// beside `file`. Returns the new path, or nothing when `from` is gone.
std::optional<fs::path> renameAside(const fs::path& from, const fs::path& file,
                                    std::string_view label,
                                    std::chrono::system_clock::time_point now) {
    for (int attempt = firstAsideAttempt(file, label, now); attempt <= kMaxAsideAttempts;
         ++attempt) {
        fs::path target = asideName(file, label, now, attempt);
        const int code = renameWithoutReplacing(from, target);
        if (code == 0)
            return target;
        if (code == EEXIST)
            continue;
        if (code == ENOENT && !entryExists(from))
            return std::nullopt;
        fail(code, "move aside", file);
    }
    fail(EEXIST, "move aside", file);
}

std::mutex stepObserverLock;
detail::FileStepObserver stepObserver;

void observeStep(detail::FileStep step, const fs::path& file) {
    detail::FileStepObserver observer;
    {
        const std::lock_guard lock(stepObserverLock);
        observer = stepObserver;
    }
    if (observer)
        observer(step, file);
}

bool cannotExchange(int code) {
    return code == EINVAL || code == ENOSYS || code == ENOTSUP;
}

// The version that was at `file` and is now at `taken` (a temporary name
// beside it) after a swap or a removal: removed when it is the one `last`
// names or nothing is known, else kept beside `file` - unless the same bytes
// are kept there already - and the oldest kept versions beyond the bound go.
std::optional<KeptVersion> settleTaken(const fs::path& taken, const fs::path& file,
                                       const LastKnownFile& last, std::string_view label) {
    struct stat info {};
    if (::lstat(taken.c_str(), &info) != 0)
        return std::nullopt;
    if (last.kind == LastKnownFile::Kind::unknown ||
        (last.kind == LastKnownFile::Kind::stamped && stampFrom(info) == last.stamp)) {
        ::unlink(taken.c_str());
        return std::nullopt;
    }
    if (std::optional<fs::path> kept = detail::keptVersionLike(file, label, taken)) {
        ::unlink(taken.c_str());
        return KeptVersion{.path = std::move(*kept), .keptBefore = true};
    }
    std::optional<fs::path> aside =
        renameAside(taken, file, label, std::chrono::system_clock::now());
    if (!aside)
        return std::nullopt;
    KeptVersion version{.path = std::move(*aside)};
    version.removed = detail::removeOldVersions(file, label, version.path);
    return version;
}

} // namespace

void detail::setFileStepObserver(FileStepObserver observer) {
    const std::lock_guard lock(stepObserverLock);
    stepObserver = std::move(observer);
}

fs::path resolveLinks(const fs::path& file) {
    // As many as the system itself follows in a path.
    constexpr int kMaxLinks = 40;
    fs::path current = file;
    for (int followed = 0; followed <= kMaxLinks; ++followed) {
        std::error_code error;
        const fs::path target = fs::read_symlink(current, error);
        if (error)
            return current; // no link (or nothing) there
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    fail(ELOOP, "follow the link", file);
}

void writeAtomically(const fs::path& link, std::string_view bytes, mode_t mode) {
    const fs::path file = resolveLinks(link);
    const fs::path folder = folderOf(file);
    TemporaryFile temporary = writeTemporary(file, bytes, mode);
    if (::rename(temporary.path().c_str(), file.c_str()) != 0)
        fail(errno, "write", file);
    temporary.commit();
    syncFolder(folder);
}

std::optional<PieceReader> PieceReader::open(const fs::path& file) {
    // O_NONBLOCK keeps a FIFO at this path from blocking the open.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        fail(errno, "read", file);
    }
    PieceReader reader(fd, file);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        fail(errno, "read", file);
    if (S_ISDIR(info.st_mode))
        fail(EISDIR, "read", file);
    if (!S_ISREG(info.st_mode))
        fail(EINVAL, "read", file);
    reader.m_size = static_cast<std::uintmax_t>(info.st_size);
    reader.m_stamp = stampFrom(info);
    return reader;
}

PieceReader::PieceReader(int fd, fs::path file) : m_fd(fd), m_file(std::move(file)) {}

PieceReader::PieceReader(PieceReader&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_file(std::move(other.m_file)), m_size(other.m_size),
      m_stamp(other.m_stamp), m_reachedEnd(other.m_reachedEnd) {}

PieceReader::~PieceReader() {
    if (m_fd >= 0)
        ::close(m_fd);
}

std::size_t PieceReader::read(char* buffer, std::size_t capacity) {
    for (;;) {
        const ssize_t count = ::read(m_fd, buffer, capacity);
        if (count == 0 && capacity > 0 && !std::exchange(m_reachedEnd, true))
            observeStep(detail::FileStep::readToEnd, m_file);
        if (count >= 0)
            return static_cast<std::size_t>(count);
        if (errno != EINTR)
            fail(errno, "read", m_file);
    }
}

std::optional<std::string> readFile(const fs::path& file) {
    std::optional<StampedContent> content = readStampedFile(file);
    if (!content)
        return std::nullopt;
    return std::move(content->bytes);
}

std::optional<StampedContent> readStampedFile(const fs::path& file) {
    std::optional<PieceReader> reader = PieceReader::open(file);
    if (!reader)
        return std::nullopt;
    StampedContent content{.stamp = reader->stamp()};
    content.bytes.reserve(static_cast<std::size_t>(reader->size()));
    std::array<char, 65536> buffer{};
    while (const std::size_t count = reader->read(buffer.data(), buffer.size()))
        content.bytes.append(buffer.data(), count);
    return content;
}

std::optional<fs::path> moveAside(const fs::path& file, std::chrono::system_clock::time_point now) {
    return moveAside(file, "unreadable", now);
}

std::optional<fs::path> moveAside(const fs::path& file, std::string_view label,
                                  std::chrono::system_clock::time_point now) {
    if (!file.has_filename())
        fail(EISDIR, "move aside", file);
    const fs::path target = resolveLinks(file);
    return renameAside(target, target, label, now);
}

fs::path writeAside(const fs::path& link, std::string_view label, std::string_view bytes,
                    std::chrono::system_clock::time_point now, mode_t mode) {
    const fs::path file = resolveLinks(link);
    TemporaryFile temporary = writeTemporary(file, bytes, mode);
    for (int attempt = firstAsideAttempt(file, label, now); attempt <= kMaxAsideAttempts;
         ++attempt) {
        fs::path target = asideName(file, label, now, attempt);
        const int code = renameWithoutReplacing(temporary.path(), target);
        if (code == EEXIST)
            continue;
        if (code != 0)
            fail(code, "write", target);
        temporary.commit();
        syncFolder(folderOf(file));
        return target;
    }
    fail(EEXIST, "write", file);
}

Replacement replaceFile(const fs::path& link, std::string_view bytes, const LastKnownFile& last,
                        std::string_view changedLabel, mode_t mode) {
    // The identity `last` holds is the target's: the link's own would never
    // match, and swapping the link would turn it into a plain file.
    const fs::path file = resolveLinks(link);
    const fs::path folder = folderOf(file);
    Replacement result;
    TemporaryFile temporary = writeTemporary(file, bytes, mode, &result.written);
    const char* ours = temporary.path().c_str();
    observeStep(detail::FileStep::beforeSwap, file);

    // Whether the file that was at the path is now at the temporary one.
    bool swapped = false;
    for (int attempt = 0;; ++attempt) {
        if (::renameat2(AT_FDCWD, ours, AT_FDCWD, file.c_str(), RENAME_EXCHANGE) == 0) {
            swapped = true;
            break;
        }
        int code = errno;
        if (code == ENOENT) {
            // Nothing there: ours goes in unless a file lands meanwhile, which
            // is then exchanged like any other.
            code = renameWithoutReplacing(temporary.path(), file);
            if (code == EEXIST && attempt < 16)
                continue;
        } else if (cannotExchange(code)) {
            // The file system cannot swap: the check before the write is all
            // that guards another program's version.
            code = ::rename(ours, file.c_str()) == 0 ? 0 : errno;
        }
        if (code != 0)
            fail(code, "write", file);
        break;
    }
    // From here the temporary path holds the swapped-out file, or nothing.
    temporary.commit();
    observeStep(detail::FileStep::afterSwap, file);

    if (swapped) {
        try {
            result.keptAside = settleTaken(temporary.path(), file, last, changedLabel);
        } catch (const PlatformError&) {
            // Theirs must not stay under a temporary name that a later
            // tidy removes: it goes back, and ours goes.
            if (::renameat2(AT_FDCWD, ours, AT_FDCWD, file.c_str(), RENAME_EXCHANGE) == 0)
                ::unlink(ours);
            throw;
        }
    }
    syncFolder(folder);
    return result;
}

std::optional<KeptVersion> removeFile(const fs::path& link, const LastKnownFile& last,
                                      std::string_view changedLabel) {
    const fs::path file = resolveLinks(link);
    const fs::path folder = folderOf(file);
    observeStep(detail::FileStep::beforeSwap, file);
    // Taken away in one step under a name of our own: whatever was at the
    // path at that instant is the version looked at, and one that lands
    // later is simply there.
    fs::path taken;
    for (int attempt = 0;; ++attempt) {
        taken = folder / temporaryName(file.filename().string());
        const int code = renameWithoutReplacing(file, taken);
        if (code == 0)
            break;
        if (code == ENOENT && !entryExists(file))
            return std::nullopt;
        if (code != EEXIST || attempt >= 16)
            fail(code, "remove", file);
    }
    observeStep(detail::FileStep::afterSwap, file);
    std::optional<KeptVersion> kept;
    try {
        kept = settleTaken(taken, file, last, changedLabel);
    } catch (const PlatformError&) {
        // Theirs goes back rather than stay under a temporary name.
        (void)renameWithoutReplacing(taken, file);
        throw;
    }
    syncFolder(folder);
    return kept;
}

void checkWritable(const fs::path& file) {
    // Removed again by its destructor: never committed.
    const TemporaryFile probe = writeTemporary(resolveLinks(file), "0", 0600);
    (void)probe;
}

std::size_t removeStaleTemporaries(const fs::path& link, std::chrono::seconds minimumAge) {
    fs::path file;
    try {
        file = resolveLinks(link);
    } catch (const PlatformError&) {
        return 0; // a loop of links: nothing of ours is written there
    }
    // The names writeTemporary gives: ".<name>.tmp-<random>", the name cut
    // as temporaryName cuts it.
    std::string prefix = temporaryName(file.filename().string());
    prefix.resize(prefix.size() - 12);
    const auto now = std::chrono::system_clock::now();
    std::size_t removed = 0;
    std::error_code error;
    for (fs::directory_iterator it(folderOf(file), error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix) || name.size() != prefix.size() + 12)
            continue;
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != ::geteuid())
            continue;
        const auto modified = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(info.st_mtim.tv_sec) +
                std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
        if (now - modified < minimumAge)
            continue;
        if (::unlink(it->path().c_str()) == 0)
            ++removed;
    }
    return removed;
}

std::optional<FileStamp> stampOf(const fs::path& file, mode_t* mode) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return std::nullopt;
    if (mode != nullptr)
        *mode = static_cast<mode_t>(info.st_mode & 07777);
    return stampFrom(info);
}

} // namespace tarn::files
