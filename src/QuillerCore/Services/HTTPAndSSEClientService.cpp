#include "QuillerCore/Services/HTTPAndSSEClientService.h"

#include "QuillerCore/Engine/JSONInspectorEngine.h"
#include "QuillerCore/Engine/RequestHistoryEngine.h"
#include "QuillerCore/Services/SSEStreamParser.h"
#include "QuillerCore/Services/TransportErrorTexts.h"
#include "TarnKit/Base/Numbers.h"
#include "TarnKit/Base/PlatformError.h"
#include "TarnKit/Base/UUID.h"
#include "TarnKit/Localization/TarnLanguagePreference.h"
#include "TarnKit/Localization/TarnText.h"
#include "TarnKit/Net/HTTPTransfer.h"
#include "TarnKit/Net/TLSTrust.h"
#include "TarnKit/Net/URLComponents.h"
#include "TarnKit/Text/UnicodeText.h"
#include "TarnKit/Utilities/TarnAppLogger.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace quiller::HTTPAndSSEClientService {
namespace {

using Clock = std::chrono::steady_clock;
using tarn::TarnLogLevel;

constexpr const char* kErrorDomain = "Quiller";
constexpr std::chrono::seconds kStreamIdleTimeout{60};

tarn::TarnAppLogger& applicationLog() {
    return tarn::TarnAppLogger::shared("Quiller");
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Milliseconds as the log lines write them: rounded, halves away from zero.
std::string roundedMilliseconds(double milliseconds) {
    return tarn::numbers::formatInteger(tarn::numbers::roundToInteger(milliseconds).value_or(0));
}

tarn::HTTPTransferRequest transferRequestFor(ComposedRequest request) {
    tarn::HTTPTransferRequest transfer;
    transfer.url = std::move(request.url);
    transfer.method = std::move(request.method);
    transfer.headers.reserve(request.headers.size());
    for (const HTTPHeaderField& field : request.headers.fields())
        transfer.headers.push_back({field.name, field.value});
    transfer.body = std::move(request.body);
    transfer.idleTimeout = request.idleTimeout;
    return transfer;
}

// Header pairs sorted by name, ignoring case by Unicode's rules (never the
// process locale's); fields with equal names keep their order. Texts are
// repaired so that every later consumer (views, JSON files) gets valid UTF-8.
std::vector<HTTPHeaderPair> sortedHeaders(const std::vector<tarn::HTTPTransferHeader>& fields) {
    struct Keyed {
        std::string folded;
        HTTPHeaderPair pair;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(fields.size());
    for (const tarn::HTTPTransferHeader& field : fields) {
        std::string key = tarn::text::repairUTF8(field.name);
        keyed.push_back({tarn::text::caseFolded(key),
                         HTTPHeaderPair{std::move(key), tarn::text::repairUTF8(field.value)}});
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed& a, const Keyed& b) { return a.folded < b.folded; });
    std::vector<HTTPHeaderPair> pairs;
    pairs.reserve(keyed.size());
    for (Keyed& entry : keyed)
        pairs.push_back(std::move(entry.pair));
    return pairs;
}

// False when the first byte after leading white space can open no JSON value,
// so that the body is certainly not JSON.
bool mayBeJSON(std::string_view body) {
    const std::size_t start = body.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos)
        return false;
    const char first = body[start];
    return std::string_view("{[\"-tfn").find(first) != std::string_view::npos ||
           (first >= '0' && first <= '9');
}

// The measured phases, or the wall-clock time alone when the transfer could
// not say how long it took.
TimingWaterfall waterfallFor(const tarn::HTTPPhaseTimings& phases, double elapsedMs) {
    if (phases.totalMs > 0)
        return phases;
    TimingWaterfall fallback;
    fallback.totalMs = elapsedMs;
    return fallback;
}

// Thrown out of the body consumer to end a stream whose caller asked to stop.
struct StreamStopped {};

// Runs `work` and lets only error values with words for the user out: running
// out of memory, or an exception of a library, would otherwise show the
// standard library's own text ("std::bad_alloc").
template <typename Work> auto withUserFacingErrors(Work&& work) -> decltype(work()) {
    try {
        return work();
    } catch (const tarn::PlatformError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw tarn::PlatformError(tarn::kURLErrorDomain, tarn::URLErrorCode::unknown,
                                  "There is not enough memory to complete the request.");
    } catch (const std::exception&) {
        throw tarn::PlatformError(tarn::kURLErrorDomain, tarn::URLErrorCode::unknown,
                                  "The operation couldn’t be completed.");
    }
}

// Called in a handler: rethrows the error it handles, a transport error in
// the user's language. Log lines written before keep the English words.
[[noreturn]] void rethrowInUserLanguage() {
    try {
        throw;
    } catch (const tarn::PlatformError& error) {
        if (error.domain() != tarn::kURLErrorDomain)
            throw;
        throw TransportErrorTexts::localized(error);
    }
}

// What the user reads of a failed send, as execute would throw it.
std::string failureText(const std::exception_ptr& failure) {
    try {
        withUserFacingErrors([&] { std::rethrow_exception(failure); });
    } catch (const tarn::PlatformError& error) {
        return TransportErrorTexts::localized(error).description();
    } catch (...) {
    }
    return TransportErrorTexts::localized("The operation couldn’t be completed.",
                                          tarn::language::current());
}

} // namespace

