#include "TarnKit/Platform/Fiber.h"

#include <cfenv>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using tarn::Fiber;

// Fills `bytes` of the stack and returns a checksum of what it wrote, so that
// the frames cannot be left out.
[[gnu::noinline]] unsigned useStack(std::size_t bytes) {
    if (bytes < 1024)
        return 0;
    volatile unsigned char block[1024];
    for (std::size_t i = 0; i < sizeof(block); ++i)
        block[i] = static_cast<unsigned char>(i + bytes);
    return block[bytes % sizeof(block)] + useStack(bytes - sizeof(block));
}

TEST(Fiber, FibersTakeTurnsWhereTheySuspend) {
    std::string log;
    auto step = [&log](char name) {
        return [&log, name] {
            for (int turn = 0; turn < 3; ++turn) {
                log += name;
                log += std::to_string(turn);
                EXPECT_TRUE(Fiber::inside());
                Fiber::suspend();
            }
        };
    };
    Fiber first(step('a'));
    Fiber second(step('b'));
    EXPECT_FALSE(Fiber::inside());
    int rounds = 0;
    while (!(first.finished() && second.finished())) {
        first.resume();
        second.resume();
        ++rounds;
    }
    EXPECT_EQ(log, "a0b0a1b1a2b2");
    EXPECT_EQ(rounds, 4);
    EXPECT_TRUE(first.resume()) << "a finished fiber stays finished";
    EXPECT_FALSE(Fiber::inside());
}

TEST(Fiber, AnExceptionStaysWithItsFiber) {
    Fiber failing([] {
        Fiber::suspend();
        throw std::runtime_error("refused");
    });
    bool caughtInside = false;
    Fiber catching([&] {
        try {
            Fiber::suspend();
            throw std::logic_error("handled");
        } catch (const std::logic_error&) {
            caughtInside = true;
        }
    });
    while (!(failing.finished() && catching.finished())) {
        failing.resume();
        catching.resume();
    }
    ASSERT_TRUE(failing.failure());
    EXPECT_THROW(std::rethrow_exception(failing.failure()), std::runtime_error);
    EXPECT_FALSE(catching.failure());
    EXPECT_TRUE(caughtInside);
}

// A fiber's stack is deep enough for a parser's recursion, and the registers
// and floating-point settings of the thread survive its turns.
TEST(Fiber, AFiberHasARealStackOfItsOwn) {
    unsigned inFiber = 0;
    int roundingInFiber = 0;
    Fiber deep([&] {
        roundingInFiber = std::fegetround();
        Fiber::suspend();
        inFiber = useStack(Fiber::kStackBytes / 2);
    });
    const int rounding = std::fegetround();
    ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
    deep.resume();
    EXPECT_EQ(std::fegetround(), FE_UPWARD) << "the caller's settings come back with its turn";
    std::fesetround(rounding);
    EXPECT_EQ(roundingInFiber, rounding) << "a new fiber starts with the thread's first settings";
    EXPECT_TRUE(deep.resume());
    EXPECT_EQ(inFiber, useStack(Fiber::kStackBytes / 2));
    EXPECT_EQ(std::fegetround(), rounding);
}

// Stacks are kept for the next fibers rather than mapped each time; many
// fibers one after another, and many at once, all run to their end.
TEST(Fiber, ManyFibersRunToTheirEnd) {
    int finished = 0;
    for (int round = 0; round < 10; ++round) {
        std::vector<std::unique_ptr<Fiber>> fibers;
        fibers.reserve(24);
        for (int i = 0; i < 24; ++i)
            fibers.push_back(std::make_unique<Fiber>([&finished, i] {
                for (int turn = 0; turn < i % 3; ++turn)
                    Fiber::suspend();
                ++finished;
            }));
        for (bool any = true; any;) {
            any = false;
            for (const auto& fiber : fibers)
                any = !fiber->resume() || any;
        }
    }
    EXPECT_EQ(finished, 10 * 24);
}

} // namespace
