// Reading the files a pasted cURL command names ("-d @file", "-T file"). A
// pasted command is text from anywhere, and the user sees only its words: a
// file is read only where a terminal in the home folder would read one the
// user owns, never the system's own views of processes and devices, and the
// import says what it read.
#include "QuillerCore/Engine/CurlCodecEngine.h"
#include "TarnKit/Base/PlatformError.h"
#include "TarnKit/IO/Files.h"
#include "TarnKit/Text/UnicodeText.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <optional>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <system_error>
#include <unistd.h>

namespace quiller::CurlCodecEngine {
namespace {

namespace fs = std::filesystem;

// The system's views of processes, kernel objects and devices: reading there
// yields the environment of a process, a device's endless stream or a
// kernel's state, never a file the user meant to send.
constexpr std::array<std::string_view, 3> virtualFileSystems = {"/proc", "/sys", "/dev"};

class OpenFile {
public:
    explicit OpenFile(int fd) : m_fd(fd) {}
    ~OpenFile() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Whether `path` is `folder` or lies inside it, component by component.
bool isWithin(const fs::path& path, const fs::path& folder) {
    auto part = path.begin();
    for (const fs::path& folderPart : folder) {
        if (folderPart.empty())
            continue; // a trailing "/"
        if (part == path.end() || *part != folderPart)
            return false;
        ++part;
    }
    return true;
}

// The virtual file system `path` lies in, if any.
std::optional<std::string_view> virtualFileSystemOf(const fs::path& path) {
    for (const std::string_view root : virtualFileSystems) {
        if (isWithin(path, fs::path(root)))
            return root;
    }
    return std::nullopt;
}

// `path` with "..", "." and every link resolved as far as it exists.
fs::path resolved(const fs::path& path) {
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(path, error);
    return error ? path.lexically_normal() : canonical;
}

class Refusal {
public:
    Refusal(std::string_view name, const fs::path& lookedAt) : m_name(name) {
        // Where it was looked for, when the name alone does not say it.
        if (lookedAt.string() != name)
            m_where = " (looked for at " + lookedAt.string() + ")";
    }

    tarn::PlatformError operator()(const std::string& reason) const {
        return tarn::PlatformError("Quiller", unreadableCommandFileErrorCode,
                                   "The command names the file \"" + m_name + "\"" + m_where +
                                       ", which " + reason + ".");
    }

private:
    std::string m_name;
    std::string m_where;
};

// The whole file, read at the size it has (and on as long as it grows, up to
// the limit); the byte past that size sees the end without another buffer.
std::string readAll(int fd, std::size_t size, const Refusal& refuse) {
    std::string content(size + 1, '\0');
    std::size_t filled = 0;
    for (;;) {
        if (filled == content.size()) {
            if (content.size() > maxCommandFileBytes)
                throw refuse("is larger than 16 MiB");
            content.resize(std::min(content.size() + 64 * 1024, maxCommandFileBytes + 1));
        }
        const ssize_t got = ::read(fd, content.data() + filled, content.size() - filled);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw refuse("cannot be read: " + tarn::posixErrorText(errno));
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    content.resize(filled);
    return content;
}

} // namespace

CommandFile readCommandFile(std::string_view name) {
    if (name == "-" || name == ".")
        throw Refusal(name, fs::path(std::string(name)))(
            "stands for standard input: an import has one only from a \"printf '%s' "
            "TEXT |\" in front of curl");
    if (name.empty())
        throw Refusal(name, {})("is no file name");

    fs::path path;
    std::optional<fs::path> home;
    if (name.starts_with('/')) {
        path = fs::path(std::string(name));
    } else {
        // A pasted command has no working folder of its own; a terminal's
        // is the home folder. "~/" the shell would have expanded.
        std::string_view relative = name;
        if (relative == "~" || relative.starts_with("~/"))
            relative.remove_prefix(std::min<std::size_t>(relative.size(), 2));
        try {
            home = resolved(tarn::files::homeDirectory());
        } catch (const tarn::PlatformError& error) {
            throw Refusal(name, fs::path(std::string(name)))("is not under a home folder: " +
                                                             error.description());
        }
        path = *home / std::string(relative);
    }
    const fs::path target = resolved(path);
    const Refusal refuse(name, target);
    if (home && !isWithin(target, *home))
        throw refuse("is outside the home folder");
    if (const auto root = virtualFileSystemOf(target))
        throw refuse("is in " + std::string(*root) + ", where the system shows its own state");

    // Non-blocking, so that a pipe or a device is never waited on: only the
    // regular file that fstat then finds is read.
    const OpenFile file(
        ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    if (file.get() < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            throw refuse("does not exist");
        if (error == ELOOP)
            throw refuse("is not a regular file");
        throw refuse("cannot be read: " + tarn::posixErrorText(error));
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        throw refuse("is not a regular file");
    // The same views mounted elsewhere (a container's /proc, say).
    struct statfs mounted {};
    if (::fstatfs(file.get(), &mounted) == 0 &&
        (mounted.f_type == PROC_SUPER_MAGIC || mounted.f_type == SYSFS_MAGIC))
        throw refuse("is in a view of the system's own state");
    if (static_cast<std::uintmax_t>(status.st_size) > maxCommandFileBytes)
        throw refuse("is larger than 16 MiB");
    std::string content = readAll(file.get(), static_cast<std::size_t>(status.st_size), refuse);
    if (!tarn::text::isValidUTF8(content))
        throw refuse("is not UTF-8 text, and a request body here holds text only");
    return CommandFile{target, std::move(content)};
}

} // namespace quiller::CurlCodecEngine
