#include "QuillerCore/Engine/RequestHistoryEngine.h"

#include "TarnKit/Base/ASCII.h"
#include "TarnKit/Net/URLComponents.h"
#include "TarnKit/Text/Base64.h"
#include "TarnKit/Text/UnicodeText.h"
#include "TarnKit/Utilities/TarnSecretValueMask.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace quiller::RequestHistoryEngine {
namespace {

constexpr std::array<std::string_view, 18> kSensitiveQueryParameters = {
    "api_key",  "apikey", "api-key",       "token",    "access_token", "refresh_token",
    "id_token", "secret", "client_secret", "password", "passwd",       "pwd",
    "auth",     "bearer", "signature",     "sig",      "credential",   "private_key",
};

constexpr std::array<std::string_view, 15> kSensitiveHeaderNames = {
    "authorization", "proxy-authorization", "x-api-key", "api-key", "apikey",   "x-auth-token",
    "cookie",        "set-cookie",          "secret",    "token",   "password", "passwd",
    "credential",    "private-key",         "bearer",
};

template <std::size_t N>
bool containsSensitiveName(std::string_view name, const std::array<std::string_view, N>& list) {
    const std::string normalised =
        tarn::text::lowercased(tarn::text::trimmingWhitespaceAndNewlines(name));
    if (normalised.empty())
        return false;
    for (const std::string_view entry : list) {
        // Containment covers equality.
        if (normalised.find(entry) != std::string::npos)
            return true;
    }
    return false;
}

// A name is tested both as written and percent-decoded, so that "api%5Fkey"
// is caught whether or not the URL around it parses: both ways of cleaning a
// URL then drop the same parameters.
bool isSensitiveQueryName(std::string_view name) {
    if (isSensitiveQueryParameter(name))
        return true;
    if (name.find('%') == std::string_view::npos)
        return false;
    return isSensitiveQueryParameter(tarn::percentDecoded(name));
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    while (true) {
        const std::size_t at = text.find(separator);
        pieces.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return pieces;
        text.remove_prefix(at + 1);
    }
}

std::string join(const std::vector<std::string_view>& pieces, char separator) {
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            joined.push_back(separator);
        joined.append(pieces[i]);
    }
    return joined;
}

// The query of a parsed URL without its sensitive items; nothing when no item
// is left. Kept items stay byte for byte as written, so their encoding is
// exactly what was sent.
std::optional<std::string> cleanedParsedQuery(std::string_view query) {
    std::vector<std::string_view> kept;
    for (const std::string_view item : split(query, '&')) {
        if (item.empty())
            continue;
        if (!isSensitiveQueryName(item.substr(0, item.find('='))))
            kept.push_back(item);
    }
    if (kept.empty())
        return std::nullopt;
    return join(kept, '&');
}

// Serialised as URLComponents::string() does it, without the user-info and
// with the query cleaned. Nothing when the URL makes no text. The user name
// goes with the password: it is as much a credential (a token written before
// the "@" is sent as one).
std::optional<std::string> sanitizeParsed(const tarn::URLComponents& url) {
    std::string text;
    if (url.scheme())
        text.append(*url.scheme()).push_back(':');
    if (url.host()) {
        text.append("//");
        text.append(*url.host());
        if (url.port())
            text.append(":").append(*url.port());
    }
    text.append(url.path());
    if (url.query()) {
        if (std::optional<std::string> query = cleanedParsedQuery(*url.query()))
            text.append("?").append(*query);
    }
    if (url.fragment())
        text.append("#").append(*url.fragment());
    if (text.empty())
        return std::nullopt;
    return text;
}

// The name of a plain-text query piece: its first non-empty run between "="
// signs, so "=token=1" is named "token" and "==" has no name.
std::string_view plainPieceName(std::string_view piece) {
    for (const std::string_view run : split(piece, '=')) {
        if (!run.empty())
            return run;
    }
    return {};
}

