#pragma once

// Reading files and writing standard output for the benchmark programs that
// run whole, beside a peer tool, as their peers do.

#include <cstddef>
#include <fcntl.h>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quiller::bench {

// A file's bytes, mapped rather than copied; empty when it cannot be read
// (an empty file is empty too).
class MappedFile {
public:
    explicit MappedFile(const char* path) {
        const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
        if (descriptor < 0)
            return;
        struct stat status {};
        if (::fstat(descriptor, &status) == 0 && status.st_size > 0) {
            void* bytes = ::mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ,
                                 MAP_PRIVATE | MAP_POPULATE, descriptor, 0);
            if (bytes != MAP_FAILED)
                m_text = std::string_view(static_cast<const char*>(bytes),
                                          static_cast<std::size_t>(status.st_size));
        }
        m_readable = status.st_size == 0 || !m_text.empty();
        ::close(descriptor);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile() {
        if (!m_text.empty())
            ::munmap(const_cast<char*>(m_text.data()), m_text.size());
    }

    bool readable() const { return m_readable; }
    std::string_view text() const { return m_text; }

private:
    std::string_view m_text;
    bool m_readable = false;
};

// Writes all of `text` to standard output; false when that fails.
inline bool writeAll(std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
        if (written <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace quiller::bench
