// Reading pasted cURL commands: the request their options describe. The
// imported request sends what curl would send for every option that shapes the
// request; every other option is read past with its argument, so that no
// argument is ever taken for the URL.
#include "QuillerCore/Engine/CurlCodecEngine.h"
#include "QuillerCore/Models/ComposedRequest.h"
#include "TarnKit/Base/ASCII.h"
#include "TarnKit/Net/URLComponents.h"
#include "TarnKit/Text/ShellWords.h"
#include "TarnKit/Text/UnicodeText.h"

#include <algorithm>
#include <utility>

namespace quiller {
namespace {

using CurlOption = CurlCodecEngine::detail::CurlOption;
using CurlOptionEffect = CurlCodecEngine::detail::CurlOptionEffect;
using E = CurlOptionEffect;
using CurlCodecEngine::CurlFileReader;

const CurlOption* shortOption(char letter) {
    const auto options = CurlCodecEngine::detail::curlOptionTable();
    const auto found = std::ranges::find(options, letter, &CurlOption::shortName);
    return found == options.end() ? nullptr : &*found;
}

const CurlOption* longOption(std::string_view name) {
    const auto options = CurlCodecEngine::detail::curlOptionTable();
    const auto found = std::ranges::find(options, name, &CurlOption::longName);
    return found == options.end() ? nullptr : &*found;
}

// --- URL text ---------------------------------------------------------------

// The percent-decoded path of a URI reference, or nullopt when the text is no
// RFC 3986 URI reference.
std::optional<std::string> uriPath(std::string_view text) {
    const std::optional<tarn::URLComponents> url = tarn::URLComponents::parse(text);
    if (!url)
        return std::nullopt;
    std::string decoded = tarn::percentDecoded(url->path());
    // Escapes that do not decode to UTF-8 stay as written rather than produce
    // a name that is not text.
    if (!tarn::text::isValidUTF8(decoded))
        return url->path();
    return decoded;
}

std::string requestName(std::string_view url) {
    if (const std::optional<std::string> path = uriPath(url)) {
        if (path->find_first_not_of('/') != std::string::npos)
            return *path;
    }
    return "Imported cURL";
}

using tarn::ascii::isDigit;

// "host:port" at the start of a word, as in "localhost:8080/path".
bool startsWithHostAndPort(std::string_view word) {
    const std::size_t colon = word.find(':');
    if (colon == 0 || colon == std::string_view::npos)
        return false;
    for (const char c : word.substr(0, colon)) {
        if (!(tarn::ascii::isAlphanumeric(c) || c == '-' || c == '.'))
            return false;
    }
    std::size_t end = colon + 1;
    while (end < word.size() && isDigit(word[end]))
        ++end;
    return end > colon + 1 &&
           (end == word.size() || word[end] == '/' || word[end] == '?' || word[end] == '#');
}

bool looksLikeURL(std::string_view word) {
    return word.starts_with("http://") || word.starts_with("https://") ||
           word.find('.') != std::string_view::npos || startsWithHostAndPort(word);
}

// Appends `query` to the query of `url`, before any fragment.
void appendQuery(std::string& url, std::string_view query) {
    if (query.empty())
        return;
    const std::size_t hash = url.find('#');
    const std::size_t end = hash == std::string::npos ? url.size() : hash;
    const bool hasQuery = url.find('?') < end;
    std::string piece(1, hasQuery ? '&' : '?');
    piece.append(query);
    url.insert(end, piece);
}

// How curl encodes --data-urlencode and --url-query content: everything but
// letters, digits and "-._~" as %XX, except each blank as "+".
std::string curlURLEncoded(std::string_view text) {
    std::string encoded;
    const std::string escaped = tarn::percentEncodedQueryComponent(text);
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped.compare(i, 3, "%20") == 0) {
            encoded.push_back('+');
            i += 2;
        } else {
            encoded.push_back(escaped[i]);
        }
    }
    return encoded;
}

// "content", "=content", "name=content", "@file" and "name@file" as curl
// writes them: the content (or the file's) encoded, after "name=" when named.
std::string urlEncodedArgument(std::string_view argument, const CurlFileReader& readFile) {
    const std::size_t mark = argument.find_first_of("=@");
    if (mark == std::string_view::npos)
        return curlURLEncoded(argument);
    std::string piece(argument.substr(0, mark));
    if (!piece.empty())
        piece.push_back('=');
    if (argument[mark] == '@')
        return piece + curlURLEncoded(readFile(argument.substr(mark + 1)));
    return piece + curlURLEncoded(argument.substr(mark + 1));
}

