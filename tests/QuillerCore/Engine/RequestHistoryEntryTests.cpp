#include "QuillerCore/Engine/EnvironmentTemplateEngine.h"
#include "QuillerCore/Engine/RequestHistoryEngine.h"
#include "TarnKit/Net/URLComponents.h"
#include "TarnKit/Text/Base64.h"
#include "TarnKit/Text/UnicodeText.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace quiller {
namespace {

using namespace std::chrono;
constexpr std::string_view kPlaceholder = RequestHistoryEngine::redactedPlaceholder;

KeyValueRow row(std::string key, std::string value, bool enabled = true, bool secret = false) {
    return KeyValueRow{
        .key = std::move(key), .value = std::move(value), .isEnabled = enabled, .isSecret = secret};
}

// A request with no rows of its own, so every case shows only what it sets.
APIRequestSpec request(std::vector<KeyValueRow> headers = {}, RequestAuthConfig auth = {}) {
    APIRequestSpec spec;
    spec.name = "Users";
    spec.url = "https://api.test/users";
    spec.headers = std::move(headers);
    spec.auth = std::move(auth);
    return spec;
}

HTTPResponseSnapshot response(std::string body = "{}", int status = 200) {
    HTTPResponseSnapshot snapshot;
    snapshot.resolvedURL = "https://api.test/users";
    snapshot.statusCode = status;
    snapshot.bodyData = body;
    snapshot.bodyText = std::move(body);
    snapshot.timing.totalMs = 12.75;
    snapshot.receivedAt = system_clock::time_point(seconds(1'800'000'000));
    return snapshot;
}

// Header rows as (key, value, secret) with ids and the always-true enabled
// flag left out, for comparing against tables.
struct Header {
    std::string key;
    std::string value;
    bool secret;
    friend bool operator==(const Header&, const Header&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Header& h) {
        return out << h.key << ": " << h.value << (h.secret ? " (secret)" : "");
    }
};

std::vector<Header> headersOf(const RequestHistoryEntry& entry) {
    std::vector<Header> headers;
    for (const KeyValueRow& r : entry.requestSnapshot.headers) {
        EXPECT_TRUE(r.isEnabled) << r.key;
        headers.push_back({r.key, r.value, r.isSecret});
    }
    return headers;
}

std::vector<Header> snapshotHeaders(const APIRequestSpec& spec, const VariableMap& variables = {}) {
    return headersOf(RequestHistoryEngine::makeEntry(spec, response(), variables, {}));
}

const std::string kRedacted(kPlaceholder);

TEST(RedactHeaders, ReplacesSecretAndSensitiveRowsOnly) {
    const std::vector<KeyValueRow> rows = {
        row("X-Custom-Token", "t"),        row("Cookie", "c", false),
        row("Proxy-Authorization", "p"),   row("Accept", "application/json"),
        row("Content-Type", "text/plain"), row("X-Tenant", "acme", true, true),
    };
    const std::vector<KeyValueRow> redacted = RequestHistoryEngine::redactHeaders(rows);
    ASSERT_EQ(redacted.size(), rows.size());
    const bool expectRedacted[] = {true, true, true, false, false, true};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].key);
        EXPECT_EQ(redacted[i].id, rows[i].id);
        EXPECT_EQ(redacted[i].key, rows[i].key);
        EXPECT_EQ(redacted[i].isEnabled, rows[i].isEnabled);
        EXPECT_EQ(redacted[i].value, expectRedacted[i] ? kRedacted : rows[i].value);
        EXPECT_EQ(redacted[i].isSecret, expectRedacted[i]);
    }
}

