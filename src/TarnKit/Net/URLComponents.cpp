#include "TarnKit/Net/URLComponents.h"

#include "TarnKit/Base/ASCII.h"
#include "TarnKit/Base/Numbers.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace tarn {
namespace {

// Character classes of RFC 3986, as bits of one table indexed by byte. Bytes
// outside every class (blanks, controls, non-ASCII, "{", "}", "\"", "<", ">",
// "\\", "^", "`", "|") are never valid anywhere in a URI.
enum : std::uint8_t {
    kAlpha = 1 << 0,
    kDigit = 1 << 1,
    kHex = 1 << 2,
    kUnreservedMark = 1 << 3, // "-" "." "_" "~"
    kSubDelim = 1 << 4,       // "!" "$" "&" "'" "(" ")" "*" "+" "," ";" "="
    kColon = 1 << 5,
    kAt = 1 << 6,
    kSlashOrQuestion = 1 << 7,
};

constexpr std::uint8_t kUnreserved = kAlpha | kDigit | kUnreservedMark;
constexpr std::uint8_t kRegName = kUnreserved | kSubDelim;
constexpr std::uint8_t kUserInfo = kRegName | kColon;
constexpr std::uint8_t kPathChar = kRegName | kColon | kAt; // pchar; "/" is handled apart
constexpr std::uint8_t kQueryOrFragment = kPathChar | kSlashOrQuestion;

constexpr std::array<std::uint8_t, 256> makeClasses() {
    std::array<std::uint8_t, 256> classes{};
    for (int c = 'a'; c <= 'z'; ++c)
        classes[static_cast<std::size_t>(c)] |= kAlpha;
    for (int c = 'A'; c <= 'Z'; ++c)
        classes[static_cast<std::size_t>(c)] |= kAlpha;
    for (int c = '0'; c <= '9'; ++c)
        classes[static_cast<std::size_t>(c)] |= kDigit | kHex;
    for (int c = 'a'; c <= 'f'; ++c)
        classes[static_cast<std::size_t>(c)] |= kHex;
    for (int c = 'A'; c <= 'F'; ++c)
        classes[static_cast<std::size_t>(c)] |= kHex;
    for (const char c : std::string_view("-._~"))
        classes[static_cast<unsigned char>(c)] |= kUnreservedMark;
    for (const char c : std::string_view("!$&'()*+,;="))
        classes[static_cast<unsigned char>(c)] |= kSubDelim;
    classes[':'] |= kColon;
    classes['@'] |= kAt;
    classes['/'] |= kSlashOrQuestion;
    classes['?'] |= kSlashOrQuestion;
    return classes;
}

constexpr std::array<std::uint8_t, 256> kClasses = makeClasses();

bool is(char c, std::uint8_t classMask) {
    return (kClasses[static_cast<unsigned char>(c)] & classMask) != 0;
}

// Every byte is of the class or starts a "%" escape with two hex digits.
bool isEncodedText(std::string_view text, std::uint8_t classMask) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            if (i + 2 >= text.size() || !is(text[i + 1], kHex) || !is(text[i + 2], kHex))
                return false;
            i += 2;
        } else if (!is(text[i], classMask)) {
            return false;
        }
    }
    return true;
}

bool isAllOf(std::string_view text, std::uint8_t classMask) {
    for (const char c : text) {
        if (!is(c, classMask))
            return false;
    }
    return true;
}