// --- Import --------------------------------------------------------------------

// The text after "Bearer " (any letter case) of an Authorization value, or
// nullopt when it does not start so. The prefix is seven characters, so a
// combining mark on its blank makes it another word.
std::optional<std::string_view> bearerToken(std::string_view value) {
    if (tarn::text::prefixCharacters(tarn::text::lowercased(value), 7) != "bearer ")
        return std::nullopt;
    value.remove_prefix(tarn::text::prefixCharacters(value, 7).size());
    return tarn::text::trimmingWhitespace(value);
}

struct ImportState {
    explicit ImportState(const CurlFileReader& reader) : readFile(reader) {}

    const CurlFileReader& readFile;
    std::optional<TarnHTTPMethod> method;
    bool head = false;
    bool get = false;
    bool form = false;
    bool upload = false;
    bool json = false;
    // "Accept:" and "Content-Type:" leave out what would be sent otherwise.
    bool acceptLeftOut = false;
    bool contentTypeLeftOut = false;
    std::optional<std::string> uploadName;
    std::vector<KeyValueRow> headers;
    std::string body;
    bool hasData = false;
    std::vector<std::string> urlQueries;
    std::optional<std::string> url;
    RequestAuthConfig auth;
    // The -u option as written, once one gave credentials.
    std::optional<std::string> userOption;
    // The scheme option as written, while the last one is not Basic.
    std::optional<std::string> authScheme;
    std::vector<std::string> leftOut;
    std::vector<std::string> unplacedWords;
    std::vector<std::string> otherURLs;
    std::vector<std::pair<std::string, std::string>> readAs;
};

// A URL curl would send another request to, as the user is told of it:
// without credentials and query, which may hold secrets.
std::string otherURL(std::string_view url) {
    return tarn::withoutUserInfo(url.substr(0, url.find_first_of("?#")));
}

void leaveOut(ImportState& state, std::string what) {
    if (std::ranges::find(state.leftOut, what) == state.leftOut.end())
        state.leftOut.push_back(std::move(what));
}

bool sameName(std::string_view a, std::string_view b) {
    return tarn::text::lowercased(a) == tarn::text::lowercased(b);
}

const KeyValueRow* findHeader(const ImportState& state, std::string_view name) {
    const auto found = std::ranges::find_if(
        state.headers, [&](const KeyValueRow& row) { return sameName(row.key, name); });
    return found == state.headers.end() ? nullptr : &*found;
}

// Sets the header curl derives from an option; a later use replaces the
// value in place, as curl keeps only the last.
void setHeader(ImportState& state, std::string_view name, std::string value) {
    const auto found = std::ranges::find_if(
        state.headers, [&](const KeyValueRow& row) { return sameName(row.key, name); });
    if (found != state.headers.end())
        found->value = std::move(value);
    else
        state.headers.push_back(KeyValueRow{.key = std::string(name), .value = std::move(value)});
}

// Whether the workbench can send a header of this name. A template may
// fill in a name later.
bool isSendableName(std::string_view name) {
    return isHTTPToken(name) || name.find("{{") != std::string_view::npos;
}

// Whether the argument is a header curl sends or leaves out. curl sends a
// name as written, blanks and all, which the workbench cannot: a name with
// blanks around it is sent without them, and says so; one with blanks inside
// is left out and named.
bool applyHeader(ImportState& state, std::string_view written, std::string_view argument) {
    const std::size_t colon = argument.find(':');
    const std::size_t semicolon = argument.find(';');
    // "Name;" is curl's spelling of a header with an empty value.
    const bool emptyValue = colon == std::string_view::npos;
    if (emptyValue && (semicolon == std::string_view::npos ||
                       !tarn::text::trimmingWhitespace(argument.substr(semicolon + 1)).empty()))
        return false;
    const std::string_view writtenName = argument.substr(0, emptyValue ? semicolon : colon);
    const std::string_view name = tarn::text::trimmingWhitespace(writtenName);
    if (name.empty())
        return false;
    const std::string_view mark = emptyValue ? ";" : ":";
    if (!isSendableName(name)) {
        leaveOut(state, std::string(written) + " '" + std::string(name) + std::string(mark) +
                            (emptyValue ? "'" : " \u2026'"));
        return true;
    }
    if (name.size() != writtenName.size())
        state.readAs.emplace_back(std::string(writtenName) + std::string(mark),
                                  std::string(name) + std::string(mark));
    if (emptyValue) {
        state.headers.push_back(KeyValueRow{.key = std::string(name), .value = ""});
        return true;
    }
    const std::string_view value = tarn::text::trimmingWhitespace(argument.substr(colon + 1));
    // "Name:" tells curl to leave out a header it would add itself.
    if (value.empty()) {
        if (sameName(name, "Accept"))
            state.acceptLeftOut = true;
        else if (sameName(name, "Content-Type"))
            state.contentTypeLeftOut = true;
        else if (sameName(name, "User-Agent"))
            setHeader(state, "User-Agent", ""); // an empty one sends none
        return true;
    }
    if (tarn::text::lowercased(name) == "authorization") {
        if (const std::optional<std::string_view> token = bearerToken(value)) {
            state.auth.kind = RequestAuthKind::bearer;
            state.auth.bearerToken = std::string(*token);
            return true;
        }
    }
    state.headers.push_back(KeyValueRow{.key = std::string(name), .value = std::string(value)});
    return true;
}

