#include "TarnKit/Text/ShellWords.h"

#include "TarnKit/Text/UnicodeText.h"

#include <utility>

namespace tarn {
namespace {

char32_t firstCodePoint(std::string_view character) {
    const auto lead = static_cast<unsigned char>(character.front());
    if (lead < 0x80)
        return lead;
    return text::decodeUTF8(character).front();
}

// CR LF counts as LF.
std::string withLineFeeds(std::string_view commandLine) {
    std::string joined;
    joined.reserve(commandLine.size());
    for (std::size_t i = 0; i < commandLine.size(); ++i) {
        if (commandLine.substr(i).starts_with("\r\n"))
            continue;
        joined.push_back(commandLine[i]);
    }
    return joined;
}

int digitValue(std::string_view character, int base) {
    if (character.size() != 1)
        return -1;
    const char c = character.front();
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    return value < base ? value : -1;
}

// Reads one escape of an ANSI-C quoted string ($'...'), whose backslash
// stands at `characters[at]`, and appends what it stands for to `word`.
// Returns the index of its last character; sets `endsString` for a NUL,
// which ends the string's text as it does in the shell.
std::size_t readANSIEscape(const std::vector<std::string_view>& characters, std::size_t at,
                           std::string& word, bool& endsString) {
    if (at + 1 >= characters.size()) {
        word.push_back('\\');
        return at;
    }
    const std::string_view escaped = characters[at + 1];
    // Up to `maxDigits` digits of `base` after the letter (or, for octal,
    // starting at it); the value they make.
    const auto number = [&](std::size_t first, int base, int maxDigits, std::size_t& last) {
        std::uint32_t value = 0;
        last = first - 1;
        for (std::size_t i = first;
             i < characters.size() && static_cast<int>(i - first) < maxDigits; ++i) {
            const int digit = digitValue(characters[i], base);
            if (digit < 0)
                break;
            value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
            last = i;
        }
        return value;
    };
    const auto appendByte = [&](std::uint32_t value) {
        if ((value & 0xFF) == 0)
            endsString = true;
        else
            word.push_back(static_cast<char>(value & 0xFF));
    };

    // The escapes that stand for one character of their own.
    constexpr std::string_view letters = "abeEfnrtv\\'\"?";
    constexpr std::string_view meanings = "\a\b\x1B\x1B\f\n\r\t\v\\'\"?";
    if (escaped.size() == 1) {
        if (const std::size_t letter = letters.find(escaped.front());
            letter != std::string_view::npos) {
            word.push_back(meanings[letter]);
            return at + 1;
        }
        switch (escaped.front()) {
        case 'c':
            if (at + 2 < characters.size() && characters[at + 2].size() == 1) {
                appendByte(static_cast<unsigned char>(characters[at + 2].front()) & 0x1F);
                return at + 2;
            }
            break;
        case 'x':
        case 'u':
        case 'U': {
            const int maxDigits = escaped.front() == 'x' ? 2 : escaped.front() == 'u' ? 4 : 8;
            std::size_t last = 0;
            const std::uint32_t value = number(at + 2, 16, maxDigits, last);
            if (last < at + 2)
                break; // no digits: kept as written
            if (escaped.front() == 'x')
                appendByte(value);
            else if (value == 0)
                endsString = true;
            else
                text::appendUTF8(word, value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF)
                                           ? static_cast<char32_t>(value)
                                           : U'\uFFFD');
            return last;
        }
        default:
            if (digitValue(escaped, 8) >= 0) {
                std::size_t last = 0;
                appendByte(number(at + 1, 8, 3, last));
                return last;
            }
            break;
        }
    }
    // Any other escape stays as written, backslash included.
    word.push_back('\\');
    word.append(escaped);
    return at + 1;
}

// Inside double quotes a backslash escapes only these; before anything else
// it is an ordinary character.
bool escapesInDoubleQuotes(std::string_view character) {
    return character == "$" || character == "`" || character == "\"" || character == "\\";
}

} // namespace

std::vector<std::string_view> shellCharacters(std::string_view text) {
    std::vector<std::string_view> characters;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = text::decodeAt(text, i).length;
        characters.push_back(text.substr(i, length));
        i += length;
    }
    return characters;
}

