// The feed from service threads to the main thread, with senders on threads of
// their own as services have them. Run under ThreadSanitizer as well: a send
// that touches the waiting list or the schedule without the lock is a race
// it reports, and a send that reaches a feed already gone one that
// AddressSanitizer reports.

#include "TarnKit/Concurrency/MainThreadFeed.h"
#include "support/ManualExecutors.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using tarn::MainThreadFeed;
using tarn::testing::ManualMainExecutor;

// Which sender an item came from, and its number there.
struct Item {
    int sender = 0;
    int number = 0;
};

// Runs the main thread's jobs and frames, its virtual clock moving a frame at
// a time, while the senders run; false when `done` did not hold within ten
// seconds.
bool runFramesUntil(ManualMainExecutor& main, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        main.advance(MainThreadFeed<Item>::frameInterval);
        if (done())
            return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

// Several threads send at once while the main thread hands batches over:
// each batch stays within the capacity, nothing arrives twice or out of its
// sender's order, and with room for everything nothing is lost.
TEST(MainThreadFeedTest, ItemsFromManyThreadsArriveOnceInTheirSendersOrder) {
    constexpr int senders = 4;
    constexpr int perSender = 3000;
    struct Case {
        std::size_t capacity;
        bool keepsEverything;
    };
    for (const Case c : {Case{senders * perSender, true}, Case{16, false}}) {
        SCOPED_TRACE(c.capacity);
        auto main = std::make_shared<ManualMainExecutor>();
        std::vector<std::vector<int>> received(senders);
        std::size_t largestBatch = 0;
        std::atomic<int> sendersDone{0};
        MainThreadFeed<Item> feed(main, c.capacity, [&](std::deque<Item> batch) {
            largestBatch = std::max(largestBatch, batch.size());
            for (const Item& item : batch)
                received[static_cast<std::size_t>(item.sender)].push_back(item.number);
        });
        std::vector<std::jthread> threads;
        threads.reserve(senders);
        for (int sender = 0; sender < senders; ++sender)
            threads.emplace_back([send = feed.sender(), sender, &sendersDone] {
                for (int number = 0; number < perSender; ++number)
                    send(Item{sender, number});
                ++sendersDone;
            });
        // Once every sender is done, one more frame hands over what still waits.
        ASSERT_TRUE(runFramesUntil(*main, [&] { return sendersDone == senders; }));
        main->advance(MainThreadFeed<Item>::frameInterval);
        threads.clear();

        EXPECT_LE(largestBatch, c.capacity);
        for (int sender = 0; sender < senders; ++sender) {
            const std::vector<int>& numbers = received[static_cast<std::size_t>(sender)];
            EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()) &&
                        std::adjacent_find(numbers.begin(), numbers.end()) == numbers.end())
                << "sender " << sender << ": an item arrived twice or out of order";
            if (c.keepsEverything) {
                EXPECT_EQ(numbers.size(), static_cast<std::size_t>(perSender)) << sender;
            }
        }
    }
}

// The feed ends on the main thread while its senders keep sending: what they
// send from then on is dropped without a delivery, and they stay safe to call.
TEST(MainThreadFeedTest, SendersRacingTheEndOfTheFeedAreDropped) {
    auto main = std::make_shared<ManualMainExecutor>();
    std::size_t delivered = 0;
    bool ended = false;
    bool deliveredAfterEnd = false;
    auto feed = std::make_unique<MainThreadFeed<Item>>(main, 64, [&](std::deque<Item> batch) {
        delivered += batch.size();
        deliveredAfterEnd = deliveredAfterEnd || ended;
    });
    std::atomic<bool> sending{true};
    std::vector<std::jthread> threads;
    threads.reserve(3);
    for (int sender = 0; sender < 3; ++sender)
        threads.emplace_back([send = feed->sender(), sender, &sending] {
            for (int number = 0; sending; ++number)
                send(Item{sender, number});
        });
    // The senders are flowing before the feed ends.
    ASSERT_TRUE(runFramesUntil(*main, [&] { return delivered >= 1000; }));

    feed.reset();
    ended = true;
    // The jobs and frames the senders scheduled run, and find nobody.
    for (int frame = 0; frame < 10; ++frame) {
        main->advance(MainThreadFeed<Item>::frameInterval);
        std::this_thread::sleep_for(1ms);
    }
    sending = false;
    threads.clear();
    main->advance(MainThreadFeed<Item>::frameInterval);
    EXPECT_FALSE(deliveredAfterEnd);
    EXPECT_EQ(main->timerCount(), 0u);
}

} // namespace
