// Pasted commands written for the shells of Windows: cmd.exe, as a browser's
// "Copy as cURL (cmd)" writes them, and PowerShell, as its documentation
// writes curl.exe commands. Each is cut into commands and words by its own
// rules; reading one by bash's would send a request made of another
// dialect's quoting.
#include "QuillerCore/Engine/CurlCodecEngine.h"
#include "TarnKit/Text/UnicodeText.h"

#include <utility>

namespace quiller::CurlCodecEngine::detail {
namespace {

// CR LF counts as LF.
std::string withLineFeeds(std::string_view text) {
    std::string joined;
    joined.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!text.substr(i).starts_with("\r\n"))
            joined.push_back(text[i]);
    }
    return joined;
}

// Collects words and commands as a reader of either shell finds them.
class CommandCollector {
public:
    CommandCollector() { m_list.commands.emplace_back(); }

    void append(std::string_view text) {
        m_word.append(text);
        m_inWord = true;
    }
    void append(char c) {
        m_word.push_back(c);
        m_inWord = true;
    }
    // A quote begins a word even when it stays empty.
    void beginWord() { m_inWord = true; }
    bool inWord() const { return m_inWord; }

    void endWord() {
        if (!m_inWord)
            return;
        // A pasted text may hold bytes that are no UTF-8; a word is text.
        if (!tarn::text::isValidUTF8(m_word))
            m_word = tarn::text::repairUTF8(m_word);
        m_list.commands.back().words.push_back(std::move(m_word));
        m_word.clear();
        m_inWord = false;
    }
    void endCommand(std::string_view separator) {
        endWord();
        if (m_list.commands.back().words.empty())
            return;
        m_list.commands.back().separator = std::string(separator);
        m_list.commands.emplace_back();
    }
    void readTypographicQuotes() { m_list.readTypographicQuotes = true; }

    tarn::ShellCommandList finish() && {
        endWord();
        if (m_list.commands.back().words.empty())
            m_list.commands.pop_back();
        return std::move(m_list);
    }

private:
    tarn::ShellCommandList m_list;
    std::string m_word;
    bool m_inWord = false;
};

// --- cmd.exe -------------------------------------------------------------------

// The arguments a program built with the C runtime receives from its command
// line: blanks separate outside quotes, a quote toggles them ("" inside
// quotes is one quote), and backslashes are literal except before a quote,
// where each pair is one backslash and an odd one escapes the quote.
void splitRuntimeArguments(std::string_view line, CommandCollector& words) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\') {
            std::size_t end = i;
            while (end < line.size() && line[end] == '\\')
                ++end;
            const std::size_t count = end - i;
            if (end < line.size() && line[end] == '"') {
                words.append(std::string(count / 2, '\\'));
                if (count % 2 == 1) {
                    words.append('"');
                    i = end;
                } else {
                    i = end - 1;
                }
            } else {
                words.append(std::string(count, '\\'));
                i = end - 1;
            }
        } else if (c == '"') {
            if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                words.append('"');
                ++i;
            } else {
                quoted = !quoted;
                words.beginWord();
            }
        } else if ((c == ' ' || c == '\t') && !quoted) {
            words.endWord();
        } else {
            words.append(c);
        }
    }
}

// cmd.exe first takes away its own escapes ("^x" is x, "^" and a line end
// join the lines) and cuts the text at "&", "&&", "|", "||" and line ends
// outside its quotes; what remains of each command is the line curl.exe
// parses.
tarn::ShellCommandList splitCmdCommands(std::string_view text) {
    const std::string joined = withLineFeeds(text);
    CommandCollector commands;
    std::string line;
    bool quoted = false;
    const auto endLine = [&](std::string_view separator) {
        splitRuntimeArguments(line, commands);
        line.clear();
        quoted = false;
        commands.endCommand(separator);
    };
    for (std::size_t i = 0; i < joined.size(); ++i) {
        const char c = joined[i];
        const char next = i + 1 < joined.size() ? joined[i + 1] : '\0';
        if (c == '\n') {
            endLine("\n");
        } else if (quoted) {
            quoted = c != '"';
            line.push_back(c);
        } else if (c == '^') {
            // A line end after "^" goes, and the first character of the next
            // line is taken as it stands: a second line end stays in the text.
            std::size_t escaped = i + 1;
            if (next == '\n')
                ++escaped;
            if (escaped < joined.size())
                line.push_back(joined[escaped]);
            i = escaped;
        } else if (c == '"') {
            quoted = true;
            line.push_back(c);
        } else if (c == '&' || c == '|') {
            const bool doubled = next == c;
            endLine(doubled ? std::string{c, c} : std::string{c});
            i += doubled ? 1 : 0;
        } else {
            line.push_back(c);
        }
    }
    splitRuntimeArguments(line, commands);
    return std::move(commands).finish();
}

// --- PowerShell ----------------------------------------------------------------

bool isPowerShellDoubleQuote(std::string_view c) {
    return c == "\"" || c == "\u201C" || c == "\u201D" || c == "\u201E";
}

