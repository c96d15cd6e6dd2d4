#include "TarnKit/Base/PlatformError.h"
#include "TarnKit/IO/FolderLock.h"
#include "support/TemporaryFolder.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using tarn::FolderLock;
using tarn::testing::modeOf;
using tarn::testing::TemporaryFolder;

TEST(FolderLock, OneHolderAtATimeUntilItLetsGo) {
    TemporaryFolder temp;
    const fs::path folder = temp.path() / "data";
    std::optional<FolderLock> first = FolderLock::tryAcquire(folder, "instance.lock");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->file(), folder / "instance.lock");
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(first->file()), 0600u);

    // Another open of the file is another holder, in this process too.
    EXPECT_FALSE(FolderLock::tryAcquire(folder, "instance.lock"));
    // Moving the lock keeps it held.
    std::optional<FolderLock> moved = std::move(first);
    // The moved-from holder must not let go of the lock as it goes.
    first.reset(); // NOLINT(bugprone-use-after-move)
    EXPECT_FALSE(FolderLock::tryAcquire(folder, "instance.lock"));

    moved.reset();
    EXPECT_TRUE(FolderLock::tryAcquire(folder, "instance.lock"));
}

// A holder that dies, however it dies, leaves the folder free: no stale file
// keeps the next run out.
TEST(FolderLock, AKilledHolderLetsGo) {
    TemporaryFolder temp;
    const fs::path file = temp.path() / "instance.lock";
    // flock(1) holds the lock while its command runs (which, with -o, does
    // not share it); SIGKILL gives it no say. Its own process group, so that
    // the command goes with it.
    const std::string command = "exec flock -o '" + file.string() + "' sleep 60";
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    pid_t holder = -1;
    const int spawned =
        ::posix_spawn(&holder, "/bin/sh", nullptr, &attributes, const_cast<char**>(argv), environ);
    ::posix_spawnattr_destroy(&attributes);
    ASSERT_EQ(spawned, 0);
    // It takes a moment to start; it waits for the lock should a look of
    // ours hold it just then.
    bool held = false;
    for (int attempt = 0; attempt < 500 && !held; ++attempt) {
        held = fs::exists(file) && !FolderLock::tryAcquire(temp.path(), "instance.lock");
        if (!held)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!held)
        ::kill(-holder, SIGKILL);
    ASSERT_TRUE(held) << "flock never took the lock";

    ::kill(-holder, SIGKILL);
    ASSERT_EQ(::waitpid(holder, nullptr, 0), holder);
    // flock's child may still hold a copy of the descriptor between its fork
    // and the close that -o asks for; it dies with the group but is not ours
    // to reap, so the lock is free once it has gone too.
    bool taken = false;
    for (int attempt = 0; attempt < 500 && !taken; ++attempt) {
        taken = FolderLock::tryAcquire(temp.path(), "instance.lock").has_value();
        if (!taken)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(taken);
}

TEST(FolderLock, AFolderThatCannotBeMadeIsAnError) {
    TemporaryFolder temp;
    const fs::path notAFolder = temp.write("data", "a file where the folder belongs");
    EXPECT_THROW(FolderLock::tryAcquire(notAFolder, "instance.lock"), tarn::PlatformError);
}

} // namespace
