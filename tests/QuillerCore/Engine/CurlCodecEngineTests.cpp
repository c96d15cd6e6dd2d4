// Code snippets: a request written out as client code in every language, and
// the cURL command read back.
#include "QuillerCore/Engine/CurlCodecEngine.h"
#include "TarnKit/Base/PlatformError.h"
#include "support/ShellCommand.h"
#include "support/TemporaryFolder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quiller {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;
using Words = std::vector<std::string>;

TEST(CodeSnippetLanguage, RawValuesAreThePickerTitles) {
    const std::vector<std::string_view> titles = {"cURL", "Swift URLSession", "TypeScript fetch",
                                                  "Python requests"};
    std::vector<std::string_view> raw;
    for (const CodeSnippetLanguage language : allCases<CodeSnippetLanguage>()) {
        raw.push_back(rawValue(language));
        EXPECT_EQ(fromRaw<CodeSnippetLanguage>(rawValue(language)), language);
    }
    EXPECT_EQ(raw, titles);
    EXPECT_EQ(fromRaw<CodeSnippetLanguage>("curl"), std::nullopt);
}

const VariableMap goldenVariables = {
    {"baseUrl", "http://127.0.0.1:8787"},
    {"rid", "r-42"},
    {"token", "t0k"},
    {"id", "7"},
    {"user", "alice"},
    {"term", "a b&c/é"},
};

APIRequestSpec plainGet() {
    return APIRequestSpec{.name = "Health", .url = "{{baseUrl}}/json"};
}

APIRequestSpec fullRequest() {
    return APIRequestSpec{
        .method = TarnHTTPMethod::post,
        .url = "{{baseUrl}}/v1/users",
        .headers = {{.key = "Accept", .value = "application/json"},
                    {.key = "X-Request-Id", .value = "{{rid}}"},
                    {.key = "X-Off", .value = "1", .isEnabled = false},
                    {.key = "", .value = "orphan"}},
        .auth = {.kind = RequestAuthKind::bearer, .bearerToken = "{{token}}"},
        .bodyKind = RequestBodyKind::json,
        .bodyText = "{\"name\": \"O'Brien\", \"id\": {{id}}}",
    };
}

APIRequestSpec basicWithQuery() {
    return APIRequestSpec{
        .method = TarnHTTPMethod::post,
        .url = "{{baseUrl}}/search?lang=en",
        .queryParams = {{.key = "q", .value = "{{term}}"},
                        {.key = "page", .value = "2"},
                        {.key = "debug", .value = "1", .isEnabled = false},
                        {.key = "", .value = "x"}},
        .headers = {},
        .auth = {.kind = RequestAuthKind::basic,
                 .basicUsername = "{{user}}",
                 .basicPassword = "s3cret:x"},
        .bodyKind = RequestBodyKind::graphql,
        .bodyText = "query {\n  me { id }\n}",
    };
}

