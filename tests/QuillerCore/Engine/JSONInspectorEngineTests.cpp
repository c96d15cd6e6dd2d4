#include "QuillerCore/Engine/JSONInspectorEngine.h"
#include "QuillerCore/Engine/JSONPathScan.h"
#include "QuillerCore/Engine/JSONTwoPassPrinter.h"
#include "TarnKit/Text/UnicodeText.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace quiller {
namespace {

using JSONInspectorEngine::evaluateAssertions;
using JSONInspectorEngine::extractJSONPath;
using JSONInspectorEngine::prettyPrint;
using Kind = DiffLineItem::Kind;

std::string nested(std::size_t depth, std::string_view inner) {
    return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

// --- Pretty printing -------------------------------------------------------------------

TEST(PrettyPrint, WritesContainersAsPrettyJSONWithSortedKeys) {
    const struct {
        std::string body;
        std::string expected;
    } cases[] = {
        {R"({"b":1,"a":[true,null]})", "{\n  \"a\" : [\n    true,\n    null\n  ],\n  \"b\" : 1\n}"},
        {" [1, {\"x\": []}, {}]\n", "[\n  1,\n  {\n    \"x\" : []\n  },\n  {}\n]"},
        // Keys in code-point order: upper case before lower case, non-ASCII last.
        {R"({"é":1,"b":2,"B":3,"aa":4,"a":5,"":6})",
         "{\n  \"\" : 6,\n  \"B\" : 3,\n  \"a\" : 5,\n  \"aa\" : 4,\n  \"b\" : 2,\n  \"é\" : 1\n}"},
        // Of duplicate keys the last counts.
        {R"({"a":1,"b":0,"a":2})", "{\n  \"a\" : 2,\n  \"b\" : 0\n}"},
        {R"(["a/b","q\"uote","line\nbreak","\u00e9\ud83d\ude00","\u0001"])",
         "[\n  \"a\\/b\",\n  \"q\\\"uote\",\n  \"line\\nbreak\",\n  \"é😀\",\n  \"\\u0001\"\n]"},
        // Integers stay integers at any size a 64-bit integer holds; integral
        // doubles lose their point; other doubles take their shortest form.
        {"[1.0,1e2,-0,18446744073709551615,-9223372036854775808,0.1,-2.5,1.5e300]",
         "[\n  1,\n  100,\n  0,\n  18446744073709551615,\n  -9223372036854775808,\n  0.1,\n  "
         "-2.5,\n"
         "  1.5e+300\n]"},
        // Integers beyond 64 bits are JSON too: they are read as doubles.
        {R"({"z":123456789012345678901234567890,"a":[7]})",
         "{\n  \"a\" : [\n    7\n  ],\n  \"z\" : 1.2345678901234568e+29\n}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(prettyPrint(c.body), c.expected) << c.body;
}

TEST(PrettyPrint, ReturnsEverythingElseAsItsOwnText) {
    const struct {
        std::string body;
        std::string expected;
    } cases[] = {
        {"42", "42"},
        {"\"ok\"", "\"ok\""},
        {" true\n", " true\n"},
        {"null", "null"},
        {"", ""},
        {"{\"a\":1", "{\"a\":1"},
        {"[1,]", "[1,]"},
        {"[1e400]", "[1e400]"},
        {"plain text", "plain text"},
        // Invalid UTF-8 is not JSON, and each maximal invalid sequence becomes
        // one U+FFFD.
        {"ab\xFF\xC3(", "ab\uFFFD\uFFFD("},
        {"{\"a\":\"\xE2\x82\"}", "{\"a\":\"\uFFFD\"}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(prettyPrint(c.body), c.expected) << c.body;
}

TEST(PrettyPrint, NestingDeeperThan512IsNotJSON) {
    // 512 levels are JSON whether or not the innermost container holds a value.
    EXPECT_NE(prettyPrint(nested(512, "1")), nested(512, "1"));
    EXPECT_NE(prettyPrint(nested(512, "")), nested(512, ""));
    std::string objects;
    for (int i = 0; i < 512; ++i)
        objects += "{\"k\":";
    objects += "1" + std::string(512, '}');
    EXPECT_NE(prettyPrint(objects), objects);
    // One more level, also an empty one, and the body is plain text.
    EXPECT_EQ(prettyPrint(nested(513, "1")), nested(513, "1"));
    EXPECT_EQ(prettyPrint(nested(513, "")), nested(513, ""));
    EXPECT_EQ(prettyPrint("[" + nested(513, "") + ",1]"), "[" + nested(513, "") + ",1]");
    EXPECT_EQ(prettyPrint(nested(100'000, "")), nested(100'000, ""));
}

// Bodies are printed in two passes over their bytes, never from a parsed
// document; the suite's writer over a parsed document is the reference they
// must match byte for byte, refusals included.
std::string parsedWay(const std::string& body) {
    return JSONInspectorEngine::detail::prettyPrintFromDocument(body);
}
std::string twoPassWay(const std::string& body) {
    return prettyPrint(body);
}

TEST(PrettyPrint, TwoPassesWriteWhatTheParsedDocumentWrites) {
    using namespace std::string_literals;
    std::string deepObjects;
    for (int i = 0; i < 512; ++i)
        deepObjects += "{\"k\":";
    deepObjects += "1" + std::string(512, '}');
    const struct {
        std::string body;
        bool isJSON;
    } cases[] = {
        {R"( {"b":[1,{"y":2,"x":[]}],"a":{}} )", true},
        {"\t\r\n[1 , 2 ,\n{ } ,[ ]]\n\n", true},
        // Duplicates, also spelled with escapes; the last counts.
        {R"({"a":1,"b":0,"a":2,"a\u0062":3,"ab":4,"\u0061":5})", true},
        {R"({"ab":4,"a\u0062":3,"":1,"\u0000":2,"a\u0000b":3})", true},
        {R"(["\"\\\/\b\f\n\r\t","\u00e9\uD83D\uDE00","\u001f\u007f","é😀"])", true},
        // Integers at the edges of 64 bits, beyond them, and in floating form.
        {"[0,-0,-0.0,-0e0,9223372036854775807,9223372036854775808,18446744073709551615,"
         "18446744073709551616,-9223372036854775808,-9223372036854775809,"
         "-18446744073709551616,123456789012345678901234567890,9007199254740993.0]",
         true},
        {"[1e-400,-1e-400,4e-324,2e-324,2.4703282292062328e-324,1.7976931348623158e308,"
         "0.1000000000000000055511151231257827021181583404541015625,1E5,-1.5e-3,1e+2,"
         "0e999999999999999999999,1e-999999999999999999999,0.0000000000001e320]",
         true},
        {"[1" + std::string(400, '0') + "e-100," + "0." + std::string(1000, '0') + "1e309]", true},
        {"[1e400]", false},
        {"[-1.7976931348623159e308]", false},
        {"[1" + std::string(309, '0') + "]", false},
        {"[1e400,123456789012345678901234567890]", false},
        {"[01]", false},
        {"[1.]", false},
        {"[.5]", false},
        {"[-]", false},
        {"[+1]", false},
        {"[1e]", false},
        {"[1x]", false},
        {"[truex]", false},
        {"[nul]", false},
        // Surrogates come in pairs or not at all.
        {R"(["\ud800"])", false},
        {R"(["\udc00"])", false},
        {R"(["\ud800\u0041"])", false},
        {R"(["\ud800\ud800"])", false},
        {R"(["\ud800\udc0"])", false},
        {R"(["\x"])", false},
        {R"(["\u12"])", false},
        {"[\"\x01\"]", false},
        {"[\"a\0b\"]"s, false},
        {"[1]\0"s, false},
        // A NUL ends nothing, also where a number beyond 64 bits has the
        // document read by the general parser.
        {"[123456789012345678901234567890]\0 x"s, false},
        {"[1,\0 2]"s, false},
        {"\xEF\xBB\xBF[1]", false},
        {"[\"\xED\xA0\x80\"]", false},
        {"[\"\xC0\x80\"]", false},
        {"{\"\xFF\":1}", false},
        {"[1]\xFF", false},
        {"{\"a\"}", false},
        {"{\"a\":}", false},
        {"{1:2}", false},
        {"{\"a\":1,}", false},
        {"[1,]", false},
        {"[,]", false},
        {"[1][2]", false},
        {"[1] x", false},
        {"{\"a\":1", false},
        {"[\"open", false},
        {"[", false},
        // Bare scalars are left as they are.
        {"42", false},
        {"\"text\"", false},
        {" true ", false},
        {"", false},
        {"   ", false},
        {nested(512, "1"), true},
        {nested(512, ""), true},
        {deepObjects, true},
        {nested(513, ""), false},
        {"[" + nested(512, "") + ",1]", false},
        {nested(100'000, ""), false},
    };
    for (const auto& c : cases) {
        const std::string parsed = parsedWay(c.body);
        EXPECT_EQ(twoPassWay(c.body), parsed) << c.body.substr(0, 120);
        EXPECT_EQ(parsed != tarn::text::repairUTF8(c.body), c.isJSON) << c.body.substr(0, 120);
    }
}

std::vector<std::string> splitAt(std::string_view text) {
    std::vector<std::string> parts;
    for (std::size_t end = text.find('|'); end != std::string_view::npos; end = text.find('|')) {
        parts.emplace_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    parts.emplace_back(text);
    return parts;
}

// Random documents: nesting, keys with escapes and duplicates, numbers of every
// kind, text beyond ASCII, and now and then a byte broken.
class RandomJSON {
public:
    explicit RandomJSON(std::uint32_t seed) : m_random(seed) {}

    std::string document() {
        std::string out;
        blank(out);
        container(out, 0, pick(2) == 0);
        blank(out);
        if (pick(8) == 0 && !out.empty()) {
            static const char breakers[] = {'\0', '"', '\\', ',', '}', ']', '\x80', 'x', '-', '.'};
            out[pick(out.size())] = breakers[pick(sizeof breakers)];
        }
        return out;
    }

private:
    std::size_t pick(std::size_t bound) {
        return std::uniform_int_distribution<std::size_t>(0, bound - 1)(m_random);
    }

    void blank(std::string& out) {
        static const char* const blanks[] = {"", "", "", " ", "\n  ", "\t", "\r\n"};
        out += blanks[pick(std::size(blanks))];
    }

    void value(std::string& out, int depth) {
        switch (pick(depth < 5 ? 6 : 5)) {
        case 0:
            string(out);
            return;
        case 1:
        case 2:
            number(out);
            return;
        case 3: {
            static const char* const literals[] = {"true", "false", "null"};
            out += literals[pick(3)];
            return;
        }
        case 4:
            string(out);
            return;
        default:
            container(out, depth + 1, pick(2) == 0);
            return;
        }
    }

    void container(std::string& out, int depth, bool isObject) {
        out += isObject ? '{' : '[';
        const std::size_t count = pick(6);
        for (std::size_t i = 0; i < count; ++i) {
            out += i ? "," : "";
            blank(out);
            if (isObject) {
                // Few distinct keys, so that duplicates are common.
                static const std::vector<std::string> keys = splitAt(
                    R"("a"|"b"|"\u0061"|"ab"|"a\u0062"|""|"\u0000"|"\ud83d\ude00"|"😀"|"é"|"\u00e9"|"B")"
                    R"(|"a\nb"|"a\/")");
                out += keys[pick(keys.size())];
                blank(out);
                out += ':';
                blank(out);
            }
            value(out, depth);
            blank(out);
        }
        out += isObject ? '}' : ']';
    }

    void string(std::string& out) {
        // Plain, escaped and beyond ASCII; surrogates in pairs.
        static const std::vector<std::string> pieces = splitAt(
            R"(a|Z| |é|😀|\"|\\|\/|/|\b|\t|\n|\r|\u0000|\u001F|\u00e9|\uFFFF|\ud83d\ude00|\uDBFF\uDFFF)"
            "|\x7F");
        out += '"';
        for (std::size_t i = pick(5); i > 0; --i)
            out += pieces[pick(pieces.size())];
        out += '"';
    }

    void number(std::string& out) {
        // Where integers end, where doubles end, and forms that read alike.
        static const std::vector<std::string> edges =
            splitAt("0|-0|-0.0|9223372036854775807|9223372036854775808|-9223372036854775808|"
                    "-9223372036854775809|18446744073709551615|18446744073709551616|"
                    "123456789012345678901234567890|1e308|1.8e308|1e-400|-1e-400|5e-324|2.5e-324|"
                    "9007199254740993|0.1|1E+2|-2.5e-3|1e400");
        if (pick(3) == 0) {
            out += edges[pick(edges.size())];
            return;
        }
        if (pick(2) == 0)
            out += '-';
        out += std::to_string(1 + pick(999'999));
        if (pick(2) == 0)
            out += "." + std::to_string(pick(1000));
        if (pick(3) == 0)
            out += (pick(2) ? "e" : "E") + std::string(pick(2) ? "-" : "+") +
                   std::to_string(pick(330));
    }

    std::mt19937 m_random;
};

TEST(PrettyPrint, TwoPassesAgreeWithTheParsedDocumentOnRandomDocuments) {
    RandomJSON random(20240611);
    std::size_t json = 0;
    for (int i = 0; i < 4000; ++i) {
        const std::string body = random.document();
        const std::string parsed = parsedWay(body);
        ASSERT_EQ(twoPassWay(body), parsed) << body;
        json += parsed != tarn::text::repairUTF8(body);
    }
    // Most documents are JSON, so that both ways really write.
    EXPECT_GT(json, 2000U);
}

// Most numbers are written as the body has them, without reading them; the
// rest through a double. Both must give the writer's text, at the edges of
// where the shortcut holds: 15 significant digits, trailing zeros, and where a
// small fraction is shorter in scientific form.
TEST(PrettyPrint, TwoPassesWriteNumbersAsTheParsedDocumentDoes) {
    const std::vector<std::string> numbers =
        splitAt("0|-0|7|-7|999999999999999999|-999999999999999999|1000000000000000000|"
                "9223372036854775807|-9223372036854775808|0.5|-0.5|1.25|1.50|12.0|100.25|"
                "123456789012345.5|12345678901234.5|-12345678901234.5|1234567890.12345|"
                "1234567890.123456|0.1|0.3|0.05|0.005|0.0005|0.0055|0.00055|0.000555|0.0001|"
                "0.00012|0.000123|-0.0001|-0.005|0.000000000000001|0.123456789012345|"
                "0.1234567890123456|0.0123456789012345|9007199254740993.5|1e2|1.5E-3|"
                "-56.543299999999995|179.99999999999997|0.30000000000000004");
    std::string body = "[";
    for (const std::string& number : numbers)
        body += (body.size() > 1 ? "," : "") + number;
    body += "]";
    const std::string expected = parsedWay(body);
    EXPECT_EQ(twoPassWay(body), expected);
    EXPECT_NE(expected.find("\n  1.5,"), std::string::npos) << "1.50 reads as 1.5";
    EXPECT_NE(expected.find("\n  0.005,"), std::string::npos);
    EXPECT_NE(expected.find("\n  5e-04,"), std::string::npos);
}

// A caller that passes the text on gets it in pieces of bounded size, also
// where one string is longer than a piece.
TEST(PrettyPrint, HandsTheTextOverInBoundedPieces) {
    std::string body = R"({"long":")";
    for (int i = 0; i < 100'000; ++i)
        body += "a/b/c/";
    body += R"(","items":[)";
    for (int i = 0; i < 20'000; ++i)
        body += (i ? "," : "") + std::string(R"({"b":1,"a":"x\ny"})");
    body += "]}";
    std::string joined;
    std::size_t pieces = 0;
    std::size_t largest = 0;
    prettyPrint(body, [&](std::string_view piece) {
        joined += piece;
        ++pieces;
        largest = std::max(largest, piece.size());
    });
    EXPECT_EQ(joined, parsedWay(body));
    EXPECT_GT(pieces, 4U);
    EXPECT_LE(largest, JSONInspectorEngine::detail::kPrettyPieceBytes);
}

// A realistic document in both ways: members sorted after a large array lie
// before it in the body and those sorted before it after it.
TEST(PrettyPrint, TwoPassesWriteALargeDocumentAsTheParsedDocumentDoes) {
    std::string body = R"({"meta":{"note":"written last, read first","n":[)";
    for (int i = 0; i < 1000; ++i)
        body += (i ? ",\"m" : "\"m") + std::to_string(i) + "\"";
    body += R"(]},"data":[)";
    for (int i = 0; i < 2000; ++i) {
        body += i ? "," : "";
        body += R"({"name":"User )" + std::to_string(i) + R"(","tags":["a\/b","é\n"],"n":[)";
        for (int j = 0; j < 60; ++j)
            body += (j ? "," : "") + std::to_string(i * j);
        body += R"(],"ok":true,"score":)" + std::to_string(i) + ".25,\"none\":null}";
    }
    body += R"(],"count":2000,"blob":["last strings",{"k":"v"}]})";

    const std::string expected = parsedWay(body);
    ASSERT_NE(expected.find("\"note\" : \"written last, read first\""), std::string::npos);
    EXPECT_EQ(twoPassWay(body), expected);
}

// Bodies on either side of 16 MiB, where a different printer used to take
// over, are printed alike: one way serves every size.
TEST(PrettyPrint, BodiesAroundSixteenMebibytesMatchTheReference) {
    std::string record;
    for (int i = 0; i < 40; ++i)
        record += R"({"z":")" + std::to_string(i) + R"(\/é","a":[1.5,-0,null,true],"m":{"y":)" +
                  std::to_string(i * 7919) + R"(,"x":"a\u0062"}},)";
    constexpr std::size_t kOldThreshold = std::size_t{16} << 20;
    for (const std::size_t size : {kOldThreshold - 1, kOldThreshold, kOldThreshold + 1}) {
        SCOPED_TRACE(size);
        std::string body = "[";
        while (body.size() + record.size() + 8 < size)
            body += record;
        body += "0]";
        body.resize(size, ' ');
        ASSERT_EQ(body.size(), size);
        const std::string expected = parsedWay(body);
        ASSERT_NE(expected, body);
        EXPECT_TRUE(prettyPrint(body) == expected);
    }
}

// --- JSON path -------------------------------------------------------------------------

TEST(ExtractJSONPath, FollowsTheSmallPathLanguage) {
    const std::string items = R"({"items":[{"id":7}], "0":"zero", "a":{"\"b\"":1,"b":2}})";
    const std::string itemsPretty = "[\n  {\n    \"id\" : 7\n  }\n]";
    const std::string whole = prettyPrint(items);
    const struct {
        const char* path;
        std::optional<std::string> expected;
    } cases[] = {
        {"$.items[0].id", "7"},
        {"items.0.id", "7"},
        {"$items[0]id", "7"},
        {"..items..[0]]id", "7"},
        {"$.items[+0].id", "7"},
        {"$.items[00].id", "7"},
        {"$.items", itemsPretty},
        {"$.items[1].id", std::nullopt},
        {"$.items[-1]", std::nullopt},
        {"$.items[99999999999999999999]", std::nullopt},
        {"$.items.id", std::nullopt},
        {"$.items[0].id.more", std::nullopt},
        {"$.missing", std::nullopt},
        {"$.ITEMS", std::nullopt},
        {"$. items", std::nullopt},
        // A numeric token on an object is a key.
        {"$.0", "zero"},
        {"$[0]", "zero"},
        // Quotes are part of the token.
        {"a[\"b\"]", "1"},
        {"a[b]", "2"},
        // Only the ends are trimmed, and only one "$" and "." are removed.
        {"", whole},
        {"$", whole},
        {" \t$. \n", whole},
        {"[]", whole},
        {".", whole},
        {"$$.items", std::nullopt},
        {"$..items[0].id", "7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(extractJSONPath(c.path, items), c.expected) << c.path;
}

TEST(ExtractJSONPath, GivesEachKindOfValueItsText) {
    const std::string document =
        R"({"name":"Ada","ok":true,"no":false,"n":null,"f":2.50,"i":-3,"u":18446744073709551615,)"
        R"("e":1e2,"s":"a\/b \"q\"\n","o":{},"a.́b":1})";
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"$.name", "Ada"},
        {"$.ok", "true"},
        {"$.no", "false"},
        {"$.n", "null"},
        {"$.f", "2.5"},
        {"$.i", "-3"},
        {"$.u", "18446744073709551615"},
        {"$.e", "100"},
        {"$.s", "a/b \"q\"\n"},
        {"$.o", "{}"},
        // A "." carrying a combining mark is one character, not a separator.
        {"$.a.́b", "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(extractJSONPath(c.path, document), std::optional<std::string>(c.expected))
            << c.path;
}

TEST(ExtractJSONPath, ScalarDocumentsDuplicatesAndBodiesThatAreNotJSON) {
    EXPECT_EQ(extractJSONPath("", "42"), "42");
    EXPECT_EQ(extractJSONPath("$", " \"hi\" "), "hi");
    EXPECT_EQ(extractJSONPath("$.", "null"), "null");
    EXPECT_EQ(extractJSONPath("$.x", "42"), std::nullopt);
    EXPECT_EQ(extractJSONPath("$.a", R"({"a":1,"a":2})"), "2");
    EXPECT_EQ(
        extractJSONPath("$.list[1]", R"({"big":123456789012345678901234567890,"list":[1,2]})"),
        "2");
    for (const std::string body : {"", "{\"a\":1", "text", "{\"a\":\"\xFF\"}", "[1e400]"}) {
        EXPECT_EQ(extractJSONPath("", body), std::nullopt) << body;
        EXPECT_EQ(extractJSONPath("$.a", body), std::nullopt) << body;
    }
    EXPECT_EQ(extractJSONPath("", nested(513, "")), std::nullopt);
    EXPECT_EQ(extractJSONPath("[0][0]", nested(512, "1")), prettyPrint(nested(510, "1")));
}

// The quick lookup walks the body without building it; the assertion check
// still reads the whole document. On sound JSON both give the same text,
// whether the body lies in a string with room for the parser's padding or not.
TEST(ExtractJSONPath, TheQuickLookupAgreesWithTheFullDocument) {
    const std::vector<std::string> bodies = {
        R"({"a":{"b":[10,{"c":"x\u00e9\/"}],"b":2},"a":{"b":[11,{"c":true}]},"z":null})",
        R"([{"k":1},{"k":2,"k":[1,{"d":{"e":[]}}]},3.25,-0,18446744073709551615,-9223372036854775808])",
        R"({"big":123456789012345678901234567890,"list":[1,2],"n":{"big":1.5e300}})",
        // Fractions of nineteen digits and more.
        R"({"list":[0.5,1234567890.123456789],"n":{"big":98765432109876543210.123}})",
        R"({"esc\"aped":1,"esc\u0022aped":2,"a\u0062":3})",
        R"(  {"deep":)" + nested(509, "7") + "}  ",
        R"({"deep":)" + nested(511, "7") + "}",
        R"("just a string")",
        "[1,2",
        R"({"a":1}x)",
        R"({"a":1} {"a":2})",
        "[]",
        "{}",
    };
    const std::vector<std::string> paths = {
        "$.a",         "$.a.b",
        "$.a.b[1]",    "$.a.b[1].c",
        "$.a.b[5]",    "$[1].k",
        "$[1].k[1].d", "$[2]",
        "$[3]",        "$[4]",
        "$[5]",        "$[6]",
        "$.big",       "$.list[1]",
        "$.n",         "$.n.big",
        "esc\"aped",   "ab",
        R"(a\u0062)",  "$.deep",
        "$.deep[0]",   "$.deep[0][0][0]",
        "$.z",         "$.z.y",
        "$[0]",        "$.x",
        "$.a[0]",
    };
    for (const std::string& body : bodies) {
        std::string padded = body;
        padded.reserve(body.size() + JSONInspectorEngine::kBodyPaddingBytes);
        for (const std::string& path : paths) {
            const ResponseAssertionRule rule{.kind = AssertionKind::jsonPathEquals,
                                             .targetPath = path,
                                             .expectedValue = "",
                                             .isEnabled = true};
            const std::string full =
                evaluateAssertions({&rule, 1}, 200, body, body, 1)[0].actualValue;
            EXPECT_EQ(extractJSONPath(path, std::string_view(body)).value_or("<nil>"), full)
                << path << " in " << body.substr(0, 80);
            EXPECT_EQ(extractJSONPath(path, padded).value_or("<nil>"), full)
                << path << " in " << body.substr(0, 80);
        }
    }
}

// The lookup skips what lies off its way, yet answers as the assertions do: a
// body that is not JSON anywhere gives no value.
TEST(ExtractJSONPath, ABodyBrokenOffThePathGivesNoValue) {
    const std::vector<std::string> broken = {
        R"({"a":1,"b":tru})",
        R"({"b":tru,"a":1})",
        R"({"a":[1],"b":nul})",
        R"({"a":{"x":1},"b":{"c" 1}})",
        R"({"a":1,"b":[1 2]})",
        R"({"a":1,"b":[1,]})",
        R"({"a":1,"b":{"c":1]})",
        R"({"a":1,"b":01})",
        R"({"a":1,"b":1.})",
        R"({"a":1,"b":-})",
        R"({"a":1,"b":"\q"})",
        R"({"b":"ok\n","c":"\q","a":1})",
        R"({"a":1,"b":"\ud800"})",
        R"({"a":1,"b":"\udc00x"})",
        R"({"a":1,"b":"\ud800\u0041"})",
        R"({"a":1,"b":"x\u12"})",
        // A backslash before a line break.
        std::string(R"({"a":1,"b":"x\)") + "\n" + R"("})",
        R"({"a":1,"b":{"\x":1}})",
        "{\"a\":1,\"b\":\"\x01\"}",
        R"({"a":1,"b":[1,2],})",
        R"({"a":1,"b":1}})",
        R"({"a":1,"b":1)",
        "[1,2] 3",
        "{\"a\":1,\"b\":\"\xFF\"}",
        R"({"a":1,"b":)" + nested(512, "") + "}",
    };
    for (const std::string& body : broken) {
        for (const char* path : {"$.a", "$[0]"}) {
            const ResponseAssertionRule rule{.kind = AssertionKind::jsonPathEquals,
                                             .targetPath = path,
                                             .expectedValue = "<nil>",
                                             .isEnabled = true};
            EXPECT_TRUE(evaluateAssertions({&rule, 1}, 200, body, body, 1)[0].passed) << body;
            EXPECT_EQ(extractJSONPath(path, body), std::nullopt) << path << " in " << body;
        }
    }
    // Still JSON: an integer beyond 64 bits off the path, nesting at the limit,
    // escapes of every kind before and after the value, in keys and strings.
    EXPECT_EQ(extractJSONPath("$.a", R"({"a":1,"b":123456789012345678901234567890})"), "1");
    EXPECT_EQ(extractJSONPath("$.a", R"({"b":"\ud83d\ude00\"","a":"x\/y","c\t":"\\"})"), "x/y");
    EXPECT_EQ(extractJSONPath("$.ab[1]", R"({"\"":"\b","a\u0062":[0,"\u00e9\f"]})"), "\u00e9\f");
    EXPECT_EQ(extractJSONPath("$.a", R"({"a":1,"b":)" + nested(511, "") + "}"), "1");
}

TEST(ExtractJSONPath, AgreesWithTheAssertionsOnRandomDocuments) {
    RandomJSON random(20251211);
    std::mt19937 pick(7);
    const char* const tokens[] = {"a", "b", "ab", "é", "0", "1"};
    std::size_t values = 0;
    for (int i = 0; i < 3000; ++i) {
        const std::string body = random.document();
        std::string path = "$";
        for (std::size_t n = 1 + pick() % 2; n > 0; --n)
            path += std::string(".") + tokens[pick() % std::size(tokens)];
        const ResponseAssertionRule rule{.kind = AssertionKind::jsonPathEquals,
                                         .targetPath = path,
                                         .expectedValue = "",
                                         .isEnabled = true};
        const std::string full = evaluateAssertions({&rule, 1}, 200, body, body, 1)[0].actualValue;
        ASSERT_EQ(extractJSONPath(path, body).value_or("<nil>"), full) << path << " in " << body;
        values += full != "<nil>";
    }
    // Enough paths find a value for the comparison to mean something.
    EXPECT_GT(values, 200U);
}

// --- The quick lookup in pieces --------------------------------------------------------

// What the lookup makes of `body` read in pieces of about `pieceBytes`: the
// value's text, "missing", or "undecided" where the full parse must decide.
std::string scanned(const std::string& body, const std::vector<std::string>& tokens,
                    std::size_t pieceBytes) {
    std::string padded = body;
    padded.reserve(body.size() + JSONInspectorEngine::kBodyPaddingBytes);
    const auto scan =
        JSONInspectorEngine::detail::scanForPath(padded, padded.capacity(), tokens, pieceBytes);
    switch (scan.kind) {
    case JSONInspectorEngine::detail::PathScan::Kind::found:
        return "found " + std::string(scan.value);
    case JSONInspectorEngine::detail::PathScan::Kind::missing:
        return "missing";
    case JSONInspectorEngine::detail::PathScan::Kind::undecided:
        break;
    }
    return "undecided";
}

constexpr std::size_t kWhole = std::numeric_limits<std::size_t>::max();
constexpr std::size_t kPieceSizes[] = {1, 2, 3, 5, 8, 13, 64};

// `depth` arrays, each holding a number before the next, then `inner`.
std::string nestedWithCommas(std::size_t depth, std::string_view inner) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i)
        text += "[0,";
    text += inner;
    return text + std::string(depth, ']');
}

// Pieces end after commas, and a piece cannot know what kind of container it
// starts in; split anywhere, a body must read as it reads whole.
TEST(QuickLookup, FindsTheSameValueHoweverTheBodyIsSplit) {
    const std::vector<std::string> bodies = {
        R"({"a":{"b":[10,{"c":"x\u00e9\/"}],"b":2},"a":{"b":[11,{"c":true}]},"z":null})",
        R"([{"k":1},{"k":2,"k":[1,{"d":{"e":[]}}]},3.25,-0,18446744073709551615,-9223372036854775808])",
        // Strings holding what looks like a place to split.
        R"({"s":["a,","x},{y","q\",\"r",",[",","],"t":{"u":"v,","w":"}],[{"}})",
        "{\n  \"a\" : [\n    1,\n    {\n      \"b\" : \"c\"\n    }\n  ],\n  \"d\" : {}\n}\n",
        R"({"a\u0062":1,"x":[1,2,3],"ab":[4,5],"esc\"aped":{"k":"v"},"n":[1e298,-2.5E-3,0.000001]})",
        R"({"deep":)" + nestedWithCommas(511, "7") + R"(,"after":[1,2]})",
        R"([[],{},[[]],{"a":{}},1])",
    };
    const std::vector<std::vector<std::string>> paths = {
        {"a"},           {"a", "b"}, {"a", "b", "1"}, {"a", "b", "1", "c"}, {"1", "k"},
        {"1", "k", "1"}, {"4"},      {"5"},           {"s", "1"},           {"s", "4"},
        {"t", "w"},      {"deep"},   {"after", "1"},  {"ab", "1"},          {"esc\"aped", "k"},
        {"x", "2"},      {"n", "2"}, {"d"},           {"a", "1", "b"},      {"z"},
        {"3", "a"},      {"2", "0"}, {"0"},           {"deep", "1", "0"},
    };
    std::size_t found = 0;
    for (const std::string& body : bodies) {
        for (const auto& path : paths) {
            const std::string whole = scanned(body, path, kWhole);
            ASSERT_NE(whole, "undecided") << body.substr(0, 60);
            found += whole != "missing";
            for (const std::size_t pieceBytes : kPieceSizes)
                EXPECT_EQ(scanned(body, path, pieceBytes), whole)
                    << pieceBytes << "-byte pieces of " << body.substr(0, 60);
        }
    }
    EXPECT_GT(found, 20U);
}

