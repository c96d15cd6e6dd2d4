// The fast encoder must produce exactly what the suite's pretty writer makes
// of the payload's JSON form, also as the workspace changes between saves and
// its cached request texts go stale.

#include "QuillerCore/Services/QuillerWorkspaceStore.h"
#include "QuillerCore/Services/WorkspaceFileEncoder.h"
#include "TarnKit/JSON/JSON.h"
#include "WorkspaceTestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using quiller::QuillerWorkspacePayload;
using quiller::QuillerWorkspaceSnapshot;
using workspacetest::samplePayload;

std::string reference(const QuillerWorkspacePayload& payload) {
    return tarn::json::pretty(nlohmann::json(payload));
}

TEST(WorkspaceFileEncoder, MatchesThePrettyWriterAcrossASequenceOfEdits) {
    struct Step {
        const char* name;
        std::function<void(QuillerWorkspacePayload&)> edit;
    };
    const Step steps[] = {
        {"the sample", [](auto&) {}},
        {"the built-in workspace", [](auto& p) { p = QuillerWorkspacePayload::defaults(); }},
        {"unchanged", [](auto&) {}},
        {"one request renamed",
         [](auto& p) { p.collections[0].requests[1].name = "Renamed \"quoted\"\nnew line"; }},
        {"a header added deep inside",
         [](auto& p) {
             p.collections[0].requests[0].headers.push_back(
                 quiller::KeyValueRow{.key = "X-Trace", .value = "a/b"});
         }},
        {"requests reordered",
         [](auto& p) {
             auto& requests = p.collections[0].requests;
             std::swap(requests.front(), requests.back());
         }},
        {"a request removed", [](auto& p) { p.collections[0].requests.pop_back(); }},
        {"two requests sharing an id, different content",
         [](auto& p) {
             auto copy = p.collections[0].requests[0];
             copy.url = "https://other.example/ünï";
             p.collections[0].requests.push_back(copy);
         }},
        {"two requests sharing an id, same content",
         [](auto& p) { p.collections[0].requests.push_back(p.collections[0].requests[0]); }},
        {"a collection without requests",
         [](auto& p) {
             p.collections.push_back(quiller::APIRequestCollection{.name = "Empty / none"});
         }},
        {"no active environment, no routes, no environments",
         [](auto& p) {
             p.activeEnvironmentID.reset();
             p.mockRoutes.clear();
             p.environments.clear();
         }},
        {"no collections, port 0",
         [](auto& p) {
             p.collections.clear();
             p.proxyPort = 0;
         }},
        {"port 65535 and the sample back", [](auto& p) {
             p = samplePayload();
             p.proxyPort = 65535;
         }}};

    quiller::detail::WorkspaceFileEncoder encoder;
    // The same workspace as snapshots whose request pieces are those of the
    // step before wherever the request stayed equal, as the view model makes
    // them: the encoder takes a piece it saw for unchanged without looking.
    quiller::detail::WorkspaceFileEncoder snapshotEncoder;
    std::unordered_map<tarn::UUID, std::shared_ptr<const quiller::APIRequestSpec>> lastPieces;
    QuillerWorkspacePayload payload = samplePayload();
    // One buffer throughout, as the store passes it: each text replaces the
    // last, longer or shorter.
    std::string out = "left over from before";
    std::string snapshotOut;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.edit(payload);
        encoder.encode(payload, payload.environments, out);
        EXPECT_EQ(out, reference(payload));

        QuillerWorkspaceSnapshot snapshot{.environments = payload.environments,
                                          .activeEnvironmentID = payload.activeEnvironmentID,
                                          .mockRoutes = payload.mockRoutes,
                                          .proxyPort = payload.proxyPort};
        std::unordered_map<tarn::UUID, std::shared_ptr<const quiller::APIRequestSpec>> pieces;
        for (const quiller::APIRequestCollection& collection : payload.collections) {
            auto shared = std::make_shared<quiller::SharedRequestCollection>(
                quiller::SharedRequestCollection{.id = collection.id, .name = collection.name});
            for (const quiller::APIRequestSpec& request : collection.requests) {
                const auto last = lastPieces.find(request.id);
                auto piece = last != lastPieces.end() && *last->second == request
                                 ? last->second
                                 : std::make_shared<const quiller::APIRequestSpec>(request);
                shared->requests.push_back(piece);
                pieces.emplace(request.id, std::move(piece));
            }
            snapshot.collections.push_back(std::move(shared));
        }
        lastPieces = std::move(pieces);
        snapshotEncoder.encode(snapshot, snapshot.environments, snapshotOut);
        EXPECT_EQ(snapshotOut, out);
        EXPECT_EQ(snapshot.payload(), payload);
    }
}

