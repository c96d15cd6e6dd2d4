// Code snippets: a saved request written out as client code in one of the
// snippet languages.
#include "QuillerCore/Engine/CurlCodecEngine.h"
#include "TarnKit/Base/ASCII.h"
#include "TarnKit/Base/PlatformError.h"
#include "TarnKit/Net/URLComponents.h"
#include "TarnKit/Text/Base64.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace quiller {
namespace {

constexpr CodeSnippetLanguage languageCases[] = {
    CodeSnippetLanguage::curl,
    CodeSnippetLanguage::swift,
    CodeSnippetLanguage::typescript,
    CodeSnippetLanguage::python,
};

constexpr std::string_view hexDigits = "0123456789ABCDEF";

// The request as Send puts it on the wire, for every language to write out.
struct PreparedRequest {
    std::string method;
    std::string url;
    // Names and values as sent, values without the blanks at their ends that
    // the header syntax drops; an empty User-Agent is not among them.
    std::vector<std::pair<std::string, std::string>> headers;
    RequestBodyKind bodyKind = RequestBodyKind::none;
    // Present when Send sends a body, even an empty one: every POST (curl
    // frames it with a length of 0), never a HEAD.
    std::optional<std::string> body;
    // An empty User-Agent row: Send sends no User-Agent at all.
    bool userAgentLeftOut = false;
};

// A header value as the field syntax reads it: the blanks and tabs at its
// ends are not part of it (RFC 9110, section 5.5), and Python's requests
// refuses a value that starts with one.
std::string_view withoutOuterBlanks(std::string_view value) {
    const std::size_t first = value.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return value.substr(first, value.find_last_not_of(" \t") - first + 1);
}

bool isNamed(std::string_view name, std::string_view wanted) {
    return tarn::ascii::equalsIgnoringCase(name, wanted);
}

bool hasHeader(const PreparedRequest& request, std::string_view name) {
    return std::ranges::any_of(request.headers,
                               [&](const auto& header) { return isNamed(header.first, name); });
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

PreparedRequest prepare(const APIRequestSpec& request, const VariableMap& variables,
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

std::string joined(const std::vector<std::string>& lines, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text.append(separator);
        text.append(lines[i]);
    }
    return text;
}

// Inside shell single quotes nothing is special but the quote itself, which is
// closed, written escaped and reopened.
std::string shellQuoted(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size());
    for (const char c : text) {
        if (c == '\'')
            quoted.append("'\\''");
        else
            quoted.push_back(c);
    }
    return quoted;
}

enum class StringSyntax { swift, typescript, python };

// The contents of a double-quoted string literal. A line break would end the
// literal and a NUL is refused as source, so control characters other than the
// tab are written as escapes too.
std::string doubleQuoted(std::string_view text, StringSyntax syntax) {
    std::string quoted;
    quoted.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            quoted.push_back('\\');
            quoted.push_back(c);
        } else if (c == '\n') {
            quoted.append("\\n");
        } else if (c == '\r') {
            quoted.append("\\r");
        } else if (byte < 0x20 && c != '\t') {
            quoted.append(syntax == StringSyntax::swift ? "\\u{" : "\\x");
            quoted.push_back(hexDigits[byte >> 4]);
            quoted.push_back(hexDigits[byte & 0x0F]);
            if (syntax == StringSyntax::swift)
                quoted.push_back('}');
        } else {
            quoted.push_back(c);
        }
    }
    return quoted;
}

