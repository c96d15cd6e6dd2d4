// What quitting and the saves do about versions of the stored files that
// another program puts in place (a sync client, a backup put back), and about
// a recovery copy kept where logging out erases it.

#include "QuillerApp/ViewModels/QuillerViewModel.h"
#include "QuillerCore/Engine/RequestHistoryStore.h"
#include "SavingFailureFixture.h"
#include "TarnKit/IO/Files.h"
#include "support/AnotherProgram.h"
#include "support/EnvironmentScope.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace quiller::testing {
namespace {

namespace fs = std::filesystem;
using tarn::testing::AnotherProgramAt;

class QuitSavingTest : public SavingFailureTest {
protected:
    // The view model anew over an empty folder, asking `question` at quit.
    void restart() {
        viewModel.reset();
        fs::remove_all(data);
        QuillerViewModelPorts asking = realPorts();
        asking.quitQuestion = question;
        makeViewModel(asking);
        requestID = vm().collections().at(0).requests.at(0).id;
    }
    // An edit of the workspace and a new history entry, both saved.
    void saveBoth(const std::string& url) {
        editURL(url);
        vm().recordHistorySuccess(vm().collections()[0].requests[0], makeSnapshot(url), {});
        settle();
    }
    // The files in `in` whose name starts with `prefix`.
    static std::vector<fs::path> keptCopies(const std::string& prefix, const fs::path& in) {
        std::vector<fs::path> kept;
        for (const auto& item : fs::directory_iterator(in))
            if (item.path().filename().string().starts_with(prefix))
                kept.push_back(item.path());
        return kept;
    }
    static std::string contentOf(const fs::path& file) {
        return tarn::files::readFile(file).value_or("<missing>");
    }

