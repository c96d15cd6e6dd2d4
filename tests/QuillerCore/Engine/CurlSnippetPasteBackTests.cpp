// What Quiller writes, Quiller reads back: a snippet pasted where the user
// pastes it, and a secret the snippet cannot know, kept readable.
#include "QuillerCore/Engine/CurlCodecEngine.h"
#include "TarnKit/Text/Base64.h"
#include "support/ShellCommand.h"
#include "support/TemporaryFolder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace quiller {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// What Send composes of a request.
struct Composed {
    std::string method;
    std::string url;
    Pairs headers;
    std::optional<std::string> body;
    bool operator==(const Composed&) const = default;
};

void PrintTo(const Composed& composed, std::ostream* out) {
    *out << composed.method << " " << composed.url;
    for (const auto& [name, value] : composed.headers)
        *out << " | " << name << ": " << value;
    if (composed.body)
        *out << " | body " << testing::PrintToString(*composed.body);
}

// What Send puts on the wire for a request: header values without the blanks
// at their ends, which the header syntax drops, in any order, "Accept: */*"
// where the request has none, and a POST without a body framed as an empty one.
Composed composedOf(const APIRequestSpec& request) {
    ComposedRequest composed = EnvironmentTemplateEngine::buildURLRequest(request, {}).request;
    Pairs headers;
    for (const HTTPHeaderField& field : composed.headers.fields()) {
        const std::size_t first = field.value.find_first_not_of(" \t");
        headers.emplace_back(
            field.name,
            first == std::string::npos
                ? std::string()
                : field.value.substr(first, field.value.find_last_not_of(" \t") + 1 - first));
    }
    if (!composed.headers.value("Accept"))
        headers.emplace_back("Accept", "*/*");
    std::ranges::sort(headers);
    if (composed.method == "POST" && !composed.body)
        composed.body.emplace();
    return {composed.method, composed.url, headers, composed.body};
}

std::string noFiles(std::string_view name) {
    ADD_FAILURE() << "read the file " << name;
    return {};
}

// A text editor or a terminal makes a line end of every CR LF and lone CR.
std::string pastedThroughAnEditor(std::string text) {
    std::string pasted;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        pasted.push_back(text[i] == '\r' ? '\n' : text[i]);
    }
    return pasted;
}

// A copied command never holds a made-up value: the template of a password
// whose secret is unknown stays readable, and each language makes the header
// of the two strings itself.
TEST(SnippetPasteBack, BasicCredentialsKeepTheTemplateOfAnUnknownSecret) {
    const APIRequestSpec request{
        .method = TarnHTTPMethod::get,
        .url = "https://api.test/me",
        .headers = {{.key = "X-Trace", .value = "7"}},
        .auth = {.kind = RequestAuthKind::basic,
                 .basicUsername = "alice",
                 .basicPassword = "{{password}}"},
    };
    const VariableMap variables = {{"password", ""}};
    const UnknownVariables unknown = {{"password", "the system keyring is locked"}};
    const struct {
        CodeSnippetLanguage language;
        std::string header;
    } cases[] = {
        {CodeSnippetLanguage::curl, "  -u 'alice:{{password}}'"},
        {CodeSnippetLanguage::swift,
         "request.setValue(\"Basic \" + Data(\"alice:{{password}}\".utf8).base64EncodedString(), "
         "forHTTPHeaderField: \"Authorization\")"},
        {CodeSnippetLanguage::typescript,
         "    \"Authorization\": \"Basic \" + btoa(\"alice:{{password}}\")"},
        {CodeSnippetLanguage::python,
         "    \"Authorization\": \"Basic \" + "
         "base64.b64encode(\"alice:{{password}}\".encode(\"utf-8\")).decode(\"ascii\")"},
    };
    for (const auto& c : cases) {
        const std::string snippet =
            CurlCodecEngine::generateSnippet(request, c.language, variables, unknown);
        SCOPED_TRACE(snippet);
        EXPECT_NE(snippet.find(c.header), std::string::npos);
        EXPECT_EQ(snippet.find("quillerkepttemplate"), std::string::npos);
        EXPECT_EQ(snippet.find("Basic YWxp"), std::string::npos) << "a Base64 of a made-up value";
    }
    EXPECT_TRUE(
        CurlCodecEngine::generateSnippet(request, CodeSnippetLanguage::python, variables, unknown)
            .starts_with("import base64\nimport requests\n"));
    // Pasted back, the command is the request it was made of.
    const std::optional<APIRequestSpec> back = CurlCodecEngine::parseCurl(
        CurlCodecEngine::generateSnippet(request, CodeSnippetLanguage::curl, variables, unknown),
        noFiles);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->auth.kind, RequestAuthKind::basic);
    EXPECT_EQ(back->auth.basicUsername, "alice");
    EXPECT_EQ(back->auth.basicPassword, "{{password}}");
    // A known password, even an empty one, goes as the header Send sends.
    EXPECT_NE(CurlCodecEngine::generateSnippet(request, CodeSnippetLanguage::curl, variables)
                  .find("-H 'Authorization: Basic " + tarn::base64::encode("alice:") + "'"),
              std::string::npos);
}

