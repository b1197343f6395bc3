// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "app/run_loop.h"

namespace qz {
namespace {

using namespace std::chrono_literals;

// Gives runUntil a deadline five seconds ahead, since it takes a time point rather than a
// duration. A passing test never gets near it, so reaching it means the predicate never held.
RunLoop::Clock::time_point soon() {
    return RunLoop::Clock::now() + 5s;
}

TEST(RunLoop, RunsPostedTasksInOrderAndDelayedOnesWhenDue) {
    RunLoop loop;
    std::vector<int> order;
    // The delayed tasks are posted in reverse of their due order, and the plain post comes last.
    // The expected 1, 2, 3 shows that a ready task runs first and delayed ones run by due time,
    // not by the order they were posted.
    loop.postAfter(20ms, [&] { order.push_back(3); });
    loop.postAfter(10ms, [&] { order.push_back(2); });
    loop.post([&] { order.push_back(1); });
    EXPECT_TRUE(loop.runUntil([&] { return order.size() == 3; }, soon()));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(RunLoop, ATaskPostedFromAnotherThreadWakesTheLoop) {
    RunLoop loop;
    bool ran = false;
    // The post comes from another thread while runUntil may be waiting, so the loop has to wake to
    // run the task before its deadline.
    std::thread other([&] { loop.post([&] { ran = true; }); });
    EXPECT_TRUE(loop.runUntil([&] { return ran; }, soon()));
    other.join();
}

TEST(RunLoop, GivesUpAtTheDeadline) {
    RunLoop loop;
    // Nothing is posted and the predicate never holds, so runUntil returns false once its 10 ms
    // deadline has passed.
    EXPECT_FALSE(loop.runUntil([] { return false; }, RunLoop::Clock::now() + 10ms));
}

TEST(RunLoop, WorkRunsAsideInOrderAndEachDoneComesBackToTheLoop) {
    RunLoop loop;
    const auto loopThread = std::this_thread::get_id();
    std::vector<int> worked;  // written by the aside thread only, read once every done has come
    std::vector<std::thread::id> workedOn;
    std::vector<int> done;
    for (int i = 0; i < 3; ++i) {
        // Three jobs go aside. The work of each runs in order on a thread other than the loop's,
        // and its done is posted back to run on the loop's thread.
        loop.runAside(
            [&, i] {
                worked.push_back(i);
                workedOn.push_back(std::this_thread::get_id());
            },
            [&, i] {
                EXPECT_EQ(std::this_thread::get_id(), loopThread);
                done.push_back(i);
            });
    }
    EXPECT_TRUE(loop.runUntil([&] { return done.size() == 3; }, soon()));
    EXPECT_EQ(worked, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(done, (std::vector<int>{0, 1, 2}));
    for (const auto id : workedOn) EXPECT_NE(id, loopThread);
}

TEST(RunLoop, GoingWhileWorkIsAsideLetsItFinish) {
    int worked = 0;
    {
        RunLoop loop;
        // The loop is destroyed with all three jobs still aside, so its destructor has to let
        // every one finish for worked to reach 3.
        for (int i = 0; i < 3; ++i) loop.runAside([&] { ++worked; }, [] {});
    }
    EXPECT_EQ(worked, 3);
}

TEST(LoopTimer, TicksUntilStoppedAndATickOfAGoneTimerDoesNothing) {
    RunLoop loop;
    int ticks = 0;
    {
        LoopTimer timer(loop, [&] { ++ticks; });
        timer.setInterval(5);
        timer.setEnabled(true);
        EXPECT_TRUE(loop.runUntil([&] { return ticks == 3; }, soon()));
        // While disabled, 30 ms of running adds no tick.
        timer.setEnabled(false);
        loop.runFor(30ms);
        EXPECT_EQ(ticks, 3);
        // Enabling again schedules a tick, but the timer goes out of scope before the loop runs
        // it.
        timer.setEnabled(true);
    }
    loop.runFor(30ms);  // the tick scheduled before the timer went runs into nothing
    EXPECT_EQ(ticks, 3);
}

}  // namespace
}  // namespace qz