    std::shared_ptr<RecordedQuestion> question = std::make_shared<RecordedQuestion>();
};

// Another program's version lands while a save runs - between the check and
// our swap, or right after it: it is kept beside ours and announced, and ours
// is in the file once the save that finds it is done; for either file.
TEST_F(QuitSavingTest, AVersionLandingWhileASaveRunsIsKeptAndAnnounced) {
    const struct Case {
        const char* what;
        std::string file;
        AnotherProgramAt::Step step;
    } cases[] = {
        {"workspace, before our swap", "workspace.json", AnotherProgramAt::Step::beforeSwap},
        {"workspace, after our swap", "workspace.json", AnotherProgramAt::Step::afterSwap},
        {"history, before our swap", "history.json", AnotherProgramAt::Step::beforeSwap},
        {"history, after our swap", "history.json", AnotherProgramAt::Step::afterSwap},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        saveBoth("https://x.test/ours");
        {
            const AnotherProgramAt other(c.step, c.file, AnotherProgramAt::renamesIn("theirs"));
            saveBoth("https://x.test/during");
            ASSERT_TRUE(other.acted());
        }
        std::size_t entries = 2;
        if (c.step == AnotherProgramAt::Step::afterSwap) {
            // Theirs came after ours: the next save finds it.
            EXPECT_EQ(contentOf(data / c.file), "theirs");
            saveBoth("https://x.test/next");
            ++entries;
        }
        const std::vector<fs::path> kept = keptCopies(c.file + ".changed-", data);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(contentOf(kept[0]), "theirs");
        ASSERT_TRUE(vm().toastMessage());
        EXPECT_NE(vm().toastMessage()->find("\"" + kept[0].string() + "\""), std::string::npos)
            << *vm().toastMessage();
        EXPECT_EQ(storedURL(), entries == 2 ? "https://x.test/during" : "https://x.test/next");
        EXPECT_EQ(RequestHistoryStore(data).load().size(), entries);
    }
}

// A sync tool puts an older copy back after the last edit was saved, just
// before the person quits: quitting saves ours again, keeps theirs beside it
// and says where.
TEST_F(QuitSavingTest, QuitAfterAnOutsideReplacementKeepsOurLastEditAndTheirs) {
    question->answerKeepOpen = false;
    for (const std::string file : {"workspace.json", "history.json"}) {
        SCOPED_TRACE(file);
        restart();
        question->asked.clear();
        saveBoth("https://x.test/older");
        const std::string older = contentOf(data / file);
        saveBoth("https://x.test/last");
        tarn::files::writeAtomically(data / file, older);

        EXPECT_TRUE(vm().mayQuit());
        const std::vector<fs::path> kept = keptCopies(file + ".changed-", data);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(contentOf(kept[0]), older);
        EXPECT_EQ(storedURL(), "https://x.test/last");
        EXPECT_EQ(RequestHistoryStore(data).load().size(), 2u);
        ASSERT_EQ(question->asked.size(), 1u);
        EXPECT_NE(question->asked[0].find("\"" + kept[0].string() + "\""), std::string::npos)
            << question->asked[0];
    }
}

// The data folder takes no file, and the recovery copy lands in the runtime
// folder, which logging out empties: quitting says where the copy is and that
// it does not last, and offers to stay; once the folder takes the file again,
// quitting writes it and asks nothing.
TEST_F(QuitSavingTest, ARecoveryCopyThatLogoutErasesOffersToKeepOpen) {
    const tarn::testing::EnvironmentScope runtime("XDG_RUNTIME_DIR",
                                                  (folder.path() / "runtime").string());
    spare = folder.path() / "runtime" / "Quiller";
    restart();
    editURL("https://x.test/saved");
    setWritable(false);
    editURL("https://x.test/unsaved");

    EXPECT_FALSE(vm().mayQuit()) << "the person keeps Quiller open";
    const std::vector<fs::path> copies = keptCopies("workspace.json.recovery-", spare);
    ASSERT_EQ(copies.size(), 1u);
    ASSERT_EQ(question->asked.size(), 1u);
    EXPECT_NE(question->asked[0].find("\"" + copies[0].string() + "\""), std::string::npos)
        << question->asked[0];
    EXPECT_NE(question->asked[0].find("does not survive logging out or a restart"),
              std::string::npos)
        << question->asked[0];
    EXPECT_EQ(vm().collections()[0].requests[0].url, "https://x.test/unsaved");

    setWritable(true);
    EXPECT_TRUE(vm().mayQuit());
    EXPECT_EQ(question->asked.size(), 1u);
    EXPECT_EQ(storedURL(), "https://x.test/unsaved");
}

// Another program replaced a stored file, then the disk fills up: their
// version is kept, ours cannot be written. The notice - during the run or at
// quit - never says ours is saved: it says why not, and where the workspace
// is kept meanwhile.
TEST_F(QuitSavingTest, AFullDiskAfterAnOutsideChangeIsNeverToldAsSaved) {
    const struct Case {
        const char* what;
        std::string file;
        bool atQuit;
        const char* whereOurs; // what the message says of ours without a copy
    } cases[] = {
        {"workspace, while editing", "workspace.json", false, nullptr},
        {"history, while sending", "history.json", false, "saved with the next request"},
        {"workspace, at quit", "workspace.json", true, nullptr},
    };
    question->answerKeepOpen = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        question->asked.clear();
        saveBoth("https://x.test/ours");
        tarn::files::writeAtomically(data / c.file, "theirs");
        std::string message;
        {
            const tarn::testing::FullDiskFor disk(c.file);
            if (c.atQuit) {
                EXPECT_TRUE(vm().mayQuit());
                ASSERT_EQ(question->asked.size(), 1u);
                message = question->asked[0];
            } else {
                saveBoth("https://x.test/unsaved");
                ASSERT_TRUE(vm().toastMessage());
                message = *vm().toastMessage();
            }
            ASSERT_GT(disk.failures(), 0);
        }
        const std::vector<fs::path> kept = keptCopies(c.file + ".changed-", data);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(contentOf(kept[0]), "theirs");
        EXPECT_NE(message.find("\"" + kept[0].string() + "\""), std::string::npos) << message;
        EXPECT_EQ(message.find("yours is saved"), std::string::npos) << message;
        EXPECT_NE(message.find("Yours could not be saved"), std::string::npos) << message;
        EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
        if (c.whereOurs) {
            EXPECT_NE(message.find(c.whereOurs), std::string::npos) << message;
            continue;
        }
        const std::vector<fs::path> copies = keptCopies("workspace.json.recovery-", data);
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_NE(message.find("\"" + copies[0].string() + "\""), std::string::npos) << message;
        EXPECT_NE(contentOf(copies[0]).find(c.atQuit ? "x.test\\/ours" : "x.test\\/unsaved"),
                  std::string::npos);
    }
}