std::string sanitizePlainText(std::string_view text) {
    const std::size_t question = text.find('?');
    if (question == std::string_view::npos)
        return std::string(text);
    const std::string_view base = text.substr(0, question);
    const std::string_view rest = text.substr(question + 1);
    const std::size_t hash = rest.find('#');
    const std::string_view query = rest.substr(0, hash);
    const std::string_view fragment =
        hash == std::string_view::npos ? std::string_view() : rest.substr(hash);

    // Blank pieces go with the empty ones: kept last, the trimming of the
    // cleaned text would leave a bare "&" for the next cleaning to drop.
    std::vector<std::string_view> kept;
    for (const std::string_view piece : split(query, '&')) {
        if (!tarn::text::trimmingWhitespaceAndNewlines(piece).empty() &&
            !isSensitiveQueryName(plainPieceName(piece)))
            kept.push_back(piece);
    }
    if (kept.empty()) {
        // Without its query the text's first "?" may be one of the fragment:
        // what follows it would be read as a query by the next cleaning, so it
        // is cleaned now and one pass gives the final text.
        std::string unqueried(base);
        unqueried.append(fragment);
        return sanitizePlainText(unqueried);
    }
    std::string result(base);
    result.append("?").append(join(kept, '&'));
    result.append(fragment);
    return result;
}

// What Basic credentials give away: the user name (as much a credential as
// the password: a token is often written as one), the password, and the
// header value made of them, which a server that echoes the request hands
// back.
void appendBasicCredentials(std::vector<std::string>& values, std::string user,
                            std::string password) {
    if (user.empty() && password.empty())
        return;
    values.push_back(tarn::base64::encode(user + ":" + password));
    values.push_back(std::move(user));
    values.push_back(std::move(password));
}

// The decimal text of a port: its digits without leading zeros, so that
// "08443" reads 8443 as the number it is, however large.
std::string_view decimalPort(std::string_view digits) {
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? digits.substr(digits.size() - 1)
                                           : digits.substr(first);
}

// The secrets an entry must not keep: the values of the active environment's
// secret variables, and what the request's authentication sends - its token,
// user name and password, or key, and the Base64 of a Basic credential, which
// a server that echoes the request hands back. A value is found as written,
// percent-encoded and JSON-escaped (TarnSecretValueMask); at every place the
// longest value that starts there is replaced whole, so the output never holds
// a value that was in the input.
class SecretRedactor {
public:
    SecretRedactor(const SecretValues& secrets, const VariableMap& variables,
                   const APIRequestSpec* spec = nullptr, std::string_view resolvedURL = {}) {
        std::vector<tarn::TarnSecretValueMask::Replacement> masked;
        std::vector<tarn::TarnSecretValueMask::Replacement> templated;
        for (const std::string& secret : secrets) {
            masked.push_back({secret, std::string(redactedPlaceholder)});
            // Where a variable holds the value, its template stands in for it,
            // so a replay sends the value again instead of the placeholder.
            const auto holder =
                std::find_if(variables.begin(), variables.end(),
                             [&](const auto& variable) { return variable.second == secret; });
            templated.push_back({secret, holder != variables.end()
                                             ? "{{" + holder->first + "}}"
                                             : std::string(redactedPlaceholder)});
        }
        if (spec != nullptr) {
            std::vector<std::string> removed = authenticationSecrets(*spec, variables);
            for (std::string& value : removedValues(*spec, resolvedURL, variables))
                removed.push_back(std::move(value));
            for (std::string& value : removed) {
                masked.push_back({value, std::string(redactedPlaceholder)});
                templated.push_back({std::move(value), std::string(redactedPlaceholder)});
            }
        }
        // Any length: a secret is a secret however short the user made it.
        m_mask = tarn::TarnSecretValueMask::replacing(std::move(masked), 1);
        m_templates = tarn::TarnSecretValueMask::replacing(std::move(templated), 1);
    }

    bool occursIn(std::string_view text) const { return m_mask.occursIn(text); }

    // The text up to byte `stopAt`, each secret that starts before it replaced
    // whole even when it reaches past it.
    std::string redacted(std::string_view text, std::size_t stopAt = std::string_view::npos) const {
        return m_mask.apply(text, stopAt);
    }

    // A URL with its secrets taken out: before the query by their variables'
    // templates where there are any, in the query and fragment by the
    // placeholder (a template there would be sent unencoded).
    std::string redactedURL(std::string_view url) const {
        const std::size_t end = std::min(url.find('?'), url.find('#'));
        if (end == std::string_view::npos)
            return m_templates.apply(url);
        return m_templates.apply(url.substr(0, end)) + m_mask.apply(url.substr(end));
    }

