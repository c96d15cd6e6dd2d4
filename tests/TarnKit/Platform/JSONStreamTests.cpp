#include "TarnKit/IO/Files.h"
#include "TarnKit/JSON/JSON.h"
#include "TarnKit/JSON/JSONStream.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tarn::json {
namespace {

using nlohmann::json;

struct Handed {
    std::vector<std::string> elements; // compact text, in the order heard
    std::vector<std::size_t> indices;
};

// Parses `text` with both entry points (text and file) and checks that they
// agree; returns the text entry point's answer.
std::optional<json> parseBoth(const std::string& text, const ElementPath& path, Handed& handed,
                              std::size_t keep = SIZE_MAX) {
    const auto sinkInto = [keep](Handed& into) {
        return [&into, keep](json&& element, std::size_t index) {
            into.elements.push_back(element.dump());
            into.indices.push_back(index);
            return into.elements.size() < keep ? ElementWish::more : ElementWish::noMore;
        };
    };
    std::optional<json> fromText = parseHandingOver(text, path, sinkInto(handed));

    testing::TemporaryFolder folder("json-stream");
    files::writeAtomically(folder.path() / "document.json", text);
    Handed fromFileHanded;
    bool missing = true;
    std::optional<json> fromFile = parseFileHandingOver(folder.path() / "document.json", path,
                                                        sinkInto(fromFileHanded), missing);
    EXPECT_FALSE(missing);
    EXPECT_EQ(fromText, fromFile);
    if (fromText) {
        EXPECT_EQ(fromFileHanded.elements, handed.elements);
    }
    return fromText;
}

TEST(JSONStream, HandsOverTheElementsAtThePathAndLeavesTheirOrdinals) {
    const struct {
        const char* name;
        std::string text;
        ElementPath path;
        std::string document; // compact, with ordinals in place of the elements
        std::vector<std::string> elements;
    } cases[] = {
        {"top-level array", R"([{"a":1}, 2, [3]])", {}, "[0,1,2]", {R"({"a":1})", "2", "[3]"}},
        {"nested path, every collection",
         R"({"c":[{"n":"x","r":[{"u":1},{"u":2}]},{"r":[]},{"r":[{"u":3}],"n":"y"}],"p":5})",
         {"c", std::nullopt, "r"},
         R"({"c":[{"n":"x","r":[0,1]},{"r":[]},{"n":"y","r":[2]}],"p":5})",
         {R"({"u":1})", R"({"u":2})", R"({"u":3})"}},
        {"a member given twice: both heard, the last kept",
         R"({"r":[{"u":1}],"r":[{"u":2}]})",
         {"r"},
         R"({"r":[1]})",
         {R"({"u":1})", R"({"u":2})"}},
        {"the path leads to no array: built as it is",
         R"({"r":{"u":1}})",
         {"r"},
         R"({"r":{"u":1}})",
         {}},
        {"keys elsewhere do not match",
         R"({"x":{"r":[1]},"r":[2]})",
         {"r"},
         R"({"r":[0],"x":{"r":[1]}})",
         {"2"}},
        {"a scalar document", "7", {}, "7", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Handed handed;
        const std::optional<json> document = parseBoth(c.text, c.path, handed);
        ASSERT_TRUE(document.has_value());
        EXPECT_EQ(document->dump(), c.document);
        EXPECT_EQ(handed.elements, c.elements);
    }
}

TEST(JSONStream, ElementsPastNoMoreAreCheckedButNeverBuilt) {
    Handed handed;
    const std::optional<json> document =
        parseBoth(R"([{"a":1},{"b":2},{"c":[3,{"d":4}]},5])", {}, handed, 2);
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ(document->dump(), "[0,1]");
    EXPECT_EQ(handed.elements, (std::vector<std::string>{R"({"a":1})", R"({"b":2})"}));
    EXPECT_EQ(handed.indices, (std::vector<std::size_t>{0, 1}));

    // Whatever is not built must still be JSON as parse() takes it.
    const std::string deep = std::string(maxDepth, '[') + std::string(maxDepth, ']');
    const std::string tooDeep =
        "[1," + std::string(maxDepth, '[') + std::string(maxDepth, ']') + "]";
    const struct {
        const char* name;
        std::string text;
        bool isJSON;
    } cases[] = {
        {"nesting at the limit", deep, true},
        {"nesting past the limit in a skipped element", tooDeep, false},
        {"cut short", R"([1, 2, {"a": )", false},
        {"trailing text", "[1, 2, 3] x", false},
        {"NUL after the document", std::string("[1, 2, 3]") + '\0', false},
        {"invalid UTF-8 in a skipped string", "[1, 2, \"\xC3\x28\"]", false},
        {"number beyond a double", "[1, 2, 1e400]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Handed ignored;
        EXPECT_EQ(parseBoth(c.text, {}, ignored, 1).has_value(), c.isJSON);
        EXPECT_EQ(parse(c.text).has_value(), c.isJSON) << "as parse() reads it";
    }
}

TEST(JSONStream, AMissingFileIsToldApart) {
    testing::TemporaryFolder folder("json-stream");
    bool missing = false;
    EXPECT_FALSE(parseFileHandingOver(
                     folder.path() / "none.json", {},
                     [](json&&, std::size_t) { return ElementWish::more; }, missing)
                     .has_value());
    EXPECT_TRUE(missing);
}

} // namespace
} // namespace tarn::json
