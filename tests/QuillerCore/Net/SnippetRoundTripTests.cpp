// A snippet is what the user pastes into a terminal or a program, so it must
// send the request that Send sends. Every request of the table goes to one
// loopback server once through the workbench's own send and once through its
// snippet, run by the real program of each language (sh with curl, Python's
// requests, Node's fetch); the server compares the two as read off the wire.

#include "QuillerCore/Engine/CurlCodecEngine.h"
#include "QuillerCore/Services/HTTPAndSSEClientService.h"
#include "TarnKit/Base/ASCII.h"
#include "support/LoopbackHTTPServer.h"
#include "support/ShellCommand.h"
#include "support/TemporaryFolder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quiller {
namespace {

using tarn::testing::haveTool;
using tarn::testing::LoopbackHTTPServer;
using tarn::testing::runShell;
using tarn::testing::ScriptedReply;
using tarn::testing::ServedRequest;
using tarn::testing::ShellResult;
using L = CodeSnippetLanguage;

struct Row {
    const char* title;
    APIRequestSpec request;
};

// URL shapes curl's globbing and fetch's parser trip over, headers and bodies
// with what each language must escape, every body kind and authentication,
// credentials in the URL and a GET with a body.
std::vector<Row> table() {
    const std::vector<KeyValueRow> accept = {{.key = "Accept", .value = "application/json"}};
    const auto get = [&](std::string url) {
        return APIRequestSpec{.url = std::move(url), .headers = accept};
    };
    return {
        {"no header rows", APIRequestSpec{.url = "{{base}}/plain", .headers = {}}},
        {"brackets in the query", get("{{base}}/search?filter[author]=jo&page[size]=2")},
        {"braces in the query", get(R"({{base}}/items?q={"status":"open"})")},
        {"a set of braces in the path", get("{{base}}/users/{id,name}")},
        {"blanks in path and query", get("{{base}}/a b/c?x=1 2")},
        {"non-ASCII path, query and query rows",
         APIRequestSpec{.url = "{{base}}/caf\u00e9?q=\u00c7a\u011fla",
                        .queryParams = {{.key = "emoji", .value = "\U0001F600 & ="},
                                        {.key = "off", .value = "x", .isEnabled = false}},
                        .headers = accept}},
        {"a fragment after the URL's own query",
         APIRequestSpec{.url = "{{base}}/f?a=1#top",
                        .queryParams = {{.key = "b", .value = "{{client}}"}},
                        .headers = accept}},
        {"empty, quoted, padded, templated and non-ASCII headers",
         APIRequestSpec{.url = "{{base}}/headers",
                        .headers = {{.key = "X-Empty", .value = ""},
                                    {.key = "X-Quote", .value = "it's \"quoted\" \\ $HOME `id`"},
                                    {.key = "X-Padded", .value = "  padded\t"},
                                    {.key = "X-Client", .value = "{{client}}"},
                                    {.key = "X-User", .value = "\u00c7a\u011fla"},
                                    {.key = "X-Off", .value = "1", .isEnabled = false},
                                    {.key = "Content-Length", .value = "99"}}}},
        {"a JSON body with what every language escapes, bearer",
         APIRequestSpec{
             .method = TarnHTTPMethod::post,
             .url = "{{base}}/json",
             .headers = accept,
             .auth = {.kind = RequestAuthKind::bearer, .bearerToken = "t0k"},
             .bodyKind = RequestBodyKind::json,
             .bodyText = "{\n  \"name\": \"O'Brien\",\n  \"path\": \"C:\\\\dir\",\n  \"tpl\": "
                         "\"${x} `b` $HOME\",\n  \"q\": \"'''\",\n  \"\u00e9\": \"\u00fc\"\n}\n"}},
        {"a raw body without a Content-Type",
         APIRequestSpec{.method = TarnHTTPMethod::put,
                        .url = "{{base}}/raw",
                        .headers = {},
                        .bodyKind = RequestBodyKind::rawText,
                        .bodyText = "one\ttwo\rthree\nfour 100% \\n"}},
        {"a raw body that starts with @", APIRequestSpec{.method = TarnHTTPMethod::post,
                                                         .url = "{{base}}/at",
                                                         .headers = accept,
                                                         .bodyKind = RequestBodyKind::rawText,
                                                         .bodyText = "@data.json"}},
        {"a raw body with its own Content-Type",
         APIRequestSpec{.method = TarnHTTPMethod::post,
                        .url = "{{base}}/xml",
                        .headers = {{.key = "Content-Type", .value = "application/xml"}},
                        .bodyKind = RequestBodyKind::rawText,
                        .bodyText = "<a>\u00e9</a>"}},
        {"a form body", APIRequestSpec{.method = TarnHTTPMethod::patch,
                                       .url = "{{base}}/form",
                                       .headers = accept,
                                       .bodyKind = RequestBodyKind::formURLEncoded,
                                       .bodyText = "a=1&b=x+y&c=%26"}},
        {"a GraphQL body with variables, basic authentication",
         APIRequestSpec{.method = TarnHTTPMethod::post,
                        .url = "{{base}}/graphql",
                        .headers = accept,
                        .auth = {.kind = RequestAuthKind::basic,
                                 .basicUsername = "alice",
                                 .basicPassword = "pa:ss \u00e9"},
                        .bodyKind = RequestBodyKind::graphql,
                        .bodyText = "query {\n  me { id name }\n}",
                        .graphQLVariables = R"({"first": 2})"}},
        {"an API key under a templated name",
         APIRequestSpec{.method = TarnHTTPMethod::delete_,
                        .url = "{{base}}/keys/7",
                        .headers = accept,
                        .auth = {.kind = RequestAuthKind::apiKeyHeader,
                                 .apiKeyHeaderName = "X-{{client}}",
                                 .apiKeyValue = "k-1"}}},
        {"an empty bearer token", APIRequestSpec{.url = "{{base}}/no-token",
                                                 .headers = accept,
                                                 .auth = {.kind = RequestAuthKind::bearer}}},
        {"credentials in the URL", get("http://alice:p%40ss@127.0.0.1:{{port}}/private")},
        {"a user in the URL and a bearer",
         APIRequestSpec{.url = "http://bob@127.0.0.1:{{port}}/both",
                        .headers = accept,
                        .auth = {.kind = RequestAuthKind::bearer, .bearerToken = "t0k"}}},
        {"a GET with a body", APIRequestSpec{.url = "{{base}}/get-body",
                                             .headers = accept,
                                             .bodyKind = RequestBodyKind::json,
                                             .bodyText = "{\"q\": 1}"}},
        {"a HEAD of a JSON body kind", APIRequestSpec{.method = TarnHTTPMethod::head,
                                                      .url = "{{base}}/head",
                                                      .headers = accept,
                                                      .bodyKind = RequestBodyKind::json,
                                                      .bodyText = "{}"}},
        {"a POST without a body",
         APIRequestSpec{.method = TarnHTTPMethod::post, .url = "{{base}}/empty", .headers = {}}},
        {"an OPTIONS without a body",
         APIRequestSpec{.method = TarnHTTPMethod::options, .url = "{{base}}/options"}},
        {"a PUT with an empty JSON body", APIRequestSpec{.method = TarnHTTPMethod::put,
                                                         .url = "{{base}}/empty-json",
                                                         .bodyKind = RequestBodyKind::json}},
    };
}

// The request as the server read it, for comparing byte for byte: the
// request line, the header fields sorted by name (each client orders them its
// own way, and the order of fields of different names means nothing) and the
// body. The User-Agent names the client. Python's requests and Node's fetch
// add headers for their own transport that no snippet can take out -
// Accept-Encoding with what they can decode, Connection, and fetch's
// Accept-Language and Sec-Fetch-Mode - and state an empty body as
// "Content-Length: 0" where the transfer states none; fetch writes every name
// in lower case.
std::string wireForm(ServedRequest request, L language) {
    const bool library = language != L::curl;
    std::vector<std::pair<std::string, std::string>> fields;
    for (auto& [name, value] : request.headers) {
        const std::string folded = tarn::ascii::lowercased(name);
        if (folded == "user-agent")
            continue;
        if (library && (folded == "accept-encoding" || folded == "connection" ||
                        folded == "accept-language" || folded == "sec-fetch-mode"))
            continue;
        if (library && folded == "content-length" && value == "0" && request.body.empty())
            continue;
        fields.emplace_back(language == L::typescript ? folded : name, value);
    }
    std::ranges::stable_sort(
        fields, {}, [](const auto& field) { return tarn::ascii::lowercased(field.first); });
    std::string form = request.method + " " + request.target + "\n";
    for (const auto& [name, value] : fields)
        form += name + ": " + value + "\n";
    return form + "\n" + request.body;
}

class SnippetRoundTrip : public ::testing::Test {
protected:
    SnippetRoundTrip() {
        m_server.setFallback([](const ServedRequest&) {
            return ScriptedReply::status(200, "{}").header("Content-Type", "application/json");
        });
    }

