// Two desktop sessions of one user on one data folder: the running
// application keeps the folder, and a launch from the other session - out of
// reach of the single instance, which is per session - says so and ends,
// writing nothing.

#include "LaunchedApplication.h"
#include "support/TemporaryFolder.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using quiller::testing::LaunchedApplication;
using quiller::testing::waitForFileContaining;
namespace fs = std::filesystem;

// Every file under the folders a run may write, with its content and time.
std::map<fs::path, std::pair<std::string, fs::file_time_type>>
filesUnder(const std::vector<fs::path>& folders) {
    std::map<fs::path, std::pair<std::string, fs::file_time_type>> files;
    for (const fs::path& folder : folders) {
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(folder, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            if (!it->is_regular_file(error))
                continue;
            std::ifstream stream(it->path());
            files[it->path()] = {std::string(std::istreambuf_iterator<char>(stream), {}),
                                 it->last_write_time(error)};
        }
    }
    return files;
}

TEST(DataFolder, ASecondSessionOnTheFolderWritesNothingAndTheFirstKeepsItsEdits) {
    const tarn::testing::TemporaryFolder root("quiller-data-folder");
    const fs::path& home = root.path();
    // One user's folders; the sessions differ by display, as two logins do.
    // The windows are drawn off screen: the displays only name the sessions.
    const std::map<std::string, std::string> common = {
        {"HOME", home.string()},
        {"XDG_DATA_HOME", (home / "data").string()},
        {"XDG_CONFIG_HOME", (home / "config").string()},
        {"XDG_STATE_HOME", (home / "state").string()},
        {"XDG_CACHE_HOME", (home / "cache").string()},
        {"TMPDIR", (home / "tmp").string()},
        {"QT_QPA_PLATFORM", "offscreen"},
        {"LC_ALL", "C.UTF-8"},
        // Qt and the system libraries it loads keep some memory to the end.
        {"ASAN_OPTIONS", "detect_leaks=0"},
    };
    fs::create_directories(home / "tmp");
    const fs::path workspace = home / "data" / "Quiller" / "workspace.json";
    const auto session = [&](const char* display, const char* url) {
        std::map<std::string, std::string> environment = common;
        environment["DISPLAY"] = display;
        environment["QUILLER_PROBE_URL"] = url;
        return environment;
    };

    LaunchedApplication first(session(":71", "https://first.test/kept"), QUILLER_EDITING_PROBE);
    ASSERT_GT(first.pid(), 0);
    ASSERT_TRUE(waitForFileContaining(workspace, "first.test", 60s)) << "the first run never saved";
    ASSERT_TRUE(waitForFileContaining(home / "data", ") launched (", 60s));
    std::this_thread::sleep_for(500ms);
    const std::vector<fs::path> written = {home / "data", home / "config", home / "state"};
    const auto before = filesUnder(written);

    const fs::path output = home / "second.txt";
    LaunchedApplication second(session(":72", "https://second.test/lost"), QUILLER_EDITING_PROBE,
                               output);
    ASSERT_GT(second.pid(), 0);
    EXPECT_TRUE(waitForFileContaining(output, (home / "data" / "Quiller").string(), 60s))
        << "the second run did not name the data folder";
    // Its message waits for the user; SIGTERM ends it as it ends a run.
    if (second.running())
        ::kill(second.pid(), SIGTERM);
    const std::optional<int> status = second.waitForExit(30s);
    ASSERT_TRUE(status.has_value()) << "the second run kept going";
    EXPECT_EQ(*status, 1);
    EXPECT_TRUE(filesUnder(written) == before) << "the second run wrote into the data folders";
    EXPECT_TRUE(first.running());

    ASSERT_EQ(::kill(first.pid(), SIGTERM), 0);
    const std::optional<int> firstStatus = first.waitForExit(30s);
    ASSERT_TRUE(firstStatus.has_value());
    EXPECT_EQ(*firstStatus, 0);
    std::ifstream stream(workspace);
    const std::string saved(std::istreambuf_iterator<char>(stream), {});
    EXPECT_NE(saved.find("first.test"), std::string::npos);
    EXPECT_EQ(saved.find("second.test"), std::string::npos);
}

} // namespace
