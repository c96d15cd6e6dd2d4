// Code snippets: a saved request written out as client code in one of the
// snippet languages.
#include "QuillerCore/Engine/CurlCodecEngine.h"
#include "QuillerCore/Engine/CurlCodecEngineSnippetRequest.h"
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

using CurlCodecEngine::detail::hasHeader;
using CurlCodecEngine::detail::isNamed;
using CurlCodecEngine::detail::PreparedRequest;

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

// Bash's $'...' quoting, for a text that holds a CR: a pasted command loses
// a CR written as it stands (an editor or terminal makes a line end of it),
// but keeps the escape.
std::string ansiCQuoted(std::string_view text) {
    std::string quoted = "$'";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '\'') {
            quoted.push_back('\\');
            quoted.push_back(c);
        } else if (c == '\r') {
            quoted.append("\\r");
        } else if (c == '\n') {
            quoted.append("\\n");
        } else if ((byte < 0x20 && byte != 0 && c != '\t') || byte == 0x7F) {
            // A NUL would end the string; the shell drops it as it stands.
            quoted.append("\\x");
            quoted.push_back(hexDigits[byte >> 4]);
            quoted.push_back(hexDigits[byte & 0x0F]);
        } else {
            quoted.push_back(c);
        }
    }
    return quoted + "'";
}

// A shell word of `text`: single-quoted, or $'...' where a CR must survive.
std::string shellWord(std::string_view text) {
    if (text.find('\r') != std::string_view::npos)
        return ansiCQuoted(text);
    return "'" + shellQuoted(text) + "'";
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
    for (std::size_t i = 0; i < request.headers.size(); ++i) {
        const auto& [key, value] = request.headers[i];
        if (i == request.basicHeader)
            lines.push_back("  -u '" + shellQuoted(request.basicCredentials) + "'");
        else
            lines.push_back("  -H '" + shellQuoted(key) + (value.empty() ? ";" : ": ") +
                            shellQuoted(value) + "'");
    }
    if (request.userAgentLeftOut)
        lines.emplace_back("  -H 'User-Agent:'");
    // The import gives a command without header rows an Accept row of its
    // own (a bearer Authorization becomes authentication, not a row); this is
    // the one curl and the transfer send, stated.
    const bool importMakesNoRow = std::ranges::all_of(request.headers, [](const auto& header) {
        return isNamed(header.first, "Authorization") &&
               isNamed(std::string_view(header.second).substr(0, 7), "Bearer ");
    });
    if (importMakesNoRow && !request.userAgentLeftOut)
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
            return "printf '%s' " + shellWord(*request.body) + " |\n" + joined(lines, " \\\n");
        }
        // For -d a leading "@" names a file to send; the body is text.
        lines.push_back((request.body->starts_with('@') ? "  --data-raw " : "  -d ") +
                        shellWord(*request.body));
    }
    return joined(lines, " \\\n");
}

std::string swiftSnippet(const PreparedRequest& request) {
    constexpr auto syntax = StringSyntax::swift;
    std::vector<std::string> lines;
    lines.push_back("var request = URLRequest(url: URL(string: \"" +
                    doubleQuoted(request.url, syntax) + "\")!)");
    lines.push_back("request.httpMethod = \"" + std::string(request.method) + "\"");
    for (std::size_t i = 0; i < request.headers.size(); ++i) {
        const auto& [key, value] = request.headers[i];
        const std::string written = i == request.basicHeader
                                        ? "\"Basic \" + Data(\"" +
                                              doubleQuoted(request.basicCredentials, syntax) +
                                              "\".utf8).base64EncodedString()"
                                        : "\"" + doubleQuoted(value, syntax) + "\"";
        lines.push_back("request.setValue(" + written + ", forHTTPHeaderField: \"" +
                        doubleQuoted(key, syntax) + "\")");
    }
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
            // btoa takes the string of the credentials' UTF-8 bytes.
            const std::string written = i == request.basicHeader
                                            ? "\"Basic \" + btoa(\"" +
                                                  javaScriptByteString(request.basicCredentials) +
                                                  "\")"
                                            : "\"" + javaScriptByteString(value) + "\"";
            std::string line = "    \"" + javaScriptByteString(key) + "\": " + written +
                               (i + 1 < request.headers.size() ? "," : "");
            if (!isASCII(value) && i != request.basicHeader)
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
    if (request.basicHeader)
        lines.emplace_back("import base64");
    lines.emplace_back("import requests");
    lines.emplace_back("");
    lines.emplace_back("response = requests.request(");
    lines.push_back("    \"" + std::string(request.method) + "\",");
    lines.push_back("    \"" + doubleQuoted(request.url, syntax) + "\",");
    std::vector<std::string> pairs;
    for (std::size_t i = 0; i < request.headers.size(); ++i) {
        const auto& [key, value] = request.headers[i];
        // http.client sends a text value as Latin-1: anything else goes as
        // its UTF-8 bytes.
        const std::string written = i == request.basicHeader
                                        ? "\"Basic \" + base64.b64encode(\"" +
                                              doubleQuoted(request.basicCredentials, syntax) +
                                              "\".encode(\"utf-8\")).decode(\"ascii\")"
                                        : "\"" + doubleQuoted(value, syntax) + "\"" +
                                              (isASCII(value) ? "" : ".encode(\"utf-8\")");
        pairs.push_back("    \"" + doubleQuoted(key, syntax) + "\": " + written);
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
    const PreparedRequest prepared = detail::prepareSnippetRequest(request, variables, unknown);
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