// "user:password", split at the first colon; ":password" has an empty user
// name. Without a colon curl would ask for the password: it stays empty.
void applyUser(ImportState& state, std::string_view argument) {
    const std::size_t colon = argument.find(':');
    state.auth.basicUsername = std::string(argument.substr(0, colon));
    state.auth.basicPassword =
        colon == std::string_view::npos ? std::string() : std::string(argument.substr(colon + 1));
    state.auth.kind = RequestAuthKind::basic;
}

// curl joins data pieces with "&", but --json pieces with nothing.
void appendData(ImportState& state, std::string_view piece, bool joinWithAmpersand) {
    if (state.hasData && joinWithAmpersand)
        state.body.push_back('&');
    state.body.append(piece);
    state.hasData = true;
}

// The content of a -d, --data-binary or --json argument: "@file" names a
// file whose content is sent instead (-d and --data-ascii without its line
// ends, as curl strips them); --data-raw never reads one.
std::string dataArgument(const ImportState& state, const CurlOption& option,
                         std::string_view argument) {
    if (!argument.starts_with('@') || option.longName == "data-raw")
        return std::string(argument);
    std::string content = state.readFile(argument.substr(1));
    if (option.longName == "data" || option.longName == "data-ascii")
        std::erase_if(content, [](char c) { return c == '\r' || c == '\n'; });
    return content;
}

// Whether the argument holds cookies to send.
bool applyCookie(ImportState& state, std::string_view argument) {
    // Without "=" the argument names a cookie file, which curl reads.
    if (argument.find('=') == std::string_view::npos)
        return false;
    // curl joins the cookies of several -b options with a bare ";".
    const KeyValueRow* existing = findHeader(state, "Cookie");
    setHeader(state, "Cookie",
              existing != nullptr ? existing->value + ";" + std::string(argument)
                                  : std::string(argument));
    return true;
}

