#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarn {

// Cuts a command line into words the way a POSIX shell (bash) cuts a simple
// command: single quotes, double quotes (inside which a backslash escapes
// only "$", "`", "\"" and "\", and is kept before anything else), ANSI-C
// quoting ($'...' with the escapes of C, octal, \x, \u, \U and \c), $"..." as
// double quotes, and backslash escapes. A backslash before a line end is a
// line continuation: both go and the lines join, in double quotes too, but
// single quotes and $'...' keep them. Unicode blanks separate words too.
// Nothing is expanded: "$name" stays as written. A quoted empty argument (''
// or "") stays an empty word, as a program would receive it. CR LF line ends
// count as LF. Unterminated quotes and a trailing backslash are not errors.
// Bytes an escape makes that are no UTF-8 come out as U+FFFD, so every word
// is text.
[[nodiscard]] std::vector<std::string> splitShellWords(std::string_view commandLine);

// The characters shell syntax is read by: code points, as bash reads bytes, so
// that a combining mark after a quote or a blank never hides it.
[[nodiscard]] std::vector<std::string_view> shellCharacters(std::string_view text);

// The commands of a pipeline ("a | b"), each cut into words as
// splitShellWords cuts one, where an unquoted, unescaped "|" ends a command as
// bash reads it ("a|b" is two commands; "'|'" is a word). Always at least one
// command; a command may have no words ("| b", "a || b").
[[nodiscard]] std::vector<std::vector<std::string>>
splitShellPipeline(std::string_view commandLine);

// One simple command of a command list, and the operator that ended it.
struct ShellCommand {
    std::vector<std::string> words;
    // ";", "&", "&&", "||", "|", "|&" or "\n"; empty for the last command.
    std::string separator;
};

// The commands of a command list as bash reads it: an unquoted, unescaped
// ";", "&", "&&", "||", "|", "|&" or line end ends a command and the word
// before it ("a;b" is two commands). A line end right after "|", "&&" or "||"
// only continues the list. Redirections ("> out", "2>&1", "<in", "&>log")
// go with their targets, and a "#" that starts a word comments out the rest
// of its line. Commands without words are left out. With
// `typographicQuotes`, a word may also be quoted the way typesetting writes
// quotes ("\u201C...\u201D" as "...", "\u2018...\u2019" as '...'), and
// `readTypographicQuotes` says whether one was.
struct ShellCommandList {
    std::vector<ShellCommand> commands;
    bool readTypographicQuotes = false;
};
[[nodiscard]] ShellCommandList splitShellCommands(std::string_view commandLine,
                                                  bool typographicQuotes = false);

} // namespace tarn
