#pragma once

// The request a code snippet writes out, as Send composes it. Shared by the
// snippet writers only. Any thread.
#include "QuillerCore/Engine/CurlCodecEngine.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quiller::CurlCodecEngine::detail {

// The request as Send puts it on the wire, for every language to write out.
struct PreparedRequest {
    std::string method;
    std::string url;
    // Names and values as sent, values without the blanks at their ends that
    // the header syntax drops; an empty User-Agent is not among them.
    std::vector<std::pair<std::string, std::string>> headers;
    RequestBodyKind bodyKind = RequestBodyKind::none;
    // Present when Send sends a body, even an empty one: every POST (curl
    // frames it with a length of 0), never a HEAD.
    std::optional<std::string> body;
    // An empty User-Agent row: Send sends no User-Agent at all.
    bool userAgentLeftOut = false;
    // The Basic Authorization header, by its index in `headers`, when a kept
    // template is among its credentials: Base64 would hide the template, so
    // each language writes the header from "user:password" itself.
    std::optional<std::size_t> basicHeader;
    std::string basicCredentials;
};

// Header names compare without regard to case.
bool isNamed(std::string_view name, std::string_view wanted);
bool hasHeader(const PreparedRequest& request, std::string_view name);

PreparedRequest prepareSnippetRequest(const APIRequestSpec& request, const VariableMap& variables,
                                      const UnknownVariables& unknown);

} // namespace quiller::CurlCodecEngine::detail