    // The first `count` characters of the text without its secrets, reading
    // no further into the text than that takes.
    std::string redactedPrefix(std::string_view text, std::size_t count) const {
        std::size_t characters = count;
        while (true) {
            const std::size_t stop = tarn::text::prefixCharacters(text, characters).size();
            std::string result = redacted(text, stop);
            const std::size_t produced = tarn::text::characterCount(result);
            if (produced >= count || stop >= text.size())
                return std::string(tarn::text::prefixCharacters(result, count));
            // Secrets longer than the placeholder shrank the text: read on,
            // at least twice as far, so that a huge secret costs few rounds.
            characters = std::max(characters + (count - produced), 2 * characters);
        }
    }

private:
    // Short values are left out: a token of a letter or two would turn half of
    // a snippet into placeholders.
    static std::vector<std::string> authenticationSecrets(const APIRequestSpec& spec,
                                                          const VariableMap& variables) {
        const auto filled = [&](const std::string& text) {
            return EnvironmentTemplateEngine::interpolate(text, variables);
        };
        std::vector<std::string> values;
        switch (spec.auth.kind) {
        case RequestAuthKind::none:
            break;
        case RequestAuthKind::bearer:
            values.push_back(filled(spec.auth.bearerToken));
            break;
        case RequestAuthKind::basic:
            appendBasicCredentials(values, filled(spec.auth.basicUsername),
                                   filled(spec.auth.basicPassword));
            break;
        case RequestAuthKind::apiKeyHeader:
            values.push_back(filled(spec.auth.apiKeyValue));
            break;
        }
        std::erase_if(values, [](const std::string& value) {
            return value.size() < tarn::TarnSecretValueMask::kMinimumValueBytes;
        });
        return values;
    }

    // What the entry leaves out of its URL and header rows - the URL's user
    // name and password, the values of sensitive query parameters, of secret
    // and of sensitive headers (each cookie of a cookie header, and the user
    // name and password of a Basic one, too) - so that a server's echo of
    // them in the snippet does not keep them after all. The URL's credentials
    // go out as a Basic header, whose echo would hand back a token written as
    // the user name: its encoding is left out too.
    static std::vector<std::string> removedValues(const APIRequestSpec& spec,
                                                  std::string_view resolvedURL,
                                                  const VariableMap& variables) {
        std::vector<std::string> values;
        const std::string_view url = tarn::text::trimmingWhitespaceAndNewlines(resolvedURL);
        if (const std::optional<tarn::URLComponents> parsed = tarn::URLComponents::parse(url);
            parsed && parsed->userInfo()) {
            // As written, and decoded as they go out.
            const std::string_view userInfo = *parsed->userInfo();
            const std::size_t colon = userInfo.find(':');
            const std::string_view user = userInfo.substr(0, colon);
            const std::string_view password =
                colon == std::string_view::npos ? std::string_view() : userInfo.substr(colon + 1);
            values.emplace_back(user);
            values.emplace_back(password);
            appendBasicCredentials(values, tarn::percentDecoded(user),
                                   tarn::percentDecoded(password));
        }
        if (const std::size_t question = url.find('?'); question != std::string_view::npos) {
            const std::string_view query = url.substr(question + 1, url.find('#') - question - 1);
            for (const std::string_view piece : split(query, '&')) {
                const std::size_t equals = piece.find('=');
                if (equals != std::string_view::npos &&
                    (isSensitiveQueryName(piece.substr(0, equals)) ||
                     isSensitiveQueryName(plainPieceName(piece))))
                    values.emplace_back(piece.substr(equals + 1));
            }
        }
        for (const KeyValueRow& row : spec.headers) {
            if (!row.isEnabled || row.key.empty())
                continue;
            if (!row.isSecret &&
                !isSensitiveHeaderName(EnvironmentTemplateEngine::interpolate(row.key, variables)))
                continue;
            std::string value = EnvironmentTemplateEngine::interpolate(row.value, variables);
            // Basic credentials typed by hand go out as typed; an echo may hand
            // them back decoded.
            if (const auto credentials = EnvironmentTemplateEngine::basicCredentials(value))
                appendBasicCredentials(values, credentials->first, credentials->second);
            // "Bearer <token>": the scheme is no secret, the credentials are.
            const std::size_t blank = value.find(' ');
            if (blank != std::string::npos && blank > 0 &&
                std::all_of(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(blank),
                            [](char c) { return tarn::ascii::isLetter(c); }))
                value.erase(0, blank + 1);
            values.push_back(value);
            for (const std::string_view cookie : split(value, ';')) {
                if (const std::size_t equals = cookie.find('='); equals != std::string_view::npos)
                    values.emplace_back(cookie.substr(equals + 1));
            }
        }
        std::erase_if(values, [](const std::string& value) {
            return value.size() < tarn::TarnSecretValueMask::kMinimumValueBytes;
        });
        return values;
    }

