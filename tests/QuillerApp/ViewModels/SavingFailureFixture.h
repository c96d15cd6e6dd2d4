#pragma once

// The fixture of the view model's tests over real stores in a folder that the
// tests take away and give back, and a recorded question at quit.

#include "QuillerApp/ViewModels/QuillerViewModel.h"
#include "QuillerApp/ViewModels/RealPorts.h"
#include "TarnKit/System/InMemoryKeychain.h"
#include "support/TemporaryFolder.h"
#include "support/UnprivilegedScope.h"
#include "support/ViewModelFakes.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace quiller::testing {

// The person's answers at quit, and what they were asked.
struct RecordedQuestion final : QuitQuestionPort {
    bool keepOpen(const Question& question) override {
        asked.push_back(question.message);
        return answerKeepOpen;
    }
    std::vector<std::string> asked;
    bool answerKeepOpen = true;
};

// The stores write into a folder this test takes away and gives back; as root
// it runs as an unprivileged user, for whom the permission bits count.
class SavingFailureTest : public ViewModelTest {
protected:
    SavingFailureTest() {
        makeViewModel(realPorts());
        requestID = vm().collections().at(0).requests.at(0).id;
    }
    QuillerViewModelPorts realPorts() {
        QuillerViewModelPorts real = ports();
        real.workspaceStore =
            std::make_shared<WorkspaceStoreAdapter>(data, keychain, spareFolders());
        real.historyStore = std::make_shared<HistoryStoreAdapter>(data);
        return real;
    }
    // Its last saves go while the folder and the identity are still there.
    ~SavingFailureTest() override { viewModel.reset(); }

    void editURL(const std::string& url) {
        vm().updateRequest(requestID, [&](APIRequestSpec& r) { r.url = url; });
        vm().persist();
        settle();
    }
    std::string storedURL() {
        return WorkspaceStoreAdapter(data, keychain).load().collections.at(0).requests.at(0).url;
    }
    void setWritable(bool writable) { ASSERT_EQ(::chmod(data.c_str(), writable ? 0700 : 0500), 0); }
    std::size_t errorLines(std::string_view text) const {
        std::size_t count = 0;
        for (const tarn::TarnLogEntry& entry : logEntries())
            count += entry.level == tarn::TarnLogLevel::error &&
                     entry.message.find(text) != std::string::npos;
        return count;
    }

    tarn::testing::TemporaryFolder folder{"quiller-vm-failing"};
    tarn::testing::UnprivilegedScope unprivileged{folder.path(), logFolder.path()};
    std::filesystem::path data = folder.path() / "data";
    // Where a recovery copy goes when `data` takes none.
    std::filesystem::path spare = folder.path() / "state";
    std::vector<std::filesystem::path> spareFolders() const { return {spare}; }
    tarn::InMemoryKeychain keychain;
    tarn::UUID requestID;
};

} // namespace quiller::testing
