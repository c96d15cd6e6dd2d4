#pragma once

// The request an imported cURL command makes, as one line, for tables of
// commands and what they send.
#include "QuillerCore/Models/RequestModel.h"

#include <optional>
#include <string>

namespace quiller::curlTables {

// One line for what a request sends: method, URL, header rows, body kind and
// text, and the authentication when there is one.
inline std::string sent(const std::optional<APIRequestSpec>& request) {
    if (!request)
        return "nothing";
    std::string line = std::string(rawValue(request->method)) + " " + request->url + " |";
    for (const KeyValueRow& row : request->headers)
        line += " " + row.key + "=" + row.value;
    line += " | " + std::string(rawValue(request->bodyKind));
    if (!request->bodyText.empty())
        line += ":" + request->bodyText;
    switch (request->auth.kind) {
    case RequestAuthKind::none:
        break;
    case RequestAuthKind::bearer:
        line += " | bearer " + request->auth.bearerToken;
        break;
    case RequestAuthKind::basic:
        line += " | basic " + request->auth.basicUsername + " " + request->auth.basicPassword;
        break;
    case RequestAuthKind::apiKeyHeader:
        line += " | api key";
        break;
    }
    return line;
}

} // namespace quiller::curlTables
