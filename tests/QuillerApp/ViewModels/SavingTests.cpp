// Saving off the main thread: the view model's use of the saver that writes
// the newest snapshot (tarn::LatestSnapshotSaver) for the workspace and the
// history files.

#include "QuillerApp/ViewModels/QuillerViewModel.h"
#include "QuillerApp/ViewModels/RealPorts.h"
#include "QuillerCore/Engine/RequestHistoryStore.h"
#include "SavingFailureFixture.h"
#include "TarnKit/System/FileKeychain.h"
#include "TarnKit/System/InMemoryKeychain.h"
#include "support/LargestAllocation.h"
#include "support/TemporaryFolder.h"
#include "support/UnprivilegedScope.h"
#include "support/ViewModelFakes.h"

#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace quiller::testing {
namespace {

using namespace std::chrono_literals;

// --- The view model ------------------------------------------------------------------

class SavingTest : public ViewModelTest {
protected:
    SavingTest() {
        workspaceStore->payload.collections = {makeCollection("A", {request})};
        makeViewModel();
    }

    void editURL(int n) {
        vm().updateRequest(request.id, [n](APIRequestSpec& r) {
            r.url = "https://example.test/" + std::to_string(n);
        });
        vm().persist();
    }

    APIRequestSpec request = makeRequest("Edited");
};

TEST_F(SavingTest, PersistReturnsBeforeAnythingIsWritten) {
    editURL(1);
    main->runUntilIdle();
    // The snapshot went to the saver, whose job has not run yet.
    EXPECT_TRUE(workspaceStore->saves.empty());
    EXPECT_EQ(background->size(), 1u);
    background->runAll();
    ASSERT_EQ(workspaceStore->saves.size(), 1u);
    EXPECT_EQ(workspaceStore->saves[0].collections[0].requests[0].url, "https://example.test/1");
}

TEST_F(SavingTest, ABurstOfEditsEndsInFewWritesTheLastHoldingTheLastEdit) {
    // In one turn: one snapshot.
    for (int n = 1; n <= 100; ++n)
        editURL(n);
    settle();
    ASSERT_EQ(workspaceStore->saves.size(), 1u);
    EXPECT_EQ(workspaceStore->saves[0].collections[0].requests[0].url, "https://example.test/100");

    // One turn each: the first goes to the saver; while it is being written
    // no snapshot is taken, and the one taken after it holds the last edit.
    for (int n = 101; n <= 200; ++n) {
        editURL(n);
        main->runUntilIdle();
    }
    EXPECT_EQ(background->size(), 2u);
    settle();
    ASSERT_EQ(workspaceStore->saves.size(), 3u);
    EXPECT_EQ(workspaceStore->saves[1].collections[0].requests[0].url, "https://example.test/101");
    EXPECT_EQ(workspaceStore->saves[2].collections[0].requests[0].url, "https://example.test/200");
}

TEST_F(SavingTest, AHistoryClearReplacesASaveStillWaiting) {
    vm().recordHistorySuccess(request, makeSnapshot("Edited"), {});
    vm().clearExecutionHistory();
    vm().flushSaves();
    EXPECT_TRUE(historyStore->saves.empty());
    EXPECT_EQ(historyStore->clears, 1);
}

TEST_F(SavingTest, EveryEditBeforeAFlushOrTheEndIsInTheFilesOverRealStores) {
    tarn::testing::TemporaryFolder folder("quiller-vm-saving");
    tarn::InMemoryKeychain keychain;
    QuillerViewModelPorts real = ports();
    real.background = std::make_shared<tarn::ThreadBackgroundExecutor>();
    real.workspaceStore = std::make_shared<WorkspaceStoreAdapter>(folder.path(), keychain);
    real.historyStore = std::make_shared<HistoryStoreAdapter>(folder.path());
    auto model = std::make_unique<QuillerViewModel>(std::move(real));
    const tarn::UUID id = model->collections().at(0).requests.at(0).id;
    const auto storedURL = [&] {
        return WorkspaceStoreAdapter(folder.path(), keychain)
            .load()
            .collections.at(0)
            .requests.at(0)
            .url;
    };

    for (int n = 1; n <= 100; ++n) {
        model->updateRequest(
            id, [n](APIRequestSpec& r) { r.url = "https://x.test/" + std::to_string(n); });
        model->persist();
        main->runUntilIdle();
    }
    model->flushSaves();
    EXPECT_EQ(storedURL(), "https://x.test/100");

    // The last edit and a history entry, then the view model goes at once.
    model->updateRequest(id, [](APIRequestSpec& r) { r.url = "https://x.test/last"; });
    model->persist();
    const APIRequestSpec sent = model->collections()[0].requests[0];
    model->recordHistorySuccess(sent, makeSnapshot(sent.name), {});
    model.reset();
    EXPECT_EQ(storedURL(), "https://x.test/last");
    const auto history = RequestHistoryStore(folder.path()).load();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].requestName, sent.name);
}

