// What Quiller writes, Quiller reads back: the cURL snippet of any request an
// import makes, imported again, sends the same method, URL, headers and body.
#include "QuillerCore/Engine/CurlCodecEngine.h"
#include "TarnKit/Base/PlatformError.h"
#include "TarnKit/Net/URLComponents.h"
#include "TarnKit/Text/UnicodeText.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

struct Sent {
    std::string method;
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
    bool operator==(const Sent&) const = default;
};

// What Send puts on the wire, or nothing for a request whose URL does not
// compose: header values without the blanks at their ends, which the header
// syntax drops (and the import drops Unicode blanks there too), in any order, with the "Accept:
// */*" the transfer adds where there is none, a POST without a body framed as an empty one, and a
// HEAD without the body, which the transfer never sends.
std::optional<Sent> sentBy(const quiller::APIRequestSpec& request) {
    using quiller::EnvironmentTemplateEngine::buildURLRequest;
    try {
        quiller::ComposedRequest composed = buildURLRequest(request, {}).request;
        Sent sent{composed.method, composed.url, {}, composed.body};
        for (const quiller::HTTPHeaderField& field : composed.headers.fields())
            sent.headers.emplace_back(field.name, tarn::text::trimmingWhitespace(field.value));
        if (!composed.headers.value("Accept"))
            sent.headers.emplace_back("Accept", "*/*");
        std::ranges::sort(sent.headers);
        if (sent.method == "POST" && !sent.body)
            sent.body.emplace();
        if (sent.method == "HEAD")
            sent.body.reset();
        return sent;
    } catch (const tarn::PlatformError&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quiller;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Files stay imaginary: each reads as a text made from its name.
    const CurlCodecEngine::CurlFileReader readFile = [](std::string_view name) {
        return "{\"file\":\"" + std::string(name) + "\"}\r\n";
    };
    std::optional<APIRequestSpec> request;
    try {
        request = CurlCodecEngine::importCurl(text, readFile).request;
    } catch (const tarn::PlatformError&) {
        return 0;
    }
    if (!request)
        return 0;
    const std::optional<Sent> sent = sentBy(*request);
    // The credentials of a URL go as the Basic header the transfer makes of
    // them: the snippet writes that header, which is compared elsewhere.
    if (!sent || tarn::withoutUserInfo(sent->url) != sent->url)
        return 0;
    // A header value with a NUL or a line break goes out with blanks in their
    // place, where the import then trims a token it reads back: no shell
    // passes such an argument to curl, and no server reads it as sent.
    const auto hasControl = [](std::string_view value) {
        return std::ranges::any_of(
            value, [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t'; });
    };
    if (hasControl(request->auth.bearerToken) ||
        std::ranges::any_of(request->headers,
                            [&](const KeyValueRow& row) { return hasControl(row.value); }))
        return 0;
    const std::string snippet =
        CurlCodecEngine::generateSnippet(*request, CodeSnippetLanguage::curl, {});
    // The snippet names no file: reading one is a fault.
    const CurlCodecEngine::CurlFileReader noFiles = [](std::string_view) -> std::string {
        std::abort();
    };
    const CurlCodecEngine::CurlImportResult back = CurlCodecEngine::importCurl(snippet, noFiles);
    if (!back.request || !back.leftOut.empty() || !back.unplacedWords.empty() ||
        back.otherCommands != 0 || sentBy(*back.request) != sent)
        std::abort();
    return 0;
}
