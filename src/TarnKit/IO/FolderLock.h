#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace tarn {

// One writer per folder: an exclusive flock(2) on a lock file inside it,
// held for as long as the object lives. The kernel lets it go when the
// process ends however it ends, so a crash never leaves the folder locked;
// the file itself stays and is never written.
//
// The lock belongs to the open file, not to the process: a second
// tryAcquire in the same process is refused as well, and a child process
// inherits nothing (the file is opened close-on-exec).
//
// Threads: any; one object is used by one thread at a time.
class FolderLock {
public:
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

    // Takes the lock on `folder` through the file `fileName` in it, creating
    // the folder (0700) and the file (0600) when missing. Nothing when someone
    // else holds it; never waits. Throws tarn::PlatformError when the file
    // cannot be made or opened, or the lock fails for another reason.
    static std::optional<FolderLock> tryAcquire(const std::filesystem::path& folder,
                                                std::string_view fileName);

    const std::filesystem::path& file() const { return m_file; }

private:
    FolderLock(int fd, std::filesystem::path file);

    int m_fd = -1;
    std::filesystem::path m_file;
};

} // namespace tarn
