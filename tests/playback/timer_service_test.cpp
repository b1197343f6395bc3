// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/timer_service.h"

#include <gtest/gtest.h>

#include "playback/manual_timers.h"

#include <atomic>
#include <future>
#include <mutex>
#include <vector>

namespace qz {
namespace {

using namespace std::chrono_literals;
using Clock = TimerService::Clock;

/// Holds the timer thread in a callback until released, so that what the test arms meanwhile
/// is all pending together however slow the machine is.
class TimerGate {
  public:
    // Arms a timer that is already due, whose callback signals entered_ and then blocks on
    // release_. Waiting on entered_ here means the timer thread is already busy when the
    // constructor returns.
    explicit TimerGate(TimerService& timers) {
        timers.setEvent(Clock::now(), [this] {
            entered_.set_value();
            release_.get_future().wait();
        });
        entered_.get_future().wait();
    }
    // Must be called exactly once before the gate goes away. A second call makes std::promise
    // throw, and with no call the blocked callback never returns.
    void release() { release_.set_value(); }

  private:
    std::promise<void> entered_;
    std::promise<void> release_;
};

TEST(TimerService, RunsCallbacksInDeadlineOrderOnItsOwnThreadNotBefore) {
    TimerService timers;
    std::mutex mutex;
    std::vector<int> order;
    std::vector<Clock::time_point> ranAt;
    std::promise<void> last;
    TimerGate gate(timers);
    const auto start = Clock::now();
    // The offsets are armed out of order, so deadline order (indices 1, 2, 0) differs from arming
    // order (0, 1, 2).
    const std::vector<std::chrono::milliseconds> offsets{30ms, 10ms, 20ms};
    for (int i = 0; i < 3; ++i) {
        // i is captured by value. The mutex guards order and ranAt because the callbacks append on
        // the timer thread while the test thread reads them afterwards.
        const auto id = timers.setEvent(start + offsets[static_cast<std::size_t>(i)], [&, i] {
            EXPECT_TRUE(timers.onTimerThread());
            const std::lock_guard lock(mutex);
            order.push_back(i);
            ranAt.push_back(Clock::now());
            // Only the third callback fulfils last, so the wait below ends once all three have
            // run.
            if (order.size() == 3)
                last.set_value();
        });
        EXPECT_NE(id, 0u);
    }
    EXPECT_FALSE(timers.onTimerThread());
    gate.release();
    last.get_future().wait();
    const std::lock_guard lock(mutex);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 0}));
    // ranAt is in run order, so ranAt[0] belongs to index 1, whose offset is 10 ms.
    EXPECT_GE(ranAt[0], start + 10ms);
    EXPECT_GE(ranAt[1], start + 20ms);
    EXPECT_GE(ranAt[2], start + 30ms);
}

TEST(TimerService, KilledTimerNeverRuns) {
    TimerService timers;
    std::atomic<bool> ran{false};
    TimerGate gate(timers);
    const auto id = timers.setEvent(Clock::now(), [&] { ran = true; });
    std::promise<void> later;
    // This timer's deadline is read after id's, so once it has run, id would have run too had it
    // not been killed.
    timers.setEvent(Clock::now(), [&] { later.set_value(); });
    EXPECT_TRUE(timers.killEvent(id));
    // The first kill removed id, so a second kill finds nothing pending and returns false.
    EXPECT_FALSE(timers.killEvent(id));
    gate.release();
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
    // The kill runs on another thread while the callback is blocked. The 30 ms timeout expects it
    // to still be waiting, and after release it must see returned set.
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
    // The callback may run before set_value below, so it reads the id through a shared future that
    // blocks until the id is known.
    const auto id = armed.get_future().share();
    std::promise<void> done;
    armed.set_value(timers.setEvent(Clock::now(), [&] {
        // Its own timer is no longer pending, and waiting for itself would never end.
        EXPECT_FALSE(timers.killEvent(id.get()));
        timers.setEvent(Clock::now(), [&] { done.set_value(); });
    }));
    // The 2 s bound turns a self-kill deadlock into a failure instead of a hang.
    EXPECT_EQ(done.get_future().wait_for(2s), std::future_status::ready);
}

TEST(TimerService, RefusesTimersAfterShutdown) {
    TimerService timers;
    std::atomic<bool> ran{false};
    // This timer is an hour away, so it is still pending at shutdown and must never run. Calling
    // shutdown a second time must be harmless.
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
    // Unsigned subtraction keeps the difference right even if the 32-bit millisecond count wraps
    // between reads.
    EXPECT_GE(timers.timeGetTime() - before, 20u);
}

TEST(ManualTimers, RunsEachTimerAtItsDeadlineOnlyWhenTheClockGetsThere) {
    ManualTimers timers;
    const auto start = timers.now();
    std::vector<std::pair<int, Clock::duration>> ran;
    auto note = [&](int which) {
        EXPECT_TRUE(timers.onTimerThread());
        ran.emplace_back(which, timers.now() - start);
    };
    timers.setEvent(start + 30ms, [&] { note(0); });
    timers.setEvent(start + 10ms, [&] {
        note(1);
        // Armed by a callback and due within the same advance: it runs in it.
        timers.setEvent(timers.now() + 5ms, [&] { note(2); });
    });
    const auto killed = timers.setEvent(start + 20ms, [&] { note(3); });
    EXPECT_TRUE(timers.killEvent(killed));
    EXPECT_FALSE(timers.onTimerThread());
    // Advancing to 29 ms runs the 10 ms timer, and with it the 15 ms timer that it arms. The 20 ms
    // timer was killed, and the 30 ms timer is still ahead.
    timers.advance(29ms);
    EXPECT_EQ(ran, (std::vector<std::pair<int, Clock::duration>>{{1, 10ms}, {2, 15ms}}));
    EXPECT_EQ(timers.now() - start, 29ms);
    EXPECT_EQ(timers.timeGetTime(), 29u);
    timers.stall(50ms);  // held up: the timer due at 30 ms runs late, at 79 ms
    EXPECT_EQ(ran.back(), (std::pair<int, Clock::duration>{0, 79ms}));
    // The last pending timer has run, so no deadline remains.
    EXPECT_FALSE(timers.nextDeadline().has_value());
    timers.shutdown();
    // After shutdown, setEvent returns 0 even for a deadline already passed.
    EXPECT_EQ(timers.setEvent(start, [] {}), 0u);
}

}  // namespace
}  // namespace qz
