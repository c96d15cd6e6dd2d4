#include "QuillerCore/Services/QuillerWorkspaceStore.h"
#include "QuillerCore/Services/WorkspaceSecretAccounts.h"
#include "TarnKit/Base/BuildInfo.h"
#include "TarnKit/Base/PlatformError.h"
#include "TarnKit/IO/Files.h"
#include "TarnKit/Utilities/TarnAppLogger.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <linux/magic.h>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>

// The store's recovery copies: where the workspace goes when the last save
// at quit could not write it, and which copies the user has been told of.

namespace quiller {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFileName = "workspace.json";
// Recovery copies are "workspace.json.recovery-<UTC time>".
constexpr std::string_view kRecoveryLabel = "recovery";
// The recovery copies of a folder that the user has been told of, one name a
// line; hidden, and no recovery copy by its name.
constexpr const char* kAnnouncedListName = ".workspace.json.recovery-announced";
// The code of the store's own save errors in the domain "Quiller".
constexpr long kSaveErrorCode = 1101;

// A folder in one that anyone may write (the temporary folder, sticky).
bool inSharedFolder(const fs::path& folder) {
    struct stat info {};
    return ::stat(folder.parent_path().c_str(), &info) == 0 && (info.st_mode & S_ISVTX) != 0 &&
           (info.st_mode & S_IWOTH) != 0;
}

bool isPrivateFolder(const fs::path& folder) {
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

std::set<std::string> announcedIn(const fs::path& folder) {
    std::set<std::string> names;
    try {
        const std::optional<std::string> text = tarn::files::readFile(folder / kAnnouncedListName);
        std::string_view rest = text ? std::string_view(*text) : std::string_view();
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            if (const std::string_view name = rest.substr(0, end); !name.empty())
                names.emplace(name);
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        }
    } catch (const tarn::PlatformError&) {
        // Unreadable: its copies are announced again.
    }
    return names;
}

using detail::workspaceSecretAccount;

void warn(const std::string& message) {
    tarn::TarnAppLogger::shared(tarn::buildinfo::productName).warn(message, "workspace");
}

} // namespace

std::vector<fs::path> QuillerWorkspaceStore::defaultSpareRecoveryDirectories() {
    std::vector<fs::path> folders;
    try {
        folders.push_back(tarn::files::stateDirectory() / "Quiller");
    } catch (const tarn::PlatformError&) {
        // No home folder: the folders below do without one.
    }
    // In memory and the user's own: it takes a copy when every disk is full,
    // though it lasts only until the user logs out.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && runtime[0] == '/')
        folders.push_back(fs::path(runtime) / "Quiller");
    std::error_code error;
    const fs::path temporary = fs::temp_directory_path(error);
    if (!error && temporary.is_absolute())
        folders.push_back(temporary / ("Quiller-" + std::to_string(::geteuid())));
    return folders;
}

bool QuillerWorkspaceStore::lastsOnlyThisSession(const fs::path& file) {
    const auto within = [&](const fs::path& folder) {
        const fs::path relative =
            file.lexically_normal().lexically_relative(folder.lexically_normal());
        return !relative.empty() && *relative.begin() != "..";
    };
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && runtime[0] == '/' && within(runtime))
        return true;
    std::error_code error;
    const fs::path temporary = fs::temp_directory_path(error);
    if (!error && within(temporary / ("Quiller-" + std::to_string(::geteuid()))))
        return true;
    struct statfs info {};
    return ::statfs(file.parent_path().c_str(), &info) == 0 &&
           (info.f_type == TMPFS_MAGIC || info.f_type == RAMFS_MAGIC);
}

