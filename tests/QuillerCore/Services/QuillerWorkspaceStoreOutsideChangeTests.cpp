#include "QuillerCore/Services/QuillerWorkspaceStore.h"
#include "TarnKit/IO/Files.h"
#include "WorkspaceTestSupport.h"
#include "support/AnotherProgram.h"
#include "support/NoError.h"

#include <cstdint>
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

// The user keeps workspace.json in a synced folder and links it into the data
// folder: the saves land in the file the link names, the identity compared is
// that file's, so nothing passes for another program's change, and the link
// stays - while a real change there is still kept. With a load first or not.
TEST_F(WorkspaceStoreTest, ALinkedWorkspaceFileIsSavedThroughWithNoFalseAlarm) {
    for (const bool loadFirst : {true, false}) {
        SCOPED_TRACE(loadFirst ? "loaded first" : "saved without a load");
        fs::remove_all(m_temp.path() / "synced");
        fs::remove_all(folder());
        const fs::path synced = m_temp.path() / "synced" / "workspace.json";
        ASSERT_TRUE(noError(QuillerWorkspaceStore(synced.parent_path(), m_keychain)
                                .save(samplePayload()))); // another machine's run
        fs::create_directories(folder());
        fs::create_symlink(synced, file());

        QuillerWorkspaceStore store = makeStore();
        if (loadFirst) {
            EXPECT_EQ(store.load(), samplePayload());
        }
        QuillerWorkspacePayload edited = samplePayload();
        for (const std::uint16_t port : {9001, 9002}) {
            edited.proxyPort = port;
            ASSERT_TRUE(noError(store.save(edited)));
            EXPECT_TRUE(store.takeChangedFilesKept().empty()) << port;
            ASSERT_TRUE(fs::is_symlink(file()));
            EXPECT_EQ(
                QuillerWorkspaceStore::decodeWorkspace(tarn::files::readFile(synced).value_or(""))
                    ->proxyPort,
                port);
        }
        EXPECT_FALSE(store.fileChangedSinceLastWrite());
        for (const fs::path& in : {folder(), synced.parent_path()}) {
            for (const auto& entry : fs::directory_iterator(in)) {
                EXPECT_EQ(entry.path().filename(), "workspace.json");
            }
        }

        // The sync client brings another machine's version: kept, and ours saved.
        tarn::files::writeAtomically(synced, "theirs");
        EXPECT_TRUE(store.fileChangedSinceLastWrite());
        edited.proxyPort = 9003;
        ASSERT_TRUE(noError(store.save(edited)));
        const std::vector<fs::path> kept = store.takeChangedFilesKept();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(tarn::files::readFile(kept[0]), "theirs");
        ASSERT_TRUE(fs::is_symlink(file()));
        EXPECT_NE(tarn::files::readFile(synced).value_or("").find("9003"), std::string::npos);
    }
}

// A sync tool rewrites the file between every two saves, a hundred times: a
// few of its versions stay beside it, the newest among them, and the log says
// which older ones went; the same version put back is not kept again.
TEST_F(WorkspaceStoreTest, ASyncToolRewritingTheFileLeavesABoundedNumberOfCopies) {
    QuillerWorkspaceStore store = makeStore();
    (void)store.load();
    QuillerWorkspacePayload edited = samplePayload();
    std::size_t named = 0;
    for (int round = 0; round < 100; ++round) {
        edited.proxyPort = static_cast<std::uint16_t>(9000 + round);
        ASSERT_TRUE(noError(store.save(edited)));
        named += store.takeChangedFilesKept().size();
        tarn::files::writeAtomically(file(), "theirs " + std::to_string(round % 50));
    }
    EXPECT_EQ(named, 99u);
    const std::vector<fs::path> versions = tarn::files::keptVersions(file(), "changed");
    ASSERT_EQ(versions.size(), tarn::files::keptVersionsPerFile);
    EXPECT_EQ(tarn::files::readFile(versions.back()), "theirs 48");

    // Their last version is kept by the next save; put back once more, it is
    // kept already; one whose copy went long ago is kept anew - never more
    // copies than the bound.
    ASSERT_TRUE(noError(store.save(samplePayload())));
    EXPECT_EQ(store.takeChangedFilesKept().size(), 1u);
    tarn::files::writeAtomically(file(), "theirs 49");
    ASSERT_TRUE(noError(store.save(edited)));
    EXPECT_TRUE(store.takeChangedFilesKept().empty()) << "the same version, kept already";
    tarn::files::writeAtomically(file(), "theirs 3");
    ASSERT_TRUE(noError(store.save(samplePayload())));
    EXPECT_EQ(store.takeChangedFilesKept().size(), 1u);
    EXPECT_EQ(tarn::files::keptVersions(file(), "changed").size(),
              tarn::files::keptVersionsPerFile);
}

} // namespace
