#include "QuillerCore/Engine/EnvironmentTemplateEngine.h"

#include "TarnKit/Base/ASCII.h"
#include "TarnKit/Base/PlatformError.h"
#include "TarnKit/JSON/JSON.h"
#include "TarnKit/Net/HTTPTransfer.h"
#include "TarnKit/Net/URLComponents.h"
#include "TarnKit/Text/Base64.h"
#include "TarnKit/Text/UnicodeText.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

namespace quiller::EnvironmentTemplateEngine {
namespace {

constexpr std::string_view kErrorDomain = "Quiller";
constexpr std::string_view kInvalidURLPrefix = "Invalid URL: ";
constexpr std::string_view kUnableToComposeURL = "Unable to compose URL from components.";
constexpr std::string_view kContentType = "Content-Type";
constexpr std::string_view kJSONContentType = "application/json";
constexpr std::string_view kFormContentType = "application/x-www-form-urlencoded";

// Emptiness is judged on the key as stored: a key that is only a reference to
// an empty variable still counts.
bool isSelected(const KeyValueRow& row) {
    return row.isEnabled && !row.key.empty();
}

void applyAuthentication(const RequestAuthConfig& auth, const VariableMap& variables,
                         HTTPHeaderFields& headers) {
    switch (auth.kind) {
    case RequestAuthKind::none:
        return;
    case RequestAuthKind::bearer: {
        const std::string token = interpolate(auth.bearerToken, variables);
        if (!token.empty())
            headers.set("Authorization", "Bearer " + token);
        return;
    }
    case RequestAuthKind::basic: {
        const std::string credentials = interpolate(auth.basicUsername, variables) + ":" +
                                        interpolate(auth.basicPassword, variables);
        headers.set("Authorization", "Basic " + tarn::base64::encode(credentials));
        return;
    }
    case RequestAuthKind::apiKeyHeader: {
        const std::string name = interpolate(auth.apiKeyHeaderName, variables);
        if (!name.empty())
            headers.set(name, interpolate(auth.apiKeyValue, variables));
        return;
    }
    }
}

// {"query": ..., "variables": ...}; "variables" only when its text is a JSON
// object or array. Absent when the document cannot be written (variables
// nested to the very limit of the writer): the request then goes without a
// body rather than with a truncated one.
std::optional<std::string> graphQLBody(const APIRequestSpec& spec, const VariableMap& variables) {
    nlohmann::json document = nlohmann::json::object();
    document["query"] = interpolate(spec.bodyText, variables);
    if (auto parsed = tarn::json::parse(interpolate(spec.graphQLVariables, variables));
        parsed && (parsed->is_object() || parsed->is_array()))
        document["variables"] = std::move(*parsed);
    try {
        return tarn::json::compact(document);
    } catch (const tarn::json::NestingTooDeep&) {
        return std::nullopt;
    }
}

void applyBody(const APIRequestSpec& spec, const VariableMap& variables, ComposedRequest& request) {
    ComposedBody composed = composeBody(spec, variables);
    request.body = std::move(composed.body);
    if (!composed.contentType.empty() &&
        (composed.replacesGivenContentType || !request.headers.contains(kContentType)))
        request.headers.set(kContentType, composed.contentType);
}

} // namespace

VariableMap variableMap(const APIEnvironmentProfile* environment) {
    VariableMap variables;
    if (environment == nullptr)
        return variables;
    for (const KeyValueRow& row : environment->variables) {
        if (!row.isEnabled || row.key.empty())
            continue;
        variables.insert_or_assign(row.key, row.value);
    }
    return variables;
}

VariableMap variableMap(const std::optional<APIEnvironmentProfile>& environment) {
    return variableMap(environment ? &*environment : nullptr);
}

namespace {

// Fills `result` as interpolate does. `inserting(name)` is asked before the
// value of each variable whose template the text holds at that point; false
// ends the filling there.
template <class Inserting>
void fill(std::string& result, const VariableMap& variables, Inserting inserting) {
    if (result.find("{{") == std::string::npos)
        return;

    std::string pattern;
    std::string replaced;
    for (const auto& [name, value] : variables) {
        pattern.assign("{{").append(name).append("}}");
        std::size_t found = result.find(pattern);
        if (found == std::string::npos)
            continue;
        if (!inserting(name))
            return;
        // One left-to-right pass per entry, building the new text once rather
        // than shifting the tail on every replacement.
        replaced.clear();
        std::size_t copiedUpTo = 0;
        while (found != std::string::npos) {
            replaced.append(result, copiedUpTo, found - copiedUpTo).append(value);
            copiedUpTo = found + pattern.size();
            found = result.find(pattern, copiedUpTo);
        }
        replaced.append(result, copiedUpTo, std::string::npos);
        result.swap(replaced);
    }
}

} // namespace

std::string interpolate(std::string_view text, const VariableMap& variables) {
    std::string result(text);
    fill(result, variables, [](const std::string&) { return true; });
    return result;
}

std::optional<std::string> firstUnknownVariable(std::string_view text, const VariableMap& variables,
                                                const UnknownVariables& unknown) {
    if (unknown.empty() || text.find("{{") == std::string_view::npos)
        return std::nullopt;
    // The very filling a send makes, so that a value that brings in another
    // template is followed exactly as far as the send would follow it.
    std::optional<std::string> first;
    std::string result(text);
    fill(result, variables, [&](const std::string& name) {
        if (unknown.contains(name))
            first = name;
        return !first;
    });
    return first;
}

std::optional<std::string> firstUnknownVariable(const APIRequestSpec& spec,
                                                const VariableMap& variables,
                                                const UnknownVariables& unknown) {
    std::vector<std::string_view> texts{spec.url};
    for (const auto* rows : {&spec.queryParams, &spec.headers}) {
        for (const KeyValueRow& row : *rows) {
            if (isSelected(row)) {
                texts.push_back(row.key);
                texts.push_back(row.value);
            }
        }
    }
    switch (spec.auth.kind) {
    case RequestAuthKind::none:
        break;
    case RequestAuthKind::bearer:
        texts.push_back(spec.auth.bearerToken);
        break;
    case RequestAuthKind::basic:
        texts.push_back(spec.auth.basicUsername);
        texts.push_back(spec.auth.basicPassword);
        break;
    case RequestAuthKind::apiKeyHeader:
        texts.push_back(spec.auth.apiKeyHeaderName);
        texts.push_back(spec.auth.apiKeyValue);
        break;
    }
    if (spec.bodyKind != RequestBodyKind::none)
        texts.push_back(spec.bodyText);
    if (spec.bodyKind == RequestBodyKind::graphql)
        texts.push_back(spec.graphQLVariables);
    for (const std::string_view text : texts) {
        if (std::optional<std::string> name = firstUnknownVariable(text, variables, unknown))
            return name;
    }
    return std::nullopt;
}

VariableMap withoutUnknown(VariableMap variables, const UnknownVariables& unknown) {
    for (const auto& [name, why] : unknown)
        variables.erase(name);
    return variables;
}

std::string withDefaultScheme(std::string_view url) {
    const std::size_t schemeEnd = url.find("://");
    const bool hasScheme =
        schemeEnd != std::string_view::npos && schemeEnd > 0 &&
        tarn::ascii::isLetter(url.front()) &&
        std::ranges::all_of(url.substr(0, schemeEnd), [](char c) {
            return tarn::ascii::isAlphanumeric(c) || c == '+' || c == '-' || c == '.';
        });
    if (hasScheme || url.empty() || url.starts_with("{{"))
        return std::string(url);
    return "http://" + std::string(url);
}

ComposedBody composeBody(const APIRequestSpec& spec, const VariableMap& variables) {
    switch (spec.bodyKind) {
    case RequestBodyKind::none:
        return {};
    case RequestBodyKind::json:
        return {interpolate(spec.bodyText, variables), kJSONContentType, false};
    case RequestBodyKind::graphql:
        return {graphQLBody(spec, variables), kJSONContentType, true};
    case RequestBodyKind::rawText:
        return {interpolate(spec.bodyText, variables), {}, false};
    case RequestBodyKind::formURLEncoded:
        return {interpolate(spec.bodyText, variables), kFormContentType, false};
    }
    return {};
}

namespace {

tarn::PlatformError invalidURL(const std::string& urlText, std::string_view reason) {
    return tarn::PlatformError(std::string(kErrorDomain), invalidURLErrorCode,
                               std::string(kInvalidURLPrefix) + urlText + " (" +
                                   std::string(reason) + ")");
}

// Why `urlText` names no resource, in words that point at the fix. An
// unfilled template where the scheme and host belong is by far the most
// common cause: the request was made for an environment that is not active.
std::string refusalReason(const std::string& urlText, const tarn::URLComponents* components) {
    const std::size_t open = urlText.find("{{");
    const std::size_t close = urlText.find("}}", open);
    const std::size_t schemeEnd = urlText.find("://");
    if (open != std::string::npos && close != std::string::npos &&
        (schemeEnd == std::string::npos || open < urlText.find('/', schemeEnd + 3)))
        return "the variable " + urlText.substr(open, close + 2 - open) +
               " has no value in the active environment";
    if (components == nullptr)
        return "its host name or port is not valid";
    if (!components->scheme() || !components->host())
        return "it needs a scheme and a host, as in https://example.com";
    return "it has no host name";
}

} // namespace

std::string composeURL(const APIRequestSpec& spec, const VariableMap& variables) {
    // Trimmed before filling only: blanks a variable brings in stay, escaped
    // like any other character that may not stand in a URL.
    const std::string urlText =
        interpolate(tarn::text::trimmingWhitespaceAndNewlines(spec.url), variables);
    std::optional<tarn::URLComponents> components = tarn::URLComponents::parseLeniently(urlText);
    if (!components)
        throw invalidURL(urlText, refusalReason(urlText, nullptr));

    for (const KeyValueRow& row : spec.queryParams) {
        if (isSelected(row))
            components->appendQueryItem(interpolate(row.key, variables),
                                        interpolate(row.value, variables));
    }
    std::optional<std::string> url = components->string();
    if (!url)
        throw tarn::PlatformError(std::string(kErrorDomain), unableToComposeURLErrorCode,
                                  std::string(kUnableToComposeURL));
    // A file URL names no host; every other one goes to one.
    const bool isFileURL =
        components->scheme() && tarn::ascii::lowercased(*components->scheme()) == "file";
    if (!components->scheme() ||
        (!isFileURL && (!components->host() || components->host()->empty())))
        throw invalidURL(urlText, refusalReason(urlText, &*components));
    return std::move(*url);
}

std::string urlAsSent(const APIRequestSpec& spec, const VariableMap& variables) {
    try {
        return composeURL(spec, variables);
    } catch (const tarn::PlatformError&) {
        return interpolate(spec.url, variables);
    }
}

RequestComposition buildURLRequest(const APIRequestSpec& spec, const VariableMap& variables) {
    std::string url = composeURL(spec, variables);
    RequestComposition composition;
    ComposedRequest& request = composition.request;
    request.url = url;
    request.method = rawValue(spec.method);
    for (const KeyValueRow& row : spec.headers) {
        if (!isSelected(row))
            continue;
        // A filled-in name that is no HTTP token is dropped by set().
        const std::string name = interpolate(row.key, variables);
        if (!tarn::isBodyFramingHeader(name))
            request.headers.set(name, interpolate(row.value, variables));
    }
    // After the rows, so that authentication replaces a row of the same name.
    applyAuthentication(spec.auth, variables, request.headers);
    applyBody(spec, variables, request);
    composition.resolvedURL = std::move(url);
    return composition;
}

} // namespace quiller::EnvironmentTemplateEngine
