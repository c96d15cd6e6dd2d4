#include "TarnKit/Net/URLComponents.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

using namespace std::literals;
using tarn::URLComponents;

std::optional<std::string> none() {
    return std::nullopt;
}

TEST(URLComponents, SplitsReferencesIntoRawComponentsAndWritesThemBackUnchanged) {
    const struct {
        std::string text;
        std::optional<std::string> scheme, userInfo, host, port;
        std::string path;
        std::optional<std::string> query, fragment;
    } cases[] = {
        {"https://api.example.com/v1/users?id=7&q=a%20b#top", "https", none(), "api.example.com",
         none(), "/v1/users", "id=7&q=a%20b", "top"},
        {"http://user:p%40ss@127.0.0.1:8080", "http", "user:p%40ss", "127.0.0.1", "8080", "",
         none(), none()},
        {"http://[::1]:3000/x", "http", none(), "[::1]", "3000", "/x", none(), none()},
        {"http://[fe80::1%25eth0]/", "http", none(), "[fe80::1%25eth0]", none(), "/", none(),
         none()},
        {"http://[v7.a:b]/", "http", none(), "[v7.a:b]", none(), "/", none(), none()},
        {"http://[1:2:3:4:5:6:1.2.3.4]", "http", none(), "[1:2:3:4:5:6:1.2.3.4]", none(), "",
         none(), none()},
        {"file:///tmp/a", "file", none(), "", none(), "/tmp/a", none(), none()},
        {"http://host:/", "http", none(), "host", "", "/", none(), none()},
        {"http://x/?", "http", none(), "x", none(), "/", "", none()},
        {"http://x/p?a=1?b=/c#f/?", "http", none(), "x", none(), "/p", "a=1?b=/c", "f/?"},
        {"mailto:someone@example.com", "mailto", none(), none(), none(), "someone@example.com",
         none(), none()},
        {"localhost:8080/api", "localhost", none(), none(), none(), "8080/api", none(), none()},
        {"api.example.com/users", none(), none(), none(), none(), "api.example.com/users", none(),
         none()},
        {"//cdn.test/lib.js", none(), none(), "cdn.test", none(), "/lib.js", none(), none()},
        {"?a=1", none(), none(), none(), none(), "", "a=1", none()},
        {"http://x/a+b;c=d/%7E!$&'()*,@:", "http", none(), "x", none(),
         "/a+b;c=d/%7E!$&'()*,@:", none(), none()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<URLComponents> components = URLComponents::parse(c.text);
        ASSERT_TRUE(components);
        EXPECT_EQ(components->scheme(), c.scheme);
        EXPECT_EQ(components->userInfo(), c.userInfo);
        EXPECT_EQ(components->host(), c.host);
        EXPECT_EQ(components->port(), c.port);
        EXPECT_EQ(components->path(), c.path);
        EXPECT_EQ(components->query(), c.query);
        EXPECT_EQ(components->fragment(), c.fragment);
        EXPECT_EQ(components->string(), c.text);
    }
}

TEST(URLComponents, RefusesWhatRFC3986DoesNotAllow) {
    const std::string cases[] = {
        "{{baseURL}}/users",           // an unfilled template
        "https://x.test/{{id}}",       //
        "http://exa mple.com/",        // blanks
        "http://x.test/a b",           //
        "http://x.test/\tb",           // control characters
        "http://x.test/a\nb",          //
        "http://x.test/\x7f",          //
        "http://x.test/a\0b"s,         //
        "http://x.test/caf\xc3\xa9",   // non-ASCII
        "http://x.test/%",             // bad percent escapes
        "http://x.test/%4",            //
        "http://x.test/%zz",           //
        "http://x.test/?q=%g1",        //
        "http://x.test/a|b",           // outside the URI character set
        "http://x.test/\"q\"",         //
        "http://x.test/a\\b",          //
        "http://x.test/<a>",           //
        "http://x.test/?a[]=1",        // brackets outside the host
        "http://x.test/#a#b",          // "#" inside the fragment
        "1http://x.test",              // bad schemes
        "://x.test",                   //
        "ht_tp://x.test",              //
        "127.0.0.1:8080/x",            // a relative path whose first segment holds ":"
        "http://a@b@x.test/",          // "@" inside the host
        "http://x.test:80a/",          // ports are digits only
        "http://x.test:-1/",           //
        "http://[::1/",                // unclosed or malformed IP literals
        "http://[::1]x/",              //
        "http://[1:2:3:4:5:6:7]/",     //
        "http://[1:2:3:4:5:6:7:8:9]/", //
        "http://[1::2::3]/",           //
        "http://[:::]/",               //
        "http://[12345::]/",           //
        "http://[1.2.3.4::]/",         //
        "http://[::1.2.3.256]/",       //
        "http://[::01.2.3.4]/",        //
        "http://[fe80::1%eth0]/",      // a zone must be written "%25"
        "http://[fe80::1%25]/",        //
        "http://[v.x]/",               //
        "http://[vg.x]/",              //
        "http://[v1.]/",               //
        "http://x.test]/",             //
    };
    for (const std::string& text : cases)
        EXPECT_FALSE(URLComponents::parse(text)) << text;
}

TEST(URLComponents, TheEmptyReferenceParsesButMakesNoURL) {
    const std::optional<URLComponents> empty = URLComponents::parse("");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->string(), std::nullopt);

    std::optional<URLComponents> withItem = URLComponents::parse("");
    withItem->appendQueryItem("a", "1");
    EXPECT_EQ(withItem->string(), "?a=1");
}