// A body is only vouched for when it is JSON as a whole: what no piece can see
// alone (a bracket closed by the wrong kind, a key where a value belongs,
// anything after the root, nesting beyond the limit over many pieces) leaves
// the answer to the full parse, as do bodies broken inside a piece.
TEST(QuickLookup, LeavesBodiesThatAreNotJSONToTheFullParse) {
    const std::vector<std::string> broken = {
        R"({"a":[1,2,3},"b":1})",
        R"({"a":[1,2,3]]],"b":1})",
        R"({"a":1,"b":2},{"c":3})",
        R"({"a":1,"b":2},"c")",
        R"([1,2,"k":3,4])",
        R"({"a":1,"b",2})",
        R"({"a":1,2:3,"c":4})",
        R"({"a":[1,{"b":2,"c"},3]})",
        R"([1,2,3,[4,5])",
        R"({"a":[1,2],"b":{"c":[3,4]},})",
        R"([1,,2])",
        R"({"a":1,"b":"\q","c":2})",
        R"({"a":1,"b":tru,"c":2})",
        R"({"a":1,"b":01,"c":2})",
        R"({"a":1,"b":"x,"y":2,"c":3})",
        "{\"a\":1,\"b\":\"\xFF\",\"c\":2}",
        R"({"deep":)" + nestedWithCommas(512, "7") + R"(,"after":[1,2]})",
        "1,2",
        "",
    };
    for (const std::string& body : broken)
        for (const std::size_t pieceBytes : {std::size_t{1}, std::size_t{4}, kWhole})
            EXPECT_EQ(scanned(body, {"a"}, pieceBytes), "undecided")
                << pieceBytes << "-byte pieces of " << body.substr(0, 60);
}