    tarn::TarnSecretValueMask m_mask{std::vector<std::string>{}};
    tarn::TarnSecretValueMask m_templates{std::vector<std::string>{}};
};

} // namespace

bool isSensitiveQueryParameter(std::string_view name) {
    return containsSensitiveName(name, kSensitiveQueryParameters);
}

bool isSensitiveHeaderName(std::string_view name) {
    return containsSensitiveName(name, kSensitiveHeaderNames);
}

std::string sanitizeURL(std::string_view url) {
    const std::string_view trimmed = tarn::text::trimmingWhitespaceAndNewlines(url);
    if (trimmed.empty())
        return {};
    if (const std::optional<tarn::URLComponents> parsed = tarn::URLComponents::parse(trimmed)) {
        if (std::optional<std::string> sanitized = sanitizeParsed(*parsed))
            return std::move(*sanitized);
    }
    // Dropping a piece may leave blanks at the end, or remove what kept the
    // text from being a URL; cleaning again must find nothing left to do. An
    // unfilled template makes no URL, and its credentials are no less such.
    std::string plain(tarn::text::trimmingWhitespaceAndNewlines(
        sanitizePlainText(tarn::withoutUserInfo(trimmed))));
    if (const std::optional<tarn::URLComponents> parsed = tarn::URLComponents::parse(plain)) {
        if (std::optional<std::string> sanitized = sanitizeParsed(*parsed))
            return std::move(*sanitized);
    }
    return plain;
}

std::string sanitizedHostAndPath(std::string_view url) {
    const std::string sanitized = sanitizeURL(url);
    const std::optional<tarn::URLComponents> parsed = tarn::URLComponents::parse(sanitized);
    if (!parsed)
        return sanitized.substr(0, sanitized.find('?'));

    std::string result = parsed->host() ? tarn::percentDecoded(*parsed->host()) : std::string();
    if (result.empty()) {
        // Without a host there is nothing for a port or a "/" to attach to.
        result = tarn::percentDecoded(parsed->path());
    } else {
        if (parsed->port() && !parsed->port()->empty())
            result.append(":").append(decimalPort(*parsed->port()));
        result.append(parsed->path().empty() ? std::string("/")
                                             : tarn::percentDecoded(parsed->path()));
    }
    // Decoded escapes may not be UTF-8; a log line must be.
    return tarn::text::repairUTF8(result);
}

SecretValues secretValues(const APIEnvironmentProfile* environment) {
    SecretValues values;
    if (environment == nullptr)
        return values;
    // Disabled rows too: their value is no less secret for being switched off,
    // and the user may have typed it into a request by hand.
    for (const KeyValueRow& row : environment->variables) {
        if (row.isSecret && !row.value.empty())
            values.push_back(row.value);
    }
    return values;
}

SecretValues secretValues(const std::optional<APIEnvironmentProfile>& environment) {
    return secretValues(environment ? &*environment : nullptr);
}

std::vector<KeyValueRow> redactHeaders(const std::vector<KeyValueRow>& rows) {
    std::vector<KeyValueRow> redactedRows = rows;
    for (KeyValueRow& row : redactedRows) {
        if (row.isSecret || isSensitiveHeaderName(row.key)) {
            row.value = std::string(redactedPlaceholder);
            row.isSecret = true;
        }
    }
    return redactedRows;
}