// `written` is the option as the command wrote it ("-k", "--insecure").
void applyOption(ImportState& state, const CurlOption& option, std::string_view written,
                 std::string_view argument) {
    switch (option.effect) {
    case E::method:
        if (const auto method = fromRaw<TarnHTTPMethod>(tarn::text::uppercased(argument)))
            state.method = method;
        else
            leaveOut(state, std::string(written) + " " + std::string(argument));
        break;
    case E::header:
        // curl reads the headers from the file; they are not imported.
        if (argument.starts_with('@'))
            leaveOut(state, std::string(written) + " " + std::string(argument));
        else if (!applyHeader(state, written, argument))
            leaveOut(state, std::string(written)); // its text may be a secret
        break;
    case E::data:
        appendData(state, dataArgument(state, option, argument), true);
        break;
    case E::dataURLEncoded:
        appendData(state, urlEncodedArgument(argument, state.readFile), true);
        break;
    case E::json:
        appendData(state, dataArgument(state, option, argument), false);
        state.json = true;
        break;
    case E::user:
        applyUser(state, argument);
        state.userOption = std::string(written);
        break;
    case E::oauth2Bearer:
        state.auth.kind = RequestAuthKind::bearer;
        state.auth.bearerToken = std::string(argument);
        break;
    case E::userAgent:
        setHeader(state, "User-Agent", std::string(argument));
        break;
    case E::referer: {
        // ";auto" asks curl to update the referrer on redirects; it is not sent.
        std::string_view referer = argument;
        if (referer.ends_with(";auto"))
            referer.remove_suffix(5);
        if (!referer.empty())
            setHeader(state, "Referer", std::string(referer));
        break;
    }
    case E::cookie:
        if (!applyCookie(state, argument))
            leaveOut(state, std::string(written) + " " + std::string(argument));
        break;
    case E::range:
        setHeader(state, "Range", "bytes=" + std::string(argument));
        break;
    case E::form:
        // The model has no multipart body: the part is left out, but the
        // method stays the POST curl would send.
        state.form = true;
        leaveOut(state, std::string(written));
        break;
    case E::uploadFile:
        state.upload = true;
        state.uploadName = std::string(argument);
        break;
    case E::url:
        if (!state.url)
            state.url = EnvironmentTemplateEngine::withDefaultScheme(argument);
        else
            state.otherURLs.push_back(otherURL(argument));
        break;
    case E::urlQuery:
        state.urlQueries.push_back(argument.starts_with('+')
                                       ? std::string(argument.substr(1))
                                       : urlEncodedArgument(argument, state.readFile));
        break;
    case E::head:
        state.head = true;
        break;
    case E::get:
        state.get = true;
        break;
    case E::authScheme:
        // As for curl, the last scheme option counts.
        if (option.longName == "basic")
            state.authScheme.reset();
        else
            state.authScheme = std::string(written);
        break;
    case E::leftOut:
        leaveOut(state, std::string(written));
        break;
    case E::asSent:
    case E::output:
        break;
    }
}

// Reads the option word at `index` and its argument; returns the index of the
// next word to read.
std::size_t readOption(ImportState& state, const std::vector<std::string>& words,
                       std::size_t index) {
    const std::string_view word = words[index];
    const auto argumentAfter = [&](std::size_t at) -> std::optional<std::string_view> {
        return at < words.size() ? std::optional<std::string_view>(words[at]) : std::nullopt;
    };
    // An option at the very end has no argument and does nothing.
    const auto applyWithNext = [&](const CurlOption& option, std::string_view written) {
        if (const auto argument = argumentAfter(index + 1))
            applyOption(state, option, written, *argument);
        else
            leaveOut(state, std::string(written));
        return index + 2;
    };
    if (word.starts_with("--")) {
        const CurlOption* option = longOption(word.substr(2));
        if (option == nullptr) {
            // curl has no "--name=value" form; what follows "=" may be a
            // secret ("--password=...") and is not repeated.
            const std::size_t equals = word.find('=');
            leaveOut(state, equals == std::string_view::npos
                                ? std::string(word)
                                : std::string(word.substr(0, equals)) + "=…");
            return index + 1;
        }
        if (!option->takesArgument) {
            applyOption(state, *option, word, {});
            return index + 1;
        }
        return applyWithNext(*option, word);
    }
    // A cluster of short letters: switches until one takes an argument, which
    // is the rest of the word or else the next word.
    for (std::size_t i = 1; i < word.size(); ++i) {
        const CurlOption* option = shortOption(word[i]);
        if (option == nullptr) {
            // A letter beyond ASCII is no option of curl's: the rest of the
            // word is named whole rather than cut inside a character.
            if (static_cast<unsigned char>(word[i]) >= 0x80) {
                leaveOut(state, "-" + std::string(word.substr(i)));
                break;
            }
            leaveOut(state, std::string{'-', word[i]});
            continue;
        }
        const std::string written{'-', word[i]};
        if (!option->takesArgument) {
            applyOption(state, *option, written, {});
            continue;
        }
        if (i + 1 < word.size()) {
            applyOption(state, *option, written, word.substr(i + 1));
            return index + 1;
        }
        return applyWithNext(*option, written);
    }
    return index + 1;
}

TarnHTTPMethod methodOf(const ImportState& state) {
    if (state.method)
        return *state.method;
    if (state.head)
        return TarnHTTPMethod::head;
    if (state.get)
        return TarnHTTPMethod::get;
    if (state.hasData || state.form)
        return TarnHTTPMethod::post;
    if (state.upload)
        return TarnHTTPMethod::put;
    return TarnHTTPMethod::get;
}

