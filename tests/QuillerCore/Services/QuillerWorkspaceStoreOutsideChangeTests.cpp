#include "QuillerCore/Services/QuillerWorkspaceStore.h"
#include "TarnKit/IO/Files.h"
#include "WorkspaceTestSupport.h"
#include "support/AnotherProgram.h"
#include "support/NoError.h"

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

// Versions of the workspace file that another program writes: kept beside
// ours and named, never overwritten unseen.

namespace {

namespace fs = std::filesystem;
using tarn::testing::noError;
using namespace workspacetest;
using quiller::QuillerWorkspacePayload;
using quiller::QuillerWorkspaceStore;

// The same bytes written again (a touch, a copy put back) are no change, and
// a file that appeared where there was none is another program's; each kept
// version is named once.
TEST_F(WorkspaceStoreTest, OnlyAnotherProgramsBytesAreKeptBesideTheFile) {
    struct Case {
        const char* what;
        bool savedFirst;
        std::function<void(const fs::path&)> change;
        bool kept;
    };
    const Case cases[] = {
        {"touched", true,
         [](const fs::path& file) {
             const timespec times[2] = {{.tv_sec = 1'000'000'000, .tv_nsec = 0},
                                        {.tv_sec = 1'000'000'000, .tv_nsec = 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
         },
         false},
        {"copied back as it was", true,
         [](const fs::path& file) {
             const std::string bytes = tarn::files::readFile(file).value();
             tarn::files::writeAtomically(file, bytes);
         },
         false},
        {"made where there was none", false,
         [](const fs::path& file) { tarn::files::writeAtomically(file, "theirs"); }, true},
        {"replaced", true,
         [](const fs::path& file) { tarn::files::writeAtomically(file, "theirs"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder());
        QuillerWorkspaceStore store = makeStore();
        (void)store.load();
        if (c.savedFirst) {
            ASSERT_TRUE(noError(store.save(samplePayload())));
        }
        c.change(file());
        QuillerWorkspacePayload edited = samplePayload();
        edited.proxyPort = 9999;
        ASSERT_TRUE(noError(store.save(edited)));
        const std::vector<fs::path> kept = store.takeChangedFilesKept();
        ASSERT_EQ(kept.size(), c.kept ? 1u : 0u);
        if (c.kept) {
            EXPECT_TRUE(kept[0].filename().string().starts_with("workspace.json.changed-"));
            EXPECT_EQ(tarn::files::readFile(kept[0]), "theirs");
        }
        EXPECT_NE(fileBytes().value_or("").find("9999"), std::string::npos);
        EXPECT_TRUE(store.takeChangedFilesKept().empty()) << "named once";
        edited.proxyPort = 9998;
        ASSERT_TRUE(noError(store.save(edited)));
        EXPECT_TRUE(store.takeChangedFilesKept().empty()) << "our own file is no change";
    }
}

// Another program's version lands while the store works: just after it read
// the file (the load, or the first save of a store that did not load), between
// a save's check and our swap, or just after the swap. It is never taken for
// the version read or written: it is kept beside ours and named, and ours is
// in the file once the save that finds it is done.
TEST_F(WorkspaceStoreTest, AVersionLandingWhileTheStoreWorksIsKeptAndNamed) {
    using tarn::testing::AnotherProgramAt;
    for (const tarn::testing::LandingMoment& c : tarn::testing::kLandingMoments) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder());
        ASSERT_TRUE(noError(makeStore().save(samplePayload()))); // an earlier run's file
        QuillerWorkspaceStore store = makeStore();
        QuillerWorkspacePayload edited = samplePayload();
        edited.proxyPort = 9999;
        {
            const AnotherProgramAt other(c.step, "workspace.json",
                                         AnotherProgramAt::renamesIn("theirs"));
            if (c.duringLoad) {
                EXPECT_EQ(store.load().proxyPort, samplePayload().proxyPort);
            } else {
                ASSERT_TRUE(noError(store.save(edited)));
            }
            ASSERT_TRUE(other.acted());
        }
        if (c.duringLoad) {
            ASSERT_TRUE(noError(store.save(edited)));
        }
        if (c.step == AnotherProgramAt::Step::afterSwap) {
            EXPECT_EQ(fileBytes(), "theirs");
            EXPECT_TRUE(store.takeChangedFilesKept().empty());
            edited.proxyPort = 9998;
            ASSERT_TRUE(noError(store.save(edited)));
        }
        const std::vector<fs::path> kept = store.takeChangedFilesKept();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_TRUE(kept[0].filename().string().starts_with("workspace.json.changed-"));
        EXPECT_EQ(tarn::files::readFile(kept[0]), "theirs");
        EXPECT_EQ(QuillerWorkspaceStore::decodeWorkspace(fileBytes().value_or(""))->proxyPort,
                  edited.proxyPort);
    }
}

} // namespace