namespace {

HTTPResponseSnapshot executeRequest(const APIRequestSpec& spec, const VariableMap& variables,
                                    ExecutionLogging logging, std::stop_token stop) {
    RequestComposition composition = EnvironmentTemplateEngine::buildURLRequest(spec, variables);
    // Only the log lines name the request; the load benchmark sends without them.
    const std::string label =
        logging == ExecutionLogging::logged
            ? RequestHistoryEngine::sanitizedHostAndPath(composition.resolvedURL)
            : std::string();
    const std::string_view category =
        spec.bodyKind == RequestBodyKind::graphql ? "graphql" : "http";
    const std::string method(rawValue(spec.method));

    const Clock::time_point start = Clock::now();
    tarn::HTTPTransferResponse response;
    try {
        response = withUserFacingErrors([&] {
            return tarn::HTTPTransfer::perform(transferRequestFor(std::move(composition.request)),
                                               std::move(stop));
        });
    } catch (const std::exception& error) {
        if (logging == ExecutionLogging::logged)
            applicationLog().log(TarnLogLevel::error, category,
                                 method + " " + label + " failed after " +
                                     roundedMilliseconds(millisecondsSince(start)) +
                                     "ms: " + error.what());
        rethrowInUserLanguage();
    }
    const double elapsedMs = millisecondsSince(start);

    HTTPResponseSnapshot snapshot;
    snapshot.requestName = spec.name;
    snapshot.method = spec.method;
    snapshot.resolvedURL = std::move(composition.resolvedURL);
    snapshot.statusCode = response.isHTTP ? response.statusCode : 0;
    if (response.isHTTP)
        snapshot.headers = sortedHeaders(response.headers);
    // The received string itself, with the parser's padding behind it; a
    // body that is valid UTF-8 is its own text, one string for both.
    snapshot.bodyData = std::move(response.body);
    const std::string& body = snapshot.bodyData;
    snapshot.bodyText = tarn::text::isValidUTF8(body) ? snapshot.bodyData
                                                      : SharedText(tarn::text::repairUTF8(body));
    // The pretty text of a body that is not JSON, or too large to be shown,
    // is its text: shared, it costs neither a parse attempt nor a copy.
    snapshot.prettyBodyText = mayBeJSON(body) && body.size() <= largestShownBodyBytes
                                  ? SharedText(JSONInspectorEngine::prettyPrint(body))
                                  : snapshot.bodyText;
    snapshot.timing = waterfallFor(response.timings, elapsedMs);
    snapshot.assertions = JSONInspectorEngine::evaluateAssertions(
        spec.assertions, snapshot.statusCode, body, snapshot.bodyText, snapshot.timing.totalMs);

    if (logging == ExecutionLogging::logged) {
        const int status = snapshot.statusCode;
        applicationLog().log(
            status >= 1 && status <= 399 ? TarnLogLevel::info : TarnLogLevel::warn, category,
            method + " " + label + " -> HTTP " + tarn::numbers::formatInteger(status) + " (" +
                roundedMilliseconds(snapshot.timing.totalMs) + "ms, " +
                tarn::numbers::formatInteger(snapshot.bodyData.size()) + "B)");
    }
    snapshot.receivedAt = std::chrono::system_clock::now();
    return snapshot;
}

// --- TLS warm-up ---------------------------------------------------------------------

template <class T, void (*Free)(T*)> struct OpenSSLFree {
    void operator()(T* handle) const noexcept { Free(handle); }
};
using SSLContextHandle = std::unique_ptr<SSL_CTX, OpenSSLFree<SSL_CTX, SSL_CTX_free>>;
using SSLHandle = std::unique_ptr<SSL, OpenSSLFree<SSL, SSL_free>>;
using KeyHandle = std::unique_ptr<EVP_PKEY, OpenSSLFree<EVP_PKEY, EVP_PKEY_free>>;
using CertificateHandle = std::unique_ptr<X509, OpenSSLFree<X509, X509_free>>;

SSLContextHandle makeSSLContext(const SSL_METHOD* method) {
    return SSLContextHandle(SSL_CTX_new(method));
}

// A self-signed certificate for `key`, valid for an hour.
CertificateHandle selfSigned(EVP_PKEY* key) {
    CertificateHandle certificate(X509_new());
    if (!certificate)
        return nullptr;
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 3600);
    X509_set_pubkey(certificate.get(), key);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("warm-up"), -1, -1, 0);
    X509_set_issuer_name(certificate.get(), name);
    if (X509_sign(certificate.get(), key, EVP_sha256()) <= 0)
        return nullptr;
    return certificate;
}

