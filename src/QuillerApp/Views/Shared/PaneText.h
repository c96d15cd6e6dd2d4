#pragma once

// Text from outside (a server's output, an error quoting it) as a read-only
// pane shows it. A pane lays out each line whole, and one line of 64 KiB
// holds the window for a tenth of a second or more: lines longer than
// `longestLine` characters are broken into pieces of that length. Everything
// else is shown as it is.
//
// Threads: the GUI thread.

#include <QString>
#include <string_view>

namespace quiller {

inline constexpr qsizetype paneLineLength = 1024;

QString withShortLines(std::string_view text, qsizetype longestLine = paneLineLength);

} // namespace quiller
