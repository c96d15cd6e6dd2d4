#pragma once

#include "TarnKit/System/KeychainBackend.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarn {

// The keychain of last resort, for sessions without a Secret Service: one
// JSON file of the user's own (file 0600 in a folder 0700), holding the
// secrets in clear. Every operation reads the file afresh under an exclusive
// lock on a sibling lock file, so threads and processes sharing the file never
// lose each other's items; writes replace the file atomically.
//
// A file that cannot be read back is never overwritten: the next save moves it
// aside ("<name>.unreadable-<UTC time>") with a warning in the log. Until then
// it yields no secrets.
class FileKeychain final : public KeychainBackend {
public:
    // An empty path makes a keychain that stores nothing: saves throw and
    // loads find nothing.
    explicit FileKeychain(std::filesystem::path file);

    void save(std::string_view secret, std::string_view service, std::string_view account) override;
    std::optional<std::string> load(std::string_view service, std::string_view account) override;
    void delete_(std::string_view service, std::string_view account) override;

    KeychainLookup cancellableLookup(std::string_view service, std::string_view account,
                                     std::stop_token) override {
        std::optional<std::string> secret = load(service, account);
        if (!secret)
            return {.outcome = KeychainLookup::Outcome::missing};
        return {.outcome = KeychainLookup::Outcome::found,
                .secret = std::move(*secret),
                .inFallbackFile = true};
    }
    bool keepsInFallbackFile(std::string_view service, std::string_view account) override {
        return load(service, account).has_value();
    }

    std::optional<std::filesystem::path> fallbackFile() const override { return m_file; }
    std::optional<std::filesystem::path> tidyFallbackFile() override;
    std::vector<std::filesystem::path> takeFilesSetAside() override;

    // Removes the item only while it still holds `expected`, checked and
    // removed under the file's lock: a save that lands meanwhile is kept.
    // True when no item holds `expected` any more (removed, or already gone);
    // false when the item holds another value or the file cannot be changed.
    bool deleteIfHolds(std::string_view service, std::string_view account,
                       std::string_view expected);

    const std::filesystem::path& file() const { return m_file; }

private:
    std::filesystem::path m_file;
    std::mutex m_asideLock;
    std::vector<std::filesystem::path> m_setAside;
};

} // namespace tarn