TEST(QuickLookup, RandomDocumentsReadTheSameInPieces) {
    RandomJSON random(20261212);
    std::mt19937 pick(11);
    const char* const keys[] = {"a", "b", "ab", "é", "0", "1", "2"};
    std::size_t decided = 0;
    for (int i = 0; i < 1500; ++i) {
        const std::string body = random.document();
        std::vector<std::string> path;
        for (std::size_t n = 1 + pick() % 3; n > 0; --n)
            path.emplace_back(keys[pick() % std::size(keys)]);
        const std::string whole = scanned(body, path, kWhole);
        decided += whole != "undecided";
        const std::size_t pieceBytes = 1 + pick() % 24;
        ASSERT_EQ(scanned(body, path, pieceBytes), whole)
            << pieceBytes << "-byte pieces of " << body;
    }
    EXPECT_GT(decided, 500U);
}

// A body of a few megabytes is read in pieces on several threads, and agrees
// with the whole document.
TEST(QuickLookup, ALargeBodyAgreesWithTheFullDocument) {
    std::string body = R"({"meta":{"next":"a,b"},"data":[)";
    for (int i = 0; body.size() < (std::size_t{5} << 20); ++i) {
        const std::string n = std::to_string(i);
        body += std::string(i ? "," : "") + R"({"name":"User )" + n + R"(","id":)" + n +
                R"(,"tags":["x","y\"z"],"geo":{"lat":1.5,"lng":-)" + n +
                R"(.25},"big":9223372036854775807,"on":true,"off":null})";
    }
    body += R"(],"meta":{"next":"c"}})";
    for (const char* path :
         {"$.data[1000].name", "$.data[20000].geo", "$.meta", "$.data[9999999]"}) {
        const ResponseAssertionRule rule{.kind = AssertionKind::jsonPathEquals,
                                         .targetPath = path,
                                         .expectedValue = "",
                                         .isEnabled = true};
        EXPECT_EQ(extractJSONPath(path, body).value_or("<nil>"),
                  evaluateAssertions({&rule, 1}, 200, body, body, 1)[0].actualValue)
            << path;
    }
    EXPECT_EQ(scanned(body, {"data", "20000", "geo", "lng"},
                      JSONInspectorEngine::detail::kPathScanPieceBytes),
              "found -20000.25");
}

