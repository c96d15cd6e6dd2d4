#include "TarnKit/Net/HTTPTransferExchange.h"

#include "TarnKit/Base/ASCII.h"

#include <exception>
#include <new>
#include <string>
#include <utility>

namespace tarn::detail {
namespace {

constexpr int kMaxRedirects = 16;

// Connections and DNS answers for one transfer: its hops share them, and they
// go (the connections closed) when the transfer ends.
ShareHandle transferShare() {
    ShareHandle share(curl_share_init());
    if (!share)
        throw std::bad_alloc();
    for (const curl_lock_data data : {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS}) {
        const CURLSHcode code = curl_share_setopt(share.get(), CURLSHOPT_SHARE, data);
        if (code == CURLSHE_NOMEM)
            throw std::bad_alloc();
        if (code != CURLSHE_OK)
            throwSetUpFailed();
    }
    return share;
}

bool isBodyHeader(std::string_view name) {
    for (std::string_view bodyHeader : {"Content-Type", "Content-Length", "Content-Encoding",
                                        "Content-Language", "Content-Location"})
        if (ascii::equalsIgnoringCase(name, bodyHeader))
            return true;
    return false;
}

bool isCredentialHeader(std::string_view name) {
    return ascii::equalsIgnoringCase(name, "Authorization") ||
           ascii::equalsIgnoringCase(name, "Cookie");
}

// The next hop after a redirect from `hop` with `status` to `target`.
Hop redirectedHop(const Hop& hop, int status, std::string target) {
    Hop next{std::move(target), hop.method, {}, hop.body};
    const bool dropsBody =
        status == 303 || ((status == 301 || status == 302) && hop.method == "POST");
    if (dropsBody) {
        if (hop.method != "HEAD")
            next.method = "GET";
        next.body.reset();
    }
    const bool crossOrigin = originOf(hop.url) != originOf(next.url);
    for (const HTTPTransferHeader& field : hop.headers) {
        if (dropsBody && isBodyHeader(field.name))
            continue;
        if (crossOrigin && isCredentialHeader(field.name))
            continue;
        next.headers.push_back(field);
    }
    return next;
}

} // namespace

Exchange::Exchange(const HTTPTransferRequest& request, BodySink sink)
    : m_sink(sink), m_idleTimeout(request.idleTimeout), m_hop{request.url, request.method,
                                                              request.headers, request.body} {
    // curl would guess "http" for a text without a scheme; we load only
    // what names one of ours.
    const std::string scheme = schemePrefix(request.url);
    if (!isHTTPScheme(scheme) && scheme != "file")
        throwURLError(URLErrorCode::unsupportedURL, "unsupported URL");
    m_address = addressOf(request.url);
    if (!m_address)
        throwURLError(URLErrorCode::badURL, "bad URL");
    if (!isToken(request.method))
        throwURLError(URLErrorCode::unknown,
                      "The operation couldn’t be completed. (invalid request method)");
    ensureCurlInitialised();
    m_share = transferShare();
    m_easy.reset(curl_easy_init());
    if (!m_easy)
        throw std::bad_alloc();
    setOption(m_easy.get(), CURLOPT_SHARE, m_share.get());
    startHop();
}

bool Exchange::finishHop(CURLcode result, HTTPTransferResponse& response) {
    HopState& state = *m_state;
    CURL* const easy = m_easy.get();
    if (state.failure)
        std::rethrow_exception(state.failure);
    if (result != CURLE_OK) {
        // curl words its own bounds of a head as a failed receive and as
        // running out of memory; say which bound it was.
        if (state.inHead && result == CURLE_RECV_ERROR &&
            std::string_view(m_errorBuffer.data()).starts_with("Too large response headers"))
            throwHeadTooLarge();
        if (state.inHead && result == CURLE_OUT_OF_MEMORY)
            throwHeaderLineTooLarge();
        long verifyResult = 0;
        curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
        throwForCurlCode(result, m_errorBuffer.data(), verifyResult);
    }

    HTTPPhaseTimings timings = phasesOf(easy);
    m_totalMs += timings.totalMs;

    const char* schemeName = nullptr;
    curl_easy_getinfo(easy, CURLINFO_SCHEME, &schemeName);
    const bool isHTTP = schemeName != nullptr && (ascii::equalsIgnoringCase(schemeName, "http") ||
                                                  ascii::equalsIgnoringCase(schemeName, "https"));
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);

    if (isHTTP && state.heldBack) {
        const char* target = nullptr;
        curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &target);
        if (target != nullptr) {
            if (m_redirects == kMaxRedirects)
                throwURLError(URLErrorCode::httpTooManyRedirects, "too many HTTP redirects");
            m_address = addressOf(target);
            if (!m_address || !isHTTPScheme(m_address->scheme))
                throwURLError(URLErrorCode::unsupportedURL, "unsupported URL");
            m_hop = redirectedHop(m_hop, static_cast<int>(status), target);
            ++m_redirects;
            startHop();
            return false;
        }
    }
    if (!state.heldBody.empty())
        m_sink.deliver(state.heldBody.take());
    // A body shorter than announced is an error whatever the number;
    // curl finds every shortfall but this one.
    if (isHTTP && state.lengthOverflows && m_hop.method != "HEAD" && status != 204 && status != 304)
        throwConnectionLost();

    const char* effectiveURL = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effectiveURL);
    response.isHTTP = isHTTP;
    response.statusCode = isHTTP ? static_cast<int>(status) : 0;
    if (isHTTP)
        response.headers = std::move(state.headers);
    response.url = effectiveURL != nullptr ? effectiveURL : m_hop.url;
    timings.totalMs = m_totalMs;
    response.timings = timings;
    return true;
}

void Exchange::startHop() {
    m_state = std::make_unique<HopState>();
    HopState& state = *m_state;
    state.easy = m_easy.get();
    state.sink = m_sink;
    state.certificateHost = std::move(m_address->certificateHost);
    // Not even a DNS query or a configured proxy may learn of such a
    // name: the maker's unset addresses live there.
    if (isReservedInvalidHost(state.certificateHost))
        throwURLError(URLErrorCode::cannotFindHost,
                      "A server with the specified hostname could not be found.");
    m_errorBuffer.fill('\0');
    configureHop(m_easy.get(), m_hop, m_redirects == 0, state, m_headerList, m_errorBuffer.data(),
                 m_idleTimeout);
}

} // namespace tarn::detail
