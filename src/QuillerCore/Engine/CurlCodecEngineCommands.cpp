// Picking the curl command out of a pasted text: the text is cut into
// commands by the shell it was written for, one command is imported, and
// what else the text holds is counted for the user.
#include "QuillerCore/Engine/CurlCodecEngine.h"
#include "TarnKit/Text/UnicodeText.h"

#include <algorithm>
#include <cstddef>

namespace quiller::CurlCodecEngine {
namespace {

// "curl", "curl.exe" (any case), or either with the folder it is in.
bool isCurlCommand(const tarn::ShellCommand& command) {
    if (command.words.empty())
        return false;
    std::string_view program = command.words.front();
    if (const std::size_t slash = program.find_last_of("/\\"); slash != std::string_view::npos)
        program.remove_prefix(slash + 1);
    const std::string lowered = tarn::text::lowercased(program);
    return lowered == "curl" || lowered == "curl.exe";
}

// What a command in front of curl writes to its standard input, when that is
// known without running anything: "printf '%s' TEXT..." writes its texts one
// after another, byte for byte (the format is used again for each).
std::optional<std::string> printedText(const std::vector<std::string>& words) {
    if (words.size() < 2 || words[0] != "printf" || words[1] != "%s")
        return std::nullopt;
    std::string printed;
    for (std::size_t i = 2; i < words.size(); ++i)
        printed += words[i];
    return printed;
}

// "|", and "|&", which pipes the errors too; "||" is no pipe.
bool isPipe(std::string_view separator) {
    return separator == "|" || separator == "|&";
}

} // namespace

std::optional<APIRequestSpec> parseCurl(std::string_view command) {
    return parseCurl(command, [](std::string_view name) { return readCommandFile(name).content; });
}

std::optional<APIRequestSpec> parseCurl(std::string_view command, const CurlFileReader& readFile) {
    return importCurl(command, readFile).request;
}

CurlImportResult importCurl(std::string_view command, const CurlFileReader& readFile) {
    const CommandShell shell = detail::shellOf(command);
    const tarn::ShellCommandList list = detail::splitCommands(command, shell);
    const std::vector<tarn::ShellCommand>& commands = list.commands;
    // The first curl command, else (a URL alone, say) the first command.
    auto found = std::ranges::find_if(commands, isCurlCommand);
    if (found == commands.end())
        found = commands.begin();
    if (found == commands.end())
        return {};
    const std::vector<std::string>& words = found->words;
    const bool fed = found != commands.begin() && isPipe((found - 1)->separator);
    const std::optional<std::string> standardInput =
        fed ? printedText((found - 1)->words) : std::nullopt;
    const CurlFileReader readInput = [&](std::string_view name) {
        // "-" for -d @- and -T -, and "." for -T . as well.
        if (standardInput && (name == "-" || name == "."))
            return *standardInput;
        return readFile(name);
    };
    // The programs curl's output is piped into are one rest; every other
    // command is one more, the printf that feeds curl aside.
    const auto chosen = static_cast<std::size_t>(found - commands.begin());
    std::size_t piped = 0;
    while (chosen + piped + 1 < commands.size() && isPipe(commands[chosen + piped].separator))
        ++piped;
    const std::size_t otherCommands = commands.size() - 1 - piped - (standardInput ? 1 : 0);

    CurlImportResult result =
        detail::importWords(std::span(words).subspan(isCurlCommand(*found) ? 1 : 0), readInput);
    result.otherCommands = otherCommands;
    result.pipedOn = piped > 0;
    result.readTypographicQuotes = list.readTypographicQuotes;
    result.shell = shell;
    return result;
}

} // namespace quiller::CurlCodecEngine
