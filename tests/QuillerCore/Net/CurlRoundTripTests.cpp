// Imported commands against the real program: what the workbench sends for
// an imported command must be what curl sends for it, as a loopback server
// receives it.

#include "QuillerCore/Engine/CurlCodecEngine.h"
#include "QuillerCore/Services/HTTPAndSSEClientService.h"
#include "TarnKit/Base/ASCII.h"
#include "TarnKit/Net/URLComponents.h"
#include "support/LoopbackHTTPServer.h"
#include "support/ShellCommand.h"
#include "support/TemporaryFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quiller {
namespace {

using tarn::testing::haveTool;
using tarn::testing::LoopbackHTTPServer;
using tarn::testing::runShell;
using tarn::testing::ScriptedReply;
using tarn::testing::ServedRequest;
namespace fs = std::filesystem;

// What a request carries that matters to a server: the method, the target,
// the body and the headers, by lower-cased name. Headers every client words
// its own way are left out: the connection's own (Host, Content-Length,
// Connection, Accept-Encoding, Expect) and a client's defaults (its
// User-Agent, "Accept: */*").
struct SentRequest {
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers;
    std::string body;

    friend bool operator==(const SentRequest&, const SentRequest&) = default;
};

std::ostream& operator<<(std::ostream& out, const SentRequest& request) {
    out << request.method << " " << request.target << " {";
    for (const auto& [name, value] : request.headers)
        out << " " << name << ": " << value << ";";
    return out << " } " << request.body;
}

// The target with the hex digits of its escapes in upper case: curl writes
// some in lower case, which means the same (RFC 3986, section 6.2.2.1).
std::string normalizedTarget(std::string target) {
    for (std::size_t i = 0; i + 2 < target.size(); ++i) {
        if (target[i] != '%')
            continue;
        for (std::size_t k = i + 1; k <= i + 2; ++k) {
            if (target[k] >= 'a' && target[k] <= 'f')
                target[k] = static_cast<char>(target[k] - 'a' + 'A');
        }
    }
    return target;
}

SentRequest whatMatters(const ServedRequest& served) {
    SentRequest request{served.method, normalizedTarget(served.target), {}, served.body};
    for (const auto& [name, value] : served.headers) {
        const std::string key = tarn::ascii::lowercased(name);
        if (key == "host" || key == "content-length" || key == "connection" ||
            key == "accept-encoding" || key == "expect" || key == "accept-language" ||
            key.starts_with("sec-fetch-"))
            continue;
        if (key == "user-agent" &&
            (value.starts_with("curl/") || value.starts_with("python-requests/") ||
             value == "node" || value.starts_with("Quiller")))
            continue;
        if (key == "accept" && value == "*/*")
            continue;
        request.headers[key] = value;
    }
    return request;
}

// What an imported command sent, but for the import's row for "no Accept
// given" ("application/json", the creation default), where curl says "*/*".
SentRequest importedAsCurl(const ServedRequest& served, const SentRequest& curl) {
    SentRequest request = whatMatters(served);
    if (const auto accept = request.headers.find("accept"); !curl.headers.contains("accept") &&
                                                            accept != request.headers.end() &&
                                                            accept->second == "application/json")
        request.headers.erase(accept);
    return request;
}

class RealClients : public ::testing::Test {
protected:
    RealClients() {
        m_server.setFallback([](const ServedRequest&) {
            return ScriptedReply::status(200, "{}").header("Content-Type", "application/json");
        });
    }

    // The requests the server reads while `send` runs.
    template <class Send> std::vector<ServedRequest> received(Send&& send) {
        const std::size_t before = m_server.requests().size();
        send();
        std::vector<ServedRequest> all = m_server.requests();
        return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
    }

    std::optional<ServedRequest> sentByWorkbench(const APIRequestSpec& request) {
        const auto served = received(
            [&] { HTTPAndSSEClientService::execute(request, {}, ExecutionLogging::silent, {}); });
        if (served.size() != 1)
            return std::nullopt;
        return served.front();
    }

    // What the server reads while bash runs the command line in the folder:
    // the shell whose quoting the import reads.
    std::vector<ServedRequest> sentByCurl(const std::string& line) {
        const std::string script = write("command.sh", "cd '" + m_folder.path().string() + "' && " +
                                                           line + " -s -o /dev/null 2>/dev/null\n");
        return received([&] { runShell("bash '" + script + "'"); });
    }

