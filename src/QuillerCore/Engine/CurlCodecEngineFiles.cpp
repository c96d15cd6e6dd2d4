// Reading the files a pasted cURL command names ("-d @file", "-T file").
#include "QuillerCore/Engine/CurlCodecEngine.h"
#include "TarnKit/Platform/Files.h"
#include "TarnKit/Platform/PlatformError.h"
#include "TarnKit/Platform/UnicodeText.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace quiller::CurlCodecEngine {

std::string readCommandFile(std::string_view name) {
    const auto refuse = [&](const std::string& reason) {
        return tarn::PlatformError("Quiller", unreadableCommandFileErrorCode,
                                   "The command names the file \"" + std::string(name) +
                                       "\", which " + reason + ".");
    };
    if (name == "-" || name == ".")
        throw refuse("stands for standard input, and an import has none");
    if (name.empty())
        throw refuse("is no file name");
    std::filesystem::path path;
    if (name.starts_with('/')) {
        path = std::filesystem::path(std::string(name));
    } else {
        // A pasted command has no working folder of its own; a terminal's
        // is the home folder. "~/" the shell would have expanded.
        std::string_view relative = name;
        if (relative == "~" || relative.starts_with("~/"))
            relative.remove_prefix(std::min<std::size_t>(relative.size(), 2));
        try {
            path = tarn::files::homeDirectory() / std::string(relative);
        } catch (const tarn::PlatformError& error) {
            throw refuse("is not under a home folder: " + error.description());
        }
    }
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status))
        throw refuse("does not exist");
    if (!std::filesystem::is_regular_file(status))
        throw refuse("is not a regular file");
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > maxCommandFileBytes)
        throw refuse("is larger than 16 MiB");
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw refuse("cannot be read");
    // Read no more than the limit allows, whatever the size said.
    std::string content(maxCommandFileBytes + 1, '\0');
    file.read(content.data(), static_cast<std::streamsize>(content.size()));
    if (file.bad())
        throw refuse("cannot be read");
    content.resize(static_cast<std::size_t>(file.gcount()));
    if (content.size() > maxCommandFileBytes)
        throw refuse("is larger than 16 MiB");
    if (!tarn::text::isValidUTF8(content))
        throw refuse("is not UTF-8 text, and a request body here holds text only");
    return content;
}

} // namespace quiller::CurlCodecEngine
