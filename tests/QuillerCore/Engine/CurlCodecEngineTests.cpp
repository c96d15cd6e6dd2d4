#include "QuillerCore/Engine/CurlCodecEngine.h"
#include "TarnKit/Base/PlatformError.h"
#include "support/EnvironmentScope.h"
#include "support/ShellCommand.h"
#include "support/TemporaryFolder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

Pairs pairsOf(const std::vector<KeyValueRow>& rows) {
    Pairs pairs;
    for (const KeyValueRow& row : rows)
        pairs.emplace_back(row.key, row.value);
    return pairs;
}

// --- Import ---------------------------------------------------------------------

const Pairs acceptRow = {{"Accept", "application/json"}};

// Stands in for the files a command names: "<name>".
std::string namedContent(std::string_view name) {
    return "<" + std::string(name) + ">";
}

TEST(ParseCurl, ReadsMethodUrlHeadersAndBody) {
    struct Expected {
        std::string name;
        TarnHTTPMethod method;
        std::string url;
        Pairs headers;
        RequestBodyKind bodyKind;
        std::string bodyText;
    };
    using M = TarnHTTPMethod;
    using B = RequestBodyKind;
    const struct {
        std::string command;
        std::optional<Expected> expected;
    } cases[] = {
        {"", std::nullopt},
        {"  \n\t ", std::nullopt},
        {"curl", std::nullopt},
        {"CURL -v", std::nullopt},
        {"http://127.0.0.1:8787/health",
         Expected{"/health", M::get, "http://127.0.0.1:8787/health", acceptRow, B::none, ""}},
        {"curl -X post -d a=1 -d b=2 http://127.0.0.1:8787/v1/echo",
         Expected{"/v1/echo", M::post, "http://127.0.0.1:8787/v1/echo", acceptRow,
                  B::formURLEncoded, "a=1&b=2"}},
        // Without a Content-Type curl sends data as a form, whatever it looks like.
        {"curl https://x.test/a -d '{\"a\": 1}'",
         Expected{"/a", M::post, "https://x.test/a", acceptRow, B::formURLEncoded, "{\"a\": 1}"}},
        {"curl -H 'Content-Type: text/plain' -d ' \n [1]' https://x.test/a",
         Expected{"/a",
                  M::post,
                  "https://x.test/a",
                  {{"Content-Type", "text/plain"}},
                  B::json,
                  " \n [1]"}},
        {"curl -H 'Content-Type: text/plain' -d 'a+b c' https://x.test/a",
         Expected{"/a",
                  M::post,
                  "https://x.test/a",
                  {{"Content-Type", "text/plain"}},
                  B::rawText,
                  "a+b c"}},
        {"curl -H 'Content-Type: Application/JSON' -d a=1 https://x.test/",
         Expected{"Imported cURL",
                  M::post,
                  "https://x.test/",
                  {{"Content-Type", "Application/JSON"}},
                  B::json,
                  "a=1"}},
        {"curl -H 'content-type: application/json' https://x.test/a",
         Expected{"/a",
                  M::get,
                  "https://x.test/a",
                  {{"content-type", "application/json"}},
                  B::none,
                  ""}},
        // Long options match whole (curl has no "--name=value"); unknown
        // options are switches.
        {"curl -XPOST --data=x -v https://x.test/a",
         Expected{"/a", M::post, "https://x.test/a", acceptRow, B::none, ""}},
        {"curl --request DELETE --request patch --header 'X-A:1' https://x.test/a",
         Expected{"/a", M::patch, "https://x.test/a", {{"X-A", "1"}}, B::none, ""}},
        {"curl -X FETCH -d x https://x.test/a",
         Expected{"/a", M::post, "https://x.test/a", acceptRow, B::formURLEncoded, "x"}},
        {"curl https://x.test/a -X",
         Expected{"/a", M::get, "https://x.test/a", acceptRow, B::none, ""}},
        // "Name:" tells curl to send no such header, "Name;" an empty one.
        {"curl -H NoColon -H '  X-Trace :  a b  ' -H 'Empty:' -H 'X-Empty;' https://x.test/a",
         Expected{
             "/a", M::get, "https://x.test/a", {{"X-Trace", "a b"}, {"X-Empty", ""}}, B::none, ""}},
        {"curl -H 'Accept:' https://x.test/a",
         Expected{"/a", M::get, "https://x.test/a", {}, B::none, ""}},
        {"curl -A x -H 'User-Agent:' -H 'Content-Type:' -d a=1 https://x.test/a",
         Expected{"/a", M::post, "https://x.test/a", {{"User-Agent", ""}}, B::rawText, "a=1"}},
        {"curl -A '' --json '{}' -H 'Accept:' https://x.test/a",
         Expected{"/a", M::post, "https://x.test/a", {{"User-Agent", ""}}, B::json, "{}"}},
        {"curl --data-raw a --data-binary @file.json --data-urlencode 'q=a b' https://x.test/s",
         Expected{"/s", M::post, "https://x.test/s", acceptRow, B::formURLEncoded,
                  "a&<file.json>&q=a+b"}},
        // A quoted empty argument is an empty form, as curl sends it.
        {"curl -d '' https://x.test/a",
         Expected{"/a", M::post, "https://x.test/a", acceptRow, B::formURLEncoded, ""}},
        {"curl -G -d '' https://x.test/a",
         Expected{"/a", M::get, "https://x.test/a", acceptRow, B::none, ""}},
        // The shell's ANSI-C quoting, as browsers copy a body with a quote.
        {R"(curl 'https://x.test/a' -H 'content-type: application/json' --data-raw $'{"t":"it\'s"}')",
         Expected{"/a",
                  M::post,
                  "https://x.test/a",
                  {{"content-type", "application/json"}},
                  B::json,
                  R"({"t":"it's"})"}},
        {R"(curl -H 'Content-Type: application/json' -d "{\"a\":\"x\ny\"}" https://x.test/a)",
         Expected{"/a",
                  M::post,
                  "https://x.test/a",
                  {{"Content-Type", "application/json"}},
                  B::json,
                  R"({"a":"x\ny"})"}},
        // An option's argument is never taken for the URL.
        {"curl -o out.txt https://x.test/a",
         Expected{"/a", M::get, "https://x.test/a", acceptRow, B::none, ""}},
        // Without a scheme curl assumes http.
        {"curl localhost:8080/health",
         Expected{"/health", M::get, "http://localhost:8080/health", acceptRow, B::none, ""}},
        {"curl x.test/a?b=1",
         Expected{"/a", M::get, "http://x.test/a?b=1", acceptRow, B::none, ""}},
        {"curl localhost/health", std::nullopt},
        {"curl '{{baseUrl}}/users'", std::nullopt},
        {"curl '{{host}}.test/users'",
         Expected{"Imported cURL", M::get, "{{host}}.test/users", acceptRow, B::none, ""}},
        {"curl https://a.test/first https://b.test/second",
         Expected{"/first", M::get, "https://a.test/first", acceptRow, B::none, ""}},
        {"curl 'https://x.test/search/?q=1&r=a.b#frag'",
         Expected{"/search/", M::get, "https://x.test/search/?q=1&r=a.b#frag", acceptRow, B::none,
                  ""}},
        {"curl https://x.test/caf%C3%A9/%7Bid%7D",
         Expected{"/café/{id}", M::get, "https://x.test/caf%C3%A9/%7Bid%7D", acceptRow, B::none,
                  ""}},
        {"curl 'https://x.test/a b'",
         Expected{"Imported cURL", M::get, "https://x.test/a b", acceptRow, B::none, ""}},
        {"curl https://user:pw@[::1]:8443/v1",
         Expected{"/v1", M::get, "https://user:pw@[::1]:8443/v1", acceptRow, B::none, ""}},
        {"curl -X PUT \\\r\n  -d 'x' \\\r\n  https://x.test/put",
         Expected{"/put", M::put, "https://x.test/put", acceptRow, B::formURLEncoded, "x"}},
        // In double quotes, too, a backslash before a line end continues the
        // line: the shell removes both.
        {"curl -d \"abc\\\ndef\" \"https://x.test/a\\\nb\"",
         Expected{"/ab", M::post, "https://x.test/ab", acceptRow, B::formURLEncoded, "abcdef"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const std::optional<APIRequestSpec> request =
            CurlCodecEngine::parseCurl(c.command, namedContent);
        ASSERT_EQ(request.has_value(), c.expected.has_value());
        if (!request)
            continue;
        EXPECT_EQ(request->name, c.expected->name);
        EXPECT_EQ(request->method, c.expected->method);
        EXPECT_EQ(request->url, c.expected->url);
        EXPECT_EQ(pairsOf(request->headers), c.expected->headers);
        EXPECT_EQ(request->bodyKind, c.expected->bodyKind);
        EXPECT_EQ(request->bodyText, c.expected->bodyText);
    }
}

TEST(ParseCurl, ReadsBearerHeadersAndUserOptions) {
    using A = RequestAuthKind;
    const struct {
        std::string command;
        A kind;
        std::string bearerToken;
        std::string username;
        std::string password;
        Pairs headers;
    } cases[] = {
        {"curl -H 'Authorization: Bearer  abc.def ' https://x.test", A::bearer, "abc.def", "", "",
         acceptRow},
        {"curl -H 'AUTHORIZATION: bearer tok' https://x.test", A::bearer, "tok", "", "", acceptRow},
        {"curl -H 'Authorization: Basic dXNlcg==' https://x.test",
         A::none,
         "",
         "",
         "",
         {{"Authorization", "Basic dXNlcg=="}}},
        {"curl -H 'Authorization: Bearer' https://x.test",
         A::none,
         "",
         "",
         "",
         {{"Authorization", "Bearer"}}},
        {"curl -u user:pa:ss https://x.test", A::basic, "", "user", "pa:ss", acceptRow},
        {"curl --user user https://x.test", A::basic, "", "user", "", acceptRow},
        {"curl -u user: https://x.test", A::basic, "", "user", "", acceptRow},
        {"curl -u :word https://x.test", A::basic, "", "", "word", acceptRow},
        {"curl -u ::a::b https://x.test", A::basic, "", "", ":a::b", acceptRow},
        // Whichever comes last decides the kind; the other's fields stay filled.
        {"curl -H 'Authorization: Bearer t' -u u:p https://x.test", A::basic, "t", "u", "p",
         acceptRow},
        {"curl -u u:p -H 'Authorization: Bearer t' https://x.test", A::bearer, "t", "u", "p",
         acceptRow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const std::optional<APIRequestSpec> request = CurlCodecEngine::parseCurl(c.command);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->auth.kind, c.kind);
        EXPECT_EQ(request->auth.bearerToken, c.bearerToken);
        EXPECT_EQ(request->auth.basicUsername, c.username);
        EXPECT_EQ(request->auth.basicPassword, c.password);
        EXPECT_EQ(request->auth.apiKeyHeaderName, "X-API-Key");
        EXPECT_EQ(pairsOf(request->headers), c.headers);
    }
}

// One line for what a request sends: method, URL, header rows, body kind and
// text, and the authentication when there is one.
std::string sent(const std::optional<APIRequestSpec>& request) {
    if (!request)
        return "nothing";
    std::string line = std::string(rawValue(request->method)) + " " + request->url + " |";
    for (const KeyValueRow& row : request->headers)
        line += " " + row.key + "=" + row.value;
    line += " | " + std::string(rawValue(request->bodyKind));
    if (!request->bodyText.empty())
        line += ":" + request->bodyText;
    switch (request->auth.kind) {
    case RequestAuthKind::none:
        break;
    case RequestAuthKind::bearer:
        line += " | bearer " + request->auth.bearerToken;
        break;
    case RequestAuthKind::basic:
        line += " | basic " + request->auth.basicUsername + " " + request->auth.basicPassword;
        break;
    case RequestAuthKind::apiKeyHeader:
        line += " | api key";
        break;
    }
    return line;
}

// Credentials of another scheme never go out as Basic (curl itself never
// sends the password or AWS secret key), and every option the request cannot
// carry is named, so that nothing the user counted on vanishes unseen. Each
// option's argument is read past: it never becomes the URL.
TEST(ImportCurl, NeverTurnsAnotherSchemeIntoBasicAndNamesWhatItLeavesOut) {
    const std::string u = " https://x.test/a";
    const std::string plainGet = "GET https://x.test/a | Accept=application/json | none";
    const struct {
        std::string command;
        std::string expected;
        Words leftOut;
    } cases[] = {
        {"curl --digest -u user:s3cret" + u, plainGet, {"--digest", "-u"}},
        {"curl -u user:s3cret --ntlm" + u, plainGet, {"--ntlm", "-u"}},
        {"curl --negotiate --user :" + u, plainGet, {"--negotiate", "--user"}},
        {"curl --anyauth -u user:s3cret" + u, plainGet, {"--anyauth", "-u"}},
        {"curl --aws-sigv4 aws:amz:us-east-1:s3 -u AKIA:wJalr.Secret" + u,
         plainGet,
         {"--aws-sigv4", "-u"}},
        // The URL's credentials would go out as Basic just the same.
        {"curl --digest https://user:s3cret@x.test/a", plainGet, {"--digest"}},
        // The last scheme option counts, as for curl.
        {"curl --digest --basic -u user:s3cret" + u, plainGet + " | basic user s3cret", {}},
        // A bearer token is no credential of the scheme: it stays.
        {"curl --digest -u user:s3cret -H 'Authorization: Bearer t0k'" + u,
         plainGet + " | bearer t0k",
         {"--digest", "-u"}},
        {"curl -H @headers.txt" + u, plainGet, {"-H @headers.txt"}},
        {"curl -F a=1 --form b=@f.png" + u,
         "POST https://x.test/a | Accept=application/json | none",
         {"-F", "--form"}},
        {"curl -k --insecure -sSk" + u, plainGet, {"-k", "--insecure"}},
        {"curl --cacert ca.pem --cert me.pem -E me2.pem" + u,
         plainGet,
         {"--cacert", "--cert", "-E"}},
        {"curl -x proxy.test:3128 --proxy-user p:w" + u, plainGet, {"-x", "--proxy-user"}},
        {"curl -xproxy.test:3128" + u, plainGet, {"-x"}},
        {"curl --unix-socket /run/d.sock --resolve x.test:443:127.0.0.1" + u,
         plainGet,
         {"--unix-socket", "--resolve"}},
        {"curl -s -L --compressed -o out.json" + u, plainGet, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const CurlCodecEngine::CurlImportResult imported =
            CurlCodecEngine::importCurl(c.command, namedContent);
        EXPECT_EQ(sent(imported.request), c.expected);
        EXPECT_EQ(imported.leftOut, c.leftOut);
        ASSERT_TRUE(imported.request);
        if (c.expected.find("basic") == std::string::npos) {
            EXPECT_EQ(imported.request->auth.basicUsername, "") << "nothing left to switch on";
            EXPECT_EQ(imported.request->auth.basicPassword, "");
        }
    }
}

TEST(ParseCurl, EachOptionShapesTheRequestAsCurlDoes) {
    const std::string u = " https://x.test/a";
    const std::string plainGet = "GET https://x.test/a | Accept=application/json | none";
    const struct {
        std::string command;
        std::string expected;
    } cases[] = {
        {"curl -X PUT" + u, "PUT https://x.test/a | Accept=application/json | none"},
        {"curl -XPUT" + u, "PUT https://x.test/a | Accept=application/json | none"},
        {"curl --request delete" + u, "DELETE https://x.test/a | Accept=application/json | none"},
        {"curl -H 'X-A: 1'" + u, "GET https://x.test/a | X-A=1 | none"},
        {"curl -H'X-A: 1'" + u, "GET https://x.test/a | X-A=1 | none"},
        {"curl --header 'X-A: 1'" + u, "GET https://x.test/a | X-A=1 | none"},
        {"curl -d a=1 -d b=2" + u,
         "POST https://x.test/a | Accept=application/json | formURLEncoded:a=1&b=2"},
        {"curl -d'{\"a\":1}'" + u,
         "POST https://x.test/a | Accept=application/json | formURLEncoded:{\"a\":1}"},
        {"curl --data a+b" + u, "POST https://x.test/a | Accept=application/json | "
                                "formURLEncoded:a+b"},
        {"curl --data-ascii a" + u,
         "POST https://x.test/a | Accept=application/json | formURLEncoded:a"},
        {"curl --data-binary @f" + u,
         "POST https://x.test/a | Accept=application/json | formURLEncoded:<f>"},
        {"curl -d @f -d @g" + u,
         "POST https://x.test/a | Accept=application/json | formURLEncoded:<f>&<g>"},
        {"curl --json @f --json @g" + u,
         "POST https://x.test/a | Accept=application/json | json:<f><g>"},
        {"curl --data-raw @f" + u,
         "POST https://x.test/a | Accept=application/json | formURLEncoded:@f"},
        {"curl --data-urlencode 'q=a b+c/é~' --data-urlencode '=x y' --data-urlencode 'p&'"
         " --data-urlencode n@file" +
             u,
         "POST https://x.test/a | Accept=application/json | "
         "formURLEncoded:q=a+b%2Bc%2F%C3%A9~&x+y&p%26&n=%3Cfile%3E"},
        {"curl --data-urlencode @f" + u,
         "POST https://x.test/a | Accept=application/json | formURLEncoded:%3Cf%3E"},
        {"curl -H 'Content-Type: application/json' -d '{\"a\":1}'" + u,
         "POST https://x.test/a | Content-Type=application/json | json:{\"a\":1}"},
        {"curl --json '{\"a\":1}'" + u,
         "POST https://x.test/a | Accept=application/json | json:{\"a\":1}"},
        {"curl --json '{\"a\":' --json '1}' -H 'Accept: text/plain' -H 'X-B: 2'" + u,
         "POST https://x.test/a | Accept=text/plain X-B=2 | json:{\"a\":1}"},
        {"curl -u user:pw" + u, plainGet + " | basic user pw"},
        {"curl -uuser:pw" + u, plainGet + " | basic user pw"},
        {"curl --oauth2-bearer tok.en" + u, plainGet + " | bearer tok.en"},
        {"curl -A 'agent/1.0'" + u, "GET https://x.test/a | User-Agent=agent/1.0 | none"},
        {"curl -Aagent/1 --user-agent agent/2" + u,
         "GET https://x.test/a | User-Agent=agent/2 | none"},
        {"curl -e https://r.test/" + u, "GET https://x.test/a | Referer=https://r.test/ | none"},
        {"curl --referer 'https://r.test/;auto'" + u,
         "GET https://x.test/a | Referer=https://r.test/ | none"},
        {"curl -b 'a=b' --cookie c=d" + u, "GET https://x.test/a | Cookie=a=b;c=d | none"},
        {"curl -bcookies.txt" + u, plainGet},
        {"curl -r 0-99" + u, "GET https://x.test/a | Range=bytes=0-99 | none"},
        {"curl --range=0-1" + u, plainGet},
        {"curl -F 'file=@photo.png' -F name=x" + u,
         "POST https://x.test/a | Accept=application/json | none"},
        {"curl --form-string a.b=c" + u, "POST https://x.test/a | Accept=application/json | none"},
        {"curl -T file.txt" + u, "PUT https://x.test/a | Accept=application/json | "
                                 "rawText:<file.txt>"},
        {"curl --upload-file dir/file.txt https://x.test/up/?a=1",
         "PUT https://x.test/up/file.txt?a=1 | Accept=application/json | rawText:<dir/file.txt>"},
        {"curl -o out.txt --url x.test/b https://x.test/a",
         "GET http://x.test/b | Accept=application/json | none"},
        {"curl --url-query 'q=a b' --url-query '+r=x y'" + u + "?s=1#top",
         "GET https://x.test/a?s=1&q=a+b&r=x y#top | Accept=application/json | none"},
        {"curl -I" + u, "HEAD https://x.test/a | Accept=application/json | none"},
        {"curl --head" + u, "HEAD https://x.test/a | Accept=application/json | none"},
        {"curl -G -d a=1 -d 'b=2 3'" + u + "?z=0",
         "GET https://x.test/a?z=0&a=1&b=2 3 | Accept=application/json | none"},
        {"curl --get --data-urlencode 'q=a b'" + u,
         "GET https://x.test/a?q=a+b | Accept=application/json | none"},
        {"curl -G -X POST -d a=1" + u,
         "POST https://x.test/a?a=1 | Accept=application/json | none"},
        // Short switches cluster, and the first letter that takes an argument
        // takes the rest of the word or the next word.
        {"curl -sSLXPOST" + u, "POST https://x.test/a | Accept=application/json | none"},
        {"curl -sd a=1" + u,
         "POST https://x.test/a | Accept=application/json | formURLEncoded:a=1"},
        {"curl -vIk" + u, "HEAD https://x.test/a | Accept=application/json | none"},
        // Switches that do not shape the request.
        {"curl -s -v -L -k --compressed --fail -o out.json" + u, plainGet},
        // An option with nothing after it does nothing.
        {"curl" + u + " -d", plainGet},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(sent(CurlCodecEngine::parseCurl(c.command, namedContent)), c.expected);
    }
}

TEST(ParseCurl, EveryOptionThatTakesAnArgumentConsumesIt) {
    const std::string expected = "GET https://x.test/a | Accept=application/json | none";
    for (const auto& option : CurlCodecEngine::detail::curlOptionTable()) {
        if (option.effect != CurlCodecEngine::detail::CurlOptionEffect::ignored)
            continue; // each has rows of its own above
        ASSERT_TRUE(option.takesArgument) << option.longName;
        std::vector<std::string> commands = {"curl --" + std::string(option.longName) +
                                             " arg.example.txt https://x.test/a"};
        if (option.shortName != 0) {
            const std::string letter(1, option.shortName);
            commands.push_back("curl -" + letter + " arg.example.txt https://x.test/a");
            commands.push_back("curl -" + letter + "arg.example.txt https://x.test/a");
            commands.push_back("curl -s" + letter + " arg.example.txt https://x.test/a");
        }
        for (const std::string& command : commands) {
            SCOPED_TRACE(command);
            EXPECT_EQ(sent(CurlCodecEngine::parseCurl(command)), expected);
        }
    }
}

// A pasted command has no working folder: names are absolute or under the
// home folder, and a file that cannot be read refuses the whole command with
// its name, never sending the text "@file".
TEST(ParseCurl, ReadsTheFilesACommandNamesOrRefusesNamingThem) {
    tarn::testing::TemporaryFolder home("quiller-curl-home");
    tarn::testing::TemporaryFolder elsewhere("quiller-curl-elsewhere");
    tarn::testing::EnvironmentScope scope("HOME", home.path().string());
    const auto write = [&](const std::filesystem::path& file, const std::string& bytes) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
        return file.string();
    };
    const std::filesystem::path at = std::filesystem::canonical(home.path());
    write(at / "body.json", "{\"a\":\r\n1}\n");
    write(at / "sub/v.txt", "x y");
    write(at / "latin1.txt", "caf\xe9");
    std::filesystem::create_directories(at / "folder");
    const std::string absolute = write(at / "abs/data.txt", "absolute");
    const std::string outside = write(elsewhere.path() / "outside.txt", "outside home");
    std::filesystem::create_symlink(outside, at / "link.txt");
    std::filesystem::resize_file(write(at / "huge.txt", ""),
                                 CurlCodecEngine::maxCommandFileBytes + 1);
    const std::string outsideFolder = elsewhere.path().filename().string();

    const std::string u = " https://x.test/a";
    const struct {
        std::string command;
        std::string expected;
    } read[] = {
        {"curl -d @body.json" + u,
         "POST https://x.test/a | Accept=application/json | formURLEncoded:{\"a\":1}"},
        {"curl --data-binary @body.json" + u,
         "POST https://x.test/a | Accept=application/json | formURLEncoded:{\"a\":\r\n1}\n"},
        {"curl --data-urlencode v@~/sub/v.txt --data-raw @sub/v.txt" + u,
         "POST https://x.test/a | Accept=application/json | formURLEncoded:v=x+y&@sub/v.txt"},
        {"curl -T '" + absolute + "'" + u,
         "PUT https://x.test/a | Accept=application/json | rawText:absolute"},
        // An absolute name is read where it points, home or not.
        {"curl -d @" + outside + u,
         "POST https://x.test/a | Accept=application/json | formURLEncoded:outside home"},
        {"curl -d @sub/../sub/v.txt" + u,
         "POST https://x.test/a | Accept=application/json | formURLEncoded:x y"},
    };
    for (const auto& c : read) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(sent(CurlCodecEngine::parseCurl(c.command)), c.expected);
    }

    const std::string looked = " (looked for at " + at.string() + "/";
    const struct {
        std::string command;
        std::string description;
    } refused[] = {
        {"curl -d @missing.json" + u, "The command names the file \"missing.json\"" + looked +
                                          "missing.json), which does not exist."},
        {"curl --json @folder" + u, "The command names the file \"folder\"" + looked +
                                        "folder), which is not a regular file."},
        {"curl -T latin1.txt" + u,
         "The command names the file \"latin1.txt\"" + looked +
             "latin1.txt), which is not UTF-8 text, and a request body here holds text only."},
        {"curl --data-binary @huge.txt" + u, "The command names the file \"huge.txt\"" + looked +
                                                 "huge.txt), which is larger than 16 MiB."},
        {"curl -d @-" + u, "The command names the file \"-\", which stands for standard input, "
                           "and an import has none."},
        // A name relative to home that leaves it, by ".." or by a link.
        {"curl -d @../" + outsideFolder + "/outside.txt" + u,
         "The command names the file \"../" + outsideFolder + "/outside.txt\" (looked for at " +
             std::filesystem::canonical(outside).string() + "), which is outside the home folder."},
        {"curl -d @link.txt" + u, "The command names the file \"link.txt\" (looked for at " +
                                      std::filesystem::canonical(outside).string() +
                                      "), which is outside the home folder."},
        // The system's own views are never read, even by an absolute name.
        {"curl -T /dev/zero" + u,
         "The command names the file \"/dev/zero\", which is in /dev, where the system shows its "
         "own state."},
        {"curl -d @/sys/kernel/hostname" + u,
         "The command names the file \"/sys/kernel/hostname\", which is in /sys, where the system "
         "shows its own state."},
        {"curl -d @/proc/version" + u,
         "The command names the file \"/proc/version\", which is in /proc, where the system shows "
         "its own state."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.command);
        try {
            (void)CurlCodecEngine::parseCurl(c.command);
            ADD_FAILURE() << "imported";
        } catch (const tarn::PlatformError& error) {
            EXPECT_EQ(error.code(), CurlCodecEngine::unreadableCommandFileErrorCode);
            EXPECT_EQ(error.description(), c.description);
        }
    }

    // What was read, and where: the import names it.
    const CurlCodecEngine::CommandFile file = CurlCodecEngine::readCommandFile("~/sub/v.txt");
    EXPECT_EQ(file.path, at / "sub/v.txt");
    EXPECT_EQ(file.content, "x y");
}

TEST(ParseCurl, FillsTheRestFromTheCreationDefaults) {
    const auto first = CurlCodecEngine::parseCurl("curl -H 'A: 1' 'https://x.test/a?b=c'");
    const auto second = CurlCodecEngine::parseCurl("curl -H 'A: 1' 'https://x.test/a?b=c'");
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->queryParams.empty());
    EXPECT_EQ(first->graphQLVariables, "{}");
    ASSERT_EQ(first->assertions.size(), 1u);
    EXPECT_EQ(first->assertions[0].kind, AssertionKind::statusEquals);
    EXPECT_EQ(first->assertions[0].targetPath, "");
    EXPECT_EQ(first->assertions[0].expectedValue, "200");
    EXPECT_TRUE(first->assertions[0].isEnabled);
    ASSERT_EQ(first->headers.size(), 1u);
    EXPECT_TRUE(first->headers[0].isEnabled);
    EXPECT_FALSE(first->headers[0].isSecret);
    // Every import is a new request with new rows.
    EXPECT_NE(first->id, second->id);
    EXPECT_NE(first->headers[0].id, second->headers[0].id);
    EXPECT_NE(first->assertions[0].id, second->assertions[0].id);
}

// --- Snippets -------------------------------------------------------------------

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
    if (!haveTool("sh"))
        GTEST_SKIP() << "no sh";
    for (const std::string& text : hostileTexts) {
        SCOPED_TRACE(text);
        const std::string snippet = curlOf(hostileRequest(text));
        const std::string script = write("snippet.sh", snippet);
        ASSERT_EQ(run("sh -n " + script + " 2>&1").exitCode, 0) << snippet;
        // A stand-in curl prints each argument it receives followed by a NUL.
        write("run.sh", "curl() { for arg in \"$@\"; do printf '%s\\0' \"$arg\"; done; }\n. " +
                            script + "\n");
        const ProcessResult result = run("sh " + (m_folder.path() / "run.sh").string());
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
