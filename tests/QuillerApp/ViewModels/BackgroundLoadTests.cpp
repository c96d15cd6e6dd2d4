// Start-up with the stores read in the background, as the application starts:
// what the view model holds and refuses while the workspace loads, and what
// lands.

#include "support/ViewModelFakes.h"

#include <gtest/gtest.h>

namespace quiller::testing {
namespace {

using Field = QuillerViewModel::Field;

class BackgroundLoadTest : public ViewModelTest {
protected:
    QuillerViewModel& startLoading(std::shared_ptr<WorkspaceStorePort> store = nullptr) {
        QuillerViewModelPorts withPorts = ports();
        withPorts.loadStoresInBackground = true;
        if (store)
            withPorts.workspaceStore = std::move(store);
        return makeViewModel(std::move(withPorts));
    }
};

TEST_F(BackgroundLoadTest, NothingIsSavedOrClearedUntilTheStoredWorkspaceHasLanded) {
    QuillerWorkspacePayload stored = QuillerWorkspacePayload::defaults();
    stored.collections = {makeCollection("Stored", {makeRequest("First"), makeRequest("Second")})};
    stored.proxyPort = 9191;
    workspaceStore->payload = stored;
    RequestHistoryEntry entry;
    entry.requestName = "Earlier";
    historyStore->stored = {entry};

    QuillerViewModel& model = startLoading();
    ASSERT_TRUE(model.isLoadingWorkspace());
    EXPECT_EQ(workspaceStore->loads, 0) << "the read belongs to the background executor";
    EXPECT_TRUE(model.collections().empty());
    EXPECT_TRUE(model.executionHistory().empty());

    // What a user could reach meanwhile writes nothing over the files.
    model.addRequestToActiveCollection();
    model.setProxyPortText("1");
    model.persist();
    model.clearExecutionHistory();
    main->runUntilIdle();
    EXPECT_TRUE(workspaceSaves().empty());
    EXPECT_TRUE(historySaves().empty());
    EXPECT_EQ(historyStore->clears, 0);
    EXPECT_EQ(historyStore->stored.size(), 1u);

    settle();
    EXPECT_FALSE(model.isLoadingWorkspace());
    EXPECT_EQ(notificationCount(Field::isLoadingWorkspace), 1u);
    EXPECT_EQ(model.collections(), stored.collections);
    EXPECT_EQ(model.selectedRequestID(), stored.collections[0].requests[0].id);
    EXPECT_EQ(model.proxyPortText(), "9191");
    EXPECT_EQ(model.executionHistory(), historyStore->stored);
    ASSERT_FALSE(mockServer->routeUpdates.empty());
    EXPECT_EQ(mockServer->routeUpdates.back(), stored.mockRoutes);

    // From here on an edit is saved, over what was loaded.
    model.persist();
    settle();
    ASSERT_EQ(workspaceSaves().size(), 1u);
    EXPECT_EQ(workspaceSaves().back().collections, stored.collections);
    EXPECT_EQ(workspaceSaves().back().proxyPort, 9191);
}

TEST_F(BackgroundLoadTest, ALoadThatFailsLeavesTheFilesAloneForTheRun) {
    // A read that fails outright (no memory for a huge file).
    workspaceStore->loadFailure = "out of memory";
    QuillerViewModel& model = startLoading();
    settle();

    EXPECT_FALSE(model.isLoadingWorkspace());
    ASSERT_TRUE(model.toastMessage().has_value());
    EXPECT_NE(model.toastMessage()->find("changes made now are not saved"), std::string::npos)
        << *model.toastMessage();
    EXPECT_TRUE(model.toastIsError());
    // The built-in workspace is shown; an edit of it is not written.
    EXPECT_FALSE(model.collections().empty());
    model.addRequestToActiveCollection();
    model.persist();
    settle();
    model.flushSaves();
    EXPECT_TRUE(workspaceStore->saves.empty());
}

TEST_F(BackgroundLoadTest, AnUnusuallyLargeFileIsNamedWhileItLoads) {
    workspaceStore->fileBytes = 210'000'000;
    QuillerViewModel& model = startLoading();
    main->runUntilIdle();
    ASSERT_TRUE(model.isLoadingWorkspace());
    ASSERT_TRUE(model.toastMessage().has_value());
    EXPECT_EQ(*model.toastMessage(),
              "The workspace file is unusually large (210.0 MB); it takes a while to load.");
    EXPECT_FALSE(model.toastIsError());
}

} // namespace
} // namespace quiller::testing