namespace {

enum class Operators {
    // Every character but quotes, escapes and blanks belongs to a word.
    none,
    // "|" ends a command.
    pipes,
    // The operators of a command list end a command, redirections and
    // comments go.
    commandList,
};

// Whether `word` is all digits: the file descriptor of a redirection ("2>").
bool isDescriptor(std::string_view word) {
    return !word.empty() && word.find_first_not_of("0123456789") == std::string_view::npos;
}

// The commands, cut as splitShellWords describes, with the operators of
// `operators`.
ShellCommandList splitCommands(std::string_view commandLine, Operators operators,
                               bool typographicQuotes) {
    const std::string joined = withLineFeeds(commandLine);
    const std::vector<std::string_view> characters = shellCharacters(joined);
    ShellCommandList list;
    list.commands.emplace_back();
    std::string word;
    // A word has begun once a character or a quote belongs to it: '' makes an
    // empty word, a run of blanks makes none.
    bool inWord = false;
    bool inSingleQuotes = false;
    bool inDoubleQuotes = false;
    bool inANSIQuotes = false;
    bool ansiStringEnded = false;
    // What closes the quotes now open: typeset quotes close with their own.
    std::string_view singleQuoteEnd = "'";
    std::string_view doubleQuoteEnd = "\"";
    // The next word is the target of a redirection, not an argument.
    bool redirectionTarget = false;
    // Escapes can make bytes that are no UTF-8 ($'\351'); a word is text.
    const auto endWord = [&] {
        if (!text::isValidUTF8(word))
            word = text::repairUTF8(word);
        if (!redirectionTarget)
            list.commands.back().words.push_back(std::move(word));
        redirectionTarget = false;
        word.clear();
        inWord = false;
    };
    const auto endCommand = [&](std::string_view separator) {
        if (inWord)
            endWord();
        redirectionTarget = false;
        if (operators == Operators::pipes) {
            list.commands.emplace_back();
            return;
        }
        if (list.commands.back().words.empty())
            return;
        list.commands.back().separator = std::string(separator);
        list.commands.emplace_back();
    };
    const bool readsLists = operators == Operators::commandList;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const std::string_view character = characters[i];
        const std::string_view next = i + 1 < characters.size() ? characters[i + 1] : "";
        if (inSingleQuotes) {
            if (character == singleQuoteEnd)
                inSingleQuotes = false;
            else
                word.append(character);
        } else if (inANSIQuotes) {
            if (character == "'") {
                inANSIQuotes = false;
            } else if (character == "\\") {
                std::string decoded;
                bool endsString = false;
                i = readANSIEscape(characters, i, decoded, endsString);
                if (!ansiStringEnded)
                    word.append(decoded);
                ansiStringEnded = ansiStringEnded || endsString;
            } else if (!ansiStringEnded) {
                word.append(character);
            }
        } else if (inDoubleQuotes) {
            // A backslash before a line end is a line continuation: the
            // shell removes both, inside double quotes as outside quotes.
            if (character == "\\" && next == "\n") {
                ++i;
            } else if (character == "\\" && escapesInDoubleQuotes(next)) {
                word.append(next);
                ++i;
            } else if (character == doubleQuoteEnd) {
                inDoubleQuotes = false;
            } else {
                word.append(character);
            }
        } else if (character == "\\") {
            // A backslash at the very end escapes nothing and is dropped; one
            // before a line end joins the lines without a word break.
            if (next == "\n") {
                ++i;
            } else if (!next.empty()) {
                word.append(next);
                inWord = true;
                ++i;
            }
        } else if (character == "'") {
            inSingleQuotes = true;
            singleQuoteEnd = "'";
            inWord = true;
        } else if (character == "\"") {
            inDoubleQuotes = true;
            doubleQuoteEnd = "\"";
            inWord = true;
        } else if (character == "$" && (next == "'" || next == "\"")) {
            // $'...' decodes C escapes; $"..." is a double-quoted string
            // (translated by the shell's locale, which changes nothing here).
            inANSIQuotes = next == "'";
            ansiStringEnded = false;
            inDoubleQuotes = next == "\"";
            doubleQuoteEnd = "\"";
            inWord = true;
            ++i;
        } else if (typographicQuotes && !inWord &&
                   (character == "\u201C" || character == "\u201E" || character == "\u2018")) {
            const bool single = character == "\u2018";
            (single ? inSingleQuotes : inDoubleQuotes) = true;
            (single ? singleQuoteEnd : doubleQuoteEnd) = single ? "\u2019" : "\u201D";
            list.readTypographicQuotes = true;
            inWord = true;
        } else if (readsLists && character == "\n") {
            // A line end after "|", "&&" or "||" continues the list.
            endCommand("\n");
        } else if (readsLists && character == "#" && !inWord) {
            while (i + 1 < characters.size() && characters[i + 1] != "\n")
                ++i;
        } else if (readsLists && character == ";") {
            endCommand(";");
        } else if (readsLists &&
                   (character == ">" || character == "<" || (character == "&" && next == ">"))) {
            // "2>" names the descriptor it redirects, which is no argument.
            if (inWord && isDescriptor(word)) {
                word.clear();
                inWord = false;
            }
            if (inWord)
                endWord();
            if (character == "&")
                ++i;
            // ">>", ">&", "<&", "<>", ">|", "<<" are one operator.
            const std::string_view after = i + 1 < characters.size() ? characters[i + 1] : "";
            if (after == ">" || after == "&" || after == "|" || after == "<")
                ++i;
            redirectionTarget = true;
        } else if (readsLists && character == "&") {
            endCommand(next == "&" ? "&&" : "&");
            i += next == "&" ? 1 : 0;
        } else if (character == "|" && operators != Operators::none) {
            const bool twoCharacters = readsLists && (next == "|" || next == "&");
            endCommand(twoCharacters ? "|" + std::string(next) : "|");
            i += twoCharacters ? 1 : 0;
        } else if (text::isWhitespaceOrNewline(firstCodePoint(character))) {
            if (inWord)
                endWord();
        } else {
            word.append(character);
            inWord = true;
        }
    }
    if (inWord)
        endWord();
    if (readsLists && list.commands.back().words.empty())
        list.commands.pop_back();
    return list;
}

std::vector<std::vector<std::string>> wordsOf(ShellCommandList list) {
    std::vector<std::vector<std::string>> commands;
    for (ShellCommand& command : list.commands)
        commands.push_back(std::move(command.words));
    return commands;
}

} // namespace

std::vector<std::string> splitShellWords(std::string_view commandLine) {
    return std::move(splitCommands(commandLine, Operators::none, false).commands.front().words);
}

std::vector<std::vector<std::string>> splitShellPipeline(std::string_view commandLine) {
    return wordsOf(splitCommands(commandLine, Operators::pipes, false));
}

ShellCommandList splitShellCommands(std::string_view commandLine, bool typographicQuotes) {
    return splitCommands(commandLine, Operators::commandList, typographicQuotes);
}

} // namespace tarn