// --- Assertions ------------------------------------------------------------------------

ResponseAssertionRule rule(AssertionKind kind, std::string expected, std::string path = "",
                           bool enabled = true) {
    return ResponseAssertionRule{.kind = kind,
                                 .targetPath = std::move(path),
                                 .expectedValue = std::move(expected),
                                 .isEnabled = enabled};
}

TEST(EvaluateAssertions, ChecksEachKindOfRule) {
    const std::string body = R"({"id":7,"title":"ÉTÉ in Istanbul"})";
    const struct {
        ResponseAssertionRule rule;
        int status;
        double totalMs;
        bool passed;
        const char* actual;
    } cases[] = {
        {rule(AssertionKind::statusEquals, "200"), 200, 1, true, "200"},
        {rule(AssertionKind::statusEquals, " \t200\u00A0 "), 200, 1, true, "200"},
        {rule(AssertionKind::statusEquals, "200\n"), 200, 1, false, "200"},
        {rule(AssertionKind::statusEquals, "200"), 404, 1, false, "404"},
        {rule(AssertionKind::bodyContains, "TITLE"), 200, 1, true, "matched"},
        {rule(AssertionKind::bodyContains, "été IN ISTANBUL"), 200, 1, true, "matched"},
        {rule(AssertionKind::bodyContains, "ete"), 200, 1, false, "not found"},
        {rule(AssertionKind::bodyContains, " \"id\""), 200, 1, false, "not found"},
        {rule(AssertionKind::bodyContains, ""), 200, 1, false, "not found"},
        {rule(AssertionKind::jsonPathEquals, "7", "$.id"), 200, 1, true, "7"},
        {rule(AssertionKind::jsonPathEquals, " 7", "$.id"), 200, 1, false, "7"},
        {rule(AssertionKind::jsonPathEquals, "été in istanbul", "title"), 200, 1, false,
         "ÉTÉ in Istanbul"},
        {rule(AssertionKind::jsonPathEquals, "<nil>", "$.missing"), 200, 1, true, "<nil>"},
        {rule(AssertionKind::jsonPathEquals, "", "$.missing"), 200, 1, false, "<nil>"},
        {rule(AssertionKind::maxLatencyMs, "150"), 200, 131.5, true, "132 ms"},
        {rule(AssertionKind::maxLatencyMs, "0.5"), 200, 0.5, true, "1 ms"},
        {rule(AssertionKind::maxLatencyMs, "0.5"), 200, 0.6, false, "1 ms"},
        {rule(AssertionKind::maxLatencyMs, "1e2"), 200, 100.5, false, "101 ms"},
        // Text that does not read as a number whole means 1000 ms.
        {rule(AssertionKind::maxLatencyMs, "fast"), 200, 999.6, true, "1000 ms"},
        {rule(AssertionKind::maxLatencyMs, "fast"), 200, 1000.4, false, "1000 ms"},
        {rule(AssertionKind::maxLatencyMs, " 150"), 200, 900, true, "900 ms"},
        {rule(AssertionKind::maxLatencyMs, "150ms"), 200, 900, true, "900 ms"},
    };
    for (const auto& c : cases) {
        const auto results =
            evaluateAssertions(std::vector{c.rule}, c.status, body, body, c.totalMs);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].passed, c.passed) << c.rule.expectedValue;
        EXPECT_EQ(results[0].actualValue, c.actual) << c.rule.expectedValue;
        EXPECT_EQ(results[0].id, c.rule.id);
        EXPECT_EQ(results[0].rule, c.rule);
    }
}

