#include "QuillerCore/Engine/RequestHistoryStore.h"
#include "TarnKit/IO/Files.h"
#include "support/AnotherProgram.h"
#include "support/NoError.h"
#include "support/TemporaryFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// The history file among other programs' files: a clear that another program
// races, a file linked in from a synced folder.

namespace quiller {
namespace {

namespace fs = std::filesystem;
using tarn::testing::AnotherProgramAt;
using tarn::testing::noError;

std::vector<RequestHistoryEntry> entries(int count) {
    std::vector<RequestHistoryEntry> list;
    for (int i = 0; i < count; ++i) {
        RequestHistoryEntry& entry = list.emplace_back();
        entry.id = tarn::UUID::random();
        entry.requestName = "Sent " + std::to_string(i);
        entry.sanitizedURL = "https://api.test/users";
        entry.statusCode = 200;
    }
    return list;
}

std::string contentOf(const fs::path& file) {
    return tarn::files::readFile(file).value_or("<missing>");
}

// Clear History while another program writes history.json: whenever its
// version lands - just after the store read the file, just before the
// removal, just after it - it is never removed unseen: it is kept beside
// (and named), or it is the file the next load finds.
TEST(HistoryStoreFiles, ClearHistoryKeepsAVersionAnotherProgramWritesMeanwhile) {
    const std::string theirs = RequestHistoryStore::encode(entries(3));
    for (const tarn::testing::LandingMoment& c : tarn::testing::kLandingMoments) {
        SCOPED_TRACE(c.what);
        tarn::testing::TemporaryFolder folder;
        const fs::path file = folder.path() / "history.json";
        tarn::files::writeAtomically(file, RequestHistoryStore::encode(entries(1)));
        std::vector<std::string> warnings;
        RequestHistoryStore store(folder.path(), 200,
                                  [&](const std::string& text) { warnings.push_back(text); });
        {
            const AnotherProgramAt other(c.step, "history.json",
                                         AnotherProgramAt::renamesIn(theirs));
            if (c.duringLoad) {
                EXPECT_EQ(store.load().size(), 1u);
            } else {
                ASSERT_TRUE(noError(store.clear()));
            }
            ASSERT_TRUE(other.acted());
        }
        if (c.duringLoad) {
            ASSERT_TRUE(noError(store.clear()));
        }
        const std::vector<fs::path> kept = store.takeChangedFilesKept();
        if (c.step == AnotherProgramAt::Step::afterSwap) {
            EXPECT_EQ(contentOf(file), theirs) << "it came after the clear";
            EXPECT_TRUE(kept.empty());
            continue;
        }
        EXPECT_EQ(contentOf(file), "<missing>");
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(contentOf(kept[0]), theirs);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(kept[0].string()), std::string::npos) << warnings[0];
    }
}

// history.json linked in from a synced folder: saves land in the file the
// link names with no false alarm, a clear empties that file, and the link
// stays for the next save.
TEST(HistoryStoreFiles, ALinkedHistoryFileIsSavedAndClearedThroughTheLink) {
    tarn::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    const fs::path synced = folder.path() / "synced" / "history.json";
    tarn::files::writeAtomically(synced, RequestHistoryStore::encode(entries(1)));
    fs::create_directories(data);
    fs::create_symlink(synced, data / "history.json");
    const auto onlyTheFile = [](const fs::path& in) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(in))
            names.push_back(entry.path().filename().string());
        return names == std::vector<std::string>{"history.json"};
    };

    for (const bool loadFirst : {true, false}) {
        SCOPED_TRACE(loadFirst ? "loaded first" : "saved without a load");
        std::vector<std::string> warnings;
        RequestHistoryStore store(data, 200,
                                  [&](const std::string& text) { warnings.push_back(text); });
        if (loadFirst) {
            EXPECT_EQ(store.load().size(), 1u);
        }
        for (const int count : {2, 3}) {
            ASSERT_TRUE(noError(store.save(entries(count))));
            EXPECT_TRUE(store.takeChangedFilesKept().empty());
            EXPECT_EQ(RequestHistoryStore(synced.parent_path()).load().size(),
                      static_cast<std::size_t>(count));
        }
        EXPECT_FALSE(store.fileChangedSinceLastWrite());
        EXPECT_TRUE(onlyTheFile(data));
        EXPECT_TRUE(onlyTheFile(synced.parent_path()));

        ASSERT_TRUE(noError(store.clear()));
        EXPECT_TRUE(store.takeChangedFilesKept().empty());
        EXPECT_TRUE(fs::is_symlink(data / "history.json"));
        EXPECT_FALSE(fs::exists(synced));
        ASSERT_TRUE(noError(store.save(entries(1))));
        EXPECT_TRUE(fs::is_symlink(data / "history.json"));
        EXPECT_EQ(RequestHistoryStore(synced.parent_path()).load().size(), 1u);
        EXPECT_TRUE(warnings.empty()) << warnings.front();
    }
}

} // namespace
} // namespace quiller
