#include "QuillerCore/Engine/RequestHistoryEngine.h"

#include <gtest/gtest.h>
#include <string>

namespace quiller {
namespace {

TEST(SensitiveNames, MatchTrimmedLowerCasedNamesByEqualityOrSubstring) {
    const struct {
        const char* name;
        bool query;
        bool header;
    } cases[] = {
        {"token", true, true},
        {"  Access_Token\t", true, true},
        {"x-signature", true, false},
        {"design", true, false}, // contains "sig"
        {"oauth", true, false},  // contains "auth"
        {"author", true, false},
        {"X-Goog-Api-Key", true, true},
        {"api%5Fkey", false, false}, // names are tested as given here
        {"page", false, false},
        {"limit", false, false},
        {"q", false, false},
        {"Authorization", true, true},
        {"Proxy-Authorization", true, true},
        {"Cookie", false, true},
        {"Set-Cookie", false, true},
        {"X-Custom-Token", true, true},
        {"X-Private-Key", false, true},
        {"private_key", true, false},
        {"Accept", false, false},
        {"Content-Type", false, false},
        {"", false, false},
        {" \n", false, false},
        // The Kelvin sign lower-cases to "k": "key" alone is fine, "token" is not.
        {"\u212AEY", false, false},
        {"TO\u212AEN", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RequestHistoryEngine::isSensitiveQueryParameter(c.name), c.query) << c.name;
        EXPECT_EQ(RequestHistoryEngine::isSensitiveHeaderName(c.name), c.header) << c.name;
    }
}

// A user name is as much a credential as a password: a token is often
// written before the "@" alone.
TEST(SanitizeURL, DropsCredentialsAndSensitiveParametersFromParsedURLs) {
    const struct {
        const char* url;
        const char* expected;
    } cases[] = {
        {"https://alice:s3cret@api.test/v1", "https://api.test/v1"},
        {"https://alice@api.test/v1", "https://api.test/v1"},
        {"http://ghp_T0ken@api.test:8080/v1", "http://api.test:8080/v1"},
        {"https://:pw@api.test/v1", "https://api.test/v1"},
        {"https://@api.test/v1", "https://api.test/v1"},
        {"https://api.test/v1?next=a@b", "https://api.test/v1?next=a@b"},
        {"https://api.test:8443/v1/users", "https://api.test:8443/v1/users"},
        {"https://api.test/v1?api_key=1&page=2", "https://api.test/v1?page=2"},
        {"https://api.test/v1?token=1", "https://api.test/v1"},
        {"https://api.test/v1?token=1#top", "https://api.test/v1#top"},
        {"https://api.test/?Access_Token=a&x-signature=b&design=c&oauth=d&page=1&limit=5&q=x",
         "https://api.test/?page=1&limit=5&q=x"},
        // Names are compared percent-decoded; kept items keep their encoding.
        {"https://api.test/?api%5Fkey=1&q=a%20b&%70age=2", "https://api.test/?q=a%20b&%70age=2"},
        {"https://api.test/?flag&token&page=", "https://api.test/?flag&page="},
        {"https://api.test/?a=1&&b=2", "https://api.test/?a=1&b=2"},
        {"https://api.test/?", "https://api.test/"},
        {"https://api.test/?a=1#", "https://api.test/?a=1#"},
        {"  https://api.test/x?sig=1&y=2 \n", "https://api.test/x?y=2"},
        {"/relative/path?secret=1&keep=2", "/relative/path?keep=2"},
        {"https://[::1]:8080/p?pwd=x", "https://[::1]:8080/p"},
        {"?token=1", ""},
        {"", ""},
        {" \t\n ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RequestHistoryEngine::sanitizeURL(c.url), c.expected) << c.url;
}

TEST(SanitizeURL, CleansTextThatIsNoURLPieceByPiece) {
    const struct {
        const char* url;
        const char* expected;
    } cases[] = {
        {"{{base}}/users?token={{token}}&Page=2", "{{base}}/users?Page=2"},
        {"https://api.test/a b?API_KEY=1&Sort=Name#frag", "https://api.test/a b?Sort=Name#frag"},
        {"{{base}}/x?token=1", "{{base}}/x"},
        {"{{base}}/x?", "{{base}}/x"},
        {"{{base}}/x?#", "{{base}}/x#"},
        {"{{base}}/x?a=1#", "{{base}}/x?a=1#"},
        {"{{base}}/x?a=1&&b=2&", "{{base}}/x?a=1&b=2"},
        {"{{base}}/x?=token=1&==&=q", "{{base}}/x?==&=q"},
        {"{{base}}/x?api%5Fkey=1&a b=2", "{{base}}/x?a b=2"},
        {"no url here", "no url here"},
        // Credentials before an unfilled template go as from a URL.
        {"https://alice:s3cret@{{host}}/x", "https://{{host}}/x"},
        {"https://ghp_T0ken@{{host}}/x?token=1", "https://{{host}}/x"},
        {"{{scheme}}://u@api.test/{{path}}", "{{scheme}}://api.test/{{path}}"},
        {"{{base}}/x?mail=a@b", "{{base}}/x?mail=a@b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RequestHistoryEngine::sanitizeURL(c.url), c.expected) << c.url;
}

// The history cleans a URL once; a second cleaning must find nothing left, or
// the first one kept something it should have dropped.
TEST(SanitizeURL, OnePassGivesTheFinalText) {
    const struct {
        const char* url;
        const char* expected;
    } cases[] = {
        {"{{base}}/x?token=abc#x?api_key=zzz", "{{base}}/x#x"},
        {"{{base}}/x?token=1#a?b=1#c?secret=2", "{{base}}/x#a?b=1#c?secret=2"},
        {"{{base}}/x?token=1#a?sig=1#c?secret=2&k=3", "{{base}}/x#a#c?k=3"},
        {"{{base}}/x?#?token=1", "{{base}}/x#"},
        // What made the text no URL went with the dropped piece: the rest is a
        // URL, and its password goes too.
        {"https://alice:pw@api.test/x?token=a b", "https://api.test/x"},
        {"{{base}} ?token=1", "{{base}}"},
        {"{{base}}/x?a=1#y?token=2", "{{base}}/x?a=1#y?token=2"},
        // A blank piece left last would be trimmed down to a bare "&".
        {"{{base}}/x?a=1& &token=1", "{{base}}/x?a=1"},
        {"{{base}}/x?token=abc#x?k=z&'& \t&token=1", "{{base}}/x#x?k=z&'"},
        // A URL in a query value is no user-info of the text's own, also
        // once the sensitive item before it has gone.
        {"{{h}}?token=://&u=https://alice:pw@api.psh", "{{h}}?u=https://alice:pw@api.psh"},
        {"{{h}}?u=https://alice:pw@api.psh", "{{h}}?u=https://alice:pw@api.psh"},
    };
    for (const auto& c : cases) {
        const std::string once = RequestHistoryEngine::sanitizeURL(c.url);
        EXPECT_EQ(once, c.expected) << c.url;
        EXPECT_EQ(RequestHistoryEngine::sanitizeURL(once), once) << c.url;
    }
}

TEST(SanitizedHostAndPath, KeepsOnlyHostPortAndDecodedPath) {
    const struct {
        const char* url;
        const char* expected;
    } cases[] = {
        {"https://user:pw@api.test:8443/v1/users?token=1#x", "api.test:8443/v1/users"},
        {"https://api.test", "api.test/"},
        {"https://api.test:08443/a", "api.test:8443/a"},
        {"https://api.test:/a", "api.test/a"},
        {"https://api.test/caf%C3%A9%20bar", "api.test/café bar"},
        {"https://api.test/%FF", "api.test/\xEF\xBF\xBD"},
        {"mailto:someone", "someone"},
        {"file:///tmp/x", "/tmp/x"},
        {"{{base}}/users?token=1&page=2", "{{base}}/users"},
        {"https://api.test/p?secret=1", "api.test/p"},
        {"?a=1", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RequestHistoryEngine::sanitizedHostAndPath(c.url), c.expected) << c.url;
}

} // namespace
} // namespace quiller
