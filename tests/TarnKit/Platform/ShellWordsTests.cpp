#include "TarnKit/Text/ShellWords.h"

#include <gtest/gtest.h>
#include <string>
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

} // namespace
} // namespace tarn