// --- A request of megabytes -------------------------------------------------------------

// Typing into a body of megabytes: a snapshot copies the request, so it is not
// taken per keystroke but after a pause in the typing, at most after
// largeSaveDelay, at once on a request switch and at the quit. Edits of small
// requests are saved at once as ever.
class LargeBodySavingTest : public ViewModelTest {
protected:
    LargeBodySavingTest() {
        large.bodyText.assign(QuillerViewModel::largeSaveBytes, '1');
        workspaceStore->payload.collections = {makeCollection("A", {large, small})};
        makeViewModel();
    }

    // A keystroke into the large body, its turn run to the end; then `pause`.
    void type(char character, std::chrono::milliseconds pause = 100ms) {
        vm().updateRequest(large.id, [&](APIRequestSpec& r) { r.bodyText.push_back(character); });
        vm().persist();
        settle();
        advance(pause);
        settle();
    }
    std::size_t saves() const { return workspaceStore->saves.size(); }
    // The end of the large body in the last save.
    std::string savedEnd() const {
        const std::string& body =
            workspaceStore->saves.back().collections.at(0).requests.at(0).bodyText;
        return body.substr(QuillerViewModel::largeSaveBytes);
    }

    APIRequestSpec large = makeRequest("Large");
    APIRequestSpec small = makeRequest("Small");
};

TEST_F(LargeBodySavingTest, KeystrokesAreSavedAfterAPauseOrTheLongestDelayNotEachOne) {
    for (const char character : std::string("abcdefgh"))
        type(character);
    EXPECT_EQ(saves(), 0u) << "a keystroke saved the large body";
    advance(QuillerViewModel::largeSavePause - 100ms - 1ms);
    settle();
    EXPECT_EQ(saves(), 0u);
    advance(1ms);
    settle();
    ASSERT_EQ(saves(), 1u);
    EXPECT_EQ(savedEnd(), "abcdefgh");

    // Nothing waits now: a small request's edit is saved at the end of its turn.
    vm().updateRequest(small.id, [](APIRequestSpec& r) { r.url = "https://small.test/"; });
    vm().persist();
    settle();
    ASSERT_EQ(saves(), 2u);
    EXPECT_EQ(workspaceStore->saves.back().collections[0].requests[1].url, "https://small.test/");

    // Typing on without a pause is saved every largeSaveDelay.
    const auto typedFor = QuillerViewModel::largeSaveDelay / 500ms;
    for (int i = 0; i < typedFor; ++i)
        type('x', 500ms);
    ASSERT_EQ(saves(), 3u);
    EXPECT_EQ(savedEnd(), "abcdefgh" + std::string(static_cast<std::size_t>(typedFor), 'x'));
}

// A workspace of megabytes just loaded: its first edit is saved as any small
// edit is, sharing what the load read, not held back as though the whole
// workspace had been typed into nor copied whole in the window's turn.
TEST_F(LargeBodySavingTest, TheFirstEditAfterTheLoadIsSavedAtTheEndOfItsTurn) {
    struct Case {
        const char* what;
        bool inBackground;
    };
    for (const Case c :
         {Case{"loaded in the window's turn", false}, Case{"loaded in the background", true}}) {
        SCOPED_TRACE(c.what);
        QuillerViewModelPorts withPorts = ports();
        withPorts.loadStoresInBackground = c.inBackground;
        makeViewModel(std::move(withPorts));
        settle();
        workspaceStore->saves.clear();
        workspaceStore->snapshots.clear();

        vm().updateRequest(small.id, [](APIRequestSpec& r) { r.url = "https://small.test/1"; });
        vm().persist();
        settle();
        ASSERT_EQ(saves(), 1u);
        EXPECT_EQ(workspaceStore->saves.back(),
                  (QuillerWorkspacePayload{.collections = vm().collections(),
                                           .environments = vm().environments(),
                                           .activeEnvironmentID = vm().activeEnvironmentID(),
                                           .mockRoutes = vm().mockRoutes(),
                                           .proxyPort = workspaceStore->payload.proxyPort}))
            << "the save is not the workspace shown";

        // The large request the edit left alone is the piece the next
        // snapshot shares too: made once, off the window's turn.
        const auto piece = workspaceStore->snapshots.back().collections.at(0)->requests.at(0);
        vm().updateRequest(small.id, [](APIRequestSpec& r) { r.url = "https://small.test/2"; });
        vm().persist();
        settle();
        ASSERT_EQ(saves(), 2u);
        EXPECT_EQ(workspaceStore->snapshots.back().collections.at(0)->requests.at(0), piece);
    }
}