bool isScheme(std::string_view text) {
    if (text.empty() || !is(text.front(), kAlpha))
        return false;
    for (const char c : text) {
        if (!is(c, kAlpha | kDigit) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

// dec-octet "." dec-octet "." dec-octet "." dec-octet, without leading zeros.
bool isIPv4Address(std::string_view text) {
    for (int octet = 0; octet < 4; ++octet) {
        if (octet > 0) {
            if (text.empty() || text.front() != '.')
                return false;
            text.remove_prefix(1);
        }
        std::size_t digits = 0;
        int value = 0;
        while (digits < text.size() && digits < 4 && is(text[digits], kDigit)) {
            value = value * 10 + (text[digits] - '0');
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && text.front() == '0'))
            return false;
        text.remove_prefix(digits);
    }
    return text.empty();
}

// Counts the 16-bit groups of a ":"-separated run of an IPv6 address (an IPv4
// address at the very end counts as two). False for an empty group or a
// misplaced IPv4 address.
bool countIPv6Groups(std::string_view text, bool mayEndInIPv4, int& groups) {
    groups = 0;
    if (text.empty())
        return true;
    while (true) {
        const std::size_t colon = text.find(':');
        const std::string_view piece = text.substr(0, colon);
        if (colon == std::string_view::npos && mayEndInIPv4 &&
            piece.find('.') != std::string_view::npos) {
            if (!isIPv4Address(piece))
                return false;
            groups += 2;
            return true;
        }
        if (piece.empty() || piece.size() > 4 || !isAllOf(piece, kHex))
            return false;
        ++groups;
        if (colon == std::string_view::npos)
            return true;
        text.remove_prefix(colon + 1);
    }
}

bool isIPv6Address(std::string_view text) {
    const std::size_t elision = text.find("::");
    int groups = 0;
    if (elision == std::string_view::npos)
        return countIPv6Groups(text, true, groups) && groups == 8;
    if (text.find("::", elision + 1) != std::string_view::npos)
        return false;
    int leftGroups = 0;
    int rightGroups = 0;
    // "::" stands for at least one group of zeros.
    return countIPv6Groups(text.substr(0, elision), false, leftGroups) &&
           countIPv6Groups(text.substr(elision + 2), true, rightGroups) &&
           leftGroups + rightGroups <= 7;
}

// The text between the brackets of an IP-literal: an IPv6 address with an
// optional RFC 6874 zone, or "v" HEXDIG+ "." followed by the IPvFuture text.
bool isIPLiteral(std::string_view text) {
    if (!text.empty() && (text.front() == 'v' || text.front() == 'V')) {
        const std::size_t dot = text.find('.');
        if (dot == std::string_view::npos || dot == 1 || !isAllOf(text.substr(1, dot - 1), kHex))
            return false;
        const std::string_view rest = text.substr(dot + 1);
        return !rest.empty() && isAllOf(rest, kUnreserved | kSubDelim | kColon);
    }
    const std::size_t zone = text.find('%');
    if (zone == std::string_view::npos)
        return isIPv6Address(text);
    const std::string_view zoneText = text.substr(zone);
    return isIPv6Address(text.substr(0, zone)) && zoneText.starts_with("%25") &&
           zoneText.size() > 3 && isEncodedText(zoneText.substr(3), kUnreserved);
}

bool isPath(std::string_view text) {
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t slash = std::min(text.find('/', start), text.size());
        if (!isEncodedText(text.substr(start, slash - start), kPathChar))
            return false;
        start = slash + 1;
    }
    return true;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

void appendEscaped(std::string& out, char c) {
    const auto byte = static_cast<unsigned char>(c);
    out.push_back('%');
    out.push_back(kHexDigits[byte >> 4]);
    out.push_back(kHexDigits[byte & 0x0F]);
}

// `text` with every byte outside the class and every "%" that starts no
// escape written as "%XX"; valid escapes stay as they are.
std::string escapingInvalid(std::string_view text, std::uint8_t classMask) {
    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool startsEscape =
            c == '%' && i + 2 < text.size() && is(text[i + 1], kHex) && is(text[i + 2], kHex);
        if (startsEscape || (c != '%' && is(c, classMask)))
            escaped.push_back(c);
        else
            appendEscaped(escaped, c);
    }
    return escaped;
}

std::string escapingInvalidInPath(std::string_view path) {
    std::string escaped;
    escaped.reserve(path.size());
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        escaped.append(escapingInvalid(path.substr(start, slash - start), kPathChar));
        if (slash < path.size())
            escaped.push_back('/');
        start = slash + 1;
    }
    return escaped;
}

// A registered name as typed, which may hold non-ASCII characters: the
// transfer turns those into their ASCII form itself.
bool isTypedHostName(std::string_view host) {
    for (std::size_t i = 0; i < host.size(); ++i) {
        if (host[i] == '%') {
            if (i + 2 >= host.size() || !is(host[i + 1], kHex) || !is(host[i + 2], kHex))
                return false;
            i += 2;
        } else if (!is(host[i], kRegName) && static_cast<unsigned char>(host[i]) < 0x80) {
            return false;
        }
    }
    return true;
}

} // namespace

