#pragma once

#include "QuillerCore/Engine/EnvironmentTemplateEngine.h"
#include "QuillerCore/Models/Enumeration.h"
#include "QuillerCore/Models/RequestModel.h"
#include "TarnKit/Localization/TarnLanguage.h"
#include "TarnKit/Text/ShellWords.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quiller {

// The targets of a code snippet, in the order the picker offers them. The raw
// value is also the picker's title and the language's identity.
enum class CodeSnippetLanguage { curl, swift, typescript, python };

std::string_view rawValue(CodeSnippetLanguage language);
template <> std::span<const CodeSnippetLanguage> allCases<CodeSnippetLanguage>();

// Reads pasted cURL commands and writes requests back out as client code.
// Stateless; every function may be called from any thread at the same time.
namespace CurlCodecEngine {

// Reads the file a command names ("-d @file", "-T file", ...) and returns its
// content, or throws tarn::PlatformError with a description that names it.
using CurlFileReader = std::function<std::string(std::string_view name)>;

// Error of parseCurl, thrown as tarn::PlatformError in the domain "Quiller".
inline constexpr long unreadableCommandFileErrorCode = 1030;

// The largest file a command may name as a body.
inline constexpr std::size_t maxCommandFileBytes = std::size_t{16} * 1024 * 1024;

// A file a command named, as read.
struct CommandFile {
    // Where it was read: absolute, with ".." and links resolved.
    std::filesystem::path path{};
    std::string content{};
};

// The reader parseCurl uses unless told otherwise. A name with a leading "/"
// is read where it points, unless that is (after "..", "." and links are
// resolved) in /proc, /sys or /dev or on such a file system; any other name
// ("~/", relative) is read in the home folder and only when it resolves to a
// place inside it. The file must be a regular file of UTF-8 text of at most
// maxCommandFileBytes; it is read at its own size. Throws code
// unreadableCommandFileErrorCode otherwise, with a description that names the
// file as given and where it was looked for. Blocks on the file system: call
// it off the main thread. Any thread.
CommandFile readCommandFile(std::string_view name);

// A new request from a pasted cURL command (the leading "curl" or "curl.exe"
// is optional), or nullopt when the text has no words or none of them looks
// like a URL. Of a list of commands the first curl command is read (the
// first command when none is curl's). The words are those the shell the text
// was written for would pass (bash, or cmd and PowerShell by their marks:
// detail::shellOf), options written with typeset dashes count as options, and
// the request sends what curl would send for the options that shape a
// request (method, headers - "Name:" to leave a header out, "Name;" for an
// empty one -, data in its forms, user, bearer, user agent, referrer,
// cookies, range, -G, -I, --json, --url-query, -T); other options are read
// past with their arguments. A file named by "@file" or -T is read with
// `readFile`, and one that cannot be read refuses the whole command with the
// reader's error: the text "@file" is never sent. Standard input ("@-", "-T
// -") is what a "printf '%s' TEXT... |" in front of curl writes, as the cURL
// snippet of a large body has it; any other standard input refuses the command
// as an unreadable file does. A URL without a scheme gets curl's "http://".
// Unknown options and malformed pieces are skipped (importCurl names them).
[[nodiscard]] std::optional<APIRequestSpec> parseCurl(std::string_view command,
                                                      const CurlFileReader& readFile);
[[nodiscard]] std::optional<APIRequestSpec> parseCurl(std::string_view command);

// The shell a pasted command was written for, as its form shows: cmd.exe by
// its "^" escapes and line ends, PowerShell by its backquoted line ends.
enum class CommandShell { bash, cmd, powerShell };

// A command read by parseCurl, with what the request leaves out.
struct CurlImportResult {
    std::optional<APIRequestSpec> request{};
    // Every option the request does not carry, as the command wrote it, each
    // once, in command order (a scheme and its -u last). Only options that the
    // workbench's sending matches anyway (-g, --compressed, -L) and those that
    // only shape what curl shows or writes of the answer (-s, -v, -i, -o, -w,
    // ...) go unnamed. Among the named: options the import does not know,
    // multipart parts (-F), headers or cookies read from a file ("-H @file",
    // "-b file"), a method it cannot send ("-X PROPFIND"), a header it cannot
    // read ("-H"), an option missing its argument, what changes how or where
    // curl connects, whom it trusts, how long or how often it tries (-k, -x,
    // --socks5, --pinnedpubkey, --netrc, -m, --retry, ...), and an
    // authentication scheme other than Basic (--digest, --ntlm, --negotiate,
    // --anyauth, --aws-sigv4) with the -u that gave its credentials: those
    // never go out as a Basic header, nor do the credentials of the URL. The
    // argument of an option is named only where it says what was left out
    // ("-H @file", "-b file", "-X PROPFIND"), never where it may be a secret.
    std::vector<std::string> leftOut{};
    // The words that are neither an option, an option's argument nor the URL,
    // as written. They may hold a secret (a token split off its header): they
    // are for the user to see, not for a log.
    std::vector<std::string> unplacedWords{};
    // URLs after the first, each of which curl would send a request to too,
    // without their credentials and query.
    std::vector<std::string> otherURLs{};
    // Commands of the pasted list other than the one imported.
    std::size_t otherCommands = 0;
    // curl's output went on through "|" to another program.
    bool pipedOn = false;
    // Words read other than as written: an option written with a typeset
    // dash ("\u2013X" read as "-X"), a header name with blanks around it.
    std::vector<std::pair<std::string, std::string>> readAs{};
    bool readTypographicQuotes = false;
    CommandShell shell = CommandShell::bash;
};

// What the user is told of an import beyond the options left out, in
// `language`: the words, URLs and commands not imported, what was read other
// than as written, and the shell the command was read for. Empty when there
// is nothing to tell. `warns` is set when any of it changes what is sent.
struct CurlImportNotes {
    std::string text;
    bool warns = false;
};
[[nodiscard]] CurlImportNotes importNotes(const CurlImportResult& result,
                                          tarn::TarnLanguage language);
[[nodiscard]] CurlImportResult importCurl(std::string_view command, const CurlFileReader& readFile);

// The request as ready-to-paste client code that sends what Send sends: the
// URL, headers and body as composition makes them (enabled query rows in the
// URL, which is percent-encoded; authentication as a header; the body kind's
// Content-Type and body), credentials in the URL as the Basic header the
// transfer makes of them, and no Content-Type where Send sends none. The cURL
// command reads its URL with globbing off and imports back to a request that
// sends the same. A HEAD request goes without a body; fetch, which cannot send
// a body with GET, leaves it out and says so in a comment. Texts are escaped
// only where they contain something that would end their literal. The
// templates of `unknown` variables are not filled: they stay as written,
// braces and all, in the URL too, for the user to see and fill in.
std::string generateSnippet(const APIRequestSpec& request, CodeSnippetLanguage language,
                            const VariableMap& variables, const UnknownVariables& unknown = {});

namespace detail {

// What an option of curl does to the imported request.
enum class CurlOptionEffect {
    method,
    header,
    data,
    dataURLEncoded,
    json,
    user,
    oauth2Bearer,
    userAgent,
    referer,
    cookie,
    range,
    form,
    uploadFile,
    url,
    urlQuery,
    head,
    get,
    // Chooses the authentication scheme of -u ("--basic" gives Basic back).
    authScheme,
    // What the workbench does when it sends anyway (-g, --compressed, -L).
    asSent,
    // Only what curl shows or writes of the answer (-s, -v, -o, -w, ...).
    output,
    // Left out of the request, and named in what the import reports.
    leftOut,
};

struct CurlOption {
    char shortName; // 0: long form only
    std::string_view longName;
    bool takesArgument;
    CurlOptionEffect effect;
};

// The options parseCurl knows, for the tests that walk them all.
std::span<const CurlOption> curlOptionTable();

// The commands of a pasted text, cut by the rules of `shell`: for cmd, its
// "^" escapes and quotes and then the C runtime's rules for the arguments
// curl.exe receives; for PowerShell, its quotes, backquote escapes and line
// continuations. Typeset quotes around a word are read as quotes.
tarn::ShellCommandList splitCommands(std::string_view text, CommandShell shell);

// An option written with typeset dashes ("\u2013X", "\u2014request",
// "\u2013\u2013data"): the word as curl would have it, and the option as
// written and as read, for the user.
struct TypesetOption {
    std::string read;
    std::string written;
    std::string shown;
};
// Nullopt when the word is no option with either dash.
std::optional<TypesetOption> typesetOption(std::string_view word);

// The shell a pasted text was written for.
CommandShell shellOf(std::string_view text);

// The request of one curl command's words, the program name taken off, and
// what the words leave out.
CurlImportResult importWords(std::span<const std::string> words, const CurlFileReader& readFile);

} // namespace detail
} // namespace CurlCodecEngine
} // namespace quiller
