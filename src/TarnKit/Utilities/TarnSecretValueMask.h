#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarn {

// Finds given secret values inside a text and replaces them, each by the
// common placeholder or by a text of its own. A value is found as written,
// percent-encoded and JSON-escaped, in any mix of the three and either case of
// hex digit ("p%40ss" and "p%40SS" are "p@ss", "a\/b" and "a\u002fb" are
// "a/b", "\u00e9" is "é"), with "+" standing for a blank as in a form body,
// so whichever encoder put it into a URL or a JSON text it is still caught.
// A value that itself holds escapes ("a%2Fb", "a+b") is also found decoded
// ("a/b", "a b"), as a log line of a decoded path or form shows it.
//
// Immutable once made; any thread.
class TarnSecretValueMask {
public:
    static constexpr std::string_view kReplacement = "***REDACTED***";
    // Shorter values are dropped: a value of a letter or two would turn half
    // of every line into the replacement, and tells next to nothing anyway.
    static constexpr std::size_t kMinimumValueBytes = 3;

    // A value and what replaces it.
    struct Replacement {
        std::string value;
        std::string replacement;
    };

    // Values shorter than kMinimumValueBytes are dropped; each of the others
    // is replaced by kReplacement.
    explicit TarnSecretValueMask(std::vector<std::string> values);
    // The same with a replacement per value; of equal values the first given
    // decides. Values shorter than `minimumValueBytes` are dropped (empty
    // ones always).
    static TarnSecretValueMask replacing(std::vector<Replacement> replacements,
                                         std::size_t minimumValueBytes = kMinimumValueBytes);

    bool empty() const { return m_values.empty(); }
    // The values as given and their decoded forms, short ones dropped,
    // sorted, duplicates once.
    const std::vector<std::string>& values() const { return m_values; }

    // `text` with every occurrence replaced; where values overlap at one
    // place the longest occurrence wins.
    std::string apply(std::string_view text) const;
    // The same for the text up to byte `stopAt`; an occurrence that starts
    // before it is replaced whole, even when it reaches past it, so that a cut
    // never leaves the start of a value behind.
    std::string apply(std::string_view text, std::size_t stopAt) const;
    // Whether any value occurs in `text`.
    bool occursIn(std::string_view text) const;

private:
    void setReplacements(std::vector<Replacement> replacements, std::size_t minimumValueBytes);

    // The end of the occurrence of `value` that starts at `start`, or 0.
    static std::size_t matchEnd(std::string_view text, std::size_t start, std::string_view value);

    // The end of the longest occurrence starting at `start` and the index of
    // its value; {0, 0} when none starts there.
    std::pair<std::size_t, std::size_t> longestMatch(std::string_view text,
                                                     std::size_t start) const;

    std::vector<std::string> m_values;
    // Parallel to m_values.
    std::vector<std::string> m_replacements;
    // Bytes an occurrence can start with, so most places are passed at once.
    std::array<bool, 256> m_canStart{};
};

} // namespace tarn
