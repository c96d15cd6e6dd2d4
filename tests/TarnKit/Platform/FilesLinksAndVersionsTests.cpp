#include "TarnKit/IO/Files.h"
#include "support/AnotherProgram.h"
#include "support/TemporaryFolder.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using tarn::testing::AnotherProgramAt;
using tarn::testing::TemporaryFolder;

namespace fs = std::filesystem;
namespace files = tarn::files;
using Last = files::LastKnownFile;

std::string contentOf(const fs::path& file) {
    return files::readFile(file).value_or("<missing>");
}

// Every name in `folder` but those in `expected`: a version kept aside, a
// temporary file left behind.
std::set<std::string> strayEntries(const fs::path& folder, const std::set<std::string>& expected) {
    std::set<std::string> stray;
    for (const auto& entry : fs::directory_iterator(folder))
        if (!expected.contains(entry.path().filename().string()))
            stray.insert(entry.path().filename().string());
    return stray;
}

// The user keeps the file in a synced folder and links it into the data
// folder: every write lands in the file the link names, compared with what
// was read through the link, and the link stays - no false "changed by
// another program", no version kept aside, no plain file in the link's place.
TEST(FilesLinks, AWriteThroughALinkLandsInTheFileItNames) {
    struct Link {
        const char* what;
        // Makes the link at `file`, pointing (perhaps through others) at
        // `target`; returns what the link itself holds.
        std::function<fs::path(const fs::path& file, const fs::path& target)> make;
        bool targetExists;
    };
    const Link links[] = {
        {"absolute", [](const fs::path&, const fs::path& target) { return target; }, true},
        {"relative",
         [](const fs::path&, const fs::path& target) {
             return fs::path("..") / "synced" / target.filename();
         },
         true},
        {"to another link",
         [](const fs::path& file, const fs::path& target) {
             const fs::path middle = file.parent_path() / "middle.json";
             fs::create_symlink(target, middle);
             return fs::path("middle.json");
         },
         true},
        {"to a file not there yet", [](const fs::path&, const fs::path& target) { return target; },
         false},
    };
    enum class Write { replace, writeAtomically, remove };
    for (const Link& link : links) {
        for (const Write write : {Write::replace, Write::writeAtomically, Write::remove}) {
            SCOPED_TRACE(std::string(link.what) + ", write " +
                         std::to_string(static_cast<int>(write)));
            TemporaryFolder temp;
            const fs::path data = temp.path() / "data";
            const fs::path synced = temp.path() / "synced";
            fs::create_directories(data);
            fs::create_directories(synced);
            const fs::path file = data / "workspace.json";
            const fs::path target = synced / "workspace.json";
            if (link.targetExists)
                files::writeAtomically(target, "the synced version");
            const fs::path held = link.make(file, target);
            fs::create_symlink(held, file);
            const std::set<std::string> dataEntries = strayEntries(data, {});

            // As a store does: read through the link, then write.
            Last last = Last::absent();
            if (std::optional<files::StampedContent> read = files::readStampedFile(file))
                last = Last::stamped(read->stamp);
            switch (write) {
            case Write::replace: {
                const files::Replacement replaced = files::replaceFile(file, "ours", last);
                EXPECT_FALSE(replaced.keptAside) << replaced.keptAside->path;
                EXPECT_EQ(files::stampOf(file), replaced.written);
                break;
            }
            case Write::writeAtomically:
                files::writeAtomically(file, "ours");
                break;
            case Write::remove:
                EXPECT_FALSE(files::removeFile(file, last));
                break;
            }

            ASSERT_TRUE(fs::is_symlink(file));
            EXPECT_EQ(fs::read_symlink(file), held);
            EXPECT_EQ(contentOf(target), write == Write::remove ? "<missing>" : "ours");
            EXPECT_EQ(strayEntries(data, dataEntries), std::set<std::string>{});
            EXPECT_EQ(strayEntries(synced, {"workspace.json"}), std::set<std::string>{});
        }
    }
}

