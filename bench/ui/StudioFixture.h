#pragma once

// The workspaces the studio benchmarks start from, written where the
// application finds them under the current XDG_DATA_HOME (variables kept out
// of the keychain, which is not what is measured):
// - the sample: the large workspace of the store benchmarks (1,000 requests in
//   10 collections) and a full history of 200 entries;
// - the large one: 20,000 requests in 20 collections, each with a JSON body of
//   about 8 KB (about 210 MB of file), and a history file of 100,000 entries
//   of which the application keeps 200.

#include "LargeWorkspace.h"
#include "QuillerApp/ViewModels/RealPorts.h"
#include "QuillerCore/Engine/RequestHistoryEngine.h"
#include "QuillerCore/Engine/RequestHistoryStore.h"
#include "TarnKit/IO/Files.h"
#include "TarnKit/System/InMemoryKeychain.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace quiller::bench {

struct StudioFixtureSize {
    int collections = 10;
    int requestsPerCollection = 100;
    // Body of every request; 0 keeps the store benchmarks' small bodies.
    std::size_t bodyBytes = 0;
    std::size_t historyEntries = RequestHistoryEngine::maxEntries;

    int requests() const { return collections * requestsPerCollection; }
};

inline constexpr StudioFixtureSize sampleStudio{};
inline constexpr StudioFixtureSize largeStudio{20, 1'000, 7'800, 100'000};

inline std::vector<RequestHistoryEntry>
fullStudioHistory(std::size_t count = RequestHistoryEngine::maxEntries) {
    std::vector<RequestHistoryEntry> entries(count);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        RequestHistoryEntry& entry = entries[i];
        entry.timestamp = std::chrono::system_clock::time_point(
            std::chrono::seconds(1'800'000'000 - static_cast<long long>(i) * 60));
        entry.requestName = "Request " + std::to_string(i);
        entry.method = i % 3 == 0 ? TarnHTTPMethod::post : TarnHTTPMethod::get;
        entry.sanitizedURL = "https://api.example.test/v1/items/" + std::to_string(i);
        entry.statusCode = i % 10 == 0 ? 404 : 200;
        entry.durationMs = 40.0 + static_cast<double>(i % 50);
        entry.responseBytes = 2'000 + static_cast<long long>(i);
        entry.responseSnippet = "{\"id\": " + std::to_string(i) + ", \"name\": \"item\"}";
        entry.sourceRequestID = tarn::UUID::random();
        entry.requestSnapshot = RedactedRequestSnapshot{
            .url = entry.sanitizedURL,
            .method = entry.method,
            .headers = {KeyValueRow{.key = "Accept", .value = "application/json"}},
            .bodyKind = RequestBodyKind::none,
        };
    }
    return entries;
}

// A pretty JSON body of about `bytes`, different for every request.
inline std::string studioBody(std::size_t bytes, int request) {
    std::string body = "{\n  \"id\": " + std::to_string(request) + ",\n  \"items\": [\n";
    for (int item = 0; body.size() + 80 < bytes; ++item)
        body += "    {\"sku\": \"SKU-" + std::to_string(request) + "-" + std::to_string(item) +
                "\", \"path\": \"/v1/items\", \"count\": " + std::to_string(item) + "},\n";
    body += "    {}\n  ]\n}";
    return body;
}

inline void writeStudioFixture(const StudioFixtureSize& size = sampleStudio) {
    QuillerWorkspacePayload workspace =
        largeWorkspace(size.collections, size.requestsPerCollection);
    for (APIEnvironmentProfile& environment : workspace.environments)
        for (KeyValueRow& variable : environment.variables)
            variable.isSecret = false;
    if (size.bodyBytes > 0) {
        int n = 0;
        for (APIRequestCollection& collection : workspace.collections)
            for (APIRequestSpec& request : collection.requests) {
                request.method = TarnHTTPMethod::post;
                request.bodyKind = RequestBodyKind::json;
                request.bodyText = studioBody(size.bodyBytes, n++);
            }
    }
    tarn::InMemoryKeychain keychain;
    WorkspaceStoreAdapter(std::nullopt, keychain).save(workspace);
    // Written whole: the store itself never writes more than it keeps.
    const std::vector<RequestHistoryEntry> history = fullStudioHistory(size.historyEntries);
    tarn::files::writeAtomically(tarn::files::applicationSupportDirectory() / "Corvane" /
                                     "Quiller" / "history.json",
                                 RequestHistoryStore::encode(history));
}

} // namespace quiller::bench