TEST_F(LargeBodySavingTest, ARequestSwitchOrTheQuitWritesTheLastKeystrokeAtOnce) {
    struct Case {
        const char* what;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"switch", [&] { vm().setSelectedRequestID(small.id); }},
        {"quit", [&] { viewModel.reset(); }},
    };
    for (const Case& c : cases) {
        makeViewModel();
        workspaceStore->saves.clear();
        type('a');
        type('b', 0ms);
        ASSERT_EQ(saves(), 0u) << c.what;
        c.act();
        settle();
        ASSERT_EQ(saves(), 1u) << c.what;
        EXPECT_EQ(savedEnd(), "ab") << c.what;
    }
}

TEST_F(LargeBodySavingTest, ASnapshotCopiesTheBodyIntoTheMemoryOfACopyTheSaverLetGo) {
    if (!LargestAllocationWatch::available())
        GTEST_SKIP() << "no allocation hooks in this build";
    std::string typed;
    for (int round = 0; round < 4; ++round) {
        const char character = static_cast<char>('a' + round);
        type(character);
        typed += character;
        // The fake store keeps what it was handed; the saver lets go of it.
        workspaceStore->snapshots.clear();
        std::size_t largest = 0;
        {
            LargestAllocationWatch watch;
            advance(QuillerViewModel::largeSavePause);
            main->runUntilIdle();
            largest = watch.largest();
        }
        settle();
        ASSERT_EQ(savedEnd(), typed) << "round " << round;
        // The first copies find none let go of yet.
        if (round == 0) {
            EXPECT_GE(largest, QuillerViewModel::largeSaveBytes);
        } else if (round >= 2) {
            EXPECT_LT(largest, QuillerViewModel::largeSaveBytes) << "round " << round;
        }
    }
}

TEST_F(LargeBodySavingTest, TheLastKeystrokeIsInTheFileWhenTheApplicationQuitsOverRealStores) {
    tarn::testing::TemporaryFolder folder("quiller-vm-large-body");
    tarn::InMemoryKeychain keychain;
    WorkspaceStoreAdapter(folder.path(), keychain).save(workspaceStore->payload);
    QuillerViewModelPorts real = ports();
    real.background = std::make_shared<tarn::ThreadBackgroundExecutor>();
    real.workspaceStore = std::make_shared<WorkspaceStoreAdapter>(folder.path(), keychain);
    real.historyStore = std::make_shared<HistoryStoreAdapter>(folder.path());
    auto model = std::make_unique<QuillerViewModel>(std::move(real));
    for (const char character : std::string("typed")) {
        model->updateRequest(large.id, [&](APIRequestSpec& r) { r.bodyText.push_back(character); });
        model->persist();
        main->runUntilIdle();
    }
    model.reset();
    const std::string stored = WorkspaceStoreAdapter(folder.path(), keychain)
                                   .load()
                                   .collections.at(0)
                                   .requests.at(0)
                                   .bodyText;
    EXPECT_EQ(stored.substr(QuillerViewModel::largeSaveBytes), "typed");
}

// --- Snapshots made of shared pieces ---------------------------------------------------

class SnapshotPiecesTest : public ViewModelTest {
protected:
    SnapshotPiecesTest() {
        workspaceStore->payload.collections.clear();
        for (const char* name : {"A", "B", "C"})
            workspaceStore->payload.collections.push_back(makeCollection(
                name, {makeRequest(std::string(name) + "1"), makeRequest(std::string(name) + "2"),
                       makeRequest(std::string(name) + "3")}));
        makeViewModel();
    }

    // Saves and returns the snapshot the store got.
    const QuillerWorkspaceSnapshot& save() {
        vm().persist();
        settle();
        return workspaceStore->snapshots.back();
    }
};

TEST_F(SnapshotPiecesTest, AnEditSharesEveryPieceItLeftAlone) {
    const QuillerWorkspaceSnapshot first = save();
    const tarn::UUID edited = vm().collections()[1].requests[1].id;
    vm().updateRequest(edited, [](APIRequestSpec& r) { r.url = "https://example.test/typed"; });
    const QuillerWorkspaceSnapshot second = save();

    ASSERT_EQ(second.collections.size(), 3u);
    EXPECT_EQ(second.collections[0], first.collections[0]);
    EXPECT_EQ(second.collections[2], first.collections[2]);
    ASSERT_NE(second.collections[1], first.collections[1]);
    const auto& before = first.collections[1]->requests;
    const auto& after = second.collections[1]->requests;
    EXPECT_EQ(after[0], before[0]);
    EXPECT_NE(after[1], before[1]);
    EXPECT_EQ(after[1]->url, "https://example.test/typed");
    EXPECT_EQ(after[2], before[2]);

    // Nothing changed: the same pieces once more.
    const QuillerWorkspaceSnapshot third = save();
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(third.collections[i], second.collections[i]) << i;
}

