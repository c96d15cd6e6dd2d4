#include "QuillerCore/Engine/RequestHistoryRedactor.h"

#include "TarnKit/Base/ASCII.h"
#include "TarnKit/Net/URLComponents.h"
#include "TarnKit/Text/Base64.h"
#include "TarnKit/Text/UnicodeText.h"

#include <algorithm>
#include <optional>

namespace quiller::RequestHistoryEngine::detail {
namespace {

// Whether a value is short enough to occur by chance, so that it is masked
// only where it stands as a credential (user-info, credential headers,
// sensitive query items), never wherever its text shows up: "admin", "user",
// "secret", "v1" or "2024" recur in hosts, paths, JSON keys and bodies, and
// masking them there would store a request that replays to another one. A
// word (letters only, or digits only) needs eight bytes, the shortest
// password the usual policies accept; a value that mixes letters, digits and
// signs ("tok-123", "hunter2") is no word and needs five.
bool occursByChance(std::string_view value) {
    constexpr std::size_t kWord = 8;
    constexpr std::size_t kMixed = 5;
    if (value.size() >= kWord)
        return false;
    if (value.size() < kMixed)
        return true;
    const auto isLetter = [](char c) {
        return tarn::ascii::isLetter(c) || static_cast<unsigned char>(c) >= 0x80;
    };
    return std::all_of(value.begin(), value.end(), isLetter) ||
           std::all_of(value.begin(), value.end(), tarn::ascii::isDigit);
}

// What Basic credentials give away wherever they show: the password and the
// header value made of both, which a server that echoes the request hands
// back. The user name is no credential by itself and stays, unless it goes
// without a password: then it is the secret (a token written as a user name).
void appendBasicCredentials(std::vector<std::string>& values, const std::string& user,
                            std::string password) {
    if (user.empty() && password.empty())
        return;
    values.push_back(tarn::base64::encode(user + ":" + password));
    if (password.empty())
        values.push_back(user);
    else
        values.push_back(std::move(password));
}

// Whether the request's URL or its query rows bring in the variable.
bool urlUses(const APIRequestSpec& spec, const VariableMap& variables, const std::string& name) {
    const UnknownVariables variable{{name, std::string()}};
    const auto uses = [&](std::string_view text) {
        return EnvironmentTemplateEngine::firstUnknownVariable(text, variables, variable)
            .has_value();
    };
    return uses(spec.url) || std::any_of(spec.queryParams.begin(), spec.queryParams.end(),
                                         [&](const KeyValueRow& row) {
                                             return row.isEnabled && !row.key.empty() &&
                                                    (uses(row.key) || uses(row.value));
                                         });
}

} // namespace

SecretRedactor::SecretRedactor(const SecretValues& secrets, const VariableMap& variables,
                               const APIRequestSpec& spec, std::string_view resolvedURL) {
    std::vector<tarn::TarnSecretValueMask::Replacement> masked;
    std::vector<tarn::TarnSecretValueMask::Replacement> inURL;
    std::vector<tarn::TarnSecretValueMask::Replacement> templated;
    for (const std::string& secret : secrets) {
        const auto holder =
            std::find_if(variables.begin(), variables.end(),
                         [&](const auto& variable) { return variable.second == secret; });
        for (const auto& [name, value] : variables) {
            if (value == secret && !value.empty())
                m_secretVariables.emplace(name, std::string());
        }
        const bool filledIntoURL =
            holder != variables.end() && urlUses(spec, variables, holder->first);
        if (occursByChance(secret) && !filledIntoURL)
            continue;
        if (!occursByChance(secret))
            masked.push_back({secret, std::string(redactedPlaceholder)});
        inURL.push_back({secret, std::string(redactedPlaceholder)});
        // Where a variable holds the value, its template stands in for it,
        // so a replay sends the value again instead of the placeholder.
        templated.push_back({secret, holder != variables.end() ? "{{" + holder->first + "}}"
                                                               : std::string(redactedPlaceholder)});
    }
    std::vector<std::string> removed = authenticationSecrets(spec, variables);
    for (std::string& value : removedValues(spec, resolvedURL, variables))
        removed.push_back(std::move(value));
    for (std::string& value : removed) {
        masked.push_back({value, std::string(redactedPlaceholder)});
        inURL.push_back({value, std::string(redactedPlaceholder)});
        templated.push_back({std::move(value), std::string(redactedPlaceholder)});
    }
    m_mask = tarn::TarnSecretValueMask::replacing(std::move(masked), 1);
    m_urlMask = tarn::TarnSecretValueMask::replacing(std::move(inURL), 1);
    m_templates = tarn::TarnSecretValueMask::replacing(std::move(templated), 1);
}

bool SecretRedactor::fillsInSecret(std::string_view text, const VariableMap& variables) const {
    return EnvironmentTemplateEngine::firstUnknownVariable(text, variables, m_secretVariables)
        .has_value();
}

std::string SecretRedactor::redactedURL(std::string_view url) const {
    const std::size_t end = std::min(url.find('?'), url.find('#'));
    if (end == std::string_view::npos)
        return m_templates.apply(url);
    return m_templates.apply(url.substr(0, end)) + m_urlMask.apply(url.substr(end));
}

std::string SecretRedactor::redactedPrefix(std::string_view text, std::size_t count) const {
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

std::vector<std::string> SecretRedactor::authenticationSecrets(const APIRequestSpec& spec,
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
    std::erase_if(values, [](const std::string& value) { return occursByChance(value); });
    return values;
}

std::vector<std::string> SecretRedactor::removedValues(const APIRequestSpec& spec,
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
        values.emplace_back(password.empty() ? user : password);
        appendBasicCredentials(values, tarn::percentDecoded(user), tarn::percentDecoded(password));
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
    std::erase_if(values, [](const std::string& value) { return occursByChance(value); });
    return values;
}

} // namespace quiller::RequestHistoryEngine::detail
