// The request a code snippet writes out: what Send composes, with the
// templates of unknown variables kept as written.
#include "QuillerCore/Engine/CurlCodecEngineSnippetRequest.h"

#include "TarnKit/Base/ASCII.h"
#include "TarnKit/Base/PlatformError.h"
#include "TarnKit/Net/URLComponents.h"
#include "TarnKit/Text/Base64.h"

#include <algorithm>

namespace quiller::CurlCodecEngine::detail {
namespace {

// A header value as the field syntax reads it: the blanks and tabs at its
// ends are not part of it (RFC 9110, section 5.5), and Python's requests
// refuses a value that starts with one.
std::string_view withoutOuterBlanks(std::string_view value) {
    const std::size_t first = value.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return value.substr(first, value.find_last_not_of(" \t") - first + 1);
}

// The URL with the enabled query rows appended the way sending adds them:
// after the URL's own query, before its fragment. For a URL that does not
// compose (an unset variable), whose text is all there is to go on.
std::string urlWithQueryRows(std::string url, const std::vector<KeyValueRow>& rows,
                             const VariableMap& variables) {
    std::string fragment;
    bool first = true;
    for (const KeyValueRow& row : rows) {
        if (!row.isEnabled || row.key.empty())
            continue;
        if (first) {
            if (const std::size_t hash = url.find('#'); hash != std::string::npos) {
                fragment = url.substr(hash);
                url.resize(hash);
            }
        }
        url.push_back(first && url.find('?') == std::string::npos ? '?' : '&');
        first = false;
        url += tarn::percentEncodedQueryComponent(
            EnvironmentTemplateEngine::interpolate(row.key, variables));
        url.push_back('=');
        url += tarn::percentEncodedQueryComponent(
            EnvironmentTemplateEngine::interpolate(row.value, variables));
    }
    return url + fragment;
}

// What Send composes. A URL it cannot compose is written filled in as far as
// the variables go, with its rows, so that the user sees what is missing;
// headers and body compose the same whatever the URL.
ComposedRequest composedAsSent(const APIRequestSpec& request, const VariableMap& variables) {
    try {
        return EnvironmentTemplateEngine::buildURLRequest(request, variables).request;
    } catch (const tarn::PlatformError&) {
        APIRequestSpec withoutURL = request;
        withoutURL.url = "http://localhost/";
        withoutURL.queryParams.clear();
        ComposedRequest composed =
            EnvironmentTemplateEngine::buildURLRequest(withoutURL, variables).request;
        composed.url =
            urlWithQueryRows(EnvironmentTemplateEngine::interpolate(request.url, variables),
                             request.queryParams, variables);
        return composed;
    }
}

// Composing encodes the braces of a template left in the URL, which would then
// no longer read as one. The templates of unknown variables are filled with
// markers that no encoding touches, and written back over them afterwards.
class KeptTemplates {
public:
    KeptTemplates(const APIRequestSpec& request, const VariableMap& known,
                  const UnknownVariables& unknown)
        : m_variables(known) {
        if (unknown.empty())
            return;
        // The marker text is one the request as sent does not hold anywhere.
        const ComposedRequest plain = composedAsSent(request, known);
        const auto holds = [&](const std::string& text) {
            if (plain.url.find(text) != std::string::npos ||
                (plain.body && plain.body->find(text) != std::string::npos))
                return true;
            return std::ranges::any_of(plain.headers.fields(), [&](const HTTPHeaderField& field) {
                return field.name.find(text) != std::string::npos ||
                       field.value.find(text) != std::string::npos;
            });
        };
        std::string base = "quillerkepttemplate";
        while (holds(base))
            base.push_back('x');
        for (const auto& [name, why] : unknown) {
            std::string marker = base + std::to_string(m_markers.size()) + base;
            m_variables.insert_or_assign(name, marker);
            m_markers.emplace_back(std::move(marker), "{{" + name + "}}");
        }
    }

    // What composition fills the templates with.
    const VariableMap& variables() const { return m_variables; }

    // Whether `text` holds a template kept.
    bool marks(std::string_view text) const {
        return std::ranges::any_of(m_markers, [&](const auto& marker) {
            return text.find(marker.first) != std::string_view::npos;
        });
    }