TEST(URLComponents, EncodesAppendedQueryItemsSoTheyArriveAsTyped) {
    const struct {
        std::string name;
        std::string value;
        std::string expected;
    } cases[] = {
        {"q", "a b", "q=a%20b"},
        {"q", "a+b", "q=a%2Bb"},
        {"q", "a&b=c", "q=a%26b%3Dc"},
        {"q", "x#y", "q=x%23y"},
        {"path", "/a/b", "path=%2Fa%2Fb"},
        {"q", "caf\xc3\xa9", "q=caf%C3%A9"},
        {"q", "%2F", "q=%252F"},
        {"a b", "", "a%20b="},
        {"", "v", "=v"},
        {"safe-._~AZaz09", "?:@!$'()*,;", "safe-._~AZaz09=%3F%3A%40%21%24%27%28%29%2A%2C%3B"},
        {"q", "\x01\x7f\xff"s, "q=%01%7F%FF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        std::optional<URLComponents> components = URLComponents::parse("http://x.test/p");
        components->appendQueryItem(c.name, c.value);
        EXPECT_EQ(components->query(), c.expected);
        EXPECT_EQ(components->string(), "http://x.test/p?" + c.expected);
        // What the writer makes, the parser takes back.
        EXPECT_EQ(URLComponents::parse(*components->string()), components);
    }
}

TEST(URLComponents, KeepsTheQueryAsTypedAndAppendsItemsAfterIt) {
    const struct {
        const char* url;
        const char* expected;
    } cases[] = {
        {"http://x.test/p", "http://x.test/p?n=v"},
        {"http://x.test/p?", "http://x.test/p?n=v"},
        {"http://x.test/p?path=%2F&a+b&c=%2f", "http://x.test/p?path=%2F&a+b&c=%2f&n=v"},
        {"http://x.test/p?n=old#frag", "http://x.test/p?n=old&n=v#frag"},
        {"http://x.test#frag", "http://x.test?n=v#frag"},
    };
    for (const auto& c : cases) {
        std::optional<URLComponents> components = URLComponents::parse(c.url);
        ASSERT_TRUE(components) << c.url;
        components->appendQueryItem("n", "v");
        EXPECT_EQ(components->string(), c.expected);
    }
}

} // namespace
