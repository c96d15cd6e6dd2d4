#include "TarnKit/Net/HTTPTransferHop.h"

#include "TarnKit/Base/ASCII.h"
#include "TarnKit/Base/BuildInfo.h"
#include "TarnKit/Net/TLSTrust.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace tarn::detail {
namespace {

// A Content-Length made of digits that no 64-bit count can hold: curl then
// reads to the close of the connection, and whatever arrives is shorter than
// announced.
bool isOverflowingLength(std::string_view value) {
    if (value.empty() ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    std::int64_t length = 0;
    return std::from_chars(value.data(), value.data() + value.size(), length).ec ==
           std::errc::result_out_of_range;
}

bool isFollowedRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

bool HopState::hasField(std::string_view name) const {
    return fieldIndex.contains(ascii::lowercased(std::string(name)));
}

void HopState::addHeaderLine(std::string_view line) {
    if (line.front() == ' ' || line.front() == '\t') {
        // An obsolete folded continuation belongs to the field before it.
        const std::string_view more = trimmingBlanks(line);
        if (lastField && !more.empty()) {
            std::string& value = headers[*lastField].value;
            value += value.empty() ? "" : " ";
            value += more;
        }
        return;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        lastField.reset();
        return;
    }
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = trimmingBlanks(line.substr(colon + 1));
    const auto [slot, isNew] =
        fieldIndex.try_emplace(ascii::lowercased(std::string(name)), headers.size());
    lastField = slot->second;
    if (isNew) {
        headers.push_back({std::string(name), std::string(value)});
    } else {
        headers[slot->second].value += ", ";
        headers[slot->second].value += value;
    }
}

void HopState::onHeaderLine(std::string_view line) {
    lastActivity = Clock::now();
    headBytes += line.size();
    if (headBytes > HTTPTransfer::kMaximumHeadBytes)
        throwHeadTooLarge();
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        // Every head (interim 1xx, proxy CONNECT answers, the final one)
        // starts afresh: only the final head is reported.
        headers.clear();
        fieldIndex.clear();
        lastField.reset();
        inHead = true;
        heldBack = false;
        headBytes = line.size();
        lengthOverflows = false;
        const auto space = line.find(' ');
        status = 0;
        if (space != std::string_view::npos && line.size() >= space + 4) {
            const std::string_view digits = line.substr(space + 1, 3);
            if (std::all_of(digits.begin(), digits.end(),
                            [](char c) { return c >= '0' && c <= '9'; }))
                status = (digits[0] - '0') * 100 + (digits[1] - '0') * 10 + (digits[2] - '0');
        }
        return;
    }
    if (!inHead)
        return; // trailers after a chunked body are not part of the head
    if (line.empty()) {
        inHead = false;
        heldBack = isFollowedRedirectStatus(status) && hasField("Location");
        if (const auto field = fieldIndex.find("content-length"); field != fieldIndex.end())
            lengthOverflows = isOverflowingLength(headers[field->second].value);
        return;
    }
    addHeaderLine(line);
}

void HopState::onBody(std::string_view bytes) {
    lastActivity = Clock::now();
    if (heldBack) {
        heldBody.append(bytes);
        return;
    }
    if (sink.buffer != nullptr && !reserved) {
        reserved = true;
        curl_off_t length = -1;
        if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
            sink.buffer->expect(length);
    }
    sink.deliver(bytes);
}

void HopState::onProgress(curl_off_t downloadedNow, curl_off_t uploadedNow) {
    if (downloadedNow != downloaded || uploadedNow != uploaded) {
        downloaded = downloadedNow;
        uploaded = uploadedNow;
        lastActivity = Clock::now();
    }
}

namespace {

std::size_t headerCallback(char* data, std::size_t size, std::size_t count, void* context) {
    auto* state = static_cast<HopState*>(context);
    try {
        state->onHeaderLine(std::string_view(data, size * count));
        return size * count;
    } catch (...) {
        state->failure = std::current_exception();
        return CURL_WRITEFUNC_ERROR;
    }
}

std::size_t writeCallback(char* data, std::size_t size, std::size_t count, void* context) {
    auto* state = static_cast<HopState*>(context);
    try {
        state->onBody(std::string_view(data, size * count));
        return size * count;
    } catch (...) {
        state->failure = std::current_exception();
        return CURL_WRITEFUNC_ERROR;
    }
}

CURLcode sslContextCallback(CURL*, void* context, void* data) {
    const auto* state = static_cast<const HopState*>(data);
    return TLSTrust::prepareClientContext(static_cast<ssl_ctx_st*>(context), state->certificateHost)
               ? CURLE_OK
               : CURLE_SSL_CACERT_BADFILE;
}

int progressCallback(void* context, curl_off_t, curl_off_t downloaded, curl_off_t,
                     curl_off_t uploaded) {
    static_cast<HopState*>(context)->onProgress(downloaded, uploaded);
    return 0;
}

const std::string& userAgent() {
    static const std::string name = std::string(buildinfo::productName) + "/" + buildinfo::version;
    return name;
}

} // namespace

void configureHop(CURL* easy, const Hop& hop, bool firstHop, HopState& state,
                  HeaderList& headerList, char* errorBuffer,
                  std::chrono::milliseconds idleTimeout) {
    // Every option is set again on every hop (curl_easy_reset would leak the
    // cookie engine's file list); the cookie jar lives in the easy handle and
    // connections and DNS answers in the transfer's share, so hops share them.
    setOption(easy, CURLOPT_URL, hop.url.c_str());
    setOption(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
    setOption(easy, CURLOPT_FOLLOWLOCATION, 0L);
    setOption(easy, CURLOPT_NOSIGNAL, 1L);
    setOption(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    setOption(easy, CURLOPT_ACCEPT_ENCODING, "");
    if (firstHop)
        setOption(easy, CURLOPT_COOKIEFILE, "");
    setOption(easy, CURLOPT_USERAGENT, userAgent().c_str());
    // 0 would mean curl's own default of five minutes.
    setOption(easy, CURLOPT_CONNECTTIMEOUT_MS,
              static_cast<long>(std::max<std::chrono::milliseconds::rep>(idleTimeout.count(), 1)));
    setOption(easy, CURLOPT_HEADERFUNCTION, headerCallback);
    setOption(easy, CURLOPT_HEADERDATA, static_cast<void*>(&state));
    setOption(easy, CURLOPT_WRITEFUNCTION, writeCallback);
    setOption(easy, CURLOPT_WRITEDATA, static_cast<void*>(&state));
    setOption(easy, CURLOPT_XFERINFOFUNCTION, progressCallback);
    setOption(easy, CURLOPT_XFERINFODATA, static_cast<void*>(&state));
    setOption(easy, CURLOPT_NOPROGRESS, 0L);
    // The shared trust store replaces curl's own loading of the system
    // bundle, which would parse every certificate again for each transfer.
    setOption(easy, CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    setOption(easy, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
#if LIBCURL_VERSION_NUM >= 0x075700
    // curl would otherwise keep the first connection's store in the thread's
    // multi handle and hand it to every later one, past a change of
    // SSL_CERT_FILE or SSL_CERT_DIR; the shared store already spares the parse.
    setOption(easy, CURLOPT_CA_CACHE_TIMEOUT, 0L);
#endif
    setOption(easy, CURLOPT_SSL_CTX_FUNCTION, sslContextCallback);
    setOption(easy, CURLOPT_SSL_CTX_DATA, static_cast<void*>(&state));

    const auto setBody = [&] {
        setOption(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body->size()));
        setOption(easy, CURLOPT_POSTFIELDS, hop.body->c_str());
    };
    // Back to a plain GET first: setting POSTFIELDS (even to nothing) would
    // switch to POST.
    setOption(easy, CURLOPT_CUSTOMREQUEST, static_cast<const char*>(nullptr));
    setOption(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(-1));
    setOption(easy, CURLOPT_POSTFIELDS, static_cast<const char*>(nullptr));
    setOption(easy, CURLOPT_HTTPGET, 1L);
    if (hop.method == "HEAD") {
        setOption(easy, CURLOPT_NOBODY, 1L);
    } else if (hop.method == "POST") {
        setOption(easy, CURLOPT_POST, 1L);
        if (hop.body)
            setBody();
        else
            setOption(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    } else if (hop.method != "GET" || hop.body) {
        setOption(easy, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
        if (hop.body)
            setBody();
    }

    headerList.reset();
    bool hasContentType = false;
    for (const HTTPTransferHeader& field : hop.headers) {
        // A length or coding the request states itself would not match the
        // body once it was edited; curl frames the body it sends.
        if (!isToken(field.name) || isBodyFramingHeader(field.name))
            continue;
        hasContentType = hasContentType || ascii::equalsIgnoringCase(field.name, "Content-Type");
        // An empty User-Agent asks for none at all, as curl's -A '' does;
        // "User-Agent:" is curl's spelling of that.
        if (field.value.empty() && ascii::equalsIgnoringCase(field.name, "User-Agent")) {
            setOption(easy, CURLOPT_USERAGENT, static_cast<const char*>(nullptr));
            appendHeader(headerList, field.name + ":");
            continue;
        }
        std::string value = field.value;
        std::replace_if(
            value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; },
            ' ');
        // curl drops "Name:" lines; "Name;" is its spelling of an empty field.
        appendHeader(headerList, value.empty() ? field.name + ";" : field.name + ": " + value);
    }
    // curl would label a POST as a form on its own; send only what was asked.
    if (!hasContentType)
        appendHeader(headerList, "Content-Type:");
    // Never sit waiting for a "100 Continue" that many servers do not send.
    appendHeader(headerList, "Expect:");
    setOption(easy, CURLOPT_HTTPHEADER, headerList.get());
}

namespace {

double millisecondsOf(curl_off_t microseconds) {
    return std::max<double>(0.0, static_cast<double>(microseconds) / 1000.0);
}

curl_off_t timeInfo(CURL* easy, CURLINFO info) {
    curl_off_t value = 0;
    if (curl_easy_getinfo(easy, info, &value) != CURLE_OK)
        return 0;
    return value;
}

} // namespace

// The phases of the hop just finished; its total is added by the caller.
HTTPPhaseTimings phasesOf(CURL* easy) {
    const curl_off_t lookup = timeInfo(easy, CURLINFO_NAMELOOKUP_TIME_T);
    const curl_off_t connect = timeInfo(easy, CURLINFO_CONNECT_TIME_T);
    const curl_off_t appConnect = timeInfo(easy, CURLINFO_APPCONNECT_TIME_T);
    const curl_off_t preTransfer = timeInfo(easy, CURLINFO_PRETRANSFER_TIME_T);
    const curl_off_t startTransfer = timeInfo(easy, CURLINFO_STARTTRANSFER_TIME_T);
    const curl_off_t total = timeInfo(easy, CURLINFO_TOTAL_TIME_T);
    long newConnections = 0;
    curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &newConnections);

    HTTPPhaseTimings timings;
    if (newConnections > 0) {
        timings.dnsMs = millisecondsOf(lookup);
        timings.tcpMs = millisecondsOf(connect - lookup);
        timings.tlsMs = appConnect > 0 ? millisecondsOf(appConnect - connect) : 0.0;
    }
    timings.ttfbMs = startTransfer > 0 ? millisecondsOf(startTransfer - preTransfer) : 0.0;
    timings.downloadMs = startTransfer > 0 ? millisecondsOf(total - startTransfer) : 0.0;
    timings.totalMs = millisecondsOf(total);
    return timings;
}

// How long a hop may wait for the network before it has been idle too long
// (at most a second, so that waits stay short); none once it has.
std::optional<int> waitBeforeIdle(const HopState& state, std::chrono::milliseconds idleTimeout) {
    const auto idleLeft = std::chrono::duration_cast<std::chrono::milliseconds>(
        state.lastActivity + idleTimeout - Clock::now());
    if (idleLeft.count() <= 0)
        return std::nullopt;
    return static_cast<int>(std::clamp<long long>(idleLeft.count() + 1, 1, 1000));
}

} // namespace tarn::detail