// A sync tool rewrites the file between our saves, a hundred times over: a
// few of its versions stay, the newest among them, and the oldest go (each
// named, for the log); a version already kept is not kept again.
TEST(FilesKeptVersions, ARewrittenFileKeepsABoundedNumberOfVersions) {
    TemporaryFolder temp;
    const fs::path file = temp.path() / "workspace.json";
    files::Replacement ours = files::replaceFile(file, "ours 0", Last::absent());
    std::vector<fs::path> kept;
    std::size_t removed = 0;
    for (int round = 1; round <= 100; ++round) {
        AnotherProgramAt::renamesIn("theirs " + std::to_string(round))(file);
        ours =
            files::replaceFile(file, "ours " + std::to_string(round), Last::stamped(ours.written));
        ASSERT_TRUE(ours.keptAside) << round;
        EXPECT_FALSE(ours.keptAside->keptBefore);
        kept.push_back(ours.keptAside->path);
        removed += ours.keptAside->removed.size();
        for (const fs::path& gone : ours.keptAside->removed)
            EXPECT_FALSE(fs::exists(gone));
    }
    const std::vector<fs::path> versions = files::keptVersions(file, "changed");
    ASSERT_EQ(versions.size(), files::keptVersionsPerFile);
    EXPECT_EQ(removed, 100 - files::keptVersionsPerFile);
    // The newest stay, oldest first, though all bear the same second.
    EXPECT_EQ(versions, std::vector<fs::path>(kept.end() - files::keptVersionsPerFile, kept.end()));
    EXPECT_EQ(contentOf(versions.back()), "theirs 100");
    EXPECT_EQ(strayEntries(temp.path(), {"workspace.json"}).size(), files::keptVersionsPerFile);

    // Their newest version put back, and an older one written in place: both
    // are kept already.
    const auto putBack = [&](const std::string& bytes) {
        AnotherProgramAt::renamesIn(bytes)(file);
        ours = files::replaceFile(file, "ours", Last::stamped(ours.written));
        return ours.keptAside;
    };
    for (const int round : {100, 97}) {
        const std::optional<files::KeptVersion> again = putBack("theirs " + std::to_string(round));
        ASSERT_TRUE(again);
        EXPECT_TRUE(again->keptBefore);
        EXPECT_EQ(contentOf(again->path), "theirs " + std::to_string(round));
    }
    EXPECT_EQ(files::keptVersions(file, "changed"), versions);
    // Same length, other bytes: a version of its own.
    const std::optional<files::KeptVersion> other = putBack("theirs 1x0");
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->keptBefore);
    EXPECT_EQ(other->removed, std::vector<fs::path>{versions.front()});
}

// Removing a stored file takes whatever is at its path in one step: a version
// another program puts there before that step is kept, one after it stays
// where it is; our own version, or one nothing is known of, goes.
TEST(FilesRemoveFile, AVersionLandingWhileTheFileIsRemovedIsNeverLost) {
    struct Case {
        const char* what;
        std::optional<AnotherProgramAt::Step> landing;
        bool lastKnown;
        const char* atPath;
        bool kept;
    };
    const Case cases[] = {
        {"nobody", std::nullopt, true, "<missing>", false},
        {"just before the removal", AnotherProgramAt::Step::beforeSwap, true, "<missing>", true},
        {"just after the removal", AnotherProgramAt::Step::afterSwap, true, "theirs", false},
        {"nothing known of the file", AnotherProgramAt::Step::beforeSwap, false, "<missing>",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryFolder temp;
        const fs::path file = temp.path() / "history.json";
        const files::Replacement ours = files::replaceFile(file, "ours", Last::absent());
        std::optional<AnotherProgramAt> other;
        if (c.landing)
            other.emplace(*c.landing, file.filename(), AnotherProgramAt::renamesIn("theirs"));
        const std::optional<files::KeptVersion> kept =
            files::removeFile(file, c.lastKnown ? Last::stamped(ours.written) : Last::unknown());
        if (other) {
            EXPECT_TRUE(other->acted());
        }
        EXPECT_EQ(contentOf(file), c.atPath);
        ASSERT_EQ(kept.has_value(), c.kept);
        if (kept) {
            EXPECT_EQ(contentOf(kept->path), "theirs");
        }
        EXPECT_EQ(strayEntries(temp.path(), {"history.json"}).size(), c.kept ? 1u : 0u);
    }
    TemporaryFolder temp;
    EXPECT_FALSE(files::removeFile(temp.path() / "missing.json", Last::absent()));
}

} // namespace
