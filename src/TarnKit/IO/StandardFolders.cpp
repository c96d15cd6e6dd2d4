#include "TarnKit/Base/PlatformError.h"
#include "TarnKit/IO/Files.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// The folders of the XDG base-directory rules and the folders we make.

namespace tarn::files {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(int code, std::string_view action, const fs::path& path) {
    throwPOSIXError(code, "Could not " + std::string(action) + " \"" + path.string() + "\"");
}

fs::path xdgFolder(const char* variable, const char* fallbackUnderHome) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/')
        return value;
    return homeDirectory() / fallbackUnderHome;
}

} // namespace

fs::path homeDirectory() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return home;

    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    int rc = 0;
    while ((rc = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (rc == 0 && found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return found->pw_dir;
    throw PlatformError(kPOSIXErrorDomain, ENOENT,
                        "Could not find the home folder: $HOME is not set and the user "
                        "database has no entry for this user");
}

fs::path standardFolder(StandardFolder folder) {
    switch (folder) {
    case StandardFolder::applicationSupport:
        return xdgFolder("XDG_DATA_HOME", ".local/share");
    case StandardFolder::caches:
        return xdgFolder("XDG_CACHE_HOME", ".cache");
    case StandardFolder::config:
        return xdgFolder("XDG_CONFIG_HOME", ".config");
    case StandardFolder::state:
        return xdgFolder("XDG_STATE_HOME", ".local/state");
    }
    return xdgFolder("XDG_DATA_HOME", ".local/share");
}

fs::path applicationSupportDirectory() {
    return standardFolder(StandardFolder::applicationSupport);
}
fs::path cachesDirectory() {
    return standardFolder(StandardFolder::caches);
}
fs::path configDirectory() {
    return standardFolder(StandardFolder::config);
}
fs::path stateDirectory() {
    return standardFolder(StandardFolder::state);
}

void createDirectories(const fs::path& folder) {
    fs::path current;
    for (const fs::path& part : folder) {
        if (part.empty())
            continue; // the trailing separator of "a/b/"
        current /= part;
        struct stat info {};
        if (::stat(current.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                fail(ENOTDIR, "create the folder", current);
            continue;
        }
        if (errno != ENOENT)
            fail(errno, "create the folder", current);
        if (::mkdir(current.c_str(), 0700) != 0) {
            // Another process may have created it in between; that is fine.
            const int code = errno;
            if (code == EEXIST && ::stat(current.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
                continue;
            fail(code, "create the folder", current);
        }
        // mkdir applies the umask; our folders are private whatever it says.
        if (::chmod(current.c_str(), 0700) != 0)
            fail(errno, "create the folder", current);
    }
}

fs::path privateFolder(const fs::path& parent, std::string_view name) {
    fs::path folder = parent / std::string(name);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        fail(errno, "create the folder", folder);
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
        fail(errno, "create the folder", folder);
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
        fail(EPERM, "use the folder", folder);
    return folder;
}

} // namespace tarn::files
