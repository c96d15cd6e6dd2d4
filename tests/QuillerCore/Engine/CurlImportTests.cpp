// Reading pasted cURL commands: the request each describes, what it leaves
// out, and the files it names.
#include "CurlRequestLine.h"
#include "QuillerCore/Engine/CurlCodecEngine.h"
#include "TarnKit/Base/PlatformError.h"
#include "support/EnvironmentScope.h"
#include "support/TemporaryFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quiller {
namespace {

using curlTables::sent;

using Pairs = std::vector<std::pair<std::string, std::string>>;
using Words = std::vector<std::string>;

Pairs pairsOf(const std::vector<KeyValueRow>& rows) {
    Pairs pairs;
    for (const KeyValueRow& row : rows)
        pairs.emplace_back(row.key, row.value);
    return pairs;
}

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

// A request here carries none of what these options ask of curl - how long or
// how often to try, where to connect and through what, whom to trust, what
// else to read or keep -, so each is named rather than dropped unseen, known
// to the import or not. Its argument is read past, never taken for the URL.
TEST(ImportCurl, NamesEveryOptionItDoesNotApply) {
    const std::string u = " https://x.test/a";
    const std::string plainGet = "GET https://x.test/a | Accept=application/json | none";
    const struct {
        std::string options;
        Words leftOut;
    } cases[] = {
        // Cookies read from a file, or kept in one.
        {"-b cookies.txt", {"-b cookies.txt"}},
        {"--cookie cookies.txt", {"--cookie cookies.txt"}},
        {"-c jar.txt", {"-c"}},
        {"--cookie-jar jar.txt", {"--cookie-jar"}},
        // The request would go out direct, without the proxy.
        {"--socks5 127.0.0.1:1080", {"--socks5"}},
        {"--socks5-hostname proxy.test:1080", {"--socks5-hostname"}},
        {"--proxy1.0 proxy.test:3128 --preproxy socks5://p.test", {"--proxy1.0", "--preproxy"}},
        {"--proxytunnel -p", {"--proxytunnel", "-p"}},
        // Whom to trust, and which TLS to speak.
        {"--pinnedpubkey sha256//YhKJKSzoTt2b5FP18fvpHo7fJYqQCjAa3HWY3tvRMwE=", {"--pinnedpubkey"}},
        {"--crlfile revoked.pem --tlsv1.3 --ciphers ECDHE",
         {"--crlfile", "--tlsv1.3", "--ciphers"}},
        // Credentials curl would read from elsewhere.
        {"--netrc", {"--netrc"}},
        {"-n", {"-n"}},
        {"--netrc-file my.netrc --netrc-optional", {"--netrc-file", "--netrc-optional"}},
        {"--location-trusted", {"--location-trusted"}},
        // How long and how often.
        {"-m 5", {"-m"}},
        {"--max-time 2.5", {"--max-time"}},
        {"-m5", {"-m"}},
        {"--connect-timeout 3 --retry 4 --retry-delay 1",
         {"--connect-timeout", "--retry", "--retry-delay"}},
        {"--limit-rate 10k -Y 100 -y 30", {"--limit-rate", "-Y", "-y"}},
        {"--max-redirs 3 --max-filesize 1M", {"--max-redirs", "--max-filesize"}},
        // Where and how to connect.
        {"-4 --ipv6 --interface lo --local-port 4000",
         {"-4", "--ipv6", "--interface", "--local-port"}},
        {"--http2 --http1.0 -0 --http2-prior-knowledge",
         {"--http2", "--http1.0", "-0", "--http2-prior-knowledge"}},
        {"--dns-servers 1.1.1.1 --doh-url https://doh.test/q", {"--dns-servers", "--doh-url"}},
        {"--no-keepalive --tcp-nodelay", {"--no-keepalive", "--tcp-nodelay"}},
        // More options from a file, and options the import does not know.
        {"-K my.curlrc", {"-K"}},
        {"--config my.curlrc -q", {"--config", "-q"}},
        {"--no-such-option -j", {"--no-such-option", "-j"}},
        // curl has no "--name=value": what follows "=" may be a secret.
        {"--password=hunter2", {"--password=\u2026"}},
        // In a cluster, each letter on its own.
        {"-sSnL", {"-n"}},
        {"-sm 5", {"-m"}},
        // What the import cannot carry of an option it reads.
        {"-X PROPFIND", {"-X PROPFIND"}},
        {"-H 'X-Token s3cret'", {"-H"}},
        {"-H @headers.txt", {"-H @headers.txt"}},
        // Each name once, in command order.
        {"-m 1 --retry 2 -m 3", {"-m", "--retry"}},
        // Only what shapes curl's own output, and what the workbench's send
        // does anyway, goes unnamed.
        {"-s -S -v -i -f -# --no-progress-meter -o out.json -O -J -w '%{http_code}' -D - "
         "--stderr err.txt --trace t.txt --libcurl c.c --create-dirs",
         {}},
        {"-g --globoff --compressed -L --location", {}},
    };
    for (const auto& c : cases) {
        const std::string command = "curl " + c.options + u;
        SCOPED_TRACE(command);
        const CurlCodecEngine::CurlImportResult imported =
            CurlCodecEngine::importCurl(command, namedContent);
        EXPECT_EQ(sent(imported.request), plainGet);
        EXPECT_EQ(imported.leftOut, c.leftOut);
    }
    // An option that ends the command lacks its argument: it is named too.
    EXPECT_EQ(CurlCodecEngine::importCurl("curl" + u + " --max-time", namedContent).leftOut,
              Words{"--max-time"});
    EXPECT_EQ(CurlCodecEngine::importCurl("curl" + u + " -d", namedContent).leftOut, Words{"-d"});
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
    using Effect = CurlCodecEngine::detail::CurlOptionEffect;
    const std::string expected = "GET https://x.test/a | Accept=application/json | none";
    for (const auto& option : CurlCodecEngine::detail::curlOptionTable()) {
        if (!option.takesArgument ||
            (option.effect != Effect::leftOut && option.effect != Effect::output))
            continue; // each of the others has rows of its own above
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
        {"curl -d @-" + u, "The command names the file \"-\", which stands for standard input: "
                           "an import has one only from a \"printf '%s' TEXT |\" in front "
                           "of curl."},
        {"cat body.json | curl -d @-" + u,
         "The command names the file \"-\", which stands for standard input: an import has "
         "one only from a \"printf '%s' TEXT |\" in front of curl."},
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

} // namespace
} // namespace quiller