TEST(EvaluateAssertions, KeepsEnabledRulesInOrder) {
    const std::vector rules{
        rule(AssertionKind::jsonPathEquals, "1", "$.a"),
        rule(AssertionKind::statusEquals, "500", "", false),
        rule(AssertionKind::jsonPathEquals, "<nil>", "$.b"),
        rule(AssertionKind::bodyContains, "A"),
    };
    const auto results = evaluateAssertions(rules, 201, R"({"a":1})", "a", 3);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].id, rules[0].id);
    EXPECT_EQ(results[1].id, rules[2].id);
    EXPECT_EQ(results[2].id, rules[3].id);
    EXPECT_TRUE(results[0].passed && results[1].passed && results[2].passed);

    // A body that is not JSON makes every path compare "<nil>".
    const auto notJSON = evaluateAssertions(rules, 201, "{\"a\":1", "", 3);
    ASSERT_EQ(notJSON.size(), 3u);
    EXPECT_EQ(notJSON[0].actualValue, "<nil>");
    EXPECT_FALSE(notJSON[0].passed);
    EXPECT_TRUE(notJSON[1].passed);

    EXPECT_TRUE(evaluateAssertions({}, 200, "", "", 0).empty());
}

// --- Line diff -------------------------------------------------------------------------

struct Row {
    Kind kind;
    std::string text;
    friend bool operator==(const Row&, const Row&) = default;
};