TEST(GenerateSnippet, WritesEachLanguageToTheLetter) {
    using L = CodeSnippetLanguage;
    const struct {
        const char* title;
        APIRequestSpec request;
        L language;
        std::string expected;
    } cases[] = {
        {"plain GET", plainGet(), L::curl,
         R"(curl -g --compressed -X GET 'http://127.0.0.1:8787/json' \
  -H 'Accept: application/json')"},
        {"plain GET", plainGet(), L::swift,
         R"(var request = URLRequest(url: URL(string: "http://127.0.0.1:8787/json")!)
request.httpMethod = "GET"
request.setValue("application/json", forHTTPHeaderField: "Accept")
let (data, response) = try await URLSession.shared.data(for: request))"},
        {"plain GET", plainGet(), L::typescript,
         R"(const response = await fetch("http://127.0.0.1:8787/json", {
  method: "GET",
  headers: {
    "Accept": "application/json"
  }
});
const data = await response.json();)"},
        {"plain GET", plainGet(), L::python, R"(import requests

response = requests.request(
    "GET",
    "http://127.0.0.1:8787/json",
    headers={
    "Accept": "application/json"
}
)
print(response.status_code, response.text))"},

        {"full", fullRequest(), L::curl,
         R"(curl -g --compressed -X POST 'http://127.0.0.1:8787/v1/users' \
  -H 'Accept: application/json' \
  -H 'X-Request-Id: r-42' \
  -H 'Authorization: Bearer t0k' \
  -H 'Content-Type: application/json' \
  -d '{"name": "O'\''Brien", "id": 7}')"},
        {"full", fullRequest(), L::swift,
         R"(var request = URLRequest(url: URL(string: "http://127.0.0.1:8787/v1/users")!)
request.httpMethod = "POST"
request.setValue("application/json", forHTTPHeaderField: "Accept")
request.setValue("r-42", forHTTPHeaderField: "X-Request-Id")
request.setValue("Bearer t0k", forHTTPHeaderField: "Authorization")
request.setValue("application/json", forHTTPHeaderField: "Content-Type")
request.httpBody = Data(#"""
{"name": "O'Brien", "id": 7}
"""#.utf8)
let (data, response) = try await URLSession.shared.data(for: request))"},
        {"full", fullRequest(), L::typescript,
         R"(const response = await fetch("http://127.0.0.1:8787/v1/users", {
  method: "POST",
  headers: {
    "Accept": "application/json",
    "X-Request-Id": "r-42",
    "Authorization": "Bearer t0k",
    "Content-Type": "application/json"
  },
  body: `{"name": "O'Brien", "id": 7}`
});
const data = await response.json();)"},
        {"full", fullRequest(), L::python, R"(import requests

response = requests.request(
    "POST",
    "http://127.0.0.1:8787/v1/users",
    headers={
    "Accept": "application/json",
    "X-Request-Id": "r-42",
    "Authorization": "Bearer t0k",
    "Content-Type": "application/json"
},
    data='''{"name": "O'Brien", "id": 7}'''
)
print(response.status_code, response.text))"},

        {"basic with query", basicWithQuery(), L::curl,
         R"(curl -g --compressed -X POST 'http://127.0.0.1:8787/search?lang=en&q=a%20b%26c%2F%C3%A9&page=2' \
  -H 'Authorization: Basic YWxpY2U6czNjcmV0Ong=' \
  -H 'Content-Type: application/json' \
  -d '{"query":"query {\n  me { id }\n}","variables":{}}')"},
        {"basic with query", basicWithQuery(), L::swift,
         R"(var request = URLRequest(url: URL(string: "http://127.0.0.1:8787/search?lang=en&q=a%20b%26c%2F%C3%A9&page=2")!)
request.httpMethod = "POST"
request.setValue("Basic YWxpY2U6czNjcmV0Ong=", forHTTPHeaderField: "Authorization")
request.setValue("application/json", forHTTPHeaderField: "Content-Type")
request.httpBody = Data(#"""
{"query":"query {\n  me { id }\n}","variables":{}}
"""#.utf8)
let (data, response) = try await URLSession.shared.data(for: request))"},
        {"basic with query", basicWithQuery(), L::typescript,
         R"(const response = await fetch("http://127.0.0.1:8787/search?lang=en&q=a%20b%26c%2F%C3%A9&page=2", {
  method: "POST",
  headers: {
    "Authorization": "Basic YWxpY2U6czNjcmV0Ong=",
    "Content-Type": "application/json"
  },
  body: `{"query":"query {\\n  me { id }\\n}","variables":{}}`
});
const data = await response.json();)"},
        {"basic with query", basicWithQuery(), L::python, R"(import requests

response = requests.request(
    "POST",
    "http://127.0.0.1:8787/search?lang=en&q=a%20b%26c%2F%C3%A9&page=2",
    headers={
    "Authorization": "Basic YWxpY2U6czNjcmV0Ong=",
    "Content-Type": "application/json"
},
    data='''{"query":"query {\\n  me { id }\\n}","variables":{}}'''
)
print(response.status_code, response.text))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " in " + std::string(rawValue(c.language)));
        EXPECT_EQ(CurlCodecEngine::generateSnippet(c.request, c.language, goldenVariables),
                  c.expected);
    }
}

std::string curlOf(const APIRequestSpec& request, const VariableMap& variables = {}) {
    return CurlCodecEngine::generateSnippet(request, CodeSnippetLanguage::curl, variables);
}

// The headers Send composes: enabled rows whose filled-in name is an HTTP
// token, then authentication.
TEST(GenerateSnippet, HeaderPairsFollowRowsThenAuthentication) {
    using A = RequestAuthKind;
    const VariableMap variables = {{"k", "secret"}, {"name", "X-Named"}};
    const std::string get = "curl -g --compressed -X GET 'u'";
    // The import would give a command without headers an Accept row: the
    // one Send sends is stated.
    const std::string noHeaders = get + " \\\n  -H 'Accept: */*'";
    const struct {
        const char* title;
        std::vector<KeyValueRow> rows;
        RequestAuthConfig auth;
        std::string expected;
    } cases[] = {
        {"rows",
         {{.key = "A", .value = "1"},
          {.key = "Off", .value = "2", .isEnabled = false},
          {.key = "", .value = "3"},
          {.key = " ", .value = "4"},
          {.key = "{{name}}", .value = "{{missing}}"},
          {.key = "X-Empty", .value = ""},
          {.key = "Content-Length", .value = "9"}},
         {},
         get + " \\\n  -H 'A: 1' \\\n  -H 'X-Named: {{missing}}' \\\n  -H 'X-Empty;'"},
        {"empty bearer", {}, {.kind = A::bearer}, noHeaders},
        {"empty basic", {}, {.kind = A::basic}, get + " \\\n  -H 'Authorization: Basic Og=='"},
        {"basic without password",
         {},
         {.kind = A::basic, .basicUsername = "alice"},
         get + " \\\n  -H 'Authorization: Basic YWxpY2U6'"},
        {"api key: name and value filled",
         {{.key = "Accept", .value = "*/*"}},
         {.kind = A::apiKeyHeader, .apiKeyHeaderName = "{{name}}", .apiKeyValue = "{{k}}"},
         get + " \\\n  -H 'Accept: */*' \\\n  -H 'X-Named: secret'"},
        {"kept fields of another kind write nothing",
         {},
         {.kind = A::none, .bearerToken = "t", .basicUsername = "u", .apiKeyValue = "v"},
         noHeaders},
        {"an empty User-Agent sends none",
         {{.key = "User-Agent", .value = ""}},
         {},
         get + " \\\n  -H 'User-Agent:'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const APIRequestSpec request{.url = "u", .headers = c.rows, .auth = c.auth};
        EXPECT_EQ(curlOf(request, variables), c.expected);
    }
}

TEST(GenerateSnippet, QueryRowsAreAppendedTheWayTheRequestSendsThem) {
    const VariableMap variables = {{"v", "ü &=#+"}, {"host", "https://x.test"}, {"blank", ""}};
    const struct {
        std::string url;
        std::vector<KeyValueRow> rows;
        std::string expected;
    } cases[] = {
        {"{{host}}/a?b=1", {}, "https://x.test/a?b=1"},
        {"{{host}}/a",
         {{.key = "q", .value = "{{v}}"}},
         "https://x.test/a?q=%C3%BC%20%26%3D%23%2B"},
        // The URL as Send composes it: what curl would glob and a blank are
        // escaped.
        {R"({{host}}/a b/{id,name}?filter[a]=1&q={"s":"o"})",
         {},
         "https://x.test/a%20b/%7Bid,name%7D?filter%5Ba%5D=1&q=%7B%22s%22:%22o%22%7D"},
        // A URL Send cannot compose is written as filled in, with its rows.
        {"x/a?b=1", {{.key = "b", .value = "2"}, {.key = "c", .value = ""}}, "x/a?b=1&b=2&c="},
        {"x/a#top", {{.key = "q", .value = "1"}}, "x/a?q=1#top"},
        {"x/a?b#top?", {{.key = "q", .value = "1"}}, "x/a?b&q=1#top?"},
        {"x", {{.key = "-._~", .value = "a/b?"}}, "x?-._~=a%2Fb%3F"},
        // Emptiness is judged on the stored key, before filling.
        {"x", {{.key = "{{blank}}", .value = "1"}, {.key = "", .value = "2"}}, "x?=1"},
        {"x", {{.key = "off", .value = "1", .isEnabled = false}}, "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const APIRequestSpec request{.url = c.url, .queryParams = c.rows, .headers = {}};
        EXPECT_EQ(curlOf(request, variables),
                  "curl -g --compressed -X GET '" + c.expected + "' \\\n  -H 'Accept: */*'");
    }
}

TEST(GenerateSnippet, BodyAndContentTypeAreWhatTheWorkbenchSends) {
    using B = RequestBodyKind;
    const std::string json = " \\\n  -H 'Content-Type: application/json'";
    const std::string form = " \\\n  -H 'Content-Type: application/x-www-form-urlencoded'";
    // No Content-Type goes from Send: curl must not call the body a form.
    const std::string untyped = " \\\n  -H 'Accept: */*' \\\n  -H 'Content-Type:'";
    const struct {
        B kind;
        std::string text;
        std::vector<KeyValueRow> headers;
        std::string curlTail;
        std::string typeScriptBody; // empty: no body line
    } cases[] = {
        // A POST goes with a body of length 0 at least.
        {B::none, "ignored", {}, untyped + " \\\n  -d ''", ""},
        // The content type goes even with an empty body, as it does on Send.
        {B::json, "", {}, json + " \\\n  -d ''", ""},
        // The body's own bytes: JSON.stringify would write it anew.
        {B::json, "{\"a\": 1}", {}, json + " \\\n  -d '{\"a\": 1}'", "  body: `{\"a\": 1}`"},
        {B::json, "{'a': 1}", {}, json + " \\\n  -d '{'\\''a'\\'': 1}'", "  body: `{'a': 1}`"},
        {B::json,
         "[1]",
         {{.key = "content-type", .value = "application/vnd.x+json"}},
         " \\\n  -H 'content-type: application/vnd.x+json' \\\n  -d '[1]'",
         "  body: `[1]`"},
        // fetch would call a text body "text/plain": it goes as bytes.
        {B::rawText,
         "it's",
         {},
         untyped + " \\\n  -d 'it'\\''s'",
         "  body: new TextEncoder().encode(`it's`)"},
        // A leading "@" would name a file for -d.
        {B::rawText,
         "@data.json",
         {},
         untyped + " \\\n  --data-raw '@data.json'",
         "  body: new TextEncoder().encode(`@data.json`)"},
        {B::graphql,
         "{ me }",
         {},
         json + " \\\n  -d '{\"query\":\"{ me }\",\"variables\":{}}'",
         "  body: `{\"query\":\"{ me }\",\"variables\":{}}`"},
        // GraphQL always goes as JSON: the row's type is replaced in place.
        {B::graphql,
         "",
         {{.key = "content-type", .value = "text/plain"}, {.key = "X", .value = "1"}},
         " \\\n  -H 'Content-Type: application/json' \\\n  -H 'X: 1' \\\n  -d "
         "'{\"query\":\"\",\"variables\":{}}'",
         "  body: `{\"query\":\"\",\"variables\":{}}`"},
        {B::formURLEncoded, "a=1&b=2", {}, form + " \\\n  -d 'a=1&b=2'", "  body: `a=1&b=2`"},
        {B::formURLEncoded,
         "a",
         {{.key = "Content-Type", .value = "text/plain"}},
         " \\\n  -H 'Content-Type: text/plain' \\\n  -d 'a'",
         "  body: `a`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.kind)) + ": " + c.text);
        const APIRequestSpec request{.method = TarnHTTPMethod::post,
                                     .url = "u",
                                     .headers = c.headers,
                                     .bodyKind = c.kind,
                                     .bodyText = c.text};
        EXPECT_EQ(curlOf(request), "curl -g --compressed -X POST 'u'" + c.curlTail);
        const std::string typeScript =
            CurlCodecEngine::generateSnippet(request, CodeSnippetLanguage::typescript, {});
        if (c.typeScriptBody.empty())
            EXPECT_EQ(typeScript.find("body:"), std::string::npos) << typeScript;
        else
            EXPECT_NE(typeScript.find("\n" + c.typeScriptBody + "\n});"), std::string::npos)
                << typeScript;
        // The apostrophe needs no escape outside the shell.
        if (c.text == "it's") {
            for (const auto language : {CodeSnippetLanguage::swift, CodeSnippetLanguage::python})
                EXPECT_NE(CurlCodecEngine::generateSnippet(request, language, {}).find("it's"),
                          std::string::npos);
        }
    }
    // HEAD is asked for with --head (curl would wait for a body after -X
    // HEAD), and no language sends a body with it.
    const APIRequestSpec head{.method = TarnHTTPMethod::head,
                              .url = "u",
                              .headers = {},
                              .bodyKind = RequestBodyKind::json,
                              .bodyText = "{}"};
    EXPECT_EQ(curlOf(head),
              "curl -g --compressed --head 'u' \\\n  -H 'Content-Type: application/json'");
    const std::string headScript =
        CurlCodecEngine::generateSnippet(head, CodeSnippetLanguage::typescript, {});
    EXPECT_EQ(headScript.find("body:"), std::string::npos);
    EXPECT_TRUE(headScript.ends_with("\nconst data = await response.text();"));
    EXPECT_EQ(CurlCodecEngine::generateSnippet(head, CodeSnippetLanguage::python, {}).find("data="),
              std::string::npos);
    // Python's requests sends a text body as Latin-1: anything else as UTF-8 bytes.
    const APIRequestSpec accented{
        .url = "u", .headers = {}, .bodyKind = RequestBodyKind::rawText, .bodyText = "café"};
    EXPECT_NE(CurlCodecEngine::generateSnippet(accented, CodeSnippetLanguage::python, {})
                  .find("data='''café'''.encode(\"utf-8\")\n)"),
              std::string::npos);
}

// What Send composes of a request, for comparing two requests by what they
// send.
struct Composed {
    std::string method;
    std::string url;
    Pairs headers;
    std::optional<std::string> body;
};

Composed composedOf(const APIRequestSpec& request) {
    ComposedRequest composed = EnvironmentTemplateEngine::buildURLRequest(request, {}).request;
    Pairs headers;
    for (const HTTPHeaderField& field : composed.headers.fields())
        headers.emplace_back(field.name, field.value);
    return {composed.method, composed.url, headers, composed.body};
}

// What Quiller writes, Quiller reads back: the cURL snippet imports to a
// request that sends the same and leaves nothing out, also when its body is
// too large for an argument and goes to curl's standard input from printf.
TEST(GenerateSnippet, TheCurlSnippetImportsBackToARequestThatSendsTheSame) {
    std::string large;
    while (large.size() <= 70 * 1024)
        large += "it's \"quoted\" 100%s \\ $HOME `id` @home\n";
    const std::vector<KeyValueRow> trace = {{.key = "X-Trace", .value = "7"}};
    const struct {
        const char* title;
        APIRequestSpec request;
    } cases[] = {
        {"a body as an argument",
         {.method = TarnHTTPMethod::put,
          .url = "https://x.test/a?q=1",
          .headers = trace,
          .bodyKind = RequestBodyKind::rawText,
          .bodyText = "it's"}},
        {"a large body",
         {.method = TarnHTTPMethod::post,
          .url = "https://x.test/up",
          .headers = trace,
          .bodyKind = RequestBodyKind::rawText,
          .bodyText = large}},
        {"a large body that starts with @",
         {.method = TarnHTTPMethod::patch,
          .url = "https://x.test/up",
          .headers = trace,
          .bodyKind = RequestBodyKind::rawText,
          .bodyText = "@" + large}},
        {"a large JSON body",
         {.method = TarnHTTPMethod::post,
          .url = "https://x.test/up",
          .headers = trace,
          .bodyKind = RequestBodyKind::json,
          .bodyText = nlohmann::json{{"text", large}}.dump()}},
        {"a large form body",
         {.method = TarnHTTPMethod::post,
          .url = "https://x.test/up",
          .headers = trace,
          .bodyKind = RequestBodyKind::formURLEncoded,
          .bodyText = "a=" + std::string(80 * 1024, 'x')}},
    };
    const CurlCodecEngine::CurlFileReader noFiles = [](std::string_view name) -> std::string {
        ADD_FAILURE() << "read the file " << name;
        return {};
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string snippet = curlOf(c.request);
        EXPECT_EQ(snippet.starts_with("printf '%s' '"), c.request.bodyText.size() > 64 * 1024);
        const CurlCodecEngine::CurlImportResult imported =
            CurlCodecEngine::importCurl(snippet, noFiles);
        ASSERT_TRUE(imported.request);
        EXPECT_EQ(imported.leftOut, Words{});
        const Composed expected = composedOf(c.request);
        const Composed back = composedOf(*imported.request);
        EXPECT_EQ(back.method, expected.method);
        EXPECT_EQ(back.url, expected.url);
        EXPECT_EQ(back.headers, expected.headers);
        ASSERT_TRUE(back.body);
        EXPECT_EQ(back.body->size(), expected.body->size());
        EXPECT_TRUE(back.body == expected.body) << "the body differs";
    }
}

// An unknown secret is neither sent nor copied as empty: its template stays
// as written wherever it stands, in the URL too, where composing would encode
// its braces; a variable that is merely not defined goes as Send sends it.
TEST(GenerateSnippet, TemplatesOfUnknownVariablesStayAsWritten) {
    // The marker a kept template travels as, written by the user.
    const std::string look = "quillerkepttemplate0quillerkepttemplate";
    const APIRequestSpec request{
        .method = TarnHTTPMethod::post,
        .url = "https://{{host}}/u/{{token}}/" + look + "?k={{token}}#{{token}}",
        .queryParams = {{.key = "t", .value = "{{token}}"}, {.key = "o", .value = "{{other}}"}},
        .headers = {{.key = "X-Token", .value = "{{token}}"}},
        .bodyKind = RequestBodyKind::rawText,
        .bodyText = "token={{token}}",
    };
    const VariableMap variables = {{"host", "api.test"}, {"token", ""}};
    const UnknownVariables unknown = {{"token", "the system keyring is locked"}};
    const std::string url = "https://api.test/u/{{token}}/" + look +
                            "?k={{token}}&t={{token}}&o=%7B%7Bother%7D%7D#{{token}}";
    for (const CodeSnippetLanguage language : allCases<CodeSnippetLanguage>()) {
        SCOPED_TRACE(rawValue(language));
        const std::string snippet =
            CurlCodecEngine::generateSnippet(request, language, variables, unknown);
        EXPECT_NE(snippet.find(url), std::string::npos) << snippet;
        // Four in the URL, one in the header, one in the body.
        std::size_t kept = 0;
        for (std::size_t at = snippet.find("{{token}}"); at != std::string::npos;
             at = snippet.find("{{token}}", at + 1))
            ++kept;
        EXPECT_EQ(kept, 6u) << snippet;
        EXPECT_NE(snippet.find("token={{token}}"), std::string::npos) << snippet;
    }
    EXPECT_EQ(curlOf(request, variables).find("{{token}}"), std::string::npos)
        << "known, even empty, a value is filled in";
    // The URL's credentials beside a kept template still go as their header.
    const APIRequestSpec credentials{.url = "https://al:pw@api.test/{{token}}", .headers = {}};
    EXPECT_EQ(CurlCodecEngine::generateSnippet(credentials, CodeSnippetLanguage::curl, variables,
                                               unknown),
              "curl -g --compressed -X GET 'https://api.test/{{token}}' \\\n"
              "  -H 'Authorization: Basic YWw6cHc='");
}

// What fetch and requests would do differently, stated in the code: the
// credentials of a URL, a GET with a body, header values beyond ASCII.
TEST(GenerateSnippet, SnippetsStateWhatTheirClientWouldSendOtherwise) {
    using L = CodeSnippetLanguage;
    const APIRequestSpec credentials{.url = "https://al%20ice:p%40ss@x.test/a", .headers = {}};
    const APIRequestSpec credentialsAndBearer{
        .url = "https://bob@x.test/a",
        .headers = {},
        .auth = {.kind = RequestAuthKind::bearer, .bearerToken = "t"}};
    const APIRequestSpec getWithBody{.url = "https://x.test/a",
                                     .headers = {},
                                     .bodyKind = RequestBodyKind::json,
                                     .bodyText = "{\n  \"q\": 1\n}"};
    const APIRequestSpec nonASCII{.url = "https://x.test/a",
                                  .headers = {{.key = "X-User", .value = "\u00c7a\u011fla"}}};
    const struct {
        const char* title;
        APIRequestSpec request;
        L language;
        std::vector<std::string> contains;
        std::vector<std::string> lacks;
    } cases[] = {
        // The transfer sends them decoded as Basic credentials.
        {"credentials",
         credentials,
         L::curl,
         {"'https://x.test/a'", "-H 'Authorization: Basic YWwgaWNlOnBAc3M='"},
         {"ice"}},
        {"credentials",
         credentials,
         L::typescript,
         {"fetch(\"https://x.test/a\"", "\"Authorization\": \"Basic YWwgaWNlOnBAc3M=\""},
         {"ice"}},
        {"credentials",
         credentials,
         L::python,
         {"\"https://x.test/a\",", "\"Authorization\": \"Basic YWwgaWNlOnBAc3M=\""},
         {"ice"}},
        // The request's own Authorization wins over the URL's.
        {"credentials and bearer",
         credentialsAndBearer,
         L::typescript,
         {"fetch(\"https://x.test/a\"", "\"Authorization\": \"Bearer t\""},
         {"Basic", "bob"}},
        {"GET with a body",
         getWithBody,
         L::typescript,
         {"// fetch cannot send a body with GET. The workbench sends this one:\n//   {\n//     "
          "\"q\": 1\n//   }\nconst response"},
         {"body:"}},
        {"GET with a body", getWithBody, L::python, {"data='''{\n  \"q\": 1\n}'''"}, {}},
        {"GET with a body", getWithBody, L::curl, {"-X GET", "-d '{\n  \"q\": 1\n}'"}, {}},
        {"non-ASCII header",
         nonASCII,
         L::typescript,
         {"\"X-User\": \"\\xC3\\x87a\\xC4\\x9Fla\" // UTF-8 of \"\u00c7a\u011fla\""},
         {}},
        {"non-ASCII header",
         nonASCII,
         L::python,
         {"\"X-User\": \"\u00c7a\u011fla\".encode(\"utf-8\")"},
         {}},
    };
    for (const auto& c : cases) {
        const std::string snippet = CurlCodecEngine::generateSnippet(c.request, c.language, {});
        SCOPED_TRACE(std::string(c.title) + " in " + std::string(rawValue(c.language)) + "\n" +
                     snippet);
        for (const std::string& part : c.contains)
            EXPECT_NE(snippet.find(part), std::string::npos) << part;
        for (const std::string& part : c.lacks)
            EXPECT_EQ(snippet.find(part), std::string::npos) << part;
    }
}

TEST(GenerateSnippet, SwiftRawBodyOutgrowsDelimitersInTheText) {
    const struct {
        std::string body;
        std::string open;
        std::string content;
        std::string close;
    } cases[] = {
        {"say \"\"\" and \\(x)", "Data(#\"\"\"", "say \"\"\" and \\(x)", "\"\"\"#.utf8)"},
        {"end \"\"\"# here", "Data(##\"\"\"", "end \"\"\"# here", "\"\"\"##.utf8)"},
        {"\\#(x) and \"\"\"##", "Data(###\"\"\"", "\\#(x) and \"\"\"##", "\"\"\"###.utf8)"},
        {"crlf\r\nend", "Data(#\"\"\"", "crlf\\#r\nend", "\"\"\"#.utf8)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const APIRequestSpec request{
            .url = "u", .headers = {}, .bodyKind = RequestBodyKind::rawText, .bodyText = c.body};
        const std::string swift =
            CurlCodecEngine::generateSnippet(request, CodeSnippetLanguage::swift, {});
        const std::string expected = "request.httpBody = " + c.open + "\n" + c.content + "\n" +
                                     c.close + "\nlet (data, response)";
        EXPECT_NE(swift.find(expected), std::string::npos) << swift;
    }
    const APIRequestSpec quoted{.url = "a\"b\\c\nd",
                                .headers = {{.key = "K", .value = "v\x01\"q\""}}};
    EXPECT_EQ(CurlCodecEngine::generateSnippet(quoted, CodeSnippetLanguage::swift, {}),
              "var request = URLRequest(url: URL(string: \"a\\\"b\\\\c\\nd\")!)\n"
              "request.httpMethod = \"GET\"\n"
              "request.setValue(\"v\\u{01}\\\"q\\\"\", forHTTPHeaderField: \"K\")\n"
              "let (data, response) = try await URLSession.shared.data(for: request)");
}

// --- Hostile texts through the real interpreters ---------------------------------

using tarn::testing::haveTool;
using ProcessResult = tarn::testing::ShellResult;

ProcessResult run(const std::string& command) {
    return tarn::testing::runShell(command);
}

// Texts that end or reopen a literal in one of the targets.
const std::vector<std::string> hostileTexts = {
    "it's \"quoted\" \\back\\slash\\",
    "`backquote` ${HOME} $(id) \\n \\x41",
    "a'''b '' ends in a quote'",
    "''",
    "'''",
    "say \"\"\"# and \\#(x) \"\"\"",
    "line1\nline2\r\nline3\r\ttab",
    "\u00e9 \u65e5\u672c \u2028 \U0001F600",
    "%s \\0 {{kept}}",
};

APIRequestSpec hostileRequest(const std::string& text) {
    return APIRequestSpec{
        .method = TarnHTTPMethod::put,
        .url = "https://x.test/" + text,
        .headers = {{.key = "X-Text", .value = text}},
        .bodyKind = RequestBodyKind::rawText,
        .bodyText = text,
    };
}

// The URL and header value as sent: the URL percent-encoded, the value with
// line breaks and NUL as blanks and without blanks at its ends.
std::string urlSent(const std::string& text) {
    return EnvironmentTemplateEngine::urlAsSent(hostileRequest(text), {});
}
std::string valueSent(std::string text) {
    std::ranges::replace_if(
        text, [](char c) { return c == '\r' || c == '\n' || c == '\0'; }, ' ');
    const std::size_t first = text.find_first_not_of(" \t");
    return first == std::string::npos
               ? std::string()
               : text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}

class SnippetInterpreters : public testing::Test {
protected:
    std::string write(const std::string& name, const std::string& text) {
        return m_folder.write(name, text).string();
    }

    tarn::testing::TemporaryFolder m_folder{"quiller-snippet"};
};

TEST_F(SnippetInterpreters, ShellReadsTheCurlSnippetBackWordForWord) {
    // The snippet is bash's: a CR goes in $'...', which bash reads.
    if (!haveTool("bash"))
        GTEST_SKIP() << "no bash";
    for (const std::string& text : hostileTexts) {
        SCOPED_TRACE(text);
        const std::string snippet = curlOf(hostileRequest(text));
        const std::string script = write("snippet.sh", snippet);
        ASSERT_EQ(run("bash -n " + script + " 2>&1").exitCode, 0) << snippet;
        // A stand-in curl prints each argument it receives followed by a NUL.
        write("run.sh", "curl() { for arg in \"$@\"; do printf '%s\\0' \"$arg\"; done; }\n. " +
                            script + "\n");
        const ProcessResult result = run("bash " + (m_folder.path() / "run.sh").string());
        ASSERT_EQ(result.exitCode, 0) << snippet;
        Words arguments;
        for (std::size_t start = 0; start < result.output.size();) {
            const std::size_t end = result.output.find('\0', start);
            arguments.push_back(result.output.substr(start, end - start));
            start = end + 1;
        }
        EXPECT_EQ(arguments,
                  (Words{"-g", "--compressed", "-X", "PUT", urlSent(text), "-H",
                         "X-Text: " + valueSent(text), "-H", "Content-Type:", "-d", text}));
    }
}

// The call a hostile snippet must make, as the stand-in client records it:
// {"method", "url", "headers": [[name, value], ...], "body"}.
nlohmann::json expectedCall(const std::string& text) {
    return {
        {"method", "PUT"},
        {"url", urlSent(text)},
        {"headers", nlohmann::json::array({nlohmann::json::array({"X-Text", valueSent(text)})})},
        {"body", text}};
}

// One interpreter run over every hostile snippet; `runner` prints a JSON array
// of the calls the snippets made, in file order.
void expectCallsCarryTheTexts(const ProcessResult& result,
                              const std::vector<std::string>& snippets) {
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const nlohmann::json calls = nlohmann::json::parse(result.output);
    ASSERT_EQ(calls.size(), hostileTexts.size()) << result.output;
    for (std::size_t i = 0; i < hostileTexts.size(); ++i)
        EXPECT_EQ(calls[i], expectedCall(hostileTexts[i])) << snippets[i];
}

TEST_F(SnippetInterpreters, PythonCompilesTheSnippetAndReceivesTheTexts) {
    if (!haveTool("python3"))
        GTEST_SKIP() << "no python3";
    const std::string runner = write("runner.py", R"(import json, sys, types
calls = []
def text(value):
    return value.decode("utf-8") if isinstance(value, bytes) else value
def request(method, url, headers=None, data=None):
    calls.append({"method": method, "url": url,
                  "headers": [[k, text(v)] for k, v in headers.items()], "body": text(data)})
    return types.SimpleNamespace(status_code=200, text="")
sys.modules["requests"] = types.SimpleNamespace(request=request)
for path in sys.argv[1:]:
    with open(path, encoding="utf-8", newline="") as f:
        source = f.read()
    exec(compile(source, path, "exec"), {"print": lambda *args: None})
print(json.dumps(calls))
)");
    std::vector<std::string> snippets;
    std::string command = "python3 -W error " + runner;
    for (const std::string& text : hostileTexts) {
        snippets.push_back(CurlCodecEngine::generateSnippet(hostileRequest(text),
                                                            CodeSnippetLanguage::python, {}));
        command +=
            " " + write("snippet" + std::to_string(snippets.size()) + ".py", snippets.back());
    }
    // Warnings are errors, so an escape Python merely tolerates fails too.
    expectCallsCarryTheTexts(run(command + " 2>&1"), snippets);
}

TEST_F(SnippetInterpreters, NodeRunsTheTypeScriptSnippetWithTheTexts) {
    if (!haveTool("node"))
        GTEST_SKIP() << "no node";
    std::vector<std::string> snippets;
    std::string imports;
    for (const std::string& text : hostileTexts) {
        snippets.push_back(CurlCodecEngine::generateSnippet(hostileRequest(text),
                                                            CodeSnippetLanguage::typescript, {}));
        const std::string name = "snippet" + std::to_string(snippets.size()) + ".mjs";
        write(name, snippets.back() + "\n");
        imports += "await import(\"./" + name + "\");\n";
    }
    const std::string runner = write("runner.mjs", R"(const calls = [];
globalThis.fetch = async (url, init) => {
  // Header values are byte strings; a body without a type goes as bytes.
  const headers = Object.entries(init.headers).map(
    ([k, v]) => [k, Buffer.from(v, "latin1").toString("utf8")]);
  const body = typeof init.body === "string" ? init.body : new TextDecoder().decode(init.body);
  calls.push({ method: init.method, url, headers, body });
  return { json: async () => ({}) };
};
)" + imports + "process.stdout.write(JSON.stringify(calls));\n");
    expectCallsCarryTheTexts(run("node " + runner + " 2>&1"), snippets);
}

} // namespace
} // namespace quiller