// The body kind that makes the workbench send curl's Content-Type: a header
// the command gives is sent as it stands; without one, --json sends JSON, the
// data options send a form, and an upload (or "Content-Type:") sends none.
RequestBodyKind bodyKindOf(const ImportState& state) {
    if (!state.hasData && !state.upload)
        return RequestBodyKind::none;
    const KeyValueRow* contentType = findHeader(state, "Content-Type");
    if (contentType == nullptr) {
        if (state.contentTypeLeftOut || !state.hasData)
            return RequestBodyKind::rawText;
        return state.json ? RequestBodyKind::json : RequestBodyKind::formURLEncoded;
    }
    const std::string_view trimmed = tarn::text::trimmingWhitespaceAndNewlines(state.body);
    if (trimmed.starts_with('{') || trimmed.starts_with('[') ||
        tarn::text::lowercased(contentType->value).find("json") != std::string::npos)
        return RequestBodyKind::json;
    return RequestBodyKind::rawText;
}

// curl puts the uploaded file's name at the end of a URL whose path ends in
// "/"; standard input has none.
void appendUploadName(std::string& url, std::string_view fileName) {
    if (fileName == "-" || fileName == ".")
        return;
    const std::size_t slash = fileName.find_last_of('/');
    const std::string_view baseName =
        slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    const std::size_t pathEnd = std::min(url.find_first_of("?#"), url.size());
    if (pathEnd > 0 && url[pathEnd - 1] == '/' && url.find("://") + 3 < pathEnd)
        url.insert(pathEnd, tarn::percentEncodedQueryComponent(baseName));
}

} // namespace

namespace CurlCodecEngine {

CurlImportResult detail::importWords(std::span<const std::string> words,
                                     const CurlFileReader& readFile) {
    ImportState state(readFile);
    std::size_t index = 0;
    std::vector<std::string> read(words.begin(), words.end());
    while (index < read.size()) {
        if (std::optional<detail::TypesetOption> option = detail::typesetOption(read[index])) {
            state.readAs.emplace_back(std::move(option->written), std::move(option->shown));
            read[index] = std::move(option->read);
        }
        const std::string& word = read[index];
        if (word.starts_with('-') && word.size() > 1) {
            index = readOption(state, read, index);
            continue;
        }
        if (!state.url && looksLikeURL(word))
            state.url = EnvironmentTemplateEngine::withDefaultScheme(word);
        else if (looksLikeURL(word))
            state.otherURLs.push_back(otherURL(word));
        else
            state.unplacedWords.push_back(word);
        ++index;
    }
    if (!state.url)
        return {};

    const TarnHTTPMethod method = methodOf(state);
    std::string url = std::move(*state.url);
    // Credentials meant for another scheme would go out as a Basic header,
    // the password (or an AWS secret key) in clear: none of them is kept.
    if (state.authScheme) {
        leaveOut(state, *state.authScheme);
        if (state.userOption)
            leaveOut(state, *state.userOption);
        if (state.auth.kind == RequestAuthKind::basic)
            state.auth.kind = RequestAuthKind::none;
        state.auth.basicUsername.clear();
        state.auth.basicPassword.clear();
        url = tarn::withoutUserInfo(url);
    }
    // With -G the data goes to the query and nothing is posted.
    if (state.get) {
        appendQuery(url, state.body);
        state.body.clear();
        state.hasData = false;
    }
    for (const std::string& query : state.urlQueries)
        appendQuery(url, query);
    if (state.uploadName) {
        if (!state.hasData)
            state.body = state.readFile(*state.uploadName);
        appendUploadName(url, *state.uploadName);
    }
    // --json also asks for JSON back, unless the command says otherwise.
    if (state.json && !state.get && !state.acceptLeftOut && findHeader(state, "Accept") == nullptr)
        state.headers.push_back(KeyValueRow{.key = "Accept", .value = "application/json"});

    APIRequestSpec request;
    request.name = requestName(url);
    request.method = method;
    request.url = std::move(url);
    request.bodyKind = bodyKindOf(state);
    request.bodyText = std::move(state.body);
    // The default Accept row stands in for curl's own "*/*" unless the
    // command leaves Accept out.
    if (!state.headers.empty() || state.acceptLeftOut)
        request.headers = std::move(state.headers);
    request.auth = std::move(state.auth);
    return CurlImportResult{.request = std::move(request),
                            .leftOut = std::move(state.leftOut),
                            .unplacedWords = std::move(state.unplacedWords),
                            .otherURLs = std::move(state.otherURLs),
                            .readAs = std::move(state.readAs)};
}

} // namespace CurlCodecEngine
} // namespace quiller