// Both parses in one: the strict one refuses what the lenient one escapes.
std::optional<URLComponents> URLComponents::read(std::string_view text, bool lenient) {
    URLComponents components;
    std::string_view rest = text;
    // Valid in the class as it stands, or escaped into it.
    const auto take = [lenient](std::string_view part, std::uint8_t classMask,
                                std::optional<std::string>& into) {
        if (lenient) {
            into.emplace(escapingInvalid(part, classMask));
            return true;
        }
        if (!isEncodedText(part, classMask))
            return false;
        into.emplace(part);
        return true;
    };

    // A ":" before any "/", "?" or "#" ends a scheme. A relative reference may
    // not have one there at all, so a text that starts like "1x:" or ":" is
    // refused rather than read as a path (the lenient parse reads it as a
    // path, escaping nothing that could be a delimiter, and leaves the refusal
    // to its caller).
    const std::size_t firstDelimiter = rest.find_first_of(":/?#");
    if (firstDelimiter != std::string_view::npos && rest[firstDelimiter] == ':') {
        const std::string_view scheme = rest.substr(0, firstDelimiter);
        if (isScheme(scheme)) {
            components.m_scheme.emplace(scheme);
            rest.remove_prefix(firstDelimiter + 1);
        } else if (!lenient) {
            return std::nullopt;
        }
    }

    if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
        if (!take(rest.substr(hash + 1), kQueryOrFragment, components.m_fragment))
            return std::nullopt;
        rest = rest.substr(0, hash);
    }
    if (const std::size_t question = rest.find('?'); question != std::string_view::npos) {
        if (!take(rest.substr(question + 1), kQueryOrFragment, components.m_query))
            return std::nullopt;
        rest = rest.substr(0, question);
    }

    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t pathStart = std::min(rest.find('/'), rest.size());
        std::string_view hostAndPort = rest.substr(0, pathStart);
        rest.remove_prefix(pathStart);

        // A typed password may hold an "@": the last one ends the user
        // information, as browsers read it.
        const std::size_t at = lenient ? hostAndPort.rfind('@') : hostAndPort.find('@');
        if (at != std::string_view::npos) {
            if (!take(hostAndPort.substr(0, at), kUserInfo, components.m_userInfo))
                return std::nullopt;
            hostAndPort.remove_prefix(at + 1);
        }

        std::string_view host;
        std::string_view afterHost;
        if (hostAndPort.starts_with('[')) {
            const std::size_t close = hostAndPort.find(']');
            if (close == std::string_view::npos || !isIPLiteral(hostAndPort.substr(1, close - 1)))
                return std::nullopt;
            host = hostAndPort.substr(0, close + 1);
            afterHost = hostAndPort.substr(close + 1);
        } else {
            const std::size_t colon = std::min(hostAndPort.find(':'), hostAndPort.size());
            host = hostAndPort.substr(0, colon);
            afterHost = hostAndPort.substr(colon);
            if (lenient ? !isTypedHostName(host) : !isEncodedText(host, kRegName))
                return std::nullopt;
        }
        components.m_host.emplace(host);

        if (!afterHost.empty()) {
            if (afterHost.front() != ':' || !isAllOf(afterHost.substr(1), kDigit))
                return std::nullopt;
            components.m_port.emplace(afterHost.substr(1));
        }
    }

    if (lenient) {
        components.m_path = escapingInvalidInPath(rest);
    } else {
        if (!isPath(rest))
            return std::nullopt;
        components.m_path.assign(rest);
    }
    return components;
}

std::optional<URLComponents> URLComponents::parse(std::string_view text) {
    return read(text, false);
}

std::optional<URLComponents> URLComponents::parseLeniently(std::string_view text) {
    return read(text, true);
}

void URLComponents::appendQueryItem(std::string_view name, std::string_view value) {
    std::string item = percentEncodedQueryComponent(name);
    item.push_back('=');
    item.append(percentEncodedQueryComponent(value));
    if (!m_query || m_query->empty())
        m_query = std::move(item);
    else
        m_query->append("&").append(item);
}

std::optional<std::string> URLComponents::string() const {
    std::string text;
    if (m_scheme)
        text.append(*m_scheme).push_back(':');
    if (m_host) {
        text.append("//");
        if (m_userInfo)
            text.append(*m_userInfo).push_back('@');
        text.append(*m_host);
        if (m_port)
            text.append(":").append(*m_port);
    }
    text.append(m_path);
    if (m_query)
        text.append("?").append(*m_query);
    if (m_fragment)
        text.append("#").append(*m_fragment);
    if (text.empty())
        return std::nullopt;
    return text;
}

std::string percentEncodedQueryComponent(std::string_view text) {
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        if (is(c, kUnreserved))
            encoded.push_back(c);
        else
            appendEscaped(encoded, c);
    }
    return encoded;
}

std::string percentDecoded(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = numbers::hexDigitValue(text[i + 1]);
            const int low = numbers::hexDigitValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                decoded.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        decoded.push_back(text[i]);
    }
    return decoded;
}

std::string withoutUserInfo(std::string_view url) {
    std::string text(url);
    const std::size_t schemeEnd = text.find("://");
    if (schemeEnd == std::string::npos)
        return text;
    const std::size_t authority = schemeEnd + 3;
    const std::size_t authorityEnd = std::min(text.find_first_of("/?#", authority), text.size());
    const std::size_t at = text.rfind('@', authorityEnd);
    if (at != std::string::npos && at >= authority && at < authorityEnd)
        text.erase(authority, at + 1 - authority);
    return text;
}

bool isHTTPURLWithHost(std::string_view text) {
    const std::optional<URLComponents> url = URLComponents::parse(text);
    if (!url || !url->scheme() || !url->host() || url->host()->empty())
        return false;
    const std::string scheme = ascii::lowercased(*url->scheme());
    return scheme == "http" || scheme == "https";
}

} // namespace tarn
