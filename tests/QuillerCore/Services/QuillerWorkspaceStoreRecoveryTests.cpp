#include "QuillerCore/Services/QuillerWorkspaceStore.h"
#include "TarnKit/IO/Files.h"
#include "WorkspaceTestSupport.h"
#include "support/NoError.h"
#include "support/UnprivilegedScope.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

// The recovery copy while saves fail: one copy, refreshed by each failed
// save, gone once a save stores everything.

namespace {

namespace fs = std::filesystem;
using tarn::testing::noError;
using namespace workspacetest;
using quiller::QuillerWorkspacePayload;
using quiller::QuillerWorkspaceStore;

// Edits while the data folder takes no file: each failed save refreshes the
// one copy that the user was told of, so that a crash loses no edit; once a
// save stores everything, the copy holds nothing unsaved - it goes, and the
// next start announces nothing.
TEST_F(WorkspaceStoreTest, FailedSavesRefreshOneRecoveryCopyThatASuccessfulSaveRemoves) {
    TemporaryFolder temp;
    const tarn::testing::UnprivilegedScope unprivileged(temp.path());
    const fs::path data = temp.path() / "Quiller";
    const fs::path spare = temp.path() / "state";
    QuillerWorkspaceStore store(data, m_keychain, {spare});
    ASSERT_TRUE(noError(store.save(samplePayload())));
    ASSERT_EQ(::chmod(data.c_str(), 0500), 0);

    QuillerWorkspacePayload edited = samplePayload();
    fs::path copy;
    for (const std::string edit : {"first-edit", "second-edit"}) {
        SCOPED_TRACE(edit);
        edited.collections[0].requests[0].url = "https://x.test/" + edit;
        EXPECT_TRUE(store.save(edited));
        const fs::path kept = store.keepRecoveryCopy(snapshotOf(edited));
        if (copy.empty())
            copy = kept;
        EXPECT_EQ(kept, copy) << "the name the user was given stays right";
        EXPECT_NE(tarn::files::readFile(copy).value_or("").find(edit), std::string::npos);
        EXPECT_EQ(store.recoveryCopies().size(), 1u);
    }

    ASSERT_EQ(::chmod(data.c_str(), 0700), 0);
    ASSERT_TRUE(noError(store.save(edited)));
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_TRUE(QuillerWorkspaceStore(data, m_keychain, {spare}).recoveryCopies().empty());
    EXPECT_EQ(QuillerWorkspaceStore(data, m_keychain).load().collections[0].requests[0].url,
              "https://x.test/second-edit");
}

} // namespace
