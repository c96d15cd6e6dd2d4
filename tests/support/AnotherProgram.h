#pragma once

#include "TarnKit/Base/PlatformError.h"
#include "TarnKit/IO/Files.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace tarn::testing {

// Another program that acts on a stored file at one step of the next read
// (to its end) or replacement of it (tarn::files::replaceFile), exactly
// there: the race of a store with a sync client, made deterministic. Acts
// once, in its scope.
class AnotherProgramAt {
public:
    using Step = files::detail::FileStep;

    // Acts on the file named `fileName` (in any folder).
    AnotherProgramAt(Step step, std::filesystem::path fileName,
                     std::function<void(const std::filesystem::path& file)> act)
        : m_acted(std::make_shared<std::atomic<bool>>(false)) {
        files::detail::setFileStepObserver(
            [step, fileName = std::move(fileName), act = std::move(act),
             acted = m_acted](Step now, const std::filesystem::path& file) {
                if (now == step && file.filename() == fileName && !acted->exchange(true))
                    act(file);
            });
    }
    AnotherProgramAt(const AnotherProgramAt&) = delete;
    AnotherProgramAt& operator=(const AnotherProgramAt&) = delete;
    ~AnotherProgramAt() { files::detail::setFileStepObserver(nullptr); }

    bool acted() const { return *m_acted; }

    // What a sync client does: its version renamed over the file.
    static std::function<void(const std::filesystem::path&)> renamesIn(std::string bytes) {
        return [bytes = std::move(bytes)](const std::filesystem::path& file) {
            files::writeAtomically(file, bytes);
        };
    }

private:
    std::shared_ptr<std::atomic<bool>> m_acted;
};

// A disk that stays full while in scope (another program's copy took the
// last of it): every replacement of the file named `fileName` fails as the
// file system fails it, just before its swap, and the old file stays.
class FullDiskFor {
public:
    explicit FullDiskFor(std::filesystem::path fileName)
        : m_failures(std::make_shared<std::atomic<int>>(0)) {
        files::detail::setFileStepObserver(
            [fileName = std::move(fileName), failures = m_failures](
                AnotherProgramAt::Step step, const std::filesystem::path& file) {
                if (step != AnotherProgramAt::Step::beforeSwap || file.filename() != fileName)
                    return;
                ++*failures;
                throwPOSIXError(ENOSPC, "Could not write \"" + file.string() + "\"");
            });
    }
    FullDiskFor(const FullDiskFor&) = delete;
    FullDiskFor& operator=(const FullDiskFor&) = delete;
    ~FullDiskFor() { files::detail::setFileStepObserver(nullptr); }

    // How many writes failed.
    int failures() const { return *m_failures; }

private:
    std::shared_ptr<std::atomic<int>> m_failures;
};

// The moments of a store's work at which another program's version may land:
// just after the store read the file (while loading, or in the first save of
// a store that did not load), between a save's check and our swap, and just
// after the swap.
struct LandingMoment {
    const char* what;
    AnotherProgramAt::Step step;
    bool duringLoad;
};
inline constexpr LandingMoment kLandingMoments[] = {
    {"just after the load read it", AnotherProgramAt::Step::readToEnd, true},
    {"just after the first save read it", AnotherProgramAt::Step::readToEnd, false},
    {"between the check and our swap", AnotherProgramAt::Step::beforeSwap, false},
    {"just after our swap", AnotherProgramAt::Step::afterSwap, false},
};

} // namespace tarn::testing