namespace {

bool isAuthorizationRow(const KeyValueRow& row) {
    return tarn::text::lowercased(row.key) == "authorization";
}

KeyValueRow placeholderRow(std::string key) {
    return KeyValueRow{.key = std::move(key),
                       .value = std::string(redactedPlaceholder),
                       .isEnabled = true,
                       .isSecret = true};
}

// The header rows of a snapshot: the enabled rows filled in, with a stand-in
// row for the authentication, and no secret or sensitive value anywhere.
std::vector<KeyValueRow> redactedHeadersForSpec(const APIRequestSpec& spec,
                                                const VariableMap& variables,
                                                const SecretRedactor& redactor) {
    std::vector<KeyValueRow> rows;
    for (const KeyValueRow& row : spec.headers) {
        // The stored key decides, as it does for sending.
        if (!row.isEnabled || row.key.empty())
            continue;
        std::string key = EnvironmentTemplateEngine::interpolate(row.key, variables);
        bool secret = row.isSecret || isSensitiveHeaderName(key);
        std::string value = secret ? std::string(redactedPlaceholder)
                                   : EnvironmentTemplateEngine::interpolate(row.value, variables);
        if (redactor.occursIn(key) || redactor.occursIn(value)) {
            // A header that carries a secret is a secret header: replaying it
            // should ask for the value rather than send the placeholder.
            key = redactor.redacted(key);
            value = std::string(redactedPlaceholder);
            secret = true;
        }
        rows.push_back(KeyValueRow{.key = std::move(key),
                                   .value = std::move(value),
                                   .isEnabled = true,
                                   .isSecret = secret});
    }

    switch (spec.auth.kind) {
    case RequestAuthKind::none:
        break;
    case RequestAuthKind::bearer:
    case RequestAuthKind::basic:
        if (std::none_of(rows.begin(), rows.end(), isAuthorizationRow))
            rows.push_back(placeholderRow("Authorization"));
        break;
    case RequestAuthKind::apiKeyHeader: {
        const std::string name = redactor.redacted(
            EnvironmentTemplateEngine::interpolate(spec.auth.apiKeyHeaderName, variables));
        if (name.empty())
            break;
        const std::string lowerName = tarn::text::lowercased(name);
        if (std::none_of(rows.begin(), rows.end(), [&](const KeyValueRow& row) {
                return tarn::text::lowercased(row.key) == lowerName;
            }))
            rows.push_back(placeholderRow(name));
        break;
    }
    }
    return redactHeaders(rows);
}

// What an entry keeps of the request, whatever became of it.
RequestHistoryEntry entryForRequest(const APIRequestSpec& spec, std::string_view resolvedURL,
                                    const VariableMap& variables, const SecretRedactor& redactor) {
    RequestHistoryEntry entry;
    entry.requestName = redactor.redacted(spec.name);
    entry.method = spec.method;
    entry.sanitizedURL = redactor.redactedURL(sanitizeURL(resolvedURL));
    entry.sourceRequestID = spec.id;
    entry.requestSnapshot = RedactedRequestSnapshot{
        .url = entry.sanitizedURL,
        .method = spec.method,
        .headers = redactedHeadersForSpec(spec, variables, redactor),
        .bodyKind = spec.bodyKind,
        .bodyText = redactor.redactedPrefix(spec.bodyText, maxSnapshotBodyLength),
        .graphQLVariables = redactor.redacted(spec.graphQLVariables),
    };
    return entry;
}

} // namespace

RequestHistoryEntry makeEntry(const APIRequestSpec& spec, const HTTPResponseSnapshot& snapshot,
                              const VariableMap& variables, const SecretValues& secrets) {
    const SecretRedactor redactor(secrets, variables, &spec, snapshot.resolvedURL);
    RequestHistoryEntry entry = entryForRequest(spec, snapshot.resolvedURL, variables, redactor);
    entry.timestamp = snapshot.receivedAt;
    entry.statusCode = snapshot.statusCode;
    entry.durationMs = snapshot.timing.totalMs;
    entry.responseBytes = static_cast<std::int64_t>(snapshot.bodyData.size());
    entry.responseSnippet = redactor.redactedPrefix(snapshot.bodyText, maxSnippetLength);
    return entry;
}

RequestHistoryEntry makeErrorEntry(const APIRequestSpec& spec, std::string_view resolvedURL,
                                   double durationMs, std::string_view errorMessage,
                                   const VariableMap& variables, const SecretValues& secrets) {
    const SecretRedactor redactor(secrets, variables, &spec, resolvedURL);
    RequestHistoryEntry entry = entryForRequest(spec, resolvedURL, variables, redactor);
    entry.timestamp = std::chrono::system_clock::now();
    entry.statusCode = 0;
    entry.durationMs = durationMs;
    entry.responseBytes = 0;
    // Messages of composition errors quote the filled-in URL.
    entry.errorMessage = redactor.redacted(errorMessage);
    entry.responseSnippet =
        std::string(tarn::text::prefixCharacters(*entry.errorMessage, maxSnippetLength));
    return entry;
}

std::vector<RequestHistoryEntry>
append(RequestHistoryEntry entry, const std::vector<RequestHistoryEntry>& entries, int limit) {
    const std::size_t kept = static_cast<std::size_t>(std::max(limit, 1));
    std::vector<RequestHistoryEntry> result;
    result.reserve(std::min(kept, entries.size() + 1));
    result.push_back(std::move(entry));
    for (std::size_t i = 0; i < entries.size() && result.size() < kept; ++i)
        result.push_back(entries[i]);
    return result;
}

} // namespace quiller::RequestHistoryEngine