// The interpreters make the header of the credentials, UTF-8 and all.
TEST(SnippetPasteBack, InterpretersBuildTheBasicHeaderOfTheKeptTemplate) {
    using tarn::testing::haveTool;
    using tarn::testing::runShell;
    const APIRequestSpec request{
        .url = "https://api.test/me",
        .headers = {},
        .auth = {.kind = RequestAuthKind::basic,
                 .basicUsername = "zo\u00eb",
                 .basicPassword = "{{password}}"},
    };
    const UnknownVariables unknown = {{"password", "the system keyring is locked"}};
    const auto snippet = [&](CodeSnippetLanguage language) {
        return CurlCodecEngine::generateSnippet(request, language, {{"password", ""}}, unknown);
    };
    const std::string expected = "Basic " + tarn::base64::encode("zo\u00eb:{{password}}");
    tarn::testing::TemporaryFolder folder("quiller-basic-snippet");
    if (haveTool("python3")) {
        const auto script = folder.write("snippet.py", R"(import sys, types
def request(method, url, headers=None, data=None):
    sys.stdout.write(headers["Authorization"])
    return types.SimpleNamespace(status_code=200, text="")
sys.modules["requests"] = types.SimpleNamespace(request=request)
print = lambda *args: None
)" + snippet(CodeSnippetLanguage::python) + "\n");
        const tarn::testing::ShellResult ran =
            runShell(tarn::testing::pythonCommand() + " -W error " + script.string() + " 2>&1");
        EXPECT_EQ(ran.exitCode, 0) << ran.output;
        EXPECT_EQ(ran.output, expected);
    }
    if (haveTool("node")) {
        const auto script =
            folder.write("snippet.mjs", "globalThis.fetch = async (url, init) => {\n"
                                        "  process.stdout.write(init.headers.Authorization);\n"
                                        "  return { json: async () => ({}) };\n};\n" +
                                            snippet(CodeSnippetLanguage::typescript) + "\n");
        const tarn::testing::ShellResult ran = runShell("node " + script.string() + " 2>&1");
        EXPECT_EQ(ran.exitCode, 0) << ran.output;
        EXPECT_EQ(ran.output, expected);
    }
}

// A multipart body holds CR LF, which an editor would turn into LF.
TEST(SnippetPasteBack, ABodyWithCarriageReturnsSurvivesAPaste) {
    const std::string multipart = "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n"
                                  "it's 1\\2\r\n--b--\r\n";
    std::string large = multipart;
    while (large.size() <= 70 * 1024)
        large += multipart;
    for (const std::string& body : {multipart, large, std::string("@\r")}) {
        const APIRequestSpec request{
            .method = TarnHTTPMethod::post,
            .url = "https://x.test/up",
            .headers = {{.key = "Content-Type", .value = "multipart/form-data; boundary=b"}},
            .bodyKind = RequestBodyKind::rawText,
            .bodyText = body,
        };
        const std::string snippet =
            CurlCodecEngine::generateSnippet(request, CodeSnippetLanguage::curl, {});
        SCOPED_TRACE(snippet.substr(0, 200));
        EXPECT_EQ(snippet.find('\r'), std::string::npos);
        const std::optional<APIRequestSpec> back =
            CurlCodecEngine::parseCurl(pastedThroughAnEditor(snippet), noFiles);
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->bodyText == body) << "the body differs";
        EXPECT_EQ(composedOf(*back), composedOf(request));
    }
}

// Importing the cURL snippet of any request gives that request back: random
// requests made of the characters that quoting, escaping and composing treat
// specially.
TEST(SnippetPasteBack, ARandomRequestImportsBackFromItsCurlSnippet) {
    const std::vector<std::string> pieces = {
        "a",  "Z",      "0",      " ",      "\t",         "'",  "\"",    "\\",   "$",
        "`",  "!",      "&",      ";",      "|",          "^",  "%",     "%41",  "{{",
        "}}", "@",      "#",      "?",      "=",          "\n", "\r",    "\r\n", "-",
        "--", "\u00e9", "\u201C", "\u2013", "\U0001F600", "$'", "\\x41", ":",    "/",
    };
    const std::vector<std::string> names = {"X-A", "X-Trace", "Content-Type", "Accept", "x_b"};
    const TarnHTTPMethod methods[] = {TarnHTTPMethod::get,     TarnHTTPMethod::post,
                                      TarnHTTPMethod::put,     TarnHTTPMethod::patch,
                                      TarnHTTPMethod::delete_, TarnHTTPMethod::options};
    const RequestBodyKind kinds[] = {RequestBodyKind::none, RequestBodyKind::rawText,
                                     RequestBodyKind::json, RequestBodyKind::formURLEncoded};
    for (unsigned seed = 1; seed <= 400; ++seed) {
        std::mt19937 random(seed);
        const auto pick = [&](std::size_t size) {
            return std::uniform_int_distribution<std::size_t>(0, size - 1)(random);
        };
        const auto text = [&](std::size_t most) {
            std::string made;
            for (std::size_t n = pick(most + 1); n > 0; --n)
                made += pieces[pick(pieces.size())];
            return made;
        };
        APIRequestSpec request{
            .method = methods[pick(std::size(methods))],
            .url = "https://x.test/" + text(6) + "?q=" + text(4),
            .headers = {},
            .bodyKind = kinds[pick(std::size(kinds))],
            .bodyText = text(12),
        };
        for (std::size_t n = pick(3); n > 0; --n)
            request.headers.push_back({.key = names[pick(names.size())], .value = text(5)});
        if (pick(3) == 0)
            request.auth = {.kind = RequestAuthKind::bearer, .bearerToken = "t" + text(3)};
        const std::string snippet =
            CurlCodecEngine::generateSnippet(request, CodeSnippetLanguage::curl, {});
        SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + snippet);
        const CurlCodecEngine::CurlImportResult back =
            CurlCodecEngine::importCurl(pastedThroughAnEditor(snippet), noFiles);
        ASSERT_TRUE(back.request);
        EXPECT_EQ(back.leftOut, std::vector<std::string>{});
        EXPECT_EQ(back.unplacedWords, std::vector<std::string>{});
        EXPECT_EQ(back.otherCommands, 0u);
        EXPECT_EQ(composedOf(*back.request), composedOf(request));
    }
}

} // namespace
} // namespace quiller
