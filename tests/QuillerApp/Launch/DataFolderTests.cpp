// Two desktop sessions of one user on one data folder: the running
// application keeps the folder, and a launch from the other session - out of
// reach of the single instance, which is per session - says so and ends,
// writing nothing. Two data folders (two HOMEs) in one session: each launch
// runs on its own folder.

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

// The folders of a user whose home is `home`, and the rest of a run's
// environment. The windows are drawn off screen: a display only names a
// session.
std::map<std::string, std::string> userEnvironment(const fs::path& home) {
    fs::create_directories(home / "tmp");
    return {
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
}

fs::path workspaceFile(const fs::path& home) {
    return home / "data" / "Quiller" / "workspace.json";
}

TEST(DataFolder, ASecondSessionOnTheFolderWritesNothingAndTheFirstKeepsItsEdits) {
    const tarn::testing::TemporaryFolder root("quiller-data-folder");
    const fs::path& home = root.path();
    // One user's folders; the sessions differ by display, as two logins do.
    const std::map<std::string, std::string> common = userEnvironment(home);
    const fs::path workspace = workspaceFile(home);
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

// The single instance of a session hands over only to a run on the same data
// folder: a launch with another HOME on the same display (and the same
// temporary folder, where the instances' sockets live) is a run of its own.
TEST(DataFolder, ALaunchOnAnotherDataFolderInTheSameSessionRunsOnItsOwn) {
    const tarn::testing::TemporaryFolder root("quiller-two-folders");
    const auto user = [&](const char* name, const char* url) {
        std::map<std::string, std::string> environment = userEnvironment(root.path() / name);
        environment["TMPDIR"] = (root.path() / "tmp").string();
        environment["DISPLAY"] = ":73";
        environment["QUILLER_PROBE_URL"] = url;
        return environment;
    };
    fs::create_directories(root.path() / "tmp");

    LaunchedApplication first(user("a", "https://first.test/a"), QUILLER_EDITING_PROBE);
    ASSERT_GT(first.pid(), 0);
    ASSERT_TRUE(waitForFileContaining(workspaceFile(root.path() / "a"), "first.test", 60s))
        << "the first run never saved";
    LaunchedApplication second(user("b", "https://second.test/b"), QUILLER_EDITING_PROBE);
    ASSERT_GT(second.pid(), 0);
    EXPECT_TRUE(waitForFileContaining(workspaceFile(root.path() / "b"), "second.test", 60s))
        << "the launch on another data folder handed over to the first run";
    EXPECT_TRUE(second.running());
    EXPECT_TRUE(first.running());

    for (LaunchedApplication* run : {&first, &second}) {
        if (run->running())
            ::kill(run->pid(), SIGTERM);
        const std::optional<int> status = run->waitForExit(30s);
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(*status, 0);
    }
}

} // namespace
