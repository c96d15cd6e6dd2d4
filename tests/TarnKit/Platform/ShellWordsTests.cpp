#include "TarnKit/Text/ShellWords.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace tarn {
namespace {

using Words = std::vector<std::string>;

TEST(ShellWords, CutsWordsTheWayAShellDoes) {
    const struct {
        std::string text;
        Words words;
    } cases[] = {
        {"", {}},
        {" \t\n ", {}},
        {"curl -X POST", {"curl", "-X", "POST"}},
        {"  a \t\n  b  ", {"a", "b"}},
        {"a\u00A0b\u3000c", {"a", "b", "c"}}, // Unicode blanks separate too
        {"a\\ b c", {"a b", "c"}},
        {"'say \"hi\"' \"it's\"", {"say \"hi\"", "it's"}},
        // Inside double quotes a backslash escapes only $ ` " and \.
        {"'a\\nb' \"a\\nb\" a\\nb", {"a\\nb", "a\\nb", "anb"}},
        {R"("\$ \` \" \\ \x")", {R"($ ` " \ \x)"}},
        {R"(-d "{\"a\":\"x\ny\"}")", {"-d", R"({"a":"x\ny"})"}},
        {"\"a\\\"b\" 'a\\'b'", {"a\"b", "a\\b"}},   // the last quote opens a run to the end
        {"a '' b \"\" c", {"a", "", "b", "", "c"}}, // what a program receives
        {"''", {""}},
        {"a \\", {"a"}},
        {"x'y'\"z\"", {"xyz"}},
        {"'unterminated rest  of line", {"unterminated rest  of line"}},
        {"end\\", {"end"}},
        // A backslash before a line end goes with it, joining the lines, in
        // double quotes too; single quotes and $'...' keep both.
        {"a \\\nb", {"a", "b"}},
        {"a\\\nb \"abc\\\ndef\" 's\\\nq' $'x\\\ny'", {"ab", "abcdef", "s\\\nq", "x\\\ny"}},
        {"'two\nlines'", {"two\nlines"}},
        // A backslash escapes a whole character, combining mark included.
        {"a\\ \u0301b", {"a \u0301b"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitShellWords(c.text), c.words) << c.text;
}

// Browsers' "Copy as cURL (bash)" writes $'...' whenever a value holds a
// quote or a control character.
TEST(ShellWords, ReadsANSICQuotingAsBashDoes) {
    const struct {
        std::string text;
        Words words;
    } cases[] = {
        {R"(--data-raw $'{"text":"it\'s fine"}')", {"--data-raw", R"({"text":"it's fine"})"}},
        {R"($'a\nb\tc\r\\d\"e\?')", {"a\nb\tc\r\\d\"e?"}},
        {R"($'\a\b\e\E\f\v')", {"\a\b\x1B\x1B\f\v"}},
        {R"($'\101\1012\x41\x414\u00e9\U0001F600')", {"AA2AA4\u00e9\U0001F600"}},
        {R"($'\303\251')", {"\u00e9"}}, // octal bytes that make UTF-8
        {R"($'\351')", {"\uFFFD"}},     // a byte that makes none
        {R"($'\cA\c[')", {"\x01\x1B"}},
        {R"($'\q \x \u')", {"\\q \\x \\u"}}, // unknown or empty escapes stay
        {R"($'a\0b' c)", {"a", "c"}},        // a NUL ends the string's text
        {R"($'' x$'y' "$'z'")", {"", "xy", "$'z'"}},
        {R"($"a\"b" $HOME)", {"a\"b", "$HOME"}}, // nothing is expanded
        {R"($'unterminated \' end)", {"unterminated ' end"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitShellWords(c.text), c.words) << c.text;
}

TEST(ShellWords, CrLfLineEndsSplitLikeLf) {
    const std::string lf = "curl -X PUT \\\n  -H 'A: 1' \\\n  -d 'x\ny'\n  https://x.test/a\n";
    std::string crlf;
    for (const char c : lf) {
        if (c == '\n')
            crlf.push_back('\r');
        crlf.push_back(c);
    }
    const Words expected = {"curl", "-X", "PUT", "-H", "A: 1", "-d", "x\ny", "https://x.test/a"};
    EXPECT_EQ(splitShellWords(lf), expected);
    EXPECT_EQ(splitShellWords(crlf), expected);
}

// Only a "|" the shell sees ends a command; splitShellWords keeps every "|"
// in its words, as a program started without a shell receives them.
TEST(ShellWords, APipelineIsCutWhereTheShellSeesABar) {
    const struct {
        std::string text;
        std::vector<Words> commands;
    } cases[] = {
        {"", {{}}},
        {"curl x.test", {{"curl", "x.test"}}},
        {"printf '%s' 'a|b' |\ncurl -d @- x.test",
         {{"printf", "%s", "a|b"}, {"curl", "-d", "@-", "x.test"}}},
        {"a|b", {{"a"}, {"b"}}},
        {"a\\|b \"c|d\" $'e|f'", {{"a|b", "c|d", "e|f"}}},
        {"| a ||", {{}, {"a"}, {}, {}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitShellPipeline(c.text), c.commands) << c.text;
    EXPECT_EQ(splitShellWords("a|b \\| c"), (Words{"a|b", "|", "c"}));
}

// A command list ends a command where bash does, and names the operator;
// redirections and comments are the shell's, never arguments.
TEST(ShellWords, ACommandListIsCutAtEachOperatorBashSees) {
    using Command = std::pair<Words, std::string>;
    const struct {
        std::string text;
        std::vector<Command> commands;
    } cases[] = {
        {"a 'x';b", {{{"a", "x"}, ";"}, {{"b"}, ""}}},
        {"a&&b||c&d", {{{"a"}, "&&"}, {{"b"}, "||"}, {{"c"}, "&"}, {{"d"}, ""}}},
        {"a |& b | c", {{{"a"}, "|&"}, {{"b"}, "|"}, {{"c"}, ""}}},
        {"a\n\n  \r\nb\n", {{{"a"}, "\n"}, {{"b"}, "\n"}}},
        // After an operator a line end continues the list.
        {"a &&\n b |\n c", {{{"a"}, "&&"}, {{"b"}, "|"}, {{"c"}, ""}}},
        {"a \\\n b", {{{"a", "b"}, ""}}},
        {"a ';' \";\" \\; $'&'", {{{"a", ";", ";", ";", "&"}, ""}}},
        {"a >out 2>&1 <in &>log >>more b", {{{"a", "b"}, ""}}},
        {"a x>y", {{{"a", "x"}, ""}}},
        {"a # b; c\nd#e", {{{"a"}, "\n"}, {{"d#e"}, ""}}},
        {";; a ;", {{{"a"}, ";"}}},
        // Shell syntax is read as bash reads bytes: a combining mark after a
        // quote or a blank does not hide it.
        {"a '\u0301b' \u0301c\"'\"", {{{"a", "\u0301b", "\u0301c'"}, ""}}},
    };
    for (const auto& c : cases) {
        std::vector<Command> commands;
        for (ShellCommand& command : splitShellCommands(c.text).commands)
            commands.emplace_back(std::move(command.words), std::move(command.separator));
        EXPECT_EQ(commands, c.commands) << c.text;
    }
    // Typeset quotes around a word are quotes only when asked for.
    const std::string typeset = "-H \u201CA: b\u201D -d \u2018c d\u2019 '\u201Cx y\u201D'";
    const ShellCommandList plain = splitShellCommands(typeset);
    EXPECT_EQ(plain.commands.front().words.size(), 7u);
    EXPECT_FALSE(plain.readTypographicQuotes);
    const ShellCommandList read = splitShellCommands(typeset, true);
    EXPECT_EQ(read.commands.front().words, (Words{"-H", "A: b", "-d", "c d", "\u201Cx y\u201D"}));
    EXPECT_TRUE(read.readTypographicQuotes);
}

} // namespace
} // namespace tarn