// A backquoted template literal reads "\" and "${" and turns CR into LF, so
// those are escaped to keep the text as it is.
std::string templateLiteral(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' || c == '`' || (c == '$' && i + 1 < text.size() && text[i + 1] == '{')) {
            quoted.push_back('\\');
            quoted.push_back(c);
        } else if (c == '\r') {
            quoted.append("\\r");
        } else {
            quoted.push_back(c);
        }
    }
    return quoted;
}

// The contents of a Python '''...''' string. Backslashes are escapes there; of
// the single quotes only those that would close the string early are escaped:
// every third of a run, and the last one before the closing quotes.
std::string pythonTripleQuoted(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\'') {
            std::size_t end = i;
            while (end < text.size() && text[end] == '\'')
                ++end;
            const std::size_t run = end - i;
            for (std::size_t k = 0; k < run; ++k) {
                if ((k + 1) % 3 == 0 || (end == text.size() && k + 1 == run))
                    quoted.push_back('\\');
                quoted.push_back('\'');
            }
            i = end;
            continue;
        }
        if (c == '\\')
            quoted.append("\\\\");
        else if (c == '\r')
            quoted.append("\\r");
        else if (c == '\0')
            quoted.append("\\x00");
        else
            quoted.push_back(c);
        ++i;
    }
    return quoted;
}

// A Swift raw multi-line string needs more "#" than follow any closing quote
// triple or backslash in the text, so neither its delimiter nor an escape occurs
// inside. One pass: each run of "#" is counted once, after what precedes it.
std::size_t swiftRawDelimiterLength(std::string_view text) {
    std::size_t longestRun = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::size_t runStart = 0;
        if (text[i] == '\\')
            runStart = i + 1;
        else if (text.substr(i, 3) == "\"\"\"")
            runStart = i + 3;
        else
            continue;
        std::size_t runEnd = runStart;
        while (runEnd < text.size() && text[runEnd] == '#')
            ++runEnd;
        longestRun = std::max(longestRun, runEnd - runStart);
    }
    return longestRun + 1;
}

// Swift folds line breaks inside a multi-line literal to LF and warns on NUL,
// so those two are written as raw escapes.
std::string swiftRawBody(std::string_view text, const std::string& hashes) {
    std::string body;
    body.reserve(text.size());
    for (const char c : text) {
        if (c == '\r')
            body.append("\\").append(hashes).append("r");
        else if (c == '\0')
            body.append("\\").append(hashes).append("0");
        else
            body.push_back(c);
    }
    return body;
}

bool isASCII(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The text for a body or header that holds no bytes beyond ASCII: the bytes
// of anything else, written as "\xHH" escapes. fetch sends a header value's
// characters as single bytes and refuses those past U+00FF, so a value goes
// as the string of its UTF-8 bytes.
std::string javaScriptByteString(std::string_view text) {
    std::string quoted = doubleQuoted(text, StringSyntax::typescript);
    std::string escaped;
    escaped.reserve(quoted.size());
    for (const char c : quoted) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            escaped.push_back(c);
            continue;
        }
        escaped.append("\\x");
        escaped.push_back(hexDigits[byte >> 4]);
        escaped.push_back(hexDigits[byte & 0x0F]);
    }
    return escaped;
}

// `text` for a JavaScript line comment: CR, U+2028 and U+2029 end one as a
// line feed does, so they are written as escapes.
std::string javaScriptCommentText(std::string_view text) {
    std::string comment;
    comment.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            comment.append("\\r");
        } else if (text.substr(i, 3) == "\u2028" || text.substr(i, 3) == "\u2029") {
            comment.append(text.substr(i, 3) == "\u2028" ? "\\u2028" : "\\u2029");
            i += 2;
        } else {
            comment.push_back(text[i]);
        }
    }
    return comment;
}

// Each line of `text` as a JavaScript line comment.
void appendCommentLines(std::vector<std::string>& lines, std::string_view prefix,
                        std::string_view text) {
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(std::string(prefix) +
                        javaScriptCommentText(text.substr(start, end - start)));
        start = end + 1;
    }
}

// Linux refuses to start a program with one argument of 128 KiB or more
// ("Argument list too long"); a body well below that is passed to curl as an
// argument, a larger one on its standard input.
constexpr std::size_t largestArgumentBody = 64 * 1024;

// -g keeps curl from reading "[]" and "{}" in the URL as ranges and sets;
// --compressed asks for what the transfer asks for (and decodes it).
std::string curlSnippet(const PreparedRequest& request) {
    std::vector<std::string> lines;
    // "-X HEAD" would make curl wait for a body that never comes.
    const std::string method =
        request.method == "HEAD" ? "--head" : "-X " + std::string(request.method);
    lines.push_back("curl -g --compressed " + method + " '" + shellQuoted(request.url) + "'");
    // "Name;" is curl's spelling of an empty header: "Name:" would remove it.
    for (const auto& [key, value] : request.headers)
        lines.push_back("  -H '" + shellQuoted(key) + (value.empty() ? ";" : ": ") +
                        shellQuoted(value) + "'");
    if (request.userAgentLeftOut)
        lines.emplace_back("  -H 'User-Agent:'");
    // The import gives a command without headers an Accept row of its own;
    // this is the one curl and the transfer send, stated.
    if (request.headers.empty() && !request.userAgentLeftOut)
        lines.emplace_back("  -H 'Accept: */*'");
    if (request.body) {
        // Without a type of its own curl would call the body a form.
        if (!hasHeader(request, "Content-Type"))
            lines.emplace_back("  -H 'Content-Type:'");
        if (request.body->size() > largestArgumentBody) {
            // printf is built into the shell, so no program is started with
            // the body as its argument; "%s" writes it byte for byte, with no
            // line break added (a here-document would add one).
            lines.emplace_back("  --data-binary @-");
            return "printf '%s' '" + shellQuoted(*request.body) + "' |\n" + joined(lines, " \\\n");
        }
        // For -d a leading "@" names a file to send; the body is text.
        lines.push_back((request.body->starts_with('@') ? "  --data-raw '" : "  -d '") +
                        shellQuoted(*request.body) + "'");
    }
    return joined(lines, " \\\n");
}

std::string swiftSnippet(const PreparedRequest& request) {
    constexpr auto syntax = StringSyntax::swift;
    std::vector<std::string> lines;
    lines.push_back("var request = URLRequest(url: URL(string: \"" +
                    doubleQuoted(request.url, syntax) + "\")!)");
    lines.push_back("request.httpMethod = \"" + std::string(request.method) + "\"");
    for (const auto& [key, value] : request.headers)
        lines.push_back("request.setValue(\"" + doubleQuoted(value, syntax) +
                        "\", forHTTPHeaderField: \"" + doubleQuoted(key, syntax) + "\")");
    if (request.body && !request.body->empty()) {
        const std::string hashes(swiftRawDelimiterLength(*request.body), '#');
        lines.push_back("request.httpBody = Data(" + hashes + "\"\"\"");
        lines.push_back(swiftRawBody(*request.body, hashes));
        lines.push_back("\"\"\"" + hashes + ".utf8)");
    }
    lines.emplace_back("let (data, response) = try await URLSession.shared.data(for: request)");
    return joined(lines, "\n");
}

std::string typeScriptSnippet(const PreparedRequest& request) {
    std::vector<std::string> lines;
    const bool hasBody = request.body && !request.body->empty();
    // fetch throws for a GET with a body; the request goes without it, and
    // says so.
    const bool bodyLeftOut = hasBody && request.method == "GET";
    if (bodyLeftOut) {
        lines.emplace_back("// fetch cannot send a body with GET. The workbench sends this one:");
        appendCommentLines(lines, "//   ", *request.body);
    }
    lines.push_back("const response = await fetch(\"" +
                    doubleQuoted(request.url, StringSyntax::typescript) + "\", {");
    lines.push_back("  method: \"" + std::string(request.method) + "\",");
    if (request.headers.empty()) {
        lines.emplace_back("  headers: {}");
    } else {
        lines.emplace_back("  headers: {");
        for (std::size_t i = 0; i < request.headers.size(); ++i) {
            const auto& [key, value] = request.headers[i];
            std::string line = "    \"" + javaScriptByteString(key) + "\": \"" +
                               javaScriptByteString(value) + "\"" +
                               (i + 1 < request.headers.size() ? "," : "");
            if (!isASCII(value))
                line += " // UTF-8 of \"" + javaScriptCommentText(value) + "\"";
            lines.push_back(std::move(line));
        }
        lines.emplace_back("  }");
    }
    if (hasBody && !bodyLeftOut) {
        lines.back().push_back(',');
        // fetch would call a text body "text/plain": without a type of its
        // own the body goes as bytes, as it does from the workbench.
        const std::string literal = "`" + templateLiteral(*request.body) + "`";
        lines.push_back(hasHeader(request, "Content-Type")
                            ? "  body: " + literal
                            : "  body: new TextEncoder().encode(" + literal + ")");
    }
    lines.emplace_back("});");
    // A HEAD answer has no body, which json() would reject after the request
    // succeeded.
    lines.emplace_back(request.method == "HEAD" ? "const data = await response.text();"
                                                : "const data = await response.json();");
    return joined(lines, "\n");
}

std::string pythonSnippet(const PreparedRequest& request) {
    constexpr auto syntax = StringSyntax::python;
    std::vector<std::string> lines;
    lines.emplace_back("import requests");
    lines.emplace_back("");
    lines.emplace_back("response = requests.request(");
    lines.push_back("    \"" + std::string(request.method) + "\",");
    lines.push_back("    \"" + doubleQuoted(request.url, syntax) + "\",");
    std::vector<std::string> pairs;
    for (const auto& [key, value] : request.headers) {
        // http.client sends a text value as Latin-1: anything else goes as
        // its UTF-8 bytes.
        pairs.push_back("    \"" + doubleQuoted(key, syntax) + "\": \"" +
                        doubleQuoted(value, syntax) + "\"" +
                        (isASCII(value) ? "" : ".encode(\"utf-8\")"));
    }
    // None takes out the header requests would add.
    if (request.userAgentLeftOut)
        pairs.emplace_back("    \"User-Agent\": None");
    if (pairs.empty()) {
        lines.emplace_back("    headers={}");
    } else {
        lines.emplace_back("    headers={");
        for (std::size_t i = 0; i < pairs.size(); ++i)
            lines.push_back(pairs[i] + (i + 1 < pairs.size() ? "," : ""));
        lines.emplace_back("}");
    }
    if (request.body && !request.body->empty()) {
        lines.back().push_back(',');
        // requests sends a text body as Latin-1, and fails on what that
        // cannot encode: anything beyond ASCII goes as UTF-8 bytes instead.
        lines.push_back("    data='''" + pythonTripleQuoted(*request.body) + "'''" +
                        (isASCII(*request.body) ? "" : ".encode(\"utf-8\")"));
    }
    lines.emplace_back(")");
    lines.emplace_back("print(response.status_code, response.text)");
    return joined(lines, "\n");
}

} // namespace

std::string_view rawValue(CodeSnippetLanguage language) {
    switch (language) {
    case CodeSnippetLanguage::curl:
        return "cURL";
    case CodeSnippetLanguage::swift:
        return "Swift URLSession";
    case CodeSnippetLanguage::typescript:
        return "TypeScript fetch";
    case CodeSnippetLanguage::python:
        return "Python requests";
    }
    return {};
}

template <> std::span<const CodeSnippetLanguage> allCases<CodeSnippetLanguage>() {
    return languageCases;
}

namespace CurlCodecEngine {

std::string generateSnippet(const APIRequestSpec& request, CodeSnippetLanguage language,
                            const VariableMap& variables, const UnknownVariables& unknown) {
    const PreparedRequest prepared = prepare(request, variables, unknown);
    switch (language) {
    case CodeSnippetLanguage::curl:
        return curlSnippet(prepared);
    case CodeSnippetLanguage::swift:
        return swiftSnippet(prepared);
    case CodeSnippetLanguage::typescript:
        return typeScriptSnippet(prepared);
    case CodeSnippetLanguage::python:
        return pythonSnippet(prepared);
    }
    return {};
}

} // namespace CurlCodecEngine
} // namespace quiller
