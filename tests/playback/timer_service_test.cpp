#include "playback/timer_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <vector>

namespace qz {
namespace {

using namespace std::chrono_literals;
using Clock = TimerService::Clock;

TEST(TimerService, RunsCallbacksInDeadlineOrderOnItsOwnThreadNotBefore) {
    TimerService timers;
    std::mutex mutex;
    std::vector<int> order;
    std::vector<Clock::time_point> ranAt;
    std::promise<void> last;
    const auto start = Clock::now();
    const std::vector<std::chrono::milliseconds> offsets{30ms, 10ms, 20ms};
    for (int i = 0; i < 3; ++i) {
        const auto id = timers.setEvent(start + offsets[static_cast<std::size_t>(i)], [&, i] {
            EXPECT_TRUE(timers.onTimerThread());
            const std::lock_guard lock(mutex);
            order.push_back(i);
            ranAt.push_back(Clock::now());
            if (order.size() == 3)
                last.set_value();
        });
        EXPECT_NE(id, 0u);
    }
    EXPECT_FALSE(timers.onTimerThread());
    last.get_future().wait();
    const std::lock_guard lock(mutex);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 0}));
    EXPECT_GE(ranAt[0], start + 10ms);
    EXPECT_GE(ranAt[1], start + 20ms);
    EXPECT_GE(ranAt[2], start + 30ms);
}

TEST(TimerService, KilledTimerNeverRuns) {
    TimerService timers;
    std::atomic<bool> ran{false};
    const auto id = timers.setEvent(Clock::now() + 20ms, [&] { ran = true; });
    EXPECT_TRUE(timers.killEvent(id));
    EXPECT_FALSE(timers.killEvent(id));
    std::promise<void> later;
    timers.setEvent(Clock::now() + 40ms, [&] { later.set_value(); });
    later.get_future().wait();
    EXPECT_FALSE(ran);
}

TEST(TimerService, KillWaitsForARunningCallbackToReturn) {
    TimerService timers;
    std::promise<void> entered;
    std::promise<void> release;
    std::atomic<bool> returned{false};
    const auto id = timers.setEvent(Clock::now(), [&] {
        entered.set_value();
        release.get_future().wait();
        returned = true;
    });
    entered.get_future().wait();
    auto killing = std::async(std::launch::async, [&] {
        timers.killEvent(id);
        return returned.load();
    });
    EXPECT_EQ(killing.wait_for(30ms), std::future_status::timeout);
    release.set_value();
    EXPECT_TRUE(killing.get());
}

TEST(TimerService, CallbackMayKillItselfAndArmItsSuccessor) {
    TimerService timers;
    std::promise<std::uint32_t> armed;
    const auto id = armed.get_future().share();
    std::promise<void> done;
    armed.set_value(timers.setEvent(Clock::now(), [&] {
        // Its own timer is no longer pending, and waiting for itself would never end.
        EXPECT_FALSE(timers.killEvent(id.get()));
        timers.setEvent(Clock::now(), [&] { done.set_value(); });
    }));
    EXPECT_EQ(done.get_future().wait_for(2s), std::future_status::ready);
}

TEST(TimerService, RefusesTimersAfterShutdown) {
    TimerService timers;
    std::atomic<bool> ran{false};
    timers.setEvent(Clock::now() + 1h, [&] { ran = true; });
    timers.shutdown();
    EXPECT_EQ(timers.setEvent(Clock::now(), [&] { ran = true; }), 0u);
    timers.shutdown();
    EXPECT_FALSE(ran);
}

TEST(TimerService, MillisecondClockAndSleepAgree) {
    TimerService timers;
    const std::uint32_t before = timers.timeGetTime();
    TimerService::sleep(20ms);
    EXPECT_GE(timers.timeGetTime() - before, 20u);
}

}  // namespace
}  // namespace qz