// Runs one handshake between `clientContext` and a throwaway server, both
// ends in this thread over a pair of memory buffers, until `stop`.
void handshakeInMemory(SSL_CTX* clientContext, const std::stop_token& stop) {
    if (stop.stop_requested())
        return;
    const KeyHandle key(EVP_EC_gen("P-256"));
    const CertificateHandle certificate = key ? selfSigned(key.get()) : nullptr;
    const auto serverContext = makeSSLContext(TLS_server_method());
    if (!certificate || !serverContext ||
        SSL_CTX_use_certificate(serverContext.get(), certificate.get()) != 1 ||
        SSL_CTX_use_PrivateKey(serverContext.get(), key.get()) != 1)
        return;
    const SSLHandle client(SSL_new(clientContext));
    const SSLHandle server(SSL_new(serverContext.get()));
    BIO* clientEnd = nullptr;
    BIO* serverEnd = nullptr;
    if (!client || !server || BIO_new_bio_pair(&clientEnd, 0, &serverEnd, 0) != 1)
        return;
    // Each SSL takes its end of the pair.
    SSL_set_bio(client.get(), clientEnd, clientEnd);
    SSL_set_bio(server.get(), serverEnd, serverEnd);
    SSL_set_connect_state(client.get());
    SSL_set_accept_state(server.get());
    // A handshake takes a few round trips; each turn moves it on by one.
    for (int turn = 0; turn < 8 && !stop.stop_requested(); ++turn) {
        const bool clientDone = SSL_do_handshake(client.get()) == 1;
        const bool serverDone = SSL_do_handshake(server.get()) == 1;
        if (clientDone && serverDone)
            return;
    }
}

} // namespace

void prepareTrustStore(std::stop_token stop) {
    // Asking for the shared store loads it. A TLS 1.3 handshake with a
    // throwaway server in memory then runs once the one-time work that the
    // library otherwise does inside the first request's handshake: fetching
    // the key exchange, signature, key derivation and cipher code, and
    // verifying a chain against the store.
    if (stop.stop_requested())
        return;
    const auto client = makeSSLContext(TLS_client_method());
    if (!client || !tarn::TLSTrust::prepareClientContext(client.get(), {}, stop))
        return;
    // The throwaway certificate is not trusted; the chain is still verified.
    SSL_CTX_set_verify(client.get(), SSL_VERIFY_NONE, nullptr);
    handshakeInMemory(client.get(), stop);
    ERR_clear_error();
}