    VariableMap variables() const {
        return {{"base", m_server.url("")},
                {"port", std::to_string(m_server.port())},
                {"client", "snippet-test"}};
    }

    template <class Send> std::vector<ServedRequest> received(Send&& send) {
        const std::size_t before = m_server.requests().size();
        send();
        std::vector<ServedRequest> all = m_server.requests();
        return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
    }

    ServedRequest sentByWorkbench(const APIRequestSpec& request) {
        const auto served = received([&] {
            HTTPAndSSEClientService::execute(request, variables(), ExecutionLogging::silent, {});
        });
        EXPECT_EQ(served.size(), 1u);
        return served.empty() ? ServedRequest{} : served.front();
    }

    std::string write(const std::string& name, const std::string& text) {
        const std::filesystem::path path = m_folder.path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    // Runs every row's snippet in `language` with `run` (all in one process,
    // in order) and compares what arrived with what Send sends.
    template <class Run> void expectSnippetsSendWhatSendSends(L language, Run&& run) {
        const std::vector<Row> rows = table();
        std::vector<std::string> snippets;
        std::vector<ServedRequest> bySend;
        for (const Row& row : rows) {
            snippets.push_back(
                CurlCodecEngine::generateSnippet(row.request, language, variables()));
            bySend.push_back(sentByWorkbench(row.request));
        }
        ShellResult ran;
        const std::vector<ServedRequest> bySnippets = received([&] { ran = run(snippets); });
        ASSERT_EQ(ran.exitCode, 0) << ran.output;
        ASSERT_EQ(bySnippets.size(), rows.size()) << ran.output;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(std::string(rows[i].title) + "\n" + snippets[i]);
            ServedRequest expected = bySend[i];
            // fetch refuses a body on a GET: the snippet leaves it out and says so.
            if (language == L::typescript && expected.method == "GET" && !expected.body.empty()) {
                EXPECT_NE(snippets[i].find("// fetch cannot send a body with GET."),
                          std::string::npos);
                expected.body.clear();
                std::erase_if(expected.headers, [](const auto& field) {
                    return tarn::ascii::equalsIgnoringCase(field.first, "Content-Length");
                });
            }
            EXPECT_EQ(wireForm(bySnippets[i], language), wireForm(expected, language));
        }
    }

