#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "app/run_loop.h"

namespace qz {
namespace {

using namespace std::chrono_literals;

RunLoop::Clock::time_point soon() {
    return RunLoop::Clock::now() + 5s;
}

TEST(RunLoop, RunsPostedTasksInOrderAndDelayedOnesWhenDue) {
    RunLoop loop;
    std::vector<int> order;
    loop.postAfter(20ms, [&] { order.push_back(3); });
    loop.postAfter(10ms, [&] { order.push_back(2); });
    loop.post([&] { order.push_back(1); });
    EXPECT_TRUE(loop.runUntil([&] { return order.size() == 3; }, soon()));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(RunLoop, ATaskPostedFromAnotherThreadWakesTheLoop) {
    RunLoop loop;
    bool ran = false;
    std::thread other([&] { loop.post([&] { ran = true; }); });
    EXPECT_TRUE(loop.runUntil([&] { return ran; }, soon()));
    other.join();
}

TEST(RunLoop, GivesUpAtTheDeadline) {
    RunLoop loop;
    EXPECT_FALSE(loop.runUntil([] { return false; }, RunLoop::Clock::now() + 10ms));
}

TEST(LoopTimer, TicksUntilStoppedAndATickOfAGoneTimerDoesNothing) {
    RunLoop loop;
    int ticks = 0;
    {
        LoopTimer timer(loop, [&] { ++ticks; });
        timer.setInterval(5);
        timer.setEnabled(true);
        EXPECT_TRUE(loop.runUntil([&] { return ticks == 3; }, soon()));
        timer.setEnabled(false);
        loop.runFor(30ms);
        EXPECT_EQ(ticks, 3);
        timer.setEnabled(true);
    }
    loop.runFor(30ms);  // the tick scheduled before the timer went runs into nothing
    EXPECT_EQ(ticks, 3);
}

}  // namespace
}  // namespace qz