// Every kind of edit the collections get, one after the other, over the real
// store: after each, the file is byte for byte what the store writes for a
// plain copy of the workspace (as saving did before it was made of pieces).
TEST_F(SnapshotPiecesTest, TheFileAfterEachEditIsTheOneAPlainCopyGives) {
    tarn::testing::TemporaryFolder folder("quiller-vm-pieces");
    tarn::InMemoryKeychain keychain;
    tarn::InMemoryKeychain plainKeychain;
    // The fixture's three collections, stored.
    WorkspaceStoreAdapter(folder.path() / "pieces", keychain).save(workspaceStore->payload);
    QuillerViewModelPorts real = ports();
    real.workspaceStore =
        std::make_shared<WorkspaceStoreAdapter>(folder.path() / "pieces", keychain);
    makeViewModel(std::move(real));
    WorkspaceStoreAdapter plain(folder.path() / "plain", plainKeychain);
    const auto fileOf = [&](const char* name) {
        std::ifstream in(folder.path() / name / "workspace.json", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const auto requestAt = [&](std::size_t col, std::size_t req) {
        return vm().collections().at(col).requests.at(req).id;
    };
    const auto typeURL = [&](const tarn::UUID& id, const std::string& url) {
        vm().updateRequest(id, [&](APIRequestSpec& r) { r.url = url; });
    };

    struct Step {
        const char* name;
        std::function<void()> edit;
    };
    const Step steps[] = {
        {"as loaded", [] {}},
        {"a URL typed into", [&] { typeURL(requestAt(1, 1), "https://b.test/x"); }},
        {"the same URL typed further", [&] { typeURL(requestAt(1, 1), "https://b.test/xy"); }},
        {"a request added", [&] { vm().addRequestToActiveCollection(); }},
        {"a cURL import",
         [&] {
             vm().importCurl("curl -X POST https://api.test/items");
             settle();
         }},
        {"a request deleted",
         [&] { vm().deleteRequest(requestAt(0, 1), vm().collections()[0].id); }},
        {"an OpenAPI import, a new collection on top",
         [&] {
             vm().importOpenAPIOrPostman(R"({"openapi":"3.0.0","info":{"title":"Pets"},)"
                                         R"("servers":[{"url":"https://pets.test"}],)"
                                         R"("paths":{"/pets":{"get":{},"post":{}}}})");
             settle();
         }},
        {"the collections replaced: reordered, one renamed, one request changed",
         [&] {
             auto collections = vm().collections();
             std::swap(collections.front(), collections.back());
             collections[1].name = "Renamed";
             collections[2].requests[0].name = "Changed in the list";
             vm().setCollections(std::move(collections));
         }},
        {"the last request duplicated with its id, then the first of the two edited",
         [&] {
             auto collections = vm().collections();
             auto& requests = collections[2].requests;
             ASSERT_EQ(requests.size(), 3u);
             requests.push_back(requests.back());
             vm().setCollections(std::move(collections));
             vm().persist();
             settle();
             typeURL(requestAt(2, 2), "https://dup.test/first-only");
         }},
        // The second duplicate moves to where the first one was.
        {"the request before the duplicates deleted",
         [&] {
             typeURL(requestAt(2, 1), "https://c.test/before-delete");
             vm().deleteRequest(requestAt(2, 1), vm().collections()[2].id);
         }},
        {"an edit in each collection", [&] {
             for (std::size_t col = 0; col < vm().collections().size(); ++col)
                 typeURL(requestAt(col, 0), "https://each.test/" + std::to_string(col));
         }}};

    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.edit();
        vm().persist();
        settle();
        plain.save(QuillerWorkspacePayload{
            .collections = vm().collections(),
            .environments = vm().environments(),
            .activeEnvironmentID = vm().activeEnvironmentID(),
            .mockRoutes = vm().mockRoutes(),
            .proxyPort = QuillerViewModel::parsePort(vm().proxyPortText()).value_or(8787)});
        const std::string written = fileOf("pieces");
        ASSERT_FALSE(written.empty());
        EXPECT_EQ(written, fileOf("plain"));
    }
    viewModel.reset();
}

TEST_F(SavingFailureTest, AFailingSaveShowsOneToastPerStreakAndTheNextSaveWritesTheEdit) {
    editURL("https://x.test/first");
    ASSERT_EQ(storedURL(), "https://x.test/first");

    setWritable(false);
    notifications.clear();
    editURL("https://x.test/kept");
    ASSERT_TRUE(vm().toastMessage());
    EXPECT_TRUE(vm().toastIsError());
    EXPECT_TRUE(vm().toastMessage()->starts_with("The workspace could not be saved (Could not"))
        << *vm().toastMessage();
    EXPECT_EQ(errorLines("Saving the workspace failed"), 1u);

    // The streak goes on: no second toast, no second line; the edit stays.
    editURL("https://x.test/kept-too");
    EXPECT_EQ(notificationCount(QuillerViewModel::Field::toastMessage), 1u);
    EXPECT_EQ(errorLines("Saving the workspace failed"), 1u);
    EXPECT_EQ(vm().collections()[0].requests[0].url, "https://x.test/kept-too");
    EXPECT_EQ(storedURL(), "https://x.test/first");

    // The history has a streak of its own.
    vm().recordHistorySuccess(vm().collections()[0].requests[0], makeSnapshot("Sent"), {});
    settle();
    EXPECT_TRUE(vm().toastMessage()->starts_with("The request history could not be saved"));
    EXPECT_EQ(notificationCount(QuillerViewModel::Field::toastMessage), 2u);

    // Writable again: the next save writes everything kept.
    setWritable(true);
    editURL("https://x.test/written");
    EXPECT_EQ(storedURL(), "https://x.test/written");
    vm().recordHistorySuccess(vm().collections()[0].requests[0], makeSnapshot("Sent"), {});
    settle();
    EXPECT_EQ(RequestHistoryStore(data).load().size(), 2u);

    // A new streak is announced again.
    setWritable(false);
    editURL("https://x.test/again");
    EXPECT_EQ(notificationCount(QuillerViewModel::Field::toastMessage), 3u);
    EXPECT_EQ(errorLines("Saving the workspace failed"), 2u);
}

TEST_F(SavingFailureTest, QuittingTriesAFailedSaveOnceMore) {
    setWritable(false);
    editURL("https://x.test/at-quit");
    EXPECT_NE(storedURL(), "https://x.test/at-quit");
    setWritable(true);
    viewModel.reset();
    EXPECT_EQ(storedURL(), "https://x.test/at-quit");
}

// The last save, at quit, fails: nothing runs on the main thread any more,
// yet the failure is logged, the workspace is kept in a recovery copy whose
// place is logged, and the next start names it without taking it in.
TEST_F(SavingFailureTest, ASaveFailingAtQuitIsLoggedAndKeptForTheNextStartToName) {
    editURL("https://x.test/saved");
    setWritable(false);
    // Edited and quit at once: the only write of the edit is the last one.
    vm().updateRequest(requestID, [](APIRequestSpec& r) { r.url = "https://x.test/unsaved-edit"; });
    vm().persist();
    viewModel.reset();

    EXPECT_EQ(errorLines("Saving the workspace failed"), 1u);
    std::vector<std::filesystem::path> copies;
    for (const auto& item : std::filesystem::directory_iterator(spare))
        if (item.path().filename().string().starts_with("workspace.json.recovery-"))
            copies.push_back(item.path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].parent_path(), spare) << "the data folder takes no file";
    EXPECT_EQ(tarn::testing::modeOf(copies[0]), 0600u);
    std::ifstream stream(copies[0]);
    const std::string copy(std::istreambuf_iterator<char>(stream), {});
    EXPECT_NE(copy.find("unsaved-edit"), std::string::npos);
    EXPECT_EQ(errorLines(copies[0].string()), 1u) << "the log names the copy";

    setWritable(true);
    makeViewModel(realPorts());
    main->runUntilIdle();
    ASSERT_TRUE(vm().toastMessage());
    EXPECT_TRUE(vm().toastIsError());
    EXPECT_NE(vm().toastMessage()->find(copies[0].string()), std::string::npos)
        << *vm().toastMessage();
    // With the date it was written (the year, at least, is the one of now).
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ASSERT_TRUE(::localtime_r(&now, &local));
    EXPECT_NE(vm().toastMessage()->find(" on " + std::to_string(local.tm_year + 1900) + "-"),
              std::string::npos)
        << *vm().toastMessage();
    EXPECT_EQ(vm().collections()[0].requests[0].url, "https://x.test/saved");
    viewModel.reset();
    EXPECT_EQ(storedURL(), "https://x.test/saved");
    EXPECT_TRUE(std::filesystem::exists(copies[0]));

    // Told once: the starts after a clean quit say nothing of it, and the
    // copy stays the user's.
    for (int start = 0; start < 2; ++start) {
        makeViewModel(realPorts());
        main->runUntilIdle();
        EXPECT_EQ(vm().toastMessage(), std::nullopt) << *vm().toastMessage();
        viewModel.reset();
    }
    EXPECT_TRUE(std::filesystem::exists(copies[0]));
}

