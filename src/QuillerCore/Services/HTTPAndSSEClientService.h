#pragma once

// The one road by which requests reach the network: request execution with
// phase timings, the GraphQL introspection request, and Server-Sent-Events
// streams.
//
// Every function blocks the calling thread until it is done and must not run
// on the main thread. Any number may run at the same time on different
// threads; they share nothing but the application log. A stop requested on
// the token ends the network work within a few milliseconds.

#include "QuillerCore/Engine/CollectionRunnerAndBenchmarkEngine.h"
#include "QuillerCore/Engine/EnvironmentTemplateEngine.h"
#include "QuillerCore/Engine/GraphQLIntrospectionEngine.h"
#include "QuillerCore/Models/RequestModel.h"
#include "QuillerCore/Models/RuntimeRecords.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace quiller::HTTPAndSSEClientService {

// Bodies of more bytes than this are not shown (the window lays a shown body
// out a piece per turn, and the text document of a larger one would take
// gigabytes), so nor are they pretty-printed: the pretty text of a larger
// body is its text.
inline constexpr std::size_t largestShownBodyBytes = std::size_t{64} * 1024 * 1024;

// Errors thrown as tarn::PlatformError in the domain "Quiller".
inline constexpr long invalidSSEURLErrorCode = 1010;
inline constexpr long introspectionFailedErrorCode = 1020;

// Loads, once per process, what the first HTTPS request would otherwise load
// inside its timed TLS phase: the shared trust store (parsing the system's
// certificate bundle takes tens of milliseconds), and the parts of the TLS
// library a handshake loads on first use, by one handshake in memory.
// Blocks while it loads; call it off the main thread, early (at start). A
// request that starts meanwhile waits for the same load rather than starting
// another. Never throws: what fails here is tried again by the request.
// `stop` ends it between two certificates of the store or two steps of the
// handshake, so that quitting never leaves it running inside the library.
void prepareTrustStore(std::stop_token stop = {});

// Composes `spec` with `variables`, sends it on a transfer of its own (no
// shared cookies, connections or cache) and returns the final response: the
// headers sorted by name (stable, ignoring case), the body as bytes, as text
// (invalid UTF-8 shown as U+FFFD) and pretty-printed, the phase timings, and
// the results of the request's enabled assertions. Any HTTP status is a
// result. With ExecutionLogging::logged one line goes to the application log per call
// (category "graphql" for a GraphQL body, else "http").
//
// Throws the composition errors 1001 and 1002 before anything is sent or
// logged, and transport errors (kURLErrorDomain, a stop as "cancelled") with
// their description in the interface language (TransportErrorTexts); the log
// line keeps the English words.
HTTPResponseSnapshot execute(const APIRequestSpec& spec, const VariableMap& variables,
                             ExecutionLogging logging, std::stop_token stop);

// The load benchmark's sends (a CollectionRunnerAndBenchmarkEngine::
// BenchmarkSender): each composed and sent as execute sends it, with the same
// transfer options, redirects, idle time-out and stop, but all of the calling
// thread's sends are driven together on one multi handle, and each reports
// only its status and total time: the body is neither kept nor printed, no
// assertion is checked and nothing is logged. The request is composed once
// per call (the same spec and variables compose the same request); when
// composing fails, every send fails, as each of execute's would. A failed
// send's reason is the description execute's error would carry.
void executeRepeatedly(const APIRequestSpec& spec, const VariableMap& variables, int inFlight,
                       const std::function<bool()>& claim,
                       const CollectionRunnerAndBenchmarkEngine::BenchmarkRecorder& record,
                       std::stop_token stop);

// Sends the standard introspection query as a POST with the request's URL,
// query rows, headers and authentication ("Content-Type" always and "Accept"
// unless given set to "application/json") and parses the answer. Always
// logged, in the category "graphql".
//
// Throws composition errors unlogged; otherwise logs and throws 1020 "GraphQL
// introspection failed with HTTP <status>." for a status outside 200...299,
// the GraphQLIntrospectionError of an unreadable answer, or the transport
// error.
GraphQLSchemaSummary executeGraphQLIntrospection(const APIRequestSpec& spec,
                                                 const VariableMap& variables,
                                                 std::stop_token stop);

using SSEHeaderPair = std::pair<std::string, std::string>;
using SSEEventHandler = std::function<void(const SSEStreamEvent&)>;

// Opens an event stream at `urlString` (what may not stand in a URL
// percent-encoded, as composition does) with "Accept:
// text/event-stream", then `headers` in order (a pair with an empty name is
// skipped; a later pair replaces an earlier one of the same name), and `body`
// when not empty (as JSON unless a "Content-Type" was given). Calls `onEvent`
// on the calling thread once per "data:" line, in arrival order, whatever the
// status of the response. Waits at most 60 seconds for each next piece of the
// stream.
//
// Returns at the end of the stream, and when a stop is requested (the line in
// hand is then not handled). Throws 1010 "Invalid SSE URL." before any network
// activity when the text is no URL with a scheme and a host, transport errors, and whatever
// `onEvent` throws.
void streamSSE(const std::string& urlString, const std::vector<SSEHeaderPair>& headers,
               const std::optional<std::string>& body, TarnHTTPMethod method,
               const SSEEventHandler& onEvent, std::stop_token stop);

} // namespace quiller::HTTPAndSSEClientService
