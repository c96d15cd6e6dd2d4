#pragma once

// Internal to the request history engine: what its entries mask, and the
// pieces of query text both the URL cleaning and the masking read.

#include "QuillerCore/Engine/RequestHistoryEngine.h"
#include "TarnKit/Utilities/TarnSecretValueMask.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quiller::RequestHistoryEngine::detail {

// The pieces between separators, empty ones included.
std::vector<std::string_view> split(std::string_view text, char separator);
// A query name tested as written and percent-decoded.
bool isSensitiveQueryName(std::string_view name);
// The name of a plain-text query piece: its first non-empty run between "="
// signs, so "=token=1" is named "token" and "==" has no name.
std::string_view plainPieceName(std::string_view piece);

// The secrets an entry must not keep: the values of the active environment's
// secret variables, and what the request's authentication sends - its token,
// password or key, and the Base64 of a Basic credential, which a server that
// echoes the request hands back. A value is found as written, percent-encoded
// and JSON-escaped (TarnSecretValueMask); at every place the longest value
// that starts there is replaced whole, so the output never holds a value that
// was in the input. A value short enough to occur by chance is masked where
// it stands as a credential only: in a row that a secret variable fills, and
// in the URL and its error texts when a secret variable fills the URL.
class SecretRedactor {
public:
    SecretRedactor(const SecretValues& secrets, const VariableMap& variables,
                   const APIRequestSpec& spec, std::string_view resolvedURL);

    // Whether a secret variable fills the text in.
    bool fillsInSecret(std::string_view text, const VariableMap& variables) const;

    // A text that quotes the filled-in URL (an error message) without its
    // secrets.
    std::string redactedQuotingURL(std::string_view text) const { return m_urlMask.apply(text); }

    bool occursIn(std::string_view text) const { return m_mask.occursIn(text); }

    // The text up to byte `stopAt`, each secret that starts before it replaced
    // whole even when it reaches past it.
    std::string redacted(std::string_view text, std::size_t stopAt = std::string_view::npos) const {
        return m_mask.apply(text, stopAt);
    }

    // A URL with its secrets taken out: before the query by their variables'
    // templates where there are any, in the query and fragment by the
    // placeholder (a template there would be sent unencoded).
    std::string redactedURL(std::string_view url) const;

    // The first `count` characters of the text without its secrets, reading
    // no further into the text than that takes.
    std::string redactedPrefix(std::string_view text, std::size_t count) const;

private:
    static std::vector<std::string> authenticationSecrets(const APIRequestSpec& spec,
                                                          const VariableMap& variables);

    // What the entry leaves out of its URL and header rows - the URL's
    // password (its user name when it has none), the values of sensitive
    // query parameters, of secret and of sensitive headers (each cookie of a
    // cookie header, and the password of a Basic one, too) - so that a
    // server's echo of them in the snippet does not keep them after all. The
    // URL's credentials go out as a Basic header, whose echo would hand them
    // back: its encoding is left out too.
    static std::vector<std::string> removedValues(const APIRequestSpec& spec,
                                                  std::string_view resolvedURL,
                                                  const VariableMap& variables);

    tarn::TarnSecretValueMask m_mask{std::vector<std::string>{}};
    tarn::TarnSecretValueMask m_urlMask{std::vector<std::string>{}};
    tarn::TarnSecretValueMask m_templates{std::vector<std::string>{}};
    // The secret variables, each with an empty text, as firstUnknownVariable
    // takes them.
    UnknownVariables m_secretVariables;
};

} // namespace quiller::RequestHistoryEngine::detail