HTTPResponseSnapshot execute(const APIRequestSpec& spec, const VariableMap& variables,
                             ExecutionLogging logging, std::stop_token stop) {
    return withUserFacingErrors(
        [&] { return executeRequest(spec, variables, logging, std::move(stop)); });
}

void executeRepeatedly(const APIRequestSpec& spec, const VariableMap& variables, int inFlight,
                       const std::function<bool()>& claim,
                       const CollectionRunnerAndBenchmarkEngine::BenchmarkRecorder& record,
                       std::stop_token stop) {
    using CollectionRunnerAndBenchmarkEngine::BenchmarkResponse;
    using CollectionRunnerAndBenchmarkEngine::BenchmarkSendEnding;
    // Composed once, as execute composes it: the same spec and variables
    // always compose the same request, or fail the same way (a secret that
    // cannot be read), and then every send fails as execute's would.
    std::optional<tarn::HTTPTransferRequest> composed;
    std::string compositionFailure;
    try {
        composed =
            transferRequestFor(EnvironmentTemplateEngine::buildURLRequest(spec, variables).request);
    } catch (...) {
        composed.reset();
        compositionFailure = failureText(std::current_exception());
    }
    const std::function<std::optional<tarn::HTTPTransferRequest>()> next =
        [&]() -> std::optional<tarn::HTTPTransferRequest> {
        while (claim()) {
            if (composed)
                return composed;
            record(BenchmarkSendEnding{.failure = compositionFailure});
        }
        return std::nullopt;
    };
    const std::function<void(tarn::HTTPTransferEnding &&)> ended =
        [&](tarn::HTTPTransferEnding&& ending) {
            if (ending.failure) {
                record(BenchmarkSendEnding{.failure = failureText(ending.failure)});
                return;
            }
            const tarn::HTTPTransferResponse& response = ending.response;
            const double elapsedMs =
                std::chrono::duration<double, std::milli>(ending.elapsed).count();
            record(BenchmarkSendEnding{
                .response = BenchmarkResponse{response.isHTTP ? response.statusCode : 0,
                                              waterfallFor(response.timings, elapsedMs).totalMs}});
        };
    tarn::HTTPTransfer::performEach(inFlight, next, ended, std::move(stop));
}

GraphQLSchemaSummary executeGraphQLIntrospection(const APIRequestSpec& spec,
                                                 const VariableMap& variables,
                                                 std::stop_token stop) {
    APIRequestSpec introspection = spec;
    introspection.method = TarnHTTPMethod::post;
    introspection.bodyKind = RequestBodyKind::rawText;
    introspection.bodyText = GraphQLIntrospectionEngine::introspectionRequestBody();
    RequestComposition composition =
        EnvironmentTemplateEngine::buildURLRequest(introspection, variables);
    composition.request.headers.set("Content-Type", "application/json");
    if (!composition.request.headers.contains("Accept"))
        composition.request.headers.set("Accept", "application/json");
    const std::string label = RequestHistoryEngine::sanitizedHostAndPath(composition.resolvedURL);

    const Clock::time_point start = Clock::now();
    const auto logFailure = [&](std::string_view english) {
        applicationLog().log(TarnLogLevel::error, "graphql",
                             "Introspection " + label + " failed: " + std::string(english));
    };
    // Set when the endpoint answered with a status outside 200...299.
    std::string refusedStatus;
    try {
        const tarn::HTTPTransferResponse response = withUserFacingErrors([&] {
            return tarn::HTTPTransfer::perform(transferRequestFor(std::move(composition.request)),
                                               std::move(stop));
        });
        const std::string milliseconds = roundedMilliseconds(millisecondsSince(start));
        const int status = response.isHTTP ? response.statusCode : 0;
        if (status >= 200 && status <= 299) {
            GraphQLSchemaSummary summary =
                GraphQLIntrospectionEngine::parseIntrospection(response.body);
            applicationLog().log(
                TarnLogLevel::info, "graphql",
                "Introspection " + label + " succeeded in " + milliseconds +
                    "ms (queries: " + tarn::numbers::formatInteger(summary.queries().size()) +
                    ", mutations: " + tarn::numbers::formatInteger(summary.mutations().size()) +
                    ", types: " + tarn::numbers::formatInteger(summary.typesByName.size()) + ")");
            return summary;
        }
        refusedStatus = tarn::numbers::formatInteger(status);
        applicationLog().log(TarnLogLevel::warn, "graphql",
                             "Introspection " + label + " -> HTTP " + refusedStatus + " (" +
                                 milliseconds + "ms)");
    } catch (const std::exception& error) {
        logFailure(error.what());
        rethrowInUserLanguage();
    }
    // The log keeps the English words; the user reads them in the interface
    // language.
    logFailure("GraphQL introspection failed with HTTP " + refusedStatus + ".");
    throw tarn::PlatformError(
        kErrorDomain, introspectionFailedErrorCode,
        tarn::tarnText("GraphQL introspection failed with HTTP " + refusedStatus + ".",
                       "GraphQL şema keşfi HTTP " + refusedStatus + " ile başarısız oldu.",
                       tarn::language::current()));
}