// Neither the data folder nor any spare folder takes a file: quitting names
// what would be lost and lets the person stay to free space; once space is
// there, quitting writes everything and asks nothing.
TEST_F(SavingFailureTest, QuittingWithNowhereToSaveAsksBeforeLosingTheChanges) {
    auto question = std::make_shared<RecordedQuestion>();
    viewModel.reset();
    QuillerViewModelPorts withQuestion = realPorts();
    withQuestion.quitQuestion = question;
    makeViewModel(withQuestion);
    editURL("https://x.test/saved");
    std::filesystem::create_directories(spare);
    ASSERT_EQ(::chmod(spare.c_str(), 0500), 0);
    setWritable(false);
    editURL("https://x.test/unsaved");

    EXPECT_FALSE(vm().mayQuit()) << "the person keeps Quiller open";
    ASSERT_EQ(question->asked.size(), 1u);
    EXPECT_NE(question->asked[0].find("Quitting now loses the changes to the workspace since "),
              std::string::npos)
        << question->asked[0];
    EXPECT_EQ(storedURL(), "https://x.test/saved");
    EXPECT_EQ(vm().collections()[0].requests[0].url, "https://x.test/unsaved");
    EXPECT_EQ(errorLines("its last changes are lost"), 0u);

    // Space freed: the next quit writes the edit and asks nothing.
    setWritable(true);
    EXPECT_TRUE(vm().mayQuit());
    EXPECT_EQ(question->asked.size(), 1u);
    EXPECT_EQ(storedURL(), "https://x.test/unsaved");

    // Quitting all the same loses the edit, and the log says so.
    setWritable(false);
    editURL("https://x.test/lost");
    question->answerKeepOpen = false;
    EXPECT_TRUE(vm().mayQuit());
    EXPECT_EQ(question->asked.size(), 2u);
    EXPECT_EQ(errorLines("its last changes are lost"), 1u);
    viewModel.reset();
    EXPECT_EQ(errorLines("its last changes are lost"), 1u) << "said once";
    ASSERT_EQ(::chmod(spare.c_str(), 0700), 0);
}