// The store prepares its encoder with the pieces of the workspace it just
// loaded; the first snapshot after that shares most of them. Whatever the
// snapshot then holds, the text is the pretty writer's.
TEST(WorkspaceFileEncoder, APreparedEncoderWritesWhatTheSnapshotHolds) {
    using Pieces = std::vector<std::shared_ptr<const quiller::SharedRequestCollection>>;
    using quiller::APIRequestSpec;
    using quiller::SharedRequestCollection;
    // Requests as loaded: the sample's, and three more with bodies.
    QuillerWorkspacePayload loaded = samplePayload();
    for (const char* name : {"List", "Get / one", "Delete"}) {
        APIRequestSpec request = loaded.collections[0].requests[0];
        request.id = tarn::UUID::random();
        request.name = name;
        request.bodyText = std::string("{\"name\": \"") + name + "\"}\n";
        loaded.collections[0].requests.push_back(request);
    }
    const auto piecesOf = [](const QuillerWorkspacePayload& payload) {
        Pieces pieces;
        for (const quiller::APIRequestCollection& collection : payload.collections) {
            auto piece = std::make_shared<SharedRequestCollection>(
                SharedRequestCollection{.id = collection.id, .name = collection.name});
            for (const APIRequestSpec& request : collection.requests)
                piece->requests.push_back(std::make_shared<const APIRequestSpec>(request));
            pieces.push_back(std::move(piece));
        }
        return pieces;
    };
    // The requests of the first collection, edited by `edit`, in a new piece.
    const auto withRequests = [](const Pieces& pieces, const auto& edit) {
        Pieces edited = pieces;
        auto collection = std::make_shared<SharedRequestCollection>(*pieces[0]);
        edit(collection->requests);
        edited[0] = std::move(collection);
        return edited;
    };
    const auto changed = [](const std::shared_ptr<const APIRequestSpec>& piece,
                            const auto& change) {
        auto copy = std::make_shared<APIRequestSpec>(*piece);
        change(*copy);
        return std::shared_ptr<const APIRequestSpec>(std::move(copy));
    };

    struct Case {
        const char* name;
        std::function<Pieces(const Pieces&)> snapshotOf;
        bool stopped = false;
    };
    using Requests = std::vector<std::shared_ptr<const APIRequestSpec>>;
    const Case cases[] = {
        {"as loaded", [](const Pieces& p) { return p; }},
        {"one URL edited",
         [&](const Pieces& p) {
             return withRequests(p, [&](Requests& r) {
                 r[2] = changed(r[2], [](APIRequestSpec& q) { q.url += "/typed"; });
             });
         }},
        {"an equal copy of a piece",
         [&](const Pieces& p) {
             return withRequests(
                 p, [](Requests& r) { r[1] = std::make_shared<const APIRequestSpec>(*r[1]); });
         }},
        {"a request removed and one added",
         [&](const Pieces& p) {
             return withRequests(p, [&](Requests& r) {
                 r.erase(r.begin() + 1);
                 r.push_back(changed(r[0], [](APIRequestSpec& q) {
                     q.id = tarn::UUID::random();
                     q.name = "Added";
                 }));
             });
         }},
        {"a request given the id of another",
         [&](const Pieces& p) {
             return withRequests(p, [&](Requests& r) {
                 r[3] = changed(r[3], [&](APIRequestSpec& q) { q.id = r[0]->id; });
             });
         }},
        {"the collection renamed",
         [&](const Pieces& p) {
             Pieces edited = p;
             auto collection = std::make_shared<SharedRequestCollection>(*p[0]);
             collection->name = "Renamed / again";
             edited[0] = std::move(collection);
             return edited;
         }},
        {"one URL edited, the preparation stopped at once",
         [&](const Pieces& p) {
             return withRequests(p, [&](Requests& r) {
                 r[0] = changed(r[0], [](APIRequestSpec& q) { q.url = "https://other.example"; });
             });
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Pieces pieces = piecesOf(loaded);
        quiller::detail::WorkspaceFileEncoder encoder;
        std::stop_source stop;
        if (c.stopped)
            stop.request_stop();
        encoder.prepare(pieces, stop.get_token());
        const QuillerWorkspaceSnapshot snapshot{.collections = c.snapshotOf(pieces),
                                                .environments = loaded.environments,
                                                .activeEnvironmentID = loaded.activeEnvironmentID,
                                                .mockRoutes = loaded.mockRoutes,
                                                .proxyPort = loaded.proxyPort};
        std::string out;
        encoder.encode(snapshot, snapshot.environments, out);
        EXPECT_EQ(out, reference(snapshot.payload()));
    }
}

TEST(WorkspaceFileEncoder, WritesTheEnvironmentsItIsGivenInsteadOfThePayloads) {
    const QuillerWorkspacePayload payload = samplePayload();
    QuillerWorkspacePayload blanked = payload;
    blanked.environments[0].variables[1].value.clear();
    quiller::detail::WorkspaceFileEncoder encoder;
    std::string out;
    encoder.encode(payload, blanked.environments, out);
    EXPECT_EQ(out, reference(blanked));
}

} // namespace
