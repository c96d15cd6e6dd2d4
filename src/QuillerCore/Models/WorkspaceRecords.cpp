#include "QuillerCore/Models/WorkspaceRecords.h"

#include "TarnKit/JSON/JSONCoding.h"

#include <nlohmann/json.hpp>

namespace quiller {

using tarn::json::required;

std::optional<tarn::UUID> QuillerWorkspacePayload::defaultActiveEnvironmentID() {
    static const std::optional<tarn::UUID> firstEnvironmentID = []() -> std::optional<tarn::UUID> {
        const std::vector<APIEnvironmentProfile> defaults =
            APIEnvironmentProfile::defaultEnvironments();
        if (defaults.empty())
            return std::nullopt;
        return defaults.front().id;
    }();
    return firstEnvironmentID;
}

QuillerWorkspacePayload QuillerWorkspacePayload::defaults() {
    return QuillerWorkspacePayload{
        .collections = APIRequestCollection::starterCollections(),
        .environments = APIEnvironmentProfile::defaultEnvironments(),
        .activeEnvironmentID = defaultActiveEnvironmentID(),
        .mockRoutes = MockRouteRule::defaultRoutes(),
        .proxyPort = 8787,
    };
}

QuillerWorkspacePayload QuillerWorkspaceSnapshot::payload() const {
    QuillerWorkspacePayload payload{.environments = environments,
                                    .activeEnvironmentID = activeEnvironmentID,
                                    .mockRoutes = mockRoutes,
                                    .proxyPort = proxyPort};
    payload.collections.reserve(collections.size());
    for (const auto& piece : collections) {
        APIRequestCollection& collection = payload.collections.emplace_back(
            APIRequestCollection{.id = piece->id, .name = piece->name});
        collection.requests.reserve(piece->requests.size());
        for (const auto& request : piece->requests)
            collection.requests.push_back(*request);
    }
    return payload;
}

void to_json(nlohmann::json& json, const QuillerWorkspacePayload& payload) {
    json = nlohmann::json::object();
    if (payload.activeEnvironmentID)
        json["activeEnvironmentID"] = *payload.activeEnvironmentID;
    json["collections"] = payload.collections;
    json["environments"] = payload.environments;
    json["mockRoutes"] = payload.mockRoutes;
    json["proxyPort"] = payload.proxyPort;
}

void from_json(const nlohmann::json& json, QuillerWorkspacePayload& payload) {
    tarn::json::expectObject(json);
    std::optional<tarn::UUID> activeEnvironmentID;
    if (const auto found = json.find("activeEnvironmentID");
        found != json.end() && !found->is_null()) {
        try {
            activeEnvironmentID = tarn::json::decode<tarn::UUID>(*found);
        } catch (tarn::json::DecodingError& error) {
            error.prependKey("activeEnvironmentID");
            throw;
        }
    }
    // Braced initialisers run left to right: members are read in file order.
    payload = QuillerWorkspacePayload{
        .collections = required<std::vector<APIRequestCollection>>(json, "collections"),
        .environments = required<std::vector<APIEnvironmentProfile>>(json, "environments"),
        .activeEnvironmentID = activeEnvironmentID,
        .mockRoutes = required<std::vector<MockRouteRule>>(json, "mockRoutes"),
        .proxyPort = required<std::uint16_t>(json, "proxyPort"),
    };
}

} // namespace quiller
