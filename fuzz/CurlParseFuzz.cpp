// Pasted cURL commands are outside input: splitting and import must take any
// bytes, name what they leave out as text, and whatever they import must
// render in every snippet language.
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
    // A pipeline's commands hold the same words, less the "|" that cut them.
    std::size_t pipelineBytes = 0;
    for (const auto& command : tarn::splitShellPipeline(text)) {
        for (const std::string& word : command) {
            if (!tarn::text::isValidUTF8(word))
                std::abort();
            pipelineBytes += word.size();
        }
    }
    if (pipelineBytes > wordBytes)
        std::abort();
    // Every shell's reading gives words of text.
    for (const auto shell :
         {CurlCodecEngine::CommandShell::bash, CurlCodecEngine::CommandShell::cmd,
          CurlCodecEngine::CommandShell::powerShell}) {
        for (const tarn::ShellCommand& command :
             CurlCodecEngine::detail::splitCommands(text, shell).commands) {
            if (command.words.empty())
                std::abort();
            for (const std::string& word : command.words) {
                if (!tarn::text::isValidUTF8(word))
                    std::abort();
            }
        }
    }

    // Files stay imaginary: a name holding "missing" cannot be read, any
    // other reads as a text made from its name.
    const CurlCodecEngine::CurlFileReader readFile = [](std::string_view name) {
        if (name.find("missing") != std::string_view::npos)
            throw tarn::PlatformError("Quiller", CurlCodecEngine::unreadableCommandFileErrorCode,
                                      "missing");
        return "{\"file\":\"" + std::string(name) + "\"}\n";
    };
    CurlCodecEngine::CurlImportResult imported;
    try {
        imported = CurlCodecEngine::importCurl(text, readFile);
    } catch (const tarn::PlatformError& error) {
        if (error.code() != CurlCodecEngine::unreadableCommandFileErrorCode)
            std::abort();
        return 0;
    }
    // What was left out is named in a toast: text, never a cut character.
    for (const std::string& option : imported.leftOut) {
        if (option.empty() || !tarn::text::isValidUTF8(option))
            std::abort();
    }
    for (const auto& words : {imported.unplacedWords, imported.otherURLs}) {
        for (const std::string& word : words) {
            if (!tarn::text::isValidUTF8(word))
                std::abort();
        }
    }
    for (const auto& [written, read] : imported.readAs) {
        if (!tarn::text::isValidUTF8(written) || !tarn::text::isValidUTF8(read))
            std::abort();
    }
    (void)CurlCodecEngine::importNotes(imported, tarn::TarnLanguage::tr);
    if (const auto& request = imported.request) {
        if (request->url.empty())
            std::abort();
        const VariableMap variables = {{"host", "https://x.test"}};
        for (const CodeSnippetLanguage language : allCases<CodeSnippetLanguage>())
            (void)CurlCodecEngine::generateSnippet(*request, language, variables);
    }
    return 0;
}
