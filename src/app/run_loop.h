// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "app/aside_thread.h"
#include "app/callback_token.h"
#include "app/event_loop.h"
#include "app/run_down_timer.h"

namespace qz {

/// An event loop without a window system, for the command line and the core's tests: the thread
/// that calls `runUntil` runs the posted and the due delayed tasks in order.
class RunLoop final : public EventLoop {
  public:
    using Clock = std::chrono::steady_clock;

    void post(Task task) override;
    void postAfter(std::chrono::milliseconds delay, Task task) override;
    void runAside(Task work, Task done) override { aside_.run(std::move(work), std::move(done)); }

    /// Runs tasks until `done()` holds (checked before waiting and after every task) or the
    /// deadline passes; returns `done()`.
    bool runUntil(const std::function<bool()>& done,
                  Clock::time_point deadline = Clock::time_point::max());
    /// Runs the tasks that fall due within `duration`.
    void runFor(Clock::duration duration);

  private:
    /// The next task that is due, waiting for it until `deadline`; empty when none came in time.
    Task takeNext(Clock::time_point deadline);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> ready_;
    // Keyed by due time, then by the order of posting, so tasks due together run in that order.
    std::map<std::pair<Clock::time_point, std::uint64_t>, Task> delayed_;
    std::uint64_t posted_ = 0;
    AsideThread aside_{*this};  // last: its jobs finish and post to the loop before the loop goes
};

/// A repeating timer on an event loop: the spring's run-down timer of the command line. Stopping
/// it, or changing its interval, drops the tick already scheduled; so does destroying it.
class LoopTimer final : public RunDownTimer {
  public:
    explicit LoopTimer(EventLoop& loop, std::function<void()> onTick = {})
        : loop_(loop), onTick_(std::move(onTick)) {}
    LoopTimer(const LoopTimer&) = delete;
    LoopTimer& operator=(const LoopTimer&) = delete;

    void setInterval(int milliseconds) override;
    void setEnabled(bool enabled) override;
    bool isEnabled() const override { return enabled_; }
    int interval() const { return interval_; }
    void setOnTick(std::function<void()> onTick) { onTick_ = std::move(onTick); }

  private:
    void schedule();

    EventLoop& loop_;
    std::function<void()> onTick_;
    int interval_ = 1000;
    bool enabled_ = false;
    CallbackToken ticks_;  // renewed by every change, so only the latest tick scheduled runs
};

}  // namespace qz
