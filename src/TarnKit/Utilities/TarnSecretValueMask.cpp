#include "TarnKit/Utilities/TarnSecretValueMask.h"

#include "TarnKit/Base/Numbers.h"
#include "TarnKit/Net/URLComponents.h"
#include "TarnKit/Text/UnicodeText.h"

#include <algorithm>
#include <optional>

namespace tarn {

namespace {

std::vector<TarnSecretValueMask::Replacement> withPlaceholder(std::vector<std::string> values) {
    std::vector<TarnSecretValueMask::Replacement> replacements;
    replacements.reserve(values.size());
    for (std::string& value : values)
        replacements.push_back({std::move(value), std::string(TarnSecretValueMask::kReplacement)});
    return replacements;
}

// How often a value's escapes are decoded in turn: a value sent in a path is
// encoded once more, and a log line may show it decoded once or twice.
constexpr int kDecodingRounds = 3;

// The forms in which a value holding escapes can reach a text decoded: "a%2Fb"
// logged from a decoded path reads "a/b", "a+b" from a decoded form reads
// "a b". Each form but the value itself, in no particular order.
std::vector<std::string> decodedForms(const std::string& value) {
    std::vector<std::string> forms;
    const auto addDecodings = [&](std::string form) {
        for (int round = 0; round < kDecodingRounds; ++round) {
            if (form.find('%') == std::string::npos)
                break;
            std::string decoded = percentDecoded(form);
            if (decoded == form)
                break;
            form = std::move(decoded);
            if (form != value)
                forms.push_back(form);
        }
    };
    addDecodings(value);
    if (value.find('+') != std::string::npos) {
        std::string blanks = value;
        std::replace(blanks.begin(), blanks.end(), '+', ' ');
        forms.push_back(blanks);
        addDecodings(std::move(blanks));
    }
    return forms;
}

} // namespace

TarnSecretValueMask::TarnSecretValueMask(std::vector<std::string> values) {
    setReplacements(withPlaceholder(std::move(values)), kMinimumValueBytes);
}

TarnSecretValueMask TarnSecretValueMask::replacing(std::vector<Replacement> replacements,
                                                   std::size_t minimumValueBytes) {
    TarnSecretValueMask mask(std::vector<std::string>{});
    mask.setReplacements(std::move(replacements), minimumValueBytes);
    return mask;
}

void TarnSecretValueMask::setReplacements(std::vector<Replacement> replacements,
                                          std::size_t minimumValueBytes) {
    // After the values themselves, so that of equal values a given one decides.
    const std::size_t given = replacements.size();
    for (std::size_t i = 0; i < given; ++i) {
        for (std::string& form : decodedForms(replacements[i].value))
            replacements.push_back({std::move(form), replacements[i].replacement});
    }
    std::erase_if(replacements, [&](const Replacement& r) {
        return r.value.empty() || r.value.size() < minimumValueBytes;
    });
    // Stable, so that of equal values the first given stays in front.
    std::stable_sort(replacements.begin(), replacements.end(),
                     [](const Replacement& a, const Replacement& b) { return a.value < b.value; });
    for (Replacement& r : replacements) {
        if (!m_values.empty() && m_values.back() == r.value)
            continue;
        m_values.push_back(std::move(r.value));
        m_replacements.push_back(std::move(r.replacement));
    }
    for (const std::string& value : m_values) {
        m_canStart[static_cast<unsigned char>(value.front())] = true;
        m_canStart['%'] = true;
        m_canStart['\\'] = true;
        if (value.front() == ' ')
            m_canStart['+'] = true;
    }
}

namespace {

// The code unit of "\uXXXX" at `at`, or -1.
int jsonCodeUnit(std::string_view text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u')
        return -1;
    int unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const int digit = numbers::hexDigitValue(text[i]);
        if (digit < 0)
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

// The JSON escape at `at` ("\n", "\/", "\u00e9", a surrogate pair): the
// bytes it stands for and its length in the text; nothing when there is none.
std::optional<std::pair<std::string, std::size_t>> jsonEscape(std::string_view text,
                                                              std::size_t at) {
    if (at + 1 >= text.size() || text[at] != '\\')
        return std::nullopt;
    constexpr std::string_view shortForms = "\"\\/bfnrt";
    constexpr std::string_view meanings = "\"\\/\b\f\n\r\t";
    if (const std::size_t found = shortForms.find(text[at + 1]); found != std::string_view::npos)
        return std::pair{std::string(1, meanings[found]), std::size_t{2}};
    const int unit = jsonCodeUnit(text, at);
    if (unit < 0)
        return std::nullopt;
    std::string bytes;
    if (unit >= 0xD800 && unit < 0xDC00) {
        const int low = jsonCodeUnit(text, at + 6);
        if (low < 0xDC00 || low >= 0xE000)
            return std::nullopt;
        text::appendUTF8(bytes, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                    (static_cast<char32_t>(low) - 0xDC00));
        return std::pair{std::move(bytes), std::size_t{12}};
    }
    text::appendUTF8(bytes, static_cast<char32_t>(unit));
    return std::pair{std::move(bytes), std::size_t{6}};
}

} // namespace

std::size_t TarnSecretValueMask::matchEnd(std::string_view text, std::size_t start,
                                          std::string_view value) {
    std::size_t at = start;
    for (std::size_t i = 0; i < value.size();) {
        if (at >= text.size())
            return 0;
        const char wanted = value[i];
        const char c = text[at];
        // The escape is tried first: for a value holding "%" itself, "%25" is
        // its encoded form, while "%" followed by other text is the raw one.
        if (c == '%' && at + 2 < text.size()) {
            const int high = numbers::hexDigitValue(text[at + 1]);
            const int low = numbers::hexDigitValue(text[at + 2]);
            if (high >= 0 && low >= 0 &&
                static_cast<unsigned char>(high * 16 + low) == static_cast<unsigned char>(wanted)) {
                at += 3;
                ++i;
                continue;
            }
        }
        // Likewise a backslash: "\\" is one in JSON, a lone one is itself.
        if (c == '\\') {
            if (const auto escape = jsonEscape(text, at);
                escape && value.substr(i).starts_with(escape->first)) {
                at += escape->second;
                i += escape->first.size();
                continue;
            }
        }
        if (c == wanted || (wanted == ' ' && c == '+')) {
            ++at;
            ++i;
            continue;
        }
        return 0;
    }
    return at;
}

std::pair<std::size_t, std::size_t> TarnSecretValueMask::longestMatch(std::string_view text,
                                                                      std::size_t start) const {
    std::pair<std::size_t, std::size_t> best{0, 0};
    if (!m_canStart[static_cast<unsigned char>(text[start])])
        return best;
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        const std::size_t end = matchEnd(text, start, m_values[i]);
        if (end > best.first)
            best = {end, i};
    }
    return best;
}

std::string TarnSecretValueMask::apply(std::string_view text) const {
    return apply(text, text.size());
}

std::string TarnSecretValueMask::apply(std::string_view text, std::size_t stopAt) const {
    const std::size_t stop = std::min(stopAt, text.size());
    if (m_values.empty())
        return std::string(text.substr(0, stop));
    std::string result;
    result.reserve(stop);
    std::size_t copied = 0;
    for (std::size_t at = 0; at < stop;) {
        const auto [end, index] = longestMatch(text, at);
        if (end == 0) {
            ++at;
            continue;
        }
        result.append(text, copied, at - copied);
        result.append(m_replacements[index]);
        copied = end;
        at = end;
    }
    if (copied < stop)
        result.append(text, copied, stop - copied);
    return result;
}

bool TarnSecretValueMask::occursIn(std::string_view text) const {
    for (std::size_t at = 0; at < text.size() && !m_values.empty(); ++at) {
        if (longestMatch(text, at).first != 0)
            return true;
    }
    return false;
}

} // namespace tarn