void streamSSE(const std::string& urlString, const std::vector<SSEHeaderPair>& headers,
               const std::optional<std::string>& body, TarnHTTPMethod method,
               const SSEEventHandler& onEvent, std::stop_token stop) {
    // Typed as a person types it: what may not stand in a URL is escaped.
    const std::optional<tarn::URLComponents> components =
        tarn::URLComponents::parseLeniently(urlString);
    const std::optional<std::string> url = components ? components->string() : std::nullopt;
    if (!url || !components->scheme() || !components->host())
        throw tarn::PlatformError(
            kErrorDomain, invalidSSEURLErrorCode,
            tarn::tarnText("Invalid SSE URL.", "Geçersiz SSE URL'si.", tarn::language::current()));

    HTTPHeaderFields fields;
    fields.set("Accept", "text/event-stream");
    for (const auto& [name, value] : headers)
        if (!name.empty())
            fields.set(name, value);
    ComposedRequest request;
    request.url = *url;
    request.method = std::string(rawValue(method));
    if (body && !body->empty()) {
        request.body = *body;
        if (!fields.contains("Content-Type"))
            fields.set("Content-Type", "application/json");
    }
    request.headers = std::move(fields);
    request.idleTimeout = kStreamIdleTimeout;

    SSELineSplitter splitter;
    SSEEventReader reader;
    // What the caller's handler threw reaches the caller unchanged.
    std::exception_ptr handlerFailure;
    const SSELineSplitter::LineHandler handleLine = [&](std::string_view line) {
        if (stop.stop_requested())
            return false;
        if (std::optional<SSEEventLine> event = reader.read(line)) {
            try {
                onEvent(SSEStreamEvent{tarn::UUID::random(), std::move(event->eventType),
                                       std::move(event->data), std::chrono::system_clock::now()});
            } catch (...) {
                handlerFailure = std::current_exception();
                return false;
            }
        }
        return true;
    };
    try {
        withUserFacingErrors([&] {
            tarn::HTTPTransfer::stream(transferRequestFor(std::move(request)), stop,
                                       [&](std::string_view bytes) {
                                           if (!splitter.feed(bytes, handleLine))
                                               throw StreamStopped{};
                                       });
            splitter.finish(handleLine);
        });
    } catch (const StreamStopped&) {
    } catch (const tarn::PlatformError& error) {
        // Stopping is how the caller ends a stream, not a failure.
        if (!stop.stop_requested() || error.domain() != tarn::kURLErrorDomain ||
            error.code() != tarn::URLErrorCode::cancelled)
            rethrowInUserLanguage();
    }
    if (handlerFailure)
        std::rethrow_exception(handlerFailure);
}

} // namespace quiller::HTTPAndSSEClientService
