// Pasted cURL commands are outside input: splitting and import must take any
// bytes, and whatever they import must render in every snippet language.
#include "QuillerCore/Engine/CurlCodecEngine.h"
#include "TarnKit/Base/PlatformError.h"
#include "TarnKit/Text/ShellWords.h"
#include "TarnKit/Text/UnicodeText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quiller;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // Every word is text, whatever bytes an escape made. Outside ANSI-C
    // quoting, which decodes escapes, every byte of a word is a byte of a
    // valid command: quotes, escapes and blanks only ever go.
    const bool decodesNothing =
        tarn::text::isValidUTF8(text) && text.find("$'") == std::string_view::npos;
    std::size_t wordBytes = 0;
    for (const std::string& word : tarn::splitShellWords(text)) {
        if (!tarn::text::isValidUTF8(word))
            std::abort();
        wordBytes += word.size();
    }
    if (decodesNothing && wordBytes > text.size())
        std::abort();

    // Files stay imaginary: a name holding "missing" cannot be read, any
    // other reads as a text made from its name.
    const CurlCodecEngine::CurlFileReader readFile = [](std::string_view name) {
        if (name.find("missing") != std::string_view::npos)
            throw tarn::PlatformError("Quiller", CurlCodecEngine::unreadableCommandFileErrorCode,
                                      "missing");
        return "{\"file\":\"" + std::string(name) + "\"}\n";
    };
    std::optional<APIRequestSpec> imported;
    try {
        imported = CurlCodecEngine::parseCurl(text, readFile);
    } catch (const tarn::PlatformError& error) {
        if (error.code() != CurlCodecEngine::unreadableCommandFileErrorCode)
            std::abort();
        return 0;
    }
    if (const auto& request = imported) {
        if (request->url.empty())
            std::abort();
        const VariableMap variables = {{"host", "https://x.test"}};
        for (const CodeSnippetLanguage language : allCases<CodeSnippetLanguage>())
            (void)CurlCodecEngine::generateSnippet(*request, language, variables);
    }
    return 0;
}