TEST(SnapshotHeaders, TakeEnabledRowsFilledInAndStandInForAuthentication) {
    const VariableMap variables{{"authName", "Authorization"}, {"lang", "de"}, {"keyName", ""}};
    const struct {
        const char* name;
        APIRequestSpec spec;
        std::vector<Header> expected;
    } cases[] = {
        {"disabled rows and empty keys are left out",
         request({row("Accept", "application/json"), row("X-Off", "1", false), row("", "orphan"),
                  row("Accept-Language", "{{lang}}")}),
         {{"Accept", "application/json", false}, {"Accept-Language", "de", false}}},
        {"a key is tested after filling in",
         request({row("{{authName}}", "Bearer abc")}),
         {{"Authorization", kRedacted, true}}},
        {"bearer adds a stand-in row",
         request({row("Accept", "*/*")}, {.kind = RequestAuthKind::bearer, .bearerToken = "abc"}),
         {{"Accept", "*/*", false}, {"Authorization", kRedacted, true}}},
        {"bearer with its own row gets no second one",
         request({row("authorization", "Bearer x")}, {.kind = RequestAuthKind::bearer}),
         {{"authorization", kRedacted, true}}},
        {"basic counts a filled-in authorization key too",
         request({row("{{authName}}", "Basic x")},
                 {.kind = RequestAuthKind::basic, .basicUsername = "u", .basicPassword = "p"}),
         {{"Authorization", kRedacted, true}}},
        {"API key under its own name",
         request({}, {.kind = RequestAuthKind::apiKeyHeader,
                      .apiKeyHeaderName = "X-Service-{{lang}}",
                      .apiKeyValue = "k"}),
         {{"X-Service-de", kRedacted, true}}},
        {"API key already among the rows in another case",
         request({row("x-api-key", "k")},
                 {.kind = RequestAuthKind::apiKeyHeader, .apiKeyHeaderName = "X-API-Key"}),
         {{"x-api-key", kRedacted, true}}},
        {"API key with an empty name adds nothing",
         request({}, {.kind = RequestAuthKind::apiKeyHeader, .apiKeyHeaderName = "{{keyName}}"}),
         {}},
        {"a secret row keeps its key but not its value",
         request({row("X-Tenant", "acme", true, true)}),
         {{"X-Tenant", kRedacted, true}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(snapshotHeaders(c.spec, variables), c.expected) << c.name;
}

TEST(SnapshotHeaders, RowsGetFreshIdentifiers) {
    const APIRequestSpec spec = request({row("Accept", "a")});
    const RequestHistoryEntry entry = RequestHistoryEngine::makeEntry(spec, response(), {}, {});
    ASSERT_EQ(entry.requestSnapshot.headers.size(), 1u);
    EXPECT_NE(entry.requestSnapshot.headers[0].id, spec.headers[0].id);
}

TEST(MakeEntry, FillsTheEntryFromRequestAndResponse) {
    APIRequestSpec spec = request({row("Accept", "application/json")});
    spec.method = TarnHTTPMethod::post;
    spec.bodyKind = RequestBodyKind::graphql;
    spec.bodyText = "query { me { id } }";
    spec.graphQLVariables = "{\"id\": \"{{id}}\"}";
    HTTPResponseSnapshot snapshot = response("{\"ok\":true}", 201);
    snapshot.resolvedURL = "https://bob:pw@api.test/users?api_key=1&page=2";
    snapshot.bodyData = "{\"ok\": true}"; // the size counts bytes received, not the text

    const RequestHistoryEntry entry = RequestHistoryEngine::makeEntry(spec, snapshot, {}, {});
    EXPECT_EQ(entry.timestamp, snapshot.receivedAt);
    EXPECT_EQ(entry.requestName, "Users");
    EXPECT_EQ(entry.method, TarnHTTPMethod::post);
    EXPECT_EQ(entry.sanitizedURL, "https://api.test/users?page=2");
    EXPECT_EQ(entry.statusCode, 201);
    EXPECT_EQ(entry.durationMs, 12.75);
    EXPECT_EQ(entry.responseBytes, 12);
    EXPECT_EQ(entry.responseSnippet, "{\"ok\":true}");
    EXPECT_FALSE(entry.errorMessage);
    EXPECT_EQ(entry.sourceRequestID, spec.id);
    EXPECT_EQ(entry.requestSnapshot.url, entry.sanitizedURL);
    EXPECT_EQ(entry.requestSnapshot.method, TarnHTTPMethod::post);
    EXPECT_EQ(entry.requestSnapshot.bodyKind, RequestBodyKind::graphql);
    EXPECT_EQ(entry.requestSnapshot.bodyText, spec.bodyText);
    EXPECT_EQ(entry.requestSnapshot.graphQLVariables, spec.graphQLVariables); // not filled in
    EXPECT_TRUE(entry.isSuccessStatus());
    EXPECT_FALSE(entry.isNetworkError());
    EXPECT_NE(RequestHistoryEngine::makeEntry(spec, snapshot, {}, {}).id, entry.id);
}

TEST(MakeEntry, NoSecretReachesTheStoredEntry) {
    APIEnvironmentProfile environment;
    environment.variables = {
        row("base", "https://api.test"),
        row("apiKey", "k3y+v/al", true, true), // encoded as k3y%2Bv%2Fal in a query row
        row("apiSecret", "tenant-s3cret", true, true),
        row("token", "bearer-t0ken", true, true),
        row("authName", "Authorization"),
        row("retired", "old-s3cret", false, true), // disabled, typed by hand below
        row("empty", "", true, true),              // must not redact everything
    };
    const VariableMap variables = EnvironmentTemplateEngine::variableMap(environment);
    const SecretValues secrets = RequestHistoryEngine::secretValues(environment);

    APIRequestSpec spec =
        request({row("X-Tenant", "{{apiSecret}}"), row("{{authName}}", "Token {{token}}"),
                 row("authorization", "Bearer {{token}}"),
                 row("X-Note", "id-{{apiSecret}}-old-s3cret"), row("Accept", "application/json")},
                {.kind = RequestAuthKind::bearer, .bearerToken = "{{token}}"});
    spec.url = "{{base}}/v1/{{apiSecret}}?key={{apiKey}}";
    spec.queryParams = {row("filter", "{{apiKey}}"), row("page", "2")};
    spec.bodyText = "{\"literal\": \"tenant-s3cret\", \"templated\": \"{{apiSecret}}\"}";
    HTTPResponseSnapshot snapshot = response("echo: Bearer bearer-t0ken tenant-s3cret");
    snapshot.resolvedURL = EnvironmentTemplateEngine::buildURLRequest(spec, variables).resolvedURL;
    ASSERT_NE(snapshot.resolvedURL.find("k3y%2Bv%2Fal"), std::string::npos);

    const RequestHistoryEntry entry =
        RequestHistoryEngine::makeEntry(spec, snapshot, variables, secrets);
    const std::string stored = nlohmann::json(entry).dump();
    for (const char* secret :
         {"k3y+v/al", "k3y%2Bv%2Fal", "k3y+v\\/al", "tenant-s3cret", "bearer-t0ken", "old-s3cret"})
        EXPECT_EQ(stored.find(secret), std::string::npos) << secret << " in " << stored;

    // Before the query a variable's template stands in for its secret, so that a
    // replay sends it again; in the query the placeholder does.
    EXPECT_EQ(entry.sanitizedURL, "https://api.test/v1/{{apiSecret}}?key=" + kRedacted +
                                      "&filter=" + kRedacted + "&page=2");
    EXPECT_EQ(headersOf(entry), (std::vector<Header>{{"X-Tenant", kRedacted, true},
                                                     {"Authorization", kRedacted, true},
                                                     {"authorization", kRedacted, true},
                                                     {"X-Note", kRedacted, true},
                                                     {"Accept", "application/json", false}}));
    EXPECT_EQ(entry.requestSnapshot.bodyText,
              "{\"literal\": \"" + kRedacted + "\", \"templated\": \"{{apiSecret}}\"}");
    EXPECT_EQ(entry.responseSnippet, "echo: Bearer " + kRedacted + " " + kRedacted);

    const RequestHistoryEntry failed = RequestHistoryEngine::makeErrorEntry(
        spec, snapshot.resolvedURL, 3, "Invalid URL: " + snapshot.resolvedURL, variables, secrets);
    const std::string storedError = nlohmann::json(failed).dump();
    for (const char* secret : {"k3y%2Bv%2Fal", "tenant-s3cret"})
        EXPECT_EQ(storedError.find(secret), std::string::npos) << secret << " in " << storedError;
}

// A server that echoes the request (an echo route, a debugging API) hands
// every secret back in the form it travelled in, or escaped once more for
// JSON; none of them reaches the stored snippet.
TEST(MakeEntry, AnEchoedRequestLeavesNoSecretInTheSnippet) {
    const std::string password = "p@ss/w\"rd \u00E9";
    const std::string token = "t0k/en&x<y";
    APIEnvironmentProfile environment;
    environment.variables = {row("user", "alice"), row("pass", password, true, true),
                             row("token", token, true, true)};
    const VariableMap variables = EnvironmentTemplateEngine::variableMap(environment);
    APIRequestSpec spec = request(
        {row("X-Token", "{{token}}")},
        {.kind = RequestAuthKind::basic, .basicUsername = "{{user}}", .basicPassword = "{{pass}}"});
    const std::string credential = tarn::base64::encode("alice:" + password);
    std::string escapedCredential = credential;
    for (std::size_t at = escapedCredential.find('/'); at != std::string::npos;
         at = escapedCredential.find('/', at + 2))
        escapedCredential.replace(at, 1, "\\/");

    const struct {
        const char* name;
        std::string echoed;
    } cases[] = {
        {"as written", token},
        {"percent-encoded", "t0k%2Fen%26x%3Cy"},
        {"JSON with escaped slashes", "t0k\\/en&x<y"},
        {"JSON escaping markup characters", "t0k/en\\u0026x\\u003cy"},
        {"JSON in ASCII only", "p@ss\\/w\\\"rd \\u00e9"},
        {"JSON with upper-case escapes", "p@ss/w\\\"rd \\u00E9"},
        {"a Basic credential", "Basic " + credential},
        {"a Basic credential in JSON", "Basic " + escapedCredential},
        {"a Basic credential percent-encoded",
         "Basic " + tarn::percentEncodedQueryComponent(credential)},
    };
    for (const auto& c : cases) {
        const RequestHistoryEntry entry = RequestHistoryEngine::makeEntry(
            spec, response("{\"echo\":\"" + c.echoed + "\"}"), variables,
            RequestHistoryEngine::secretValues(environment));
        const std::string expected =
            c.echoed.starts_with("Basic ") ? "Basic " + kRedacted : kRedacted;
        EXPECT_EQ(entry.responseSnippet, "{\"echo\":\"" + expected + "\"}") << c.name;
    }
}

TEST(MakeEntry, WhatTheEntryRemovesFromURLAndHeadersIsMaskedInItsSnippet) {
    // No environment marks these secret: the entry removes them by their
    // names, and a server that echoes the request hands them back.
    const struct {
        const char* name;
        std::string url;
        std::vector<KeyValueRow> headers;
        std::string removed;
    } cases[] = {
        {"a token query value", "https://api.test/users?token=q-tok-123&page=2", {}, "q-tok-123"},
        {"an access_token query value, percent-encoded",
         "https://api.test/users?page=2&access_token=a%2Fb%2Bc",
         {},
         "a/b+c"},
        {"the URL's password", "https://alice:pw-4567@api.test/users", {}, "pw-4567"},
        // Without a password the user name is the credential.
        {"the URL's user name, a token", "https://tok-9f8e7d@api.test/users", {}, "tok-9f8e7d"},
        // The URL's credentials go out as a Basic header, which an echo hands
        // back: a token written as the user name is in it.
        {"the Basic header of a token as the URL's user name",
         "https://tok-9f8e7d@api.test/users",
         {},
         tarn::base64::encode("tok-9f8e7d:")},
        {"the Basic header of the URL's user and password, decoded",
         "https://alice:pw%2F4567@api.test/users",
         {},
         tarn::base64::encode("alice:pw/4567")},
        {"an X-Api-Key header",
         "https://api.test/users",
         {row("X-Api-Key", "k-789xyz")},
         "k-789xyz"},
        {"a header marked secret",
         "https://api.test/users",
         {row("X-Custom", "c-secret-1", true, true)},
         "c-secret-1"},
        {"one cookie of a cookie header",
         "https://api.test/users",
         {row("Cookie", "theme=dark; session=s-55aa")},
         "s-55aa"},
    };
    for (const auto& c : cases) {
        APIRequestSpec spec = request(c.headers);
        spec.url = c.url;
        HTTPResponseSnapshot snapshot = response("{\"echo\":\"" + c.removed + "\"}");
        snapshot.resolvedURL = c.url;
        const RequestHistoryEntry entry = RequestHistoryEngine::makeEntry(spec, snapshot, {}, {});
        EXPECT_EQ(entry.responseSnippet, "{\"echo\":\"" + kRedacted + "\"}") << c.name;
        EXPECT_EQ(entry.sanitizedURL.find(c.removed), std::string::npos) << c.name;

        const RequestHistoryEntry failed = RequestHistoryEngine::makeErrorEntry(
            spec, c.url, 5, "Server said: " + c.removed, {}, {});
        EXPECT_EQ(failed.responseSnippet, "Server said: " + kRedacted) << c.name;
    }
    // What the entry keeps is not masked: page=2 stays, and so does the user
    // name beside a password, which is no credential by itself.
    APIRequestSpec spec = request();
    spec.url = "https://alice-77:pw-4567@api.test/users?page=2&token=q-tok-123";
    HTTPResponseSnapshot snapshot = response("alice-77 pw-4567 page=2");
    snapshot.resolvedURL = spec.url;
    EXPECT_EQ(RequestHistoryEngine::makeEntry(spec, snapshot, {}, {}).responseSnippet,
              "alice-77 " + kRedacted + " page=2");
}

// A value short enough to occur by chance ("KEY", "admin", "v1": a short word)
// goes from where it stands as a credential, and nowhere else: masking it as
// a substring would change the host, path and body the entry replays.
TEST(MakeEntry, AShortCredentialIsMaskedOnlyWhereItStands) {
    const std::string snippet = "{\"admin\":{\"KEY\":\"v1\",\"abc\":1}}";
    const struct {
        const char* name;
        std::string url;
        std::vector<KeyValueRow> headers;
        RequestAuthConfig auth;
    } cases[] = {
        {"the URL's user and password", "https://admin:KEY@admin.test/admin/KEY", {}, {}},
        {"the URL's user alone", "https://admin@admin.test/admin/KEY", {}, {}},
        {"a sensitive query item", "https://admin.test/admin/KEY?token=abc&v=v1", {}, {}},
        {"a Basic authentication",
         "https://admin.test/admin/KEY",
         {},
         {.kind = RequestAuthKind::basic, .basicUsername = "admin", .basicPassword = "KEY"}},
        {"the same word as user and password",
         "https://admin.test/admin/KEY",
         {},
         {.kind = RequestAuthKind::basic, .basicUsername = "admin", .basicPassword = "admin"}},
        {"a bearer token",
         "https://admin.test/admin/KEY",
         {},
         {.kind = RequestAuthKind::bearer, .bearerToken = "KEY"}},
        {"a credential header",
         "https://admin.test/admin/KEY",
         {row("Authorization", "Basic " + tarn::base64::encode("admin:KEY")),
          row("X-Api-Key", "v1")},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        APIRequestSpec spec = request(c.headers, c.auth);
        spec.name = "admin/KEY v1";
        spec.url = c.url;
        spec.bodyText = snippet;
        HTTPResponseSnapshot snapshot = response(snippet);
        snapshot.resolvedURL = c.url;
        const RequestHistoryEntry entry =
            RequestHistoryEngine::makeEntry(spec, snapshot, {}, {"v1", "admin"});
        EXPECT_EQ(entry.sanitizedURL, RequestHistoryEngine::sanitizeURL(c.url));
        EXPECT_EQ(entry.sanitizedURL.find("KEY@"), std::string::npos);
        EXPECT_EQ(entry.requestName, spec.name);
        EXPECT_EQ(entry.requestSnapshot.bodyText, snippet);
        EXPECT_EQ(entry.responseSnippet, snippet);
        for (const KeyValueRow& r : entry.requestSnapshot.headers)
            EXPECT_EQ(r.value, kRedacted) << r.key;
    }
}

// A secret variable's value is masked where a template puts it, however
// short: the row it fills is a secret row and the URL keeps the template;
// elsewhere a short value is text like any other.
TEST(MakeEntry, AShortSecretIsMaskedWhereItsVariablePutsIt) {
    APIEnvironmentProfile environment;
    environment.variables = {row("tenant", "t1", true, true), row("team", "ops")};
    const VariableMap variables = EnvironmentTemplateEngine::variableMap(environment);
    APIRequestSpec spec = request(
        {row("X-Tenant", "{{tenant}}"), row("X-Team", "{{team}}"), row("X-Trace", "t1-t1")});
    spec.url = "https://api.test/{{tenant}}/users";
    spec.queryParams = {row("tenant", "{{tenant}}")};
    HTTPResponseSnapshot snapshot = response("{\"t1\":\"t1\"}");
    snapshot.resolvedURL = EnvironmentTemplateEngine::buildURLRequest(spec, variables).resolvedURL;

    const RequestHistoryEntry entry = RequestHistoryEngine::makeEntry(
        spec, snapshot, variables, RequestHistoryEngine::secretValues(environment));
    EXPECT_EQ(headersOf(entry), (std::vector<Header>{{"X-Tenant", kRedacted, true},
                                                     {"X-Team", "ops", false},
                                                     {"X-Trace", "t1-t1", false}}));
    EXPECT_EQ(entry.sanitizedURL, "https://api.test/{{tenant}}/users?tenant=" + kRedacted);
    EXPECT_EQ(entry.responseSnippet, "{\"t1\":\"t1\"}");
}

TEST(MakeEntry, SecretsAreReplacedWholeLongestFirst) {
    const struct {
        const char* name;
        SecretValues secrets;
        const char* text;
        std::string expected;
    } cases[] = {
        {"no secrets", {}, "a-b-c", "a-b-c"},
        {"empty values are ignored", {"", ""}, "a-b-c", "a-b-c"},
        {"every occurrence", {"tok-1234"}, "atok-1234ctok-1234", "a" + kRedacted + "c" + kRedacted},
        {"a secret inside a longer one",
         {"abc12345", "abc12345-def"},
         "xabc12345-defy-abc12345",
         "x" + kRedacted + "y-" + kRedacted},
        {"overlapping: the earlier start wins",
         {"abcd1234", "1234efgh"},
         "abcd1234efgh",
         kRedacted + "efgh"},
        {"adjacent", {"ab12cd34"}, "ab12cd34ab12cd34", kRedacted + kRedacted},
        // Short enough to occur by chance, and no variable brings it in.
        {"a short word", {"admin", "v1", "1234567"}, "/admin/v1/1234567", "/admin/v1/1234567"},
        {"a short value that is no word", {"tok-123"}, "/tok-123/x", "/" + kRedacted + "/x"},
    };
    for (const auto& c : cases) {
        const RequestHistoryEntry entry =
            RequestHistoryEngine::makeEntry(request(), response(c.text), {}, c.secrets);
        EXPECT_EQ(entry.responseSnippet, c.expected) << c.name;
    }
}

std::string repeated(std::string_view piece, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text.append(piece);
    return text;
}

TEST(MakeEntry, CutsSnippetAndBodyByCharactersNotBytes) {
    const struct {
        const char* name;
        std::string character;
    } cases[] = {
        {"ASCII", "a"},
        {"two-byte letter", "\u00E9"},
        {"letter with combining marks", "e\u0301\u0323"},
        {"family emoji sequence", "\U0001F468\u200D\U0001F469\u200D\U0001F467"},
        {"flag", "\U0001F1E9\U0001F1EA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        APIRequestSpec spec = request();
        spec.bodyText = repeated(c.character, 9000);
        const RequestHistoryEntry entry =
            RequestHistoryEngine::makeEntry(spec, response(repeated(c.character, 1000)), {}, {});
        EXPECT_EQ(entry.responseSnippet, repeated(c.character, 400));
        EXPECT_EQ(entry.requestSnapshot.bodyText, repeated(c.character, 8192));

        const RequestHistoryEntry failed = RequestHistoryEngine::makeErrorEntry(
            spec, "https://api.test", 1, repeated(c.character, 401), {}, {});
        EXPECT_EQ(failed.responseSnippet, repeated(c.character, 400));
        EXPECT_EQ(failed.errorMessage, repeated(c.character, 401));
    }
}

TEST(MakeEntry, TheSnippetIsCutAfterSecretsAreTakenOut) {
    const std::string secret(50, 's');
    const struct {
        const char* name;
        std::string body;
        std::string expected;
    } cases[] = {
        // Cutting first would keep the start of the secret.
        {"a secret across the cut", std::string(395, 'x') + secret + std::string(100, 'y'),
         std::string(395, 'x') + kRedacted.substr(0, 5)},
        // Cutting first would give a shorter snippet.
        {"a long secret early on", secret + std::string(1000, 'x'),
         kRedacted + std::string(386, 'x')},
        {"secrets only", secret + secret, kRedacted + kRedacted},
    };
    for (const auto& c : cases) {
        const RequestHistoryEntry entry =
            RequestHistoryEngine::makeEntry(request(), response(c.body), {}, {secret});
        EXPECT_EQ(entry.responseSnippet, c.expected) << c.name;
    }
}

TEST(MakeErrorEntry, RecordsTheFailure) {
    APIRequestSpec spec = request({}, {.kind = RequestAuthKind::bearer, .bearerToken = "t"});
    const std::string message(1000, 'm');
    const auto before = system_clock::now();
    const RequestHistoryEntry entry = RequestHistoryEngine::makeErrorEntry(
        spec, " https://u:pw@api.test/x?token=1&a=b ", 1234.5, message, {}, {});
    EXPECT_GE(entry.timestamp, before);
    EXPECT_LE(entry.timestamp, system_clock::now());
    EXPECT_EQ(entry.statusCode, 0);
    EXPECT_EQ(entry.responseBytes, 0);
    EXPECT_EQ(entry.durationMs, 1234.5);
    EXPECT_EQ(entry.responseSnippet, std::string(400, 'm'));
    EXPECT_EQ(entry.errorMessage, message);
    EXPECT_EQ(entry.sanitizedURL, "https://api.test/x?a=b");
    EXPECT_EQ(entry.requestSnapshot.url, entry.sanitizedURL);
    EXPECT_EQ(headersOf(entry), (std::vector<Header>{{"Authorization", kRedacted, true}}));
    EXPECT_TRUE(entry.isNetworkError());
    EXPECT_FALSE(entry.isSuccessStatus());
}

TEST(HistoryEntry, StatusPredicates) {
    const struct {
        int status;
        bool hasError;
        bool networkError;
        bool success;
    } cases[] = {
        {0, false, true, false},    {0, true, true, false},     {200, false, false, true},
        {299, false, false, true},  {204, true, true, false},   {302, false, false, false},
        {404, false, false, false}, {199, false, false, false}, {300, false, false, false},
    };
    for (const auto& c : cases) {
        RequestHistoryEntry entry;
        entry.statusCode = c.status;
        if (c.hasError)
            entry.errorMessage = "failed";
        EXPECT_EQ(entry.isNetworkError(), c.networkError) << c.status << " " << c.hasError;
        EXPECT_EQ(entry.isSuccessStatus(), c.success) << c.status << " " << c.hasError;
    }
}

std::vector<RequestHistoryEntry> entriesNamed(int count) {
    std::vector<RequestHistoryEntry> entries(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        entries[static_cast<std::size_t>(i)].requestName = "old " + std::to_string(i);
    return entries;
}

TEST(Append, PrependsAndDropsTheOldest) {
    const struct {
        int current;
        int limit;
        std::size_t expectedSize;
    } cases[] = {
        {0, 200, 1}, {3, 200, 4}, {200, 200, 200}, {250, 200, 200},
        {5, 0, 1},   {5, -3, 1},  {5, 1, 1},       {2, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.current) + " entries, limit " + std::to_string(c.limit));
        const std::vector<RequestHistoryEntry> current = entriesNamed(c.current);
        RequestHistoryEntry fresh;
        fresh.requestName = "new";
        const std::vector<RequestHistoryEntry> result =
            RequestHistoryEngine::append(fresh, current, c.limit);
        ASSERT_EQ(result.size(), c.expectedSize);
        EXPECT_EQ(result[0], fresh);
        for (std::size_t i = 1; i < result.size(); ++i)
            EXPECT_EQ(result[i], current[i - 1]);
    }
    EXPECT_EQ(RequestHistoryEngine::append({}, entriesNamed(300)).size(), 200u);
}

} // namespace
} // namespace quiller
