// The pretty print of a file as a small program, for the whole-process rows
// of bench/json-inspector-vs-peers.sh beside `jq -S .`: it starts, reads the
// file, prints and writes as jq does, so that start-up costs about the same
// on both sides. The text goes out as it is made, in pieces, as jq writes its
// output, followed by one line break. Exits 0, or 2 on trouble.
//
// Usage: quiller_json_pretty FILE
//        quiller_json_pretty --copy-floor=N FILE
// The second form is the least any pretty printer of FILE must do: read it
// as the first does, then write N blanks (the size of its pretty text) with no
// JSON work, from one piece of memory in pieces of the size the printer hands
// over, as the printer writes its own.
#include "QuillerCore/Engine/JSONInspectorEngine.h"
#include "QuillerCore/Engine/JSONTwoPassPrinter.h"
#include "TarnKit/Base/Memory.h"
#include "ToolIO.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using quiller::bench::writeAll;

bool copyFloor(std::string_view body, std::string_view bytes) {
    std::size_t size = 0;
    if (std::from_chars(bytes.data(), bytes.data() + bytes.size(), size).ec != std::errc())
        return false;
    const std::string piece(std::min(size, quiller::JSONInspectorEngine::detail::kPrettyPieceBytes),
                            ' ');
    // The body is read, as the printer reads it.
    volatile char last = body.empty() ? '\0' : body.back();
    (void)last;
    for (std::size_t left = size; left > 0;) {
        const std::size_t run = std::min(left, piece.size());
        if (!writeAll({piece.data(), run}))
            return false;
        left -= run;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    constexpr std::string_view floorOption = "--copy-floor=";
    const bool floor = argc == 3 && std::string_view(argv[1]).starts_with(floorOption);
    if (argc != 2 && !floor)
        return 2;
    // The allocation rule the application sets at its start.
    tarn::memory::keepLargeAllocationsMapped();
    const quiller::bench::MappedFile body(argv[argc - 1]);
    if (!body.readable())
        return 2;
    bool written = true;
    if (floor) {
        written = copyFloor(body.text(), std::string_view(argv[1]).substr(floorOption.size()));
    } else {
        quiller::JSONInspectorEngine::prettyPrint(body.text(), [&written](std::string_view piece) {
            written = written && writeAll(piece);
        });
        written = written && writeAll("\n");
    }
    // Nothing is freed one by one: the process ends here.
    std::_Exit(written ? 0 : 2);
}
