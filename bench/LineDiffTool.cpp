// The line diff of two files as a small program, for the whole-process rows
// of bench/json-inspector-vs-peers.sh: it starts, reads, diffs and writes as
// GNU diff does, so that start-up costs about the same on both sides and the
// figures compare the diffs. Writes one row a line: "+", "-" or " ", then the
// line; exits 1 when the files differ, 0 when not, 2 on trouble.
//
// Usage: quiller_line_diff PREVIOUS CURRENT
#include "QuillerCore/Engine/JSONInspectorEngine.h"
#include "TarnKit/Base/Memory.h"
#include "ToolIO.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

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

    void write(std::string_view text) { m_failed = m_failed || !quiller::bench::writeAll(text); }

    std::string m_buffer;
    bool m_failed = false;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    // The allocation rule the application sets at its start.
    tarn::memory::keepLargeAllocationsMapped();
    const quiller::bench::MappedFile previous(argv[1]);
    const quiller::bench::MappedFile current(argv[2]);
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