fs::path QuillerWorkspaceStore::keepRecoveryCopy(const QuillerWorkspaceSnapshot& snapshot) {
    std::vector<APIEnvironmentProfile> environments = snapshot.environments;
    for (APIEnvironmentProfile& environment : environments) {
        const std::string environmentID = environment.id.string();
        for (KeyValueRow& row : environment.variables) {
            if (row.isSecret && !row.key.empty() &&
                !m_unstoredAccounts.contains(workspaceSecretAccount(environmentID, row.key)))
                row.value.clear();
        }
    }
    std::string bytes;
    try {
        m_encoder.encode(snapshot, environments, bytes);
    } catch (const std::exception&) {
        throw tarn::PlatformError("Quiller", kSaveErrorCode, "The workspace could not be encoded.");
    }

    // Refreshed in place, so that the name the user was given stays right.
    std::string reasons;
    if (m_recoveryCopy) {
        try {
            tarn::files::writeAtomically(*m_recoveryCopy, bytes, 0600);
            return *m_recoveryCopy;
        } catch (const tarn::PlatformError& error) {
            reasons = error.what();
        }
    }
    std::vector<fs::path> folders;
    if (!m_fileURL.empty())
        folders.push_back(m_fileURL.parent_path());
    folders.insert(folders.end(), m_spareRecoveryDirectories.begin(),
                   m_spareRecoveryDirectories.end());
    for (const fs::path& folder : folders) {
        try {
            if (inSharedFolder(folder))
                tarn::files::privateFolder(folder.parent_path(), folder.filename().string());
            fs::path copy = tarn::files::writeAside(folder / kFileName, kRecoveryLabel, bytes,
                                                    std::chrono::system_clock::now());
            // The older copy holds nothing the new one lacks.
            if (m_recoveryCopy)
                ::unlink(m_recoveryCopy->c_str());
            m_recoveryCopy = copy;
            return copy;
        } catch (const tarn::PlatformError& error) {
            reasons += reasons.empty() ? "" : "; ";
            reasons += error.what();
        }
    }
    throw tarn::PlatformError("Quiller", kSaveErrorCode,
                              "No recovery copy of the workspace could be written (" +
                                  (reasons.empty() ? std::string("no folder") : reasons) + ")");
}

void QuillerWorkspaceStore::dropRecoveryCopy() {
    if (!m_recoveryCopy)
        return;
    if (::unlink(m_recoveryCopy->c_str()) == 0 || errno == ENOENT)
        warn("The recovery copy \"" + m_recoveryCopy->string() +
             "\" was removed: the workspace it held is saved");
    else
        // Left in place, it must not be announced as unsaved at the next start.
        rememberAnnounced({RecoveryCopy{.path = *m_recoveryCopy}});
    m_recoveryCopy.reset();
}

std::vector<RecoveryCopy> QuillerWorkspaceStore::recoveryCopies() const {
    const std::string prefix = std::string(kFileName) + "." + std::string(kRecoveryLabel) + "-";
    std::vector<RecoveryCopy> found;
    const auto look = [&](const fs::path& folder) {
        // Anyone may make a folder of that name in the temporary folder: only
        // our own private one holds our copies.
        if (inSharedFolder(folder) && !isPrivateFolder(folder))
            return;
        const std::set<std::string> announced = announcedIn(folder);
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            const std::string name = it->path().filename().string();
            if (!name.starts_with(prefix) || announced.contains(name))
                continue;
            struct stat info {};
            if (::stat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode))
                continue;
            found.push_back(RecoveryCopy{
                it->path(), std::chrono::system_clock::time_point(
                                std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                    std::chrono::seconds(info.st_mtim.tv_sec) +
                                    std::chrono::nanoseconds(info.st_mtim.tv_nsec)))});
        }
    };
    if (!m_fileURL.empty())
        look(m_fileURL.parent_path());
    for (const fs::path& folder : m_spareRecoveryDirectories)
        look(folder);
    // The names hold the time: in name order, the oldest come first.
    std::sort(found.begin(), found.end(), [](const RecoveryCopy& a, const RecoveryCopy& b) {
        return std::pair(a.path.filename(), a.path) < std::pair(b.path.filename(), b.path);
    });
    return found;
}

void QuillerWorkspaceStore::rememberAnnounced(const std::vector<RecoveryCopy>& copies) {
    std::map<fs::path, std::vector<std::string>> byFolder;
    for (const RecoveryCopy& copy : copies)
        byFolder[copy.path.parent_path()].push_back(copy.path.filename().string());
    for (const auto& [folder, names] : byFolder) {
        // Names of copies the user has removed meanwhile go from the list.
        std::string text;
        for (const std::string& name : announcedIn(folder))
            if (std::find(names.begin(), names.end(), name) == names.end() &&
                fs::exists(folder / name))
                text += name + "\n";
        for (const std::string& name : names)
            text += name + "\n";
        try {
            tarn::files::writeAtomically(folder / kAnnouncedListName, text, 0600);
        } catch (const tarn::PlatformError& error) {
            warn("The list of announced recovery copies in \"" + folder.string() +
                 "\" could not be written (" + error.what() + "); they are announced again");
        }
    }
}

} // namespace quiller
