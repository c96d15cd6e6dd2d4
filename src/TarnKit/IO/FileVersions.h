#pragma once

// The versions of a stored file kept beside it under a label
// ("<name>.<label>-<UTC time>[-n]"): finding one with the same bytes, and
// removing the oldest beyond tarn::files::keptVersionsPerFile. Internal to
// TarnKit/IO (Files.cpp, FileVersions.cpp); any thread.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace tarn::files::detail {

// A version of `file` kept under `label` whose bytes are those of the file
// at `candidate`; nothing when none is.
std::optional<std::filesystem::path> keptVersionLike(const std::filesystem::path& file,
                                                     std::string_view label,
                                                     const std::filesystem::path& candidate);
// The same for bytes in memory.
std::optional<std::filesystem::path> keptVersionWithBytes(const std::filesystem::path& file,
                                                          std::string_view label,
                                                          std::string_view bytes);
// Removes the oldest versions of `file` under `label` beyond
// keptVersionsPerFile, never `newest` (the one just kept). Returns those
// removed.
std::vector<std::filesystem::path> removeOldVersions(const std::filesystem::path& file,
                                                     std::string_view label,
                                                     const std::filesystem::path& newest);

} // namespace tarn::files::detail
