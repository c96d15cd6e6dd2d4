// The saver that writes the newest snapshot off the caller's thread. The
// threaded test also runs under ThreadSanitizer: a writer entered by two
// threads at once, or a snapshot handed between threads without the lock, is
// a race it reports.

#include "TarnKit/Concurrency/Executors.h"
#include "TarnKit/Concurrency/LatestSnapshotSaver.h"
#include "support/ManualExecutors.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using tarn::LatestSnapshotSaver;

// Records what it writes; can hold a write until released.
struct RecordingWriter {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> written;
    bool holding = false;
    bool inside = false;

    void write(int value) {
        std::unique_lock lock(mutex);
        inside = true;
        changed.notify_all();
        changed.wait(lock, [&] { return !holding; });
        written.push_back(value);
        inside = false;
    }
    void release() {
        std::lock_guard lock(mutex);
        holding = false;
        changed.notify_all();
    }
    void waitUntilInside() {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return inside; }));
    }
    std::vector<int> snapshot() {
        std::lock_guard lock(mutex);
        return written;
    }
};

TEST(LatestSnapshotSaverTest, SnapshotsWaitingBehindAWriteMergeIntoTheNewest) {
    RecordingWriter writer;
    writer.holding = true;
    auto background = std::make_shared<tarn::ThreadBackgroundExecutor>();
    LatestSnapshotSaver<int> saver(background, [&](const int& value) { writer.write(value); });

    saver.submit(1);
    writer.waitUntilInside();
    for (int value = 2; value <= 5; ++value)
        saver.submit(value);
    writer.release();
    saver.flush();

    EXPECT_EQ(writer.snapshot(), (std::vector<int>{1, 5}));
    EXPECT_EQ(saver.writeCount(), 2u);
}

TEST(LatestSnapshotSaverTest, FlushWritesOnTheCallersThreadWhenTheJobIsHeldBack) {
    auto background = std::make_shared<tarn::testing::ManualBackgroundExecutor>();
    std::vector<int> written;
    bool failNext = true;
    LatestSnapshotSaver<int> saver(background, [&](const int& value) {
        if (std::exchange(failNext, false))
            throw std::runtime_error("disk full");
        written.push_back(value);
    });

    // A writer that throws loses that write, not the saver.
    saver.submit(1);
    ASSERT_EQ(background->size(), 1u);
    background->run(0);
    EXPECT_TRUE(written.empty());

    saver.submit(2);
    saver.submit(3);
    ASSERT_EQ(background->size(), 2u);
    saver.flush();
    EXPECT_EQ(written, std::vector<int>{3});
    // The job finds nothing left to write.
    background->run(1);
    EXPECT_EQ(written, std::vector<int>{3});
}

TEST(LatestSnapshotSaverTest, AFailedWriteIsReportedAndKeptForTheFlush) {
    auto background = std::make_shared<tarn::testing::ManualBackgroundExecutor>();
    std::vector<int> written;
    std::vector<std::string> outcomes;
    bool failing = true;
    LatestSnapshotSaver<int> saver(
        background,
        [&](const int& value) {
            if (failing)
                throw std::runtime_error("disk full");
            written.push_back(value);
        },
        nullptr,
        [&](std::exception_ptr failure) {
            std::string outcome = "written";
            if (failure) {
                try {
                    std::rethrow_exception(failure);
                } catch (const std::exception& error) {
                    outcome = error.what();
                }
            }
            outcomes.push_back(outcome);
        });

    saver.submit(1);
    background->runAll();
    EXPECT_EQ(outcomes, std::vector<std::string>{"disk full"});
    EXPECT_TRUE(saver.hasUnwritten());
    EXPECT_FALSE(saver.isBusy()) << "the job does not retry on its own";

    // Still failing: the flush tries once and returns.
    saver.flush();
    EXPECT_EQ(outcomes.size(), 2u);
    EXPECT_TRUE(saver.hasUnwritten());

    failing = false;
    saver.flush();
    EXPECT_EQ(written, std::vector<int>{1});
    EXPECT_EQ(outcomes.back(), "written");
    EXPECT_FALSE(saver.hasUnwritten());

    // A newer snapshot replaces the one that failed.
    failing = true;
    saver.submit(2);
    background->runAll();
    saver.submit(3);
    failing = false;
    saver.flush();
    background->runAll();
    EXPECT_EQ(written, (std::vector<int>{1, 3}));
}

// Snapshots come from several threads at once, and now and then a flush
// from one of them, while the background job writes: the writer is never
// entered twice at a time, each thread's snapshots are written in the order
// it handed them over (a newer one may replace older ones, never the
// reverse), and the last one handed over is the last one written.
TEST(LatestSnapshotSaverTest, SubmittersAndFlushesOnManyThreadsKeepTheOrder) {
    constexpr int submitters = 4;
    constexpr int perSubmitter = 1000;
    struct Snapshot {
        int submitter = 0;
        int number = 0;
    };
    std::vector<Snapshot> written; // only the writer touches it
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    auto background = std::make_shared<tarn::ThreadBackgroundExecutor>();
    LatestSnapshotSaver<Snapshot> saver(background, [&](const Snapshot& snapshot) {
        if (++inside > 1)
            overlapped = true;
        written.push_back(snapshot);
        // A write takes a moment, as a file's does: long enough for another
        // thread to come in, were it let in.
        std::this_thread::sleep_for(20us);
        --inside;
    });

    std::vector<std::jthread> threads;
    threads.reserve(submitters);
    for (int submitter = 0; submitter < submitters; ++submitter)
        threads.emplace_back([&saver, submitter] {
            for (int number = 0; number < perSubmitter; ++number) {
                saver.submit(Snapshot{submitter, number});
                if (number % 50 == 49)
                    saver.flush();
                std::this_thread::yield();
            }
        });
    threads.clear();
    saver.submit(Snapshot{submitters, 0});
    saver.flush();

    EXPECT_FALSE(overlapped) << "two threads were inside the writer at once";
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.back().submitter, submitters) << "the last snapshot was not written last";
    std::vector<int> last(submitters + 1, -1);
    for (const Snapshot& snapshot : written) {
        int& previous = last[static_cast<std::size_t>(snapshot.submitter)];
        EXPECT_GT(snapshot.number, previous) << "submitter " << snapshot.submitter;
        previous = snapshot.number;
    }
    EXPECT_EQ(saver.writeCount(), written.size());
}

} // namespace