// A start whose data folder takes no file says so at once, before any edit
// fails to be saved.
TEST_F(SavingFailureTest, AStartThatCannotSaveSaysSoAtOnce) {
    viewModel.reset();
    setWritable(false);
    makeViewModel(realPorts());
    main->runUntilIdle();
    ASSERT_TRUE(vm().toastMessage());
    EXPECT_TRUE(vm().toastIsError());
    EXPECT_NE(vm().toastMessage()->find("Quiller cannot save in its data folder"),
              std::string::npos)
        << *vm().toastMessage();
    viewModel.reset();
    setWritable(true);
    makeViewModel(realPorts());
    main->runUntilIdle();
    EXPECT_EQ(vm().toastMessage(), std::nullopt);
}

// Another program (a sync client, an editor, a checkout) replaces a stored
// file or writes it in place while Quiller runs: the next save keeps their
// version beside it and says so once, naming it, then writes ours.
TEST_F(SavingFailureTest, AFileAnotherProgramChangedIsKeptAndAnnouncedBeforeTheSave) {
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        std::string file;
        bool byRename;
        std::string theirs;
    };
    const Case cases[] = {
        {"workspace replaced", "workspace.json", true, R"({"theirs" : 1})"},
        {"workspace written in place", "workspace.json", false, R"({"theirs" : 2})"},
        {"history replaced", "history.json", true, "[ ]"},
        {"history written in place", "history.json", false, "[  ]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        viewModel.reset();
        fs::remove_all(data);
        makeViewModel(realPorts());
        requestID = vm().collections().at(0).requests.at(0).id;
        const auto saveBoth = [&](const std::string& url) {
            editURL(url);
            vm().recordHistorySuccess(vm().collections()[0].requests[0], makeSnapshot(url), {});
            settle();
        };
        const auto keptCopies = [&] {
            std::vector<fs::path> kept;
            for (const auto& item : fs::directory_iterator(data))
                if (item.path().filename().string().starts_with(c.file + ".changed-"))
                    kept.push_back(item.path());
            return kept;
        };
        saveBoth("https://x.test/ours");
        ASSERT_TRUE(fs::exists(data / c.file));
        if (c.byRename) {
            std::ofstream(data / "incoming") << c.theirs;
            fs::rename(data / "incoming", data / c.file);
        } else {
            std::ofstream(data / c.file, std::ios::trunc) << c.theirs;
        }
        notifications.clear();
        saveBoth("https://x.test/after");

        const std::vector<fs::path> kept = keptCopies();
        ASSERT_EQ(kept.size(), 1u);
        std::ifstream stream(kept[0]);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stream), {}), c.theirs);
        ASSERT_TRUE(vm().toastMessage());
        EXPECT_NE(vm().toastMessage()->find("\"" + kept[0].string() + "\""), std::string::npos)
            << *vm().toastMessage();
        EXPECT_EQ(storedURL(), "https://x.test/after");
        EXPECT_EQ(RequestHistoryStore(data).load().size(), 2u);

        // Once: the saves after it keep nothing more and say nothing.
        notifications.clear();
        saveBoth("https://x.test/later");
        EXPECT_EQ(notificationCount(QuillerViewModel::Field::toastMessage), 0u);
        EXPECT_EQ(keptCopies().size(), 1u);
    }
}