std::vector<Row> rowsOf(const std::vector<DiffLineItem>& items) {
    std::vector<Row> rows;
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].id, i);
        rows.push_back({items[i].kind, items[i].text});
    }
    return rows;
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i == 0 ? "" : "\n") + lines[i];
    return text;
}

TEST(DiffLines, WorkedExamples) {
    const Row unchanged{Kind::unchanged, ""};
    const auto u = [](std::string t) { return Row{Kind::unchanged, std::move(t)}; };
    const auto a = [](std::string t) { return Row{Kind::added, std::move(t)}; };
    const auto r = [](std::string t) { return Row{Kind::removed, std::move(t)}; };
    const struct {
        const char* previous;
        const char* current;
        std::vector<Row> expected;
    } cases[] = {
        {"", "", {unchanged}},
        {"a\nb", "a\nx\ny\nb", {u("a"), a("x"), a("y"), u("b")}},
        {"a\nb\nc", "x\ny\na\nb\nc", {a("x"), a("y"), u("a"), u("b"), u("c")}},
        {"a\nb\nc", "a\nB\nc", {u("a"), a("B"), r("b"), u("c")}},
        // Of the two shortest scripts, the search's rule keeps b.
        {"a\nb", "b\na", {r("a"), u("b"), a("a")}},
        {"a\n", "a", {u("a"), r("")}},
        {"", "a", {a("a"), r("")}},
        {"a\r\nb", "a\nb", {a("a"), r("a\r"), u("b")}},
        {"same\ntext", "same\ntext", {u("same"), u("text")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rowsOf(JSONInspectorEngine::diffLines(c.previous, c.current)), c.expected)
            << c.previous << " -> " << c.current;
}

// The search transcribed as plainly as possible: every step's whole frontier
// is kept, indexed by diagonal.
std::vector<Row> referenceDiff(const std::vector<std::string>& a,
                               const std::vector<std::string>& b) {
    const int n = static_cast<int>(a.size());
    const int m = static_cast<int>(b.size());
    const int max = n + m;
    std::vector<std::vector<int>> trace;
    std::vector<int> v(2 * max + 3, 0);
    const auto at = [max](std::vector<int>& frontier, int k) -> int& {
        return frontier[k + max + 1];
    };
    int x = 0;
    int y = 0;
    for (int d = 0; d <= max; ++d) {
        trace.push_back(v);
        std::vector<int> before = v;
        for (int k = -d; k <= d; k += 2) {
            if (k == -d || (k != d && at(before, k - 1) < at(before, k + 1)))
                x = at(before, k + 1);
            else
                x = at(before, k - 1) + 1;
            y = x - k;
            while (x < n && y < m && a[x] == b[y]) {
                ++x;
                ++y;
            }
            at(v, k) = x;
            if (x >= n && y >= m)
                break;
        }
        if (x >= n && y >= m)
            break;
    }
    std::vector<bool> removed(n), inserted(m);
    x = n;
    y = m;
    for (int d = static_cast<int>(trace.size()) - 1; d > 0; --d) {
        std::vector<int>& before = trace[d];
        const int k = x - y;
        const int fromK =
            (k == -d || (k != d && at(before, k - 1) < at(before, k + 1))) ? k + 1 : k - 1;
        const int fromX = at(before, fromK);
        const int fromY = fromX - fromK;
        while (x > fromX && y > fromY) {
            --x;
            --y;
        }
        if (y != fromY)
            inserted[fromY] = true;
        else
            removed[fromX] = true;
        x = fromX;
        y = fromY;
    }
    std::vector<Row> rows;
    int position = 0;
    for (int i = 0; i <= n; ++i) {
        while (position < m && inserted[position])
            rows.push_back({Kind::added, b[position++]});
        if (i == n)
            break;
        if (removed[i]) {
            rows.push_back({Kind::removed, a[i]});
        } else {
            rows.push_back({Kind::unchanged, a[i]});
            ++position;
        }
    }
    return rows;
}

std::size_t longestCommonSubsequence(const std::vector<std::string>& a,
                                     const std::vector<std::string>& b) {
    std::vector<std::vector<std::size_t>> table(a.size() + 1,
                                                std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j)
            table[i][j] = a[i - 1] == b[j - 1] ? table[i - 1][j - 1] + 1
                                               : std::max(table[i - 1][j], table[i][j - 1]);
    return table[a.size()][b.size()];
}

// The rows must rebuild both texts: previous = unchanged + removed rows,
// current = unchanged + added rows, each in order. Returns the edit count.
std::size_t checkValidScript(const std::vector<Row>& rows, const std::vector<std::string>& a,
                             const std::vector<std::string>& b) {
    std::vector<std::string> previous, current;
    std::size_t edits = 0;
    for (const Row& row : rows) {
        if (row.kind != Kind::added)
            previous.push_back(row.text);
        if (row.kind != Kind::removed)
            current.push_back(row.text);
        edits += row.kind != Kind::unchanged;
    }
    EXPECT_EQ(previous, a);
    EXPECT_EQ(current, b);
    return edits;
}

std::vector<std::string> randomLines(std::mt19937& random, std::size_t maxCount) {
    std::vector<std::string> lines(std::uniform_int_distribution<std::size_t>(1, maxCount)(random));
    for (std::string& line : lines)
        line = std::string(
            1, static_cast<char>('a' + std::uniform_int_distribution<int>(0, 2)(random)));
    return lines;
}

TEST(DiffLines, MatchesThePlainSearchAndIsAShortestScript) {
    std::mt19937 random(20240611);
    const JSONInspectorEngine::detail::DiffLimits limitsList[] = {
        {.maxEditDistance = 10'000, .checkpointInterval = 1},
        {.maxEditDistance = 10'000, .checkpointInterval = 2},
        {.maxEditDistance = 10'000, .checkpointInterval = 3},
        {.maxEditDistance = 10'000, .checkpointInterval = 128},
    };
    for (int round = 0; round < 1500; ++round) {
        const std::vector<std::string> a = randomLines(random, 14);
        std::vector<std::string> b = randomLines(random, 14);
        if (round % 3 == 0) // share a start or an end now and then
            b.insert(round % 2 ? b.begin() : b.end(), a.begin(), a.begin() + (a.size() + 1) / 2);
        const std::vector<Row> expected = referenceDiff(a, b);
        const auto& limits = limitsList[round % std::size(limitsList)];
        const std::vector<Row> rows =
            rowsOf(JSONInspectorEngine::detail::diffLines(joinLines(a), joinLines(b), limits));
        ASSERT_EQ(rows, expected) << joinLines(a) << "\n--\n" << joinLines(b);
        EXPECT_EQ(checkValidScript(rows, a, b),
                  a.size() + b.size() - 2 * longestCommonSubsequence(a, b));
    }
}

// Past the greedy search's bound, the split search still finds a shortest
// script while the texts differ by less than its cost cap, and a valid one
// (both texts rebuilt from the rows) however small the cap.
TEST(DiffLines, PastTheBoundAShortestScriptUpToTheCapAndAValidOneBeyond) {
    using Limits = JSONInspectorEngine::detail::DiffLimits;
    const struct {
        Limits limits;
        bool shortest;
    } cases[] = {
        {{.maxEditDistance = 0, .checkpointInterval = 1}, true},
        {{.maxEditDistance = 4, .checkpointInterval = 2}, true},
        {{.maxEditDistance = 0, .checkpointInterval = 1, .splitCostCap = 1}, false},
        {{.maxEditDistance = 0, .checkpointInterval = 1, .splitCostCap = 2}, false},
        {{.maxEditDistance = 0, .checkpointInterval = 1, .splitCostCap = 5}, false},
    };
    std::mt19937 random(7);
    for (const auto& c : cases) {
        for (int round = 0; round < 400; ++round) {
            std::vector<std::string> a = randomLines(random, round % 4 == 0 ? 60 : 12);
            std::vector<std::string> b = randomLines(random, round % 4 == 0 ? 60 : 12);
            if (round % 5 == 0) // a line only one side holds
                a.insert(a.begin() + static_cast<std::ptrdiff_t>(a.size() / 2), "only here");
            const std::size_t distance = a.size() + b.size() - 2 * longestCommonSubsequence(a, b);
            const std::vector<Row> got = rowsOf(
                JSONInspectorEngine::detail::diffLines(joinLines(a), joinLines(b), c.limits));
            const std::size_t edits = checkValidScript(got, a, b);
            if (c.shortest || distance <= c.limits.maxEditDistance)
                ASSERT_EQ(edits, distance) << joinLines(a) << "\n--\n" << joinLines(b);
            else
                ASSERT_GE(edits, distance);
        }
    }
}

// Two stretches of one pretty-printed list share only their short structural
// lines; those are kept, whichever search runs.
TEST(DiffLines, UnrelatedTextsKeepTheLinesTheyShare) {
    const std::string previous = "    {\n"
                                 "      \"active\" : true,\n"
                                 "      \"id\" : 11,\n"
                                 "      \"name\" : \"Ada\",\n"
                                 "      \"tags\" : [\n"
                                 "        \"alpha\"\n"
                                 "      ]\n"
                                 "    },\n"
                                 "    {\n"
                                 "      \"active\" : false,\n"
                                 "      \"id\" : 12,\n"
                                 "      \"tags\" : [\n"
                                 "\n"
                                 "      ]\n"
                                 "    },";
    const std::string current = "      \"name\" : \"Lin\",\n"
                                "      \"tags\" : [\n"
                                "        \"beta\"\n"
                                "      ]\n"
                                "    },\n"
                                "    {\n"
                                "      \"active\" : true,\n"
                                "      \"id\" : 13,\n"
                                "      \"tags\" : [\n"
                                "        \"gamma\"\n"
                                "      ]\n"
                                "    }";
    const auto u = [](std::string t) { return Row{Kind::unchanged, std::move(t)}; };
    const auto a = [](std::string t) { return Row{Kind::added, std::move(t)}; };
    const auto r = [](std::string t) { return Row{Kind::removed, std::move(t)}; };
    // Six lines in common, the most there can be, and only one way to keep six.
    const std::vector<Row> expected{
        a("      \"name\" : \"Lin\","),
        r("    {"),
        r("      \"active\" : true,"),
        r("      \"id\" : 11,"),
        r("      \"name\" : \"Ada\","),
        u("      \"tags\" : ["),
        a("        \"beta\""),
        r("        \"alpha\""),
        u("      ]"),
        u("    },"),
        u("    {"),
        a("      \"active\" : true,"),
        a("      \"id\" : 13,"),
        r("      \"active\" : false,"),
        r("      \"id\" : 12,"),
        u("      \"tags\" : ["),
        a("        \"gamma\""),
        r(""),
        u("      ]"),
        a("    }"),
        r("    },"),
    };
    // The greedy search, and the split search that texts this far apart get.
    using Limits = JSONInspectorEngine::detail::DiffLimits;
    for (const Limits limits : {Limits{}, Limits{.maxEditDistance = 0}})
        EXPECT_EQ(rowsOf(JSONInspectorEngine::detail::diffLines(previous, current, limits)),
                  expected)
            << limits.maxEditDistance;
}

} // namespace
} // namespace quiller
