#pragma once

// The workspace as values: what the store reads and writes, and what the view
// model hands to its saver.

#include "QuillerCore/Models/RequestModel.h"
#include "QuillerCore/Models/RuntimeRecords.h"
#include "TarnKit/Base/UUID.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quiller {

// A copy of the workspace that a save at quit could not write, kept for the
// user, and when it was written.
struct RecoveryCopy {
    std::filesystem::path path{};
    std::chrono::system_clock::time_point written{};

    friend bool operator==(const RecoveryCopy&, const RecoveryCopy&) = default;
};

// Everything the user builds up that outlives a run. A plain value: copy it
// freely between threads.
struct QuillerWorkspacePayload {
    std::vector<APIRequestCollection> collections{};
    std::vector<APIEnvironmentProfile> environments{};
    // The first built-in environment unless the caller says otherwise.
    std::optional<tarn::UUID> activeEnvironmentID = defaultActiveEnvironmentID();
    std::vector<MockRouteRule> mockRoutes{};
    std::uint16_t proxyPort = 8787;

    // What a first start gets: the starter collections, the default
    // environments with the first of them active, the default mock routes and
    // port 8787. Any thread.
    static QuillerWorkspacePayload defaults();
    // The id of the first of APIEnvironmentProfile::defaultEnvironments().
    static std::optional<tarn::UUID> defaultActiveEnvironmentID();

    friend bool operator==(const QuillerWorkspacePayload&,
                           const QuillerWorkspacePayload&) = default;
};

// A collection whose requests are shared pieces that nobody changes once
// shared: a new version of a request is a new piece.
struct SharedRequestCollection {
    tarn::UUID id;
    std::string name{};
    std::vector<std::shared_ptr<const APIRequestSpec>> requests{};
};

// The workspace as the view model hands it to its saver: the collections
// (the bulk of it) as shared pieces, so that a snapshot holds the pieces of
// the last one that did not change instead of copies; the rest, which is
// small, by value. Any thread, once made.
struct QuillerWorkspaceSnapshot {
    std::vector<std::shared_ptr<const SharedRequestCollection>> collections{};
    std::vector<APIEnvironmentProfile> environments{};
    std::optional<tarn::UUID> activeEnvironmentID{};
    std::vector<MockRouteRule> mockRoutes{};
    std::uint16_t proxyPort = 8787;
    // The secret rows whose value is unknown (the keychain has not given it):
    // their empty value is no value, and the store writes nothing for them.
    // Every other secret row holds its value, an empty one included.
    std::set<tarn::UUID> unknownSecretRows{};

    // The same workspace as a plain value (a copy of every request).
    QuillerWorkspacePayload payload() const;
};

// The workspace file's object: every member required (DecodingError otherwise)
// except "activeEnvironmentID", which may be missing or null and is left out
// when absent; "proxyPort" is an integer from 0 to 65535. Values are written
// as they are: blanking secrets is the store's job.
void to_json(nlohmann::json& json, const QuillerWorkspacePayload& payload);
void from_json(const nlohmann::json& json, QuillerWorkspacePayload& payload);

// Where the value of a secret variable is kept. The last four say that the
// value is unknown: the keychain is still being read, the keyring stayed
// locked, no keychain answered, or the keychain that answered holds no item
// for it (a keyring made anew, a workspace from another account).
enum class SecretPlace { keyring, privateFile, memoryOnly, reading, locked, unreachable, missing };

// Whether a value in that place is known (empty or not).
constexpr bool isKnown(SecretPlace place) {
    return place == SecretPlace::keyring || place == SecretPlace::privateFile ||
           place == SecretPlace::memoryOnly;
}

// The secret value of the rows of one environment whose key is `key`, and
// where it is kept; an unknown value is empty.
struct StoredSecret {
    tarn::UUID environmentID;
    std::string key;
    std::string value;
    SecretPlace place = SecretPlace::keyring;

    friend bool operator==(const StoredSecret&, const StoredSecret&) = default;
};

} // namespace quiller
