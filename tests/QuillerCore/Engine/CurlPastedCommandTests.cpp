// Commands as users paste them: copied from a browser for bash or cmd, from
// PowerShell documentation, from a web page that typeset the dashes and
// quotes, several at once. Each gives the request curl would send for the
// one command a shell would run, or a refusal, and names the rest.
#include "CurlRequestLine.h"
#include "QuillerCore/Engine/CurlCodecEngine.h"
#include "TarnKit/Base/PlatformError.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace quiller {
namespace {

using Words = std::vector<std::string>;

using curlTables::sent;

// Everything the import names besides the request, as one line.
std::string named(const CurlCodecEngine::CurlImportResult& result) {
    std::string line;
    const auto add = [&](const std::string& piece) { line += (line.empty() ? "" : "; ") + piece; };
    for (const std::string& option : result.leftOut)
        add("left out " + option);
    for (const auto& [written, read] : result.readAs)
        add(written + " as " + read);
    if (result.readTypographicQuotes)
        add("typeset quotes");
    for (const std::string& url : result.otherURLs)
        add("URL " + url);
    for (const std::string& word : result.unplacedWords)
        add("word " + word);
    if (result.pipedOn)
        add("piped on");
    if (result.otherCommands > 0)
        add(std::to_string(result.otherCommands) + " more");
    if (result.shell == CurlCodecEngine::CommandShell::cmd)
        add("cmd");
    if (result.shell == CurlCodecEngine::CommandShell::powerShell)
        add("PowerShell");
    return line;
}

// The files of these commands do not exist; standard input is read as the
// import reads it.
std::string readFile(std::string_view name) {
    return CurlCodecEngine::readCommandFile(name).content;
}

const std::string siteA = "GET http://a/site-a | X-A=1 | none";

TEST(PastedCommands, GiveTheRequestCurlSendsForTheOneCommandAShellRuns) {
    const std::string siteB =
        "curl 'http://b/site-b' -H 'Authorization: Bearer site-b-token' --data-raw 'b=2'";
    const std::string cmdA = "curl ^\"http://a/site-a^\" -H ^\"X-A: 1^\"";
    const std::string cmdB = "curl ^\"http://b/site-b^\" -H ^\"Authorization: Bearer "
                             "site-b-token^\" --data-raw ^\"b=2^\"";
    const std::string users = "POST https://api.example.com/v1/users | "
                              "Content-Type=application/json X-Api-Key=ps-123 | json:{\"name\":"
                              "\"Ada\"}";
    const struct {
        std::string command;
        std::string request;
        std::string named;
    } cases[] = {
        // A browser's "Copy all as cURL": one request is imported, the
        // other's token and body stay out of it.
        {"curl 'http://a/site-a' -H 'X-A: 1' ;\n" + siteB, siteA, "1 more"},
        {"curl 'http://a/site-a' -H 'X-A: 1' && " + siteB, siteA, "1 more"},
        {"curl 'http://a/site-a' -H 'X-A: 1' || " + siteB, siteA, "1 more"},
        {"curl 'http://a/site-a' -H 'X-A: 1'\n" + siteB + "\n" + siteB, siteA, "2 more"},
        {"curl 'http://a/site-a' -H 'X-A: 1'\r\n\r\n" + siteB, siteA, "1 more"},
        {"curl 'http://a/site-a' -H 'X-A: 1' & " + siteB, siteA, "1 more"},
        {cmdA + " &\r\n" + cmdB, siteA, "1 more; cmd"},
        {"cd /tmp && curl 'http://a/site-a' -H 'X-A: 1'", siteA, "1 more"},
        // A ";" or "&" glued to a word ends it.
        {"curl -s http://h/semi -H 'X-A: 1'; echo", "GET http://h/semi | X-A=1 | none", "1 more"},
        {"curl 'http://h/x'; echo", "GET http://h/x | Accept=application/json | none", "1 more"},
        {"curl 'http://h/x'&", "GET http://h/x | Accept=application/json | none", ""},
        // What curl's output goes on to is named; redirections and comments
        // are the shell's.
        {"curl -s 'http://a/site-a' -H 'X-A: 1' | jq .", siteA, "piped on"},
        {"curl -s 'http://a/site-a' -H 'X-A: 1' |& tee log | jq . ; echo", siteA,
         "piped on; 1 more"},
        {"curl 'http://a/site-a' -H 'X-A: 1' |", siteA, ""},
        {"curl 'http://a/site-a' -H 'X-A: 1' > out.json 2>&1", siteA, ""},
        {"curl 'http://a/site-a' -H 'X-A: 1' &>log # the first site", siteA, ""},
        // PowerShell as its documentation writes curl.exe, with LF and with
        // CR LF line ends.
        {"curl.exe -X POST `\n  -H \"Content-Type: application/json\" `\n  -H \"X-Api-Key: "
         "ps-123\" `\n  -d '{\"name\":\"Ada\"}' `\n  \"https://api.example.com/v1/users\"",
         users, "PowerShell"},
        {"curl.exe -X POST `\r\n  -H \"Content-Type: application/json\" `\r\n  -H \"X-Api-Key: "
         "ps-123\" `\r\n  -d '{\"name\":\"Ada\"}' `\r\n  \"https://api.example.com/v1/users\"",
         users, "PowerShell"},
        {"& curl.exe -H 'X-Q: it''s' -H \"X-T: a`tb `\"c`\"\" `\n  https://x.test/p",
         "GET https://x.test/p | X-Q=it's X-T=a\tb \"c\" | none", "PowerShell"},
        {"CURL.EXE -X POST -H \"X-Api-Key: ps-123\" \"https://api.example.com/v1/users\"",
         "POST https://api.example.com/v1/users | X-Api-Key=ps-123 | none", ""},
        {"C:/Windows/System32/curl.exe https://x.test/a",
         "GET https://x.test/a | Accept=application/json | none", ""},
        // A browser's "Copy as cURL (cmd)".
        {"curl ^\"https://app.example.com/api/v1/search?q=caf^%^C3^%^A9^&page=2^\" ^\r\n"
         "  -H ^\"content-type: application/json^\" ^\r\n"
         "  --data-raw ^\"^{^\\^\"term^\\^\":^\\^\"a ^& b^\\^\",^\\^\"limit^\\^\":5^}^\"",
         "POST https://app.example.com/api/v1/search?q=caf%C3%A9&page=2 | "
         "content-type=application/json | json:{\"term\":\"a & b\",\"limit\":5}",
         "cmd"},
        {"curl \"https://x.test/a?b=1&c=2\" -H \"X-A: 1\" ^\n  -d \"{\\\"k\\\":\\\"v\\\"}\" & echo",
         "POST https://x.test/a?b=1&c=2 | X-A=1 | formURLEncoded:{\"k\":\"v\"}", "1 more; cmd"},
        // Typeset dashes and quotes from a web page.
        {"curl \u2013X POST https://api.example.com/v1/items \u2013d 'a=1'",
         "POST https://api.example.com/v1/items | Accept=application/json | formURLEncoded:a=1",
         "\u2013X as -X; \u2013d as -d"},
        {"curl \u2014request DELETE https://api.example.com/v1/items/7",
         "DELETE https://api.example.com/v1/items/7 | Accept=application/json | none",
         "\u2014request as --request"},
        {"curl \u2013\u2013data x=1 https://x.test/a",
         "POST https://x.test/a | Accept=application/json | formURLEncoded:x=1",
         "\u2013\u2013data as --data"},
        {"curl -H \u201CAuthorization: Bearer tok\u201D https://api.example.com/v1/me",
         "GET https://api.example.com/v1/me | Accept=application/json | none | bearer tok",
         "typeset quotes"},
        {"curl -d \u2018a b\u2019 https://x.test/a",
         "POST https://x.test/a | Accept=application/json | formURLEncoded:a b", "typeset quotes"},
        // Inside plain quotes they are text.
        {"curl -d '\u201Chi\u201D' https://x.test/a",
         "POST https://x.test/a | Accept=application/json | formURLEncoded:\u201Chi\u201D", ""},
        {"curl \u2013j https://x.test/a", "GET https://x.test/a | Accept=application/json | none",
         "word \u2013j"},
        // Standard input: what printf writes in front of curl, else nothing.
        {"printf '%s' data | curl -T - http://h/up/",
         "PUT http://h/up/ | Accept=application/json | rawText:data", ""},
        {"curl -T - http://h/up/", "refused", ""},
        {"curl -T . http://h/up/", "refused", ""},
        // Each URL is a request of its own to curl.
        {"curl http://h/a http://h/b", "GET http://h/a | Accept=application/json | none",
         "URL http://h/b"},
        {"curl -Z http://h/a 'https://al:pw@b.test/b?token=s3'",
         "GET http://h/a | Accept=application/json | none", "URL https://b.test/b"},
        {"curl --url http://h/a --url http://h/b",
         "GET http://h/a | Accept=application/json | none", "URL http://h/b"},
        // curl sends these header lines as given; the workbench cannot.
        {"curl -H 'X Bad: 1' http://h/a", "GET http://h/a | Accept=application/json | none",
         "left out -H 'X Bad: \u2026'"},
        {"curl -H 'X-Trailing : 1' http://h/a", "GET http://h/a | X-Trailing=1 | none",
         "X-Trailing : as X-Trailing:"},
        {"curl -H 'X Bad;' http://h/a", "GET http://h/a | Accept=application/json | none",
         "left out -H 'X Bad;'"},
        // A header split by a missing quote: the words are named.
        {"curl -H Authorization: Bearer tok https://x.test/a",
         "GET https://x.test/a | Accept=application/json | none", "word Bearer; word tok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        try {
            const CurlCodecEngine::CurlImportResult result =
                CurlCodecEngine::importCurl(c.command, readFile);
            EXPECT_EQ(sent(result.request), c.request);
            EXPECT_EQ(named(result), c.named);
        } catch (const tarn::PlatformError& error) {
            EXPECT_EQ("refused", c.request) << error.description();
            EXPECT_EQ(error.code(), CurlCodecEngine::unreadableCommandFileErrorCode);
        }
    }
}

// What is named reaches the user in either language, each piece once.
TEST(PastedCommands, NotesSayWhatWasNotImportedInEnglishAndTurkish) {
    const CurlCodecEngine::CurlImportResult result = CurlCodecEngine::importCurl(
        "curl \u2013X POST -H \u201CX-A: 1\u201D http://h/a http://h/b stray | jq; echo; echo",
        readFile);
    ASSERT_TRUE(result.request);
    const CurlCodecEngine::CurlImportNotes en =
        CurlCodecEngine::importNotes(result, tarn::TarnLanguage::en);
    EXPECT_TRUE(en.warns);
    EXPECT_EQ(en.text, "Read `\u2013X` as `-X`. Typographic quotes were read as quotes. Not "
                       "imported: the request to http://h/b. Words not read: stray. The rest "
                       "after `|` was not imported. 2 more commands were not imported.");
    const CurlCodecEngine::CurlImportNotes tr =
        CurlCodecEngine::importNotes(result, tarn::TarnLanguage::tr);
    EXPECT_EQ(tr.text, "`\u2013X` yerine `-X` okundu. Tipografik tırnaklar tırnak olarak "
                       "okundu. İçe aktarılmayan istek: http://h/b. Okunmayan sözcükler: stray. "
                       "`|` sonrasındaki kısım içe aktarılmadı. 2 komut daha içe aktarılmadı.");
    // A toast holds a short text: a few words, each cut between characters.
    const std::string long_ = std::string(39, 'x') + "\u00e9\u00e9";
    EXPECT_EQ(
        CurlCodecEngine::importNotes(
            CurlCodecEngine::importCurl("curl http://h/a a b c d " + long_ + " f g", readFile),
            tarn::TarnLanguage::en)
            .text,
        "Words not read: a, b, c, d, " + std::string(39, 'x') + "\u00e9\u2026 (+2).");
    // A command read whole has nothing to add; one read for cmd says so
    // without a warning.
    EXPECT_EQ(CurlCodecEngine::importNotes(CurlCodecEngine::importCurl("curl http://h/a", readFile),
                                           tarn::TarnLanguage::en)
                  .text,
              "");
    const CurlCodecEngine::CurlImportNotes cmd = CurlCodecEngine::importNotes(
        CurlCodecEngine::importCurl("curl ^\"http://h/a^\"", readFile), tarn::TarnLanguage::tr);
    EXPECT_EQ(cmd.text, "Windows cmd komutu olarak okundu.");
    EXPECT_FALSE(cmd.warns);
}

} // namespace
} // namespace quiller