// Edits while the data folder takes no file: the first failed save says so at
// once, naming the recovery copy that each failed save refreshes - a crash
// then loses nothing; the next start would name it. A save that succeeds
// makes the copy obsolete: it goes, and the next start names nothing.
TEST_F(QuitSavingTest, FailedSavesKeepARecoveryCopyThatTheNextGoodSaveRemoves) {
    restart();
    editURL("https://x.test/saved");
    setWritable(false);
    notifications.clear();
    editURL("https://x.test/first-unsaved");
    ASSERT_TRUE(vm().toastMessage());
    EXPECT_TRUE(vm().toastIsDismissable()) << "a notice, kept until dismissed";
    std::vector<fs::path> copies = keptCopies("workspace.json.recovery-", spare);
    ASSERT_EQ(copies.size(), 1u);
    const fs::path copy = copies[0];
    EXPECT_NE(vm().toastMessage()->find("could not be saved"), std::string::npos);
    EXPECT_NE(vm().toastMessage()->find("\"" + copy.string() + "\""), std::string::npos)
        << *vm().toastMessage();

    editURL("https://x.test/second-unsaved");
    EXPECT_EQ(keptCopies("workspace.json.recovery-", spare), std::vector<fs::path>{copy});
    EXPECT_NE(contentOf(copy).find("second-unsaved"), std::string::npos);
    EXPECT_EQ(notificationCount(QuillerViewModel::Field::toastMessage), 1u) << "said once";
    // What a start after a crash now would find and name.
    const std::vector<RecoveryCopy> found =
        WorkspaceStoreAdapter(data, keychain, spareFolders()).recoveryCopies();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].path, copy);

    setWritable(true);
    editURL("https://x.test/saved-at-last");
    EXPECT_EQ(storedURL(), "https://x.test/saved-at-last");
    EXPECT_FALSE(fs::exists(copy));
    viewModel.reset();
    makeViewModel(realPorts());
    main->runUntilIdle();
    EXPECT_EQ(vm().toastMessage(), std::nullopt) << *vm().toastMessage();
}

// Three files kept aside some time apart: the newest notice shows, and says
// how many wait under it; each one dismissed brings the one before.
TEST_F(QuitSavingTest, NoticesOfKeptFilesWaitUntilEachIsDismissed) {
    restart();
    saveBoth("https://x.test/ours");
    std::vector<fs::path> kept;
    for (int round = 0; round < 3; ++round) {
        tarn::files::writeAtomically(data / "workspace.json", "theirs " + std::to_string(round));
        editURL("https://x.test/ours-" + std::to_string(round));
        for (const fs::path& copy : keptCopies("workspace.json.changed-", data))
            if (std::find(kept.begin(), kept.end(), copy) == kept.end())
                kept.push_back(copy);
        ASSERT_EQ(kept.size(), static_cast<std::size_t>(round + 1));
    }
    const char* waiting[] = {"", " (1 more notice follows when this one is closed.)",
                             " (2 more notices follow when this one is closed.)"};
    for (int shown = 2; shown >= 0; --shown) {
        SCOPED_TRACE(shown);
        ASSERT_TRUE(vm().toastMessage());
        const std::string& message = *vm().toastMessage();
        EXPECT_NE(message.find("\"" + kept[static_cast<std::size_t>(shown)].string() + "\""),
                  std::string::npos)
            << message;
        EXPECT_TRUE(message.ends_with(std::string("yours is saved.") + waiting[shown])) << message;
        vm().dismissToast();
    }
    EXPECT_EQ(vm().toastMessage(), std::nullopt);
}

} // namespace
} // namespace quiller::testing
