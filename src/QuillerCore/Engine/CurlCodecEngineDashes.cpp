// Options written with the dashes typesetting puts where "-" was typed, as
// text copied from a web page or a word processor has them.
#include "QuillerCore/Engine/CurlCodecEngine.h"

#include <algorithm>

namespace quiller::CurlCodecEngine::detail {
namespace {

// The dashes typesetting puts where "-" was typed: hyphen, non-breaking
// hyphen, figure dash, en dash, em dash, horizontal bar, minus sign.
constexpr std::string_view typesetDashes[] = {"\u2010", "\u2011", "\u2012", "\u2013",
                                              "\u2014", "\u2015", "\u2212"};

std::size_t typesetDashLength(std::string_view word) {
    for (const std::string_view dash : typesetDashes) {
        if (word.starts_with(dash))
            return dash.size();
    }
    return 0;
}

} // namespace

std::optional<TypesetOption> typesetOption(std::string_view word) {
    const std::size_t dash = typesetDashLength(word);
    if (dash == 0)
        return std::nullopt;
    std::string_view rest = word.substr(dash);
    bool doubled = false;
    if (const std::size_t second = rest.starts_with('-') ? 1 : typesetDashLength(rest)) {
        rest.remove_prefix(second);
        doubled = true;
    }
    const auto options = curlOptionTable();
    if (!rest.empty() && std::ranges::find(options, rest, &CurlOption::longName) != options.end()) {
        // An em dash stands for the two hyphens a word processor joined.
        const std::string read = "--" + std::string(rest);
        return TypesetOption{read, std::string(word), read};
    }
    if (!doubled && !rest.empty() && rest.front() != '\0' &&
        std::ranges::find(options, rest.front(), &CurlOption::shortName) != options.end())
        return TypesetOption{"-" + std::string(rest), std::string(word.substr(0, dash + 1)),
                             "-" + std::string(1, rest.front())};
    return std::nullopt;
}

} // namespace quiller::CurlCodecEngine::detail
