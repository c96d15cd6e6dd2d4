#include "TarnKit/IO/FolderLock.h"

#include "TarnKit/Base/PlatformError.h"
#include "TarnKit/IO/Files.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace tarn {

FolderLock::FolderLock(int fd, std::filesystem::path file) : m_fd(fd), m_file(std::move(file)) {}

FolderLock::FolderLock(FolderLock&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_file(std::move(other.m_file)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_file = std::move(other.m_file);
    }
    return *this;
}

FolderLock::~FolderLock() {
    // Closing the only descriptor of the open file releases the lock.
    if (m_fd >= 0)
        ::close(m_fd);
}

std::optional<FolderLock> FolderLock::tryAcquire(const std::filesystem::path& folder,
                                                 std::string_view fileName) {
    files::createDirectories(folder);
    std::filesystem::path file = folder / fileName;
    // Read-only is enough for flock, and leaves a holder's file untouched.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throwPOSIXError(errno, "Could not open the lock file \"" + file.string() + "\"");
    int code = 0;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        code = errno;
        if (code != EINTR)
            break;
        code = 0;
    }
    if (code == 0)
        return FolderLock(fd, std::move(file));
    ::close(fd);
    if (code == EWOULDBLOCK)
        return std::nullopt;
    throwPOSIXError(code, "Could not lock \"" + file.string() + "\"");
}

} // namespace tarn