    LoopbackHTTPServer m_server;
    tarn::testing::TemporaryFolder m_folder{"quiller-snippet-round-trip"};
};

TEST_F(SnippetRoundTrip, CurlSnippetsRunBySendWhatSendSends) {
    if (!haveTool("curl"))
        GTEST_SKIP() << "no curl";
    expectSnippetsSendWhatSendSends(L::curl, [&](const std::vector<std::string>& snippets) {
        std::string script = "set -e\n";
        for (const std::string& snippet : snippets)
            script += snippet + " -s -o /dev/null\n";
        // A body with a CR is written in bash's $'...'.
        return runShell("bash " + write("snippets.sh", script) + " 2>&1");
    });
}

TEST_F(SnippetRoundTrip, PythonSnippetsSendWhatSendSends) {
    const std::string python = tarn::testing::pythonCommand();
    if (runShell(python + " -c 'import requests' 2>/dev/null").exitCode != 0)
        GTEST_SKIP() << "no Python with requests";
    expectSnippetsSendWhatSendSends(L::python, [&](const std::vector<std::string>& snippets) {
        // One interpreter runs them all, in order; their prints are silenced.
        const std::string runner = "import sys\nfor path in sys.argv[1:]:\n"
                                   "    with open(path, encoding='utf-8') as f:\n"
                                   "        exec(compile(f.read(), path, 'exec'), "
                                   "{'print': lambda *a: None})\n";
        std::string command = python + " " + write("runner.py", runner);
        for (std::size_t i = 0; i < snippets.size(); ++i)
            command += " " + write("snippet" + std::to_string(i) + ".py", snippets[i]);
        return runShell(command + " 2>&1");
    });
}

TEST_F(SnippetRoundTrip, FetchSnippetsSendWhatSendSends) {
    if (!haveTool("node"))
        GTEST_SKIP() << "no node";
    expectSnippetsSendWhatSendSends(L::typescript, [&](const std::vector<std::string>& snippets) {
        // The snippets are plain JavaScript modules with top-level await.
        std::string runner;
        for (std::size_t i = 0; i < snippets.size(); ++i) {
            const std::string name = "snippet" + std::to_string(i) + ".mjs";
            write(name, snippets[i] + "\n");
            runner += "await import(\"./" + name + "\");\n";
        }
        return runShell("node " + write("runner.mjs", runner) + " 2>&1");
    });
}

// A body too large to be one argument of a program (Linux takes 128 KiB)
// still runs: it reaches the server byte for byte, with the shell's quotes,
// "%", a line that could end a here-document, CRs and no line break at its
// end.
TEST_F(SnippetRoundTrip, ACurlSnippetOfA200KilobyteBodyRunsAndSendsItExactly) {
    if (!haveTool("curl"))
        GTEST_SKIP() << "no curl";
    const std::string piece = "it's 100% \"quoted\" $HOME `id` \\n\r\nEOF\n\u00e9 %s\n";
    std::string body;
    while (body.size() < 200 * 1024)
        body += piece;
    body += "the end, with no line break";
    const APIRequestSpec request{.method = TarnHTTPMethod::post,
                                 .url = "{{base}}/large",
                                 .headers = {{.key = "Accept", .value = "application/json"}},
                                 .bodyKind = RequestBodyKind::rawText,
                                 .bodyText = body};
    const std::string snippet = CurlCodecEngine::generateSnippet(request, L::curl, variables());
    const ServedRequest expected = sentByWorkbench(request);
    ASSERT_EQ(expected.body, body);

    ShellResult ran;
    const std::vector<ServedRequest> served = received([&] {
        ran = runShell("bash " + write("large.sh", snippet + " -s -o /dev/null\n") + " 2>&1");
    });
    ASSERT_EQ(ran.exitCode, 0) << ran.output;
    ASSERT_EQ(served.size(), 1u);
    EXPECT_TRUE(served[0].body == body) << served[0].body.size() << " bytes of " << body.size();
    EXPECT_EQ(wireForm(served[0], L::curl), wireForm(expected, L::curl));
}

// The cURL snippet, imported again, is a request that sends the same.
TEST_F(SnippetRoundTrip, CurlSnippetsImportBackToTheSameRequest) {
    for (const Row& row : table()) {
        const std::string snippet =
            CurlCodecEngine::generateSnippet(row.request, L::curl, variables());
        SCOPED_TRACE(std::string(row.title) + "\n" + snippet);
        const std::optional<APIRequestSpec> imported = CurlCodecEngine::parseCurl(snippet);
        ASSERT_TRUE(imported);
        EXPECT_EQ(wireForm(sentByWorkbench(*imported), L::curl),
                  wireForm(sentByWorkbench(row.request), L::curl));
    }
}

} // namespace
} // namespace quiller
