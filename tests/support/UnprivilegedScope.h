#pragma once

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <sys/types.h>
#include <unistd.h>

namespace tarn::testing {

// Root ignores permission bits. When the tests run as root, this gives the
// folders to an unprivileged user and takes on that user's identity for the
// scope: real and effective ids both, since the kernel checks some things
// (signals, access(2)) against the real one. The saved ids stay root, so the
// identity can be taken back. The change holds for every thread of the
// process; make the scope before the folder's contents, so that they belong to
// that user too.
class UnprivilegedScope {
public:
    explicit UnprivilegedScope(const std::filesystem::path& folder) : UnprivilegedScope({folder}) {}
    explicit UnprivilegedScope(std::initializer_list<std::filesystem::path> folders)
        : m_wasRoot(::geteuid() == 0) {
        if (!m_wasRoot)
            return;
        for (const std::filesystem::path& folder : folders) {
            if (::chown(folder.c_str(), kNobody, kNobody) != 0)
                throw std::runtime_error("could not hand over " + folder.string());
        }
        if (::setresgid(kNobody, kNobody, 0) != 0 || ::setresuid(kNobody, kNobody, 0) != 0)
            throw std::runtime_error("could not drop privileges");
    }
    UnprivilegedScope(const UnprivilegedScope&) = delete;
    UnprivilegedScope& operator=(const UnprivilegedScope&) = delete;
    ~UnprivilegedScope() {
        if (m_wasRoot && (::setresuid(0, 0, 0) != 0 || ::setresgid(0, 0, 0) != 0))
            std::abort();
    }

private:
    static constexpr uid_t kNobody = 65534;
    bool m_wasRoot;
};

} // namespace tarn::testing