    // `text` with every marker back as the template it stands for.
    void restore(std::string& text) const {
        for (const auto& [marker, kept] : m_markers) {
            for (std::size_t at = text.find(marker); at != std::string::npos;
                 at = text.find(marker, at + kept.size()))
                text.replace(at, marker.size(), kept);
        }
    }

private:
    VariableMap m_variables;
    std::vector<std::pair<std::string, std::string>> m_markers;
};

// The transfer sends a URL's user name and password as Basic credentials,
// decoded, unless the request carries its own Authorization; the user info
// itself never goes out. fetch refuses a URL that holds any, so every snippet
// states the header instead, unless a kept template is among them: the header
// would hide it in Base64.
void moveURLCredentials(PreparedRequest& request, const KeptTemplates& kept) {
    const std::optional<tarn::URLComponents> url = tarn::URLComponents::parse(request.url);
    const std::size_t schemeEnd = request.url.find("://");
    if (!url || !url->userInfo() || schemeEnd == std::string::npos || kept.marks(*url->userInfo()))
        return;
    const std::string userInfo = *url->userInfo();
    request.url.erase(schemeEnd + 3, userInfo.size() + 1);
    if (userInfo.empty() || hasHeader(request, "Authorization"))
        return;
    const std::size_t colon = userInfo.find(':');
    const std::string user = tarn::percentDecoded(userInfo.substr(0, colon));
    const std::string password = colon == std::string::npos
                                     ? std::string()
                                     : tarn::percentDecoded(userInfo.substr(colon + 1));
    request.headers.emplace_back("Authorization",
                                 "Basic " + tarn::base64::encode(user + ":" + password));
}

// The Basic header of credentials that hold a kept template, found by the
// value composition gave it, with its "user:password" restored.
void keepBasicCredentials(PreparedRequest& prepared, const APIRequestSpec& request,
                          const KeptTemplates& kept) {
    if (request.auth.kind != RequestAuthKind::basic)
        return;
    std::string credentials =
        EnvironmentTemplateEngine::interpolate(request.auth.basicUsername, kept.variables()) + ":" +
        EnvironmentTemplateEngine::interpolate(request.auth.basicPassword, kept.variables());
    if (!kept.marks(credentials))
        return;
    const std::string value = "Basic " + tarn::base64::encode(credentials);
    for (std::size_t i = 0; i < prepared.headers.size(); ++i) {
        const auto& [name, sent] = prepared.headers[i];
        if (isNamed(name, "Authorization") && sent == value) {
            kept.restore(credentials);
            prepared.basicHeader = i;
            prepared.basicCredentials = std::move(credentials);
            return;
        }
    }
}

} // namespace

bool isNamed(std::string_view name, std::string_view wanted) {
    return tarn::ascii::equalsIgnoringCase(name, wanted);
}

bool hasHeader(const PreparedRequest& request, std::string_view name) {
    return std::ranges::any_of(request.headers,
                               [&](const auto& header) { return isNamed(header.first, name); });
}

PreparedRequest prepareSnippetRequest(const APIRequestSpec& request, const VariableMap& variables,
                                      const UnknownVariables& unknown) {
    const KeptTemplates kept(request, EnvironmentTemplateEngine::withoutUnknown(variables, unknown),
                             unknown);
    ComposedRequest composed = composedAsSent(request, kept.variables());
    PreparedRequest prepared;
    prepared.method = std::move(composed.method);
    prepared.url = std::move(composed.url);
    for (const HTTPHeaderField& field : composed.headers.fields()) {
        if (field.value.empty() && isNamed(field.name, "User-Agent")) {
            prepared.userAgentLeftOut = true;
            continue;
        }
        auto& [name, value] =
            prepared.headers.emplace_back(field.name, std::string(withoutOuterBlanks(field.value)));
        kept.restore(name);
        kept.restore(value);
    }
    keepBasicCredentials(prepared, request, kept);
    moveURLCredentials(prepared, kept);
    kept.restore(prepared.url);
    prepared.bodyKind = request.bodyKind;
    if (prepared.method != "HEAD") {
        prepared.body = std::move(composed.body);
        if (!prepared.body && prepared.method == "POST")
            prepared.body.emplace();
        if (prepared.body)
            kept.restore(*prepared.body);
    }
    return prepared;
}

} // namespace quiller::CurlCodecEngine::detail
