// The line diff of two files as a small program, for the whole-process rows
// of bench/json-inspector-vs-peers.sh: it starts, reads, diffs and writes as
// GNU diff does, so that start-up costs about the same on both sides and the
// figures compare the diffs. Writes one row a line: "+", "-" or " ", then the
// line; exits 1 when the files differ, 0 when not, 2 on trouble.
//
// Usage: quiller_line_diff PREVIOUS CURRENT
#include "QuillerCore/Engine/JSONInspectorEngine.h"

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

// Output through one small buffer, as stdio would.
class Output {
public:
    Output() { m_buffer.reserve(kSize); }

    void append(std::string_view text) {
        if (m_buffer.size() + text.size() > kSize)
            flush();
        if (text.size() >= kSize) {
            write(text);
            return;
        }
        m_buffer.append(text);
    }
    bool failed() const { return m_failed; }
    void flush() {
        write(m_buffer);
        m_buffer.clear();
    }

private:
    static constexpr std::size_t kSize = 64 * 1024;

    void write(std::string_view text) {
        while (!m_failed && !text.empty()) {
            const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
            m_failed = written <= 0;
            text.remove_prefix(m_failed ? text.size() : static_cast<std::size_t>(written));
        }
    }

    std::string m_buffer;
    bool m_failed = false;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const MappedFile previous(argv[1]);
    const MappedFile current(argv[2]);
    if (!previous.readable() || !current.readable())
        return 2;
    bool changed = false;
    Output out;
    using Kind = quiller::DiffLineItem::Kind;
    for (const auto& row :
         quiller::JSONInspectorEngine::diffLines(previous.text(), current.text())) {
        out.append(row.kind == Kind::added ? "+" : row.kind == Kind::removed ? "-" : " ");
        out.append(row.text);
        out.append("\n");
        changed = changed || row.kind != Kind::unchanged;
    }
    out.flush();
    // The rows are not freed one by one: the process ends here.
    std::_Exit(out.failed() ? 2 : changed ? 1 : 0);
}
