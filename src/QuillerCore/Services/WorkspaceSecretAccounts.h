#pragma once

// Where the store keeps a secret value in the keychain: one service for all of
// them and one account per environment and key. The store's saving, its
// secrets and its recovery copies all name accounts the same way.

#include "TarnKit/Base/BuildInfo.h"

#include <string>

namespace quiller::detail {

inline const std::string& workspaceSecretService() {
    static const std::string service =
        std::string(tarn::buildinfo::bundleIdentifier) + ".envsecrets";
    return service;
}

inline std::string workspaceSecretAccount(const std::string& environmentID,
                                          const std::string& key) {
    return environmentID + "::" + key;
}

} // namespace quiller::detail