bool isPowerShellSingleQuote(std::string_view c) {
    return c == "'" || c == "\u2018" || c == "\u2019" || c == "\u201A" || c == "\u201B";
}

// What a backquote escape stands for in PowerShell.
std::string_view powerShellEscape(std::string_view c) {
    static constexpr std::pair<std::string_view, std::string_view> escapes[] = {
        {"n", "\n"}, {"r", "\r"}, {"t", "\t"}, {"a", "\a"},
        {"b", "\b"}, {"f", "\f"}, {"v", "\v"}, {"e", "\x1B"},
    };
    for (const auto& [letter, meaning] : escapes) {
        if (c == letter)
            return meaning;
    }
    return c;
}

// PowerShell's quoting in argument mode: '...' is literal with '' as one
// quote; "..." knows backquote escapes and "" as one quote; a backquote
// before a line end continues the line. Typeset quotes are quotes to it.
// "$name" is not expanded here, as nothing in a pasted command is.
tarn::ShellCommandList splitPowerShellCommands(std::string_view text) {
    const std::string joined = withLineFeeds(text);
    const std::vector<std::string_view> characters = tarn::shellCharacters(joined);
    CommandCollector commands;
    enum class Quote { none, single, double_ } quote = Quote::none;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const std::string_view c = characters[i];
        const std::string_view next = i + 1 < characters.size() ? characters[i + 1] : "";
        // Inside quotes, a doubled closing quote stands for one; one alone
        // closes them.
        const auto quoted = [&](bool (*closes)(std::string_view)) {
            if (closes(c) && closes(next)) {
                commands.append(next);
                ++i;
            } else if (closes(c)) {
                quote = Quote::none;
            } else {
                commands.append(c);
            }
        };
        if (quote == Quote::single) {
            quoted(isPowerShellSingleQuote);
            continue;
        }
        if (c == "`") {
            if (next == "\n") {
                // A continuation inside quotes keeps the line end.
                if (quote == Quote::double_)
                    commands.append(next);
                else
                    commands.endWord();
            } else if (!next.empty()) {
                commands.append(powerShellEscape(next));
            }
            ++i;
            continue;
        }
        if (quote == Quote::double_) {
            quoted(isPowerShellDoubleQuote);
            continue;
        }
        if (isPowerShellSingleQuote(c) || isPowerShellDoubleQuote(c)) {
            quote = isPowerShellSingleQuote(c) ? Quote::single : Quote::double_;
            if (c != "'" && c != "\"")
                commands.readTypographicQuotes();
            commands.beginWord();
        } else if (c == "\n" || c == ";") {
            commands.endCommand(c);
        } else if (c == "|" || (c == "&" && next == "&")) {
            const bool doubled = next == c;
            commands.endCommand(doubled ? std::string(c) + std::string(c) : std::string(c));
            i += doubled ? 1 : 0;
        } else if (c == "&" && !commands.inWord()) {
            // The call operator in front of a program name.
            continue;
        } else if (c == "#" && !commands.inWord()) {
            while (i + 1 < characters.size() && characters[i + 1] != "\n")
                ++i;
        } else if (c == " " || c == "\t") {
            commands.endWord();
        } else {
            commands.append(c);
        }
    }
    return std::move(commands).finish();
}

} // namespace

CommandShell shellOf(std::string_view text) {
    // Outside bash's quotes (inside them they are text, as in a body), a
    // text of another shell shows marks bash has no use for: cmd's "^" before
    // a line end or before a quote ("^\"https://...^\""), PowerShell's
    // backquote before a line end.
    enum class Quote { none, single, double_, ansi } quote = Quote::none;
    bool backquoteLineEnd = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const std::string_view rest = text.substr(i + 1);
        const bool beforeLineEnd = rest.starts_with('\n') || rest.starts_with("\r\n");
        switch (quote) {
        case Quote::single:
            quote = c == '\'' ? Quote::none : quote;
            continue;
        case Quote::double_:
        case Quote::ansi:
            if (c == '\\')
                ++i;
            else if (c == (quote == Quote::ansi ? '\'' : '"'))
                quote = Quote::none;
            continue;
        case Quote::none:
            break;
        }
        if (c == '\\') {
            ++i;
        } else if (c == '\'') {
            quote = Quote::single;
        } else if (c == '"') {
            quote = Quote::double_;
        } else if (c == '$' && rest.starts_with('\'')) {
            quote = Quote::ansi;
            ++i;
        } else if (c == '^' && (beforeLineEnd || rest.starts_with('"'))) {
            return CommandShell::cmd;
        } else if (c == '`' && beforeLineEnd) {
            backquoteLineEnd = true;
        }
    }
    return backquoteLineEnd ? CommandShell::powerShell : CommandShell::bash;
}

tarn::ShellCommandList splitCommands(std::string_view text, CommandShell shell) {
    switch (shell) {
    case CommandShell::cmd:
        return splitCmdCommands(text);
    case CommandShell::powerShell:
        return splitPowerShellCommands(text);
    case CommandShell::bash:
        break;
    }
    return tarn::splitShellCommands(text, true);
}

} // namespace quiller::CurlCodecEngine::detail