    // What curl sends for the command line against what the workbench sends
    // for its import: what matters to a server, and whether a User-Agent goes
    // out at all (the point of -A '').
    void expectImportSendsWhatCurlSends(const std::string& line) {
        const auto byCurl = sentByCurl(line);
        ASSERT_EQ(byCurl.size(), 1u);
        const std::optional<APIRequestSpec> imported = CurlCodecEngine::parseCurl(line);
        ASSERT_TRUE(imported);
        const std::optional<ServedRequest> byWorkbench = sentByWorkbench(*imported);
        ASSERT_TRUE(byWorkbench);
        const SentRequest curl = whatMatters(byCurl.front());
        EXPECT_EQ(importedAsCurl(*byWorkbench, curl), curl);
        EXPECT_EQ(byWorkbench->header("User-Agent").has_value(),
                  byCurl.front().header("User-Agent").has_value());
    }

    // The text with every "URL" replaced by the server's base URL.
    std::string withServer(std::string text) const {
        const std::string base = m_server.url("");
        for (std::size_t at = text.find("URL"); at != std::string::npos;
             at = text.find("URL", at + base.size()))
            text.replace(at, 3, base);
        return text;
    }

    std::string write(const std::string& name, const std::string& text) {
        const fs::path path = m_folder.path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    LoopbackHTTPServer m_server;
    tarn::testing::TemporaryFolder m_folder{"quiller-real-clients"};
};

TEST_F(RealClients, AnImportedCommandSendsWhatCurlSends) {
    if (!haveTool("curl"))
        GTEST_SKIP() << "no curl";
    const std::string port = std::to_string(m_server.port());
    // Commands as they are copied from API documentation and browsers.
    const std::vector<std::string> commands = {
        "curl 'URL/items?page=2&sort=name'",
        "curl -X POST -d 'name=a b' -d 'tag=x+y' URL/form",
        "curl -H 'Content-Type: application/json' -d '{\"a\": [1, 2]}' URL/json",
        "curl --json '{\"a\":1}' URL/json",
        "curl -XPUT -H'X-Trace: 7' -d'{\"a\":1}' URL/put",
        "curl -X DELETE URL/items/7",
        "curl -sSL -A 'agent/1.0' -e 'https://docs.test/page' -b 'a=b' -b 'c=d' URL/meta",
        "curl -u alice:s3cret URL/basic",
        "curl --oauth2-bearer t0k.en URL/bearer",
        "curl -H 'Authorization: Bearer abc' -H 'Accept: text/plain' URL/bearer",
        "curl -I URL/head",
        "curl -G -d a=1 --data-urlencode 'q=a b/\u00e9' 'URL/search?z=0'",
        "curl --data-urlencode 'q=a b+c' --data-urlencode '=x y' --data-raw '@not-a-file' URL/enc",
        "curl -o out.txt -w '%{http_code}' -m 5 --connect-timeout 3 -k --compressed -v URL/quiet",
        "curl -r 0-99 URL/range",
        "curl --url-query 'q=a b' URL/query",
        "curl -H 'Accept:' -H 'X-Empty:' URL/removed",
        "curl 127.0.0.1:" + port + "/bare?x=1",
        // Chromium's "Copy as cURL (bash)".
        std::string(
            "curl 'URL/api/search?q=caf%C3%A9&page=2' \\\n"
            "  -H 'authority: shop.example' \\\n"
            "  -H 'accept: application/json, text/plain, */*' \\\n"
            "  -H 'accept-language: en-US,en;q=0.9' \\\n"
            "  -H 'content-type: application/json' \\\n"
            "  -H 'cookie: session=abc123; theme=dark' \\\n"
            "  -H 'origin: https://shop.example' \\\n"
            "  -H 'referer: https://shop.example/search' \\\n"
            "  -H 'sec-ch-ua: \"Chromium\";v=\"118\", \"Not=A?Brand\";v=\"99\"' \\\n"
            "  -H 'sec-ch-ua-mobile: ?0' \\\n"
            "  -H 'user-agent: Mozilla/5.0 (X11; Linux x86_64) Chrome/118.0.0.0 Safari/537.36' \\\n"
            "  --data-raw $'{\"note\":\"it\\'s \\u00e9\\ttab\",\"n\":1}' \\\n"
            "  --compressed"),
        // Firefox's, with the method written out.
        std::string("curl 'URL/api/items/7' --compressed -X PATCH "
                    "-H 'User-Agent: Mozilla/5.0 (X11; Linux x86_64; rv:109.0) Gecko/20100101 "
                    "Firefox/115.0' "
                    "-H 'Accept: */*' -H 'Accept-Language: en-US,en;q=0.5' "
                    "-H 'Content-Type: application/x-www-form-urlencoded; charset=UTF-8' "
                    "-H 'X-Requested-With: XMLHttpRequest' -H 'Connection: keep-alive' "
                    "--data-raw 'title=Tea+%26+cake&done=true'"),
        // As API documentation writes them.
        std::string(
            "curl --request POST \\\n  --url URL/v1/charges \\\n  --header 'accept: "
            "application/json' "
            "\\\n  --header 'content-type: application/json' \\\n  --data '\n{\n  \"amount\": "
            "2000\n}\n'"),
        std::string("curl -s -X GET \"URL/v2/users?per_page=5\" -H \"Authorization: token ghp_x\" "
                    "-H \"Accept: application/vnd.github+json\""),
        "curl URL/v1/customers -u sk_test_123: -d email=\"a@b.test\" -d \"metadata[order]=6735\"",
    };
    for (const std::string& command : commands) {
        const std::string line = withServer(command);
        SCOPED_TRACE(line);
        expectImportSendsWhatCurlSends(line);
    }
}

// URLs as people type them: curl (with its globbing off, as -g) sends most
// of these characters raw where the workbench percent-encodes them, which a
// server decodes to the same text; a blank curl refuses, and the workbench
// sends as browsers do, "%20".
TEST_F(RealClients, TypedURLsArriveAsCurlSendsThem) {
    if (!haveTool("curl"))
        GTEST_SKIP() << "no curl";
    const struct {
        std::string typed;
        std::string target;
    } cases[] = {
        {"/a b?q=a b", "/a%20b?q=a%20b"},
        {"/caf\u00e9?q=caf\u00e9", "/caf%C3%A9?q=caf%C3%A9"},
        {"/s?ids[]=1&ids[]=2", "/s?ids%5B%5D=1&ids%5B%5D=2"},
        {"/s?a=1|2", "/s?a=1%7C2"},
        {R"(/s?filter={"a":1})", "/s?filter=%7B%22a%22:1%7D"},
        {"/s?x=^&y=`", "/s?x=%5E&y=%60"},
        {"/s?x=<>", "/s?x=%3C%3E"},
        {"/s?discount=50%", "/s?discount=50%25"},
        {"/s/%7e?a=%41&b=%2f&c=%zz", "/s/%7e?a=%41&b=%2f&c=%25zz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string url = m_server.url("") + c.typed;
        const std::optional<ServedRequest> byWorkbench =
            sentByWorkbench(APIRequestSpec{.url = url});
        ASSERT_TRUE(byWorkbench);
        EXPECT_EQ(byWorkbench->target, c.target);
        if (c.typed.find(' ') != std::string::npos) {
            EXPECT_EQ(tarn::percentDecoded(byWorkbench->target), c.typed);
            continue;
        }
        const auto byCurl =
            received([&] { runShell("curl -g -s -o /dev/null '" + url + "' 2>/dev/null"); });
        ASSERT_EQ(byCurl.size(), 1u);
        EXPECT_EQ(tarn::percentDecoded(byWorkbench->target),
                  tarn::percentDecoded(byCurl.front().target))
            << byCurl.front().target;
    }
}

// Commands as a shell reads them, with the files they name: the workbench
// sends what curl sends for each.
TEST_F(RealClients, QuotedCommandsAndTheirFilesSendWhatCurlSends) {
    if (!haveTool("curl"))
        GTEST_SKIP() << "no curl";
    write("body.txt", "a=1\r\nb=2\n");
    write("body.json", "{\"a\": [1,\n 2]}\n");
    write("value.txt", "x y&z/\u00e9");
    write("upload.txt", "uploaded\n");
    const std::string dir = m_folder.path().string();
    const std::vector<std::string> commands = {
        R"(curl 'URL/ansi' -H 'content-type: application/json' --data-raw $'{"text":"it\'s fine","n":"a\\nb\tc"}')",
        R"(curl -H "Content-Type: application/json" -d "{\"a\":\"x\ny\", \"b\":\"\$HOME \` \\\\\"}" URL/dq)",
        "curl -u :s3cret URL/user",
        "curl -H 'Accept:' -H 'X-Empty;' URL/headers",
        "curl -A '' URL/no-agent",
        "curl -H 'User-Agent:' URL/no-agent-either",
        "curl -d '' URL/empty-form",
        "curl -H 'Content-Type:' -d 'a=1' URL/no-type",
        "curl -d @DIR/body.txt URL/data-file",
        "curl --data-binary @DIR/body.txt URL/binary-file",
        "curl --json @DIR/body.json URL/json-file",
        std::string("curl --data-urlencode name@DIR/value.txt --data-urlencode @DIR/value.txt "
                    "URL/urlencode-file"),
        "curl --data-raw @DIR/body.txt URL/raw-at",
        "curl -T DIR/upload.txt URL/upload/",
        "curl -T DIR/upload.txt URL/put-here",
    };
    for (const std::string& command : commands) {
        std::string line = withServer(command);
        for (std::size_t at = line.find("DIR"); at != std::string::npos;
             at = line.find("DIR", at + dir.size()))
            line.replace(at, 3, dir);
        SCOPED_TRACE(line);
        expectImportSendsWhatCurlSends(line);
    }
}

} // namespace
} // namespace quiller
