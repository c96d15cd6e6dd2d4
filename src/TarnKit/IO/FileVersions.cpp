#include "TarnKit/IO/FileVersions.h"

#include "TarnKit/Base/PlatformError.h"
#include "TarnKit/IO/Files.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace tarn::files {
namespace {

namespace fs = std::filesystem;

// "20261210T123456Z": the time in a kept version's name.
constexpr std::size_t kTimestampLength = 16;

// Where a kept version's name sorts: its time, then its number ("-2", ...;
// none is 1). Nothing for a name that is not one of the label's versions.
std::optional<std::pair<std::string, long>> versionOrder(const std::string& name,
                                                         const std::string& prefix) {
    if (!name.starts_with(prefix) || name.size() < prefix.size() + kTimestampLength)
        return std::nullopt;
    std::string time = name.substr(prefix.size(), kTimestampLength);
    if (time[8] != 'T' || time.back() != 'Z')
        return std::nullopt;
    const std::string_view rest = std::string_view(name).substr(prefix.size() + kTimestampLength);
    long number = 1;
    if (!rest.empty()) {
        const auto [end, error] =
            std::from_chars(rest.data() + 1, rest.data() + rest.size(), number);
        if (rest[0] != '-' || error != std::errc() || end != rest.data() + rest.size())
            return std::nullopt;
    }
    return std::pair(std::move(time), number);
}

// Whether the regular file at `path` holds what `next` hands out, piece by
// piece, `size` bytes in all.
template <class Next> bool holds(const fs::path& path, std::uintmax_t size, Next next) {
    try {
        std::optional<PieceReader> reader = PieceReader::open(path);
        if (!reader || reader->size() != size)
            return false;
        std::array<char, 65536> buffer{};
        while (const std::size_t count = reader->read(buffer.data(), buffer.size())) {
            if (!next(std::string_view(buffer.data(), count)))
                return false;
        }
        return next(std::string_view());
    } catch (const PlatformError&) {
        return false; // one we cannot read is no match
    }
}

bool holdsBytes(const fs::path& path, std::string_view bytes) {
    std::size_t offset = 0;
    return holds(path, bytes.size(), [&](std::string_view piece) {
        if (piece.empty())
            return offset == bytes.size();
        if (bytes.substr(offset, piece.size()) != piece)
            return false;
        offset += piece.size();
        return true;
    });
}

bool sameContent(const fs::path& a, const fs::path& b) {
    std::optional<PieceReader> other = [&b]() -> std::optional<PieceReader> {
        try {
            return PieceReader::open(b);
        } catch (const PlatformError&) {
            return std::nullopt;
        }
    }();
    if (!other)
        return false;
    std::array<char, 65536> buffer{};
    std::size_t held = 0;
    std::size_t used = 0;
    return holds(a, other->size(), [&](std::string_view piece) {
        if (piece.empty())
            return used == held && other->read(buffer.data(), 1) == 0;
        while (!piece.empty()) {
            if (used == held) {
                held = other->read(buffer.data(), buffer.size());
                used = 0;
                if (held == 0)
                    return false;
            }
            const std::size_t count = std::min(piece.size(), held - used);
            if (std::memcmp(piece.data(), buffer.data() + used, count) != 0)
                return false;
            used += count;
            piece.remove_prefix(count);
        }
        return true;
    });
}

template <class Same>
std::optional<fs::path> findKept(const fs::path& file, std::string_view label, std::uintmax_t size,
                                 Same same) {
    for (const fs::path& version : keptVersions(file, label)) {
        struct stat info {};
        if (::lstat(version.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            static_cast<std::uintmax_t>(info.st_size) == size && same(version))
            return version;
    }
    return std::nullopt;
}

} // namespace

std::vector<fs::path> keptVersions(const fs::path& file, std::string_view label) {
    const fs::path target = resolveLinks(file);
    std::string prefix = target.filename().string();
    prefix.append(".").append(label).append("-");
    std::vector<std::pair<std::pair<std::string, long>, fs::path>> found;
    std::error_code error;
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (auto order = versionOrder(it->path().filename().string(), prefix))
            found.emplace_back(std::move(*order), it->path());
    }
    std::sort(found.begin(), found.end());
    std::vector<fs::path> versions;
    versions.reserve(found.size());
    for (auto& [order, path] : found)
        versions.push_back(std::move(path));
    return versions;
}

std::optional<fs::path> detail::keptVersionLike(const fs::path& file, std::string_view label,
                                                const fs::path& candidate) {
    struct stat info {};
    if (::lstat(candidate.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return findKept(file, label, static_cast<std::uintmax_t>(info.st_size),
                    [&](const fs::path& version) { return sameContent(version, candidate); });
}

std::optional<fs::path> detail::keptVersionWithBytes(const fs::path& file, std::string_view label,
                                                     std::string_view bytes) {
    return findKept(file, label, bytes.size(),
                    [&](const fs::path& version) { return holdsBytes(version, bytes); });
}

std::vector<fs::path> detail::removeOldVersions(const fs::path& file, std::string_view label,
                                                const fs::path& newest) {
    std::vector<fs::path> versions = keptVersions(file, label);
    std::erase(versions, newest);
    std::vector<fs::path> removed;
    // The one just kept counts as one of those that stay.
    for (std::size_t i = 0; i + keptVersionsPerFile < versions.size() + 1; ++i) {
        if (::unlink(versions[i].c_str()) == 0)
            removed.push_back(versions[i]);
    }
    return removed;
}

KeptVersion keepVersion(const fs::path& file, std::string_view label, std::string_view bytes,
                        std::chrono::system_clock::time_point now) {
    if (std::optional<fs::path> kept = detail::keptVersionWithBytes(file, label, bytes))
        return {.path = std::move(*kept), .keptBefore = true};
    KeptVersion version{.path = writeAside(file, label, bytes, now)};
    version.removed = detail::removeOldVersions(file, label, version.path);
    return version;
}

} // namespace tarn::files