// However a stored file fails to be read, start-up names where it is kept -
// moved aside, or left in place when it cannot be moved - and no save
// replaces it.
TEST_F(SavingFailureTest, EveryUnreadableFileAtStartIsNamedWhereItIsKept) {
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        std::function<void(const fs::path& file)> spoil;
        bool canBeMoved;
    };
    const Case cases[] = {
        {"no permission to read it",
         [](const fs::path& file) {
             std::ofstream(file) << "[]";
             ASSERT_EQ(::chmod(file.c_str(), 0), 0);
         },
         true},
        {"a folder in its place", [](const fs::path& file) { fs::create_directory(file); }, true},
        {"in a folder that takes no file",
         [](const fs::path& file) { std::ofstream(file) << "{damaged"; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        viewModel.reset();
        setWritable(true);
        fs::remove_all(data);
        fs::remove_all(spare);
        fs::create_directory(data);
        for (const char* name : {"workspace.json", "history.json"})
            c.spoil(data / name);
        if (!c.canBeMoved)
            setWritable(false);

        makeViewModel(realPorts());
        main->runUntilIdle();
        std::vector<fs::path> kept;
        for (const auto& item : fs::directory_iterator(data))
            kept.push_back(item.path());
        ASSERT_EQ(kept.size(), 2u);
        if (c.canBeMoved) {
            for (const fs::path& path : kept)
                EXPECT_NE(path.filename().string().find(".unreadable-"), std::string::npos);
        }
        ASSERT_TRUE(vm().toastMessage());
        EXPECT_TRUE(vm().toastIsError());
        for (const fs::path& path : kept)
            EXPECT_NE(vm().toastMessage()->find("\"" + path.string() + "\""), std::string::npos)
                << *vm().toastMessage();

        std::vector<std::uintmax_t> sizes;
        sizes.reserve(kept.size());
        for (const fs::path& path : kept)
            sizes.push_back(fs::is_directory(path) ? 0 : fs::file_size(path));
        editURL("https://x.test/after-start");
        viewModel.reset();
        for (std::size_t i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(fs::is_directory(kept[i]) ? 0 : fs::file_size(kept[i]), sizes[i]) << kept[i];
        }
    }
}

TEST_F(SavingTest, StartUpNamesTheKeptCopiesOfUnreadableFiles) {
    tarn::testing::TemporaryFolder folder("quiller-vm-unreadable");
    folder.write("workspace.json", "{not json");
    folder.write("history.json", R"([{"statusCode": "x"}])");
    tarn::InMemoryKeychain keychain;
    QuillerViewModelPorts real = ports();
    real.workspaceStore = std::make_shared<WorkspaceStoreAdapter>(folder.path(), keychain);
    real.historyStore = std::make_shared<HistoryStoreAdapter>(folder.path());
    makeViewModel(std::move(real));

    std::vector<std::filesystem::path> kept;
    for (const auto& item : std::filesystem::directory_iterator(folder.path()))
        if (item.path().filename().string().find(".unreadable-") != std::string::npos)
            kept.push_back(item.path());
    ASSERT_EQ(kept.size(), 2u) << "both files are set aside at start";
    EXPECT_FALSE(vm().toastMessage()) << "the toast waits for the main executor";
    main->runUntilIdle();
    ASSERT_TRUE(vm().toastMessage());
    EXPECT_TRUE(vm().toastIsError());
    for (const auto& path : kept)
        EXPECT_NE(vm().toastMessage()->find(path.string()), std::string::npos) << path;
    viewModel.reset();
}

// The keychain's private file is set aside at start when it cannot be read,
// and named, as the other stored files are.
TEST_F(SavingTest, StartUpNamesTheKeptCopyOfAnUnreadableKeychainFile) {
    tarn::testing::TemporaryFolder folder("quiller-vm-keychain");
    std::filesystem::create_directory(folder.path() / "Keychain");
    const std::filesystem::path file = folder.write("Keychain/keychain.json", "{damaged");
    tarn::FileKeychain fallback(file);
    QuillerViewModelPorts real = ports();
    real.workspaceStore = std::make_shared<WorkspaceStoreAdapter>(folder.path(), fallback);
    makeViewModel(std::move(real));
    main->runUntilIdle();

    std::vector<std::filesystem::path> kept;
    for (const auto& item : std::filesystem::directory_iterator(file.parent_path()))
        if (item.path().filename().string().starts_with("keychain.json.unreadable-"))
            kept.push_back(item.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(file));
    ASSERT_TRUE(vm().toastMessage());
    EXPECT_TRUE(vm().toastIsError());
    EXPECT_NE(vm().toastMessage()->find("\"" + kept[0].string() + "\""), std::string::npos)
        << *vm().toastMessage();
    viewModel.reset();
}

// A save killed while it writes leaves its temporary file beside the stored
// one; the next start removes those - old ones only, for a young one may be
// a save under way (of another application of the suite, for the keychain).
TEST_F(SavingTest, StartUpRemovesTheTemporaryFilesOfKilledSaves) {
    namespace fs = std::filesystem;
    tarn::testing::TemporaryFolder folder("quiller-vm-stale");
    fs::create_directory(folder.path() / "Keychain");
    const auto leave = [&](const std::string& name, bool old) {
        fs::path file = folder.write(name, "half written");
        if (old) {
            const timespec times[2] = {{.tv_sec = 1'000'000'000, .tv_nsec = 0},
                                       {.tv_sec = 1'000'000'000, .tv_nsec = 0}};
            EXPECT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        }
        return file;
    };
    struct Left {
        fs::path file;
        bool removed;
    };
    const std::vector<Left> left = {
        {leave(".workspace.json.tmp-0A1B2C3D-4E5", true), true},
        {leave(".workspace.json.tmp-9A1B2C3D-4E5", false), false},
        {leave(".history.json.tmp-0A1B2C3D-4E5", true), true},
        {leave(".history.json.tmp-9A1B2C3D-4E5", false), false},
        {leave("Keychain/.keychain.json.tmp-0A1B2C3D-4E5", true), true},
        {leave("Keychain/.keychain.json.tmp-9A1B2C3D-4E5", false), false},
        // Not a name our writes give.
        {leave(".workspace.json.tmp-notours", true), false},
    };
    tarn::FileKeychain fallback(folder.path() / "Keychain" / "keychain.json");
    QuillerViewModelPorts real = ports();
    real.workspaceStore = std::make_shared<WorkspaceStoreAdapter>(folder.path(), fallback);
    real.historyStore = std::make_shared<HistoryStoreAdapter>(folder.path());
    makeViewModel(std::move(real));
    main->runUntilIdle();
    for (const Left& l : left)
        EXPECT_EQ(fs::exists(l.file), !l.removed) << l.file;
    EXPECT_EQ(vm().toastMessage(), std::nullopt);
    viewModel.reset();
}

TEST_F(SavingTest, SecretsKeptInTheFallbackFileAreAnnouncedOnce) {
    tarn::testing::TemporaryFolder folder("quiller-vm-fallback");
    tarn::FileKeychain fallback(folder.path() / "Keychain" / "keychain.json");
    QuillerViewModelPorts real = ports();
    real.workspaceStore = std::make_shared<WorkspaceStoreAdapter>(folder.path(), fallback);
    makeViewModel(std::move(real));
    // Without the sample secrets of the built-in environments.
    vm().setEnvironments({makeEnvironment("Plain", {})});
    vm().setActiveEnvironmentID(vm().environments()[0].id);

    vm().addVariableToActiveEnvironment("plain", "value", false);
    settle();
    EXPECT_FALSE(vm().toastMessage()) << "no secret went anywhere yet";

    vm().addVariableToActiveEnvironment("apiToken", "s3cret-value", true);
    settle();
    ASSERT_TRUE(vm().toastMessage());
    // No success: the values are on disk in clear.
    EXPECT_TRUE(vm().toastIsError());
    EXPECT_NE(vm().toastMessage()->find("in a private file on disk"), std::string::npos);
    EXPECT_NE(vm().toastMessage()->find(fallback.file().string()), std::string::npos);

    vm().addVariableToActiveEnvironment("another", "s3cret-two", true);
    settle();
    EXPECT_EQ(notificationCount(QuillerViewModel::Field::toastMessage), 1u);
    viewModel.reset();
}

} // namespace
} // namespace quiller::testing
