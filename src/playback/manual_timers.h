// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "playback/timers.h"

namespace qz {

/// Timers on a clock that moves only when its owner advances it: the callbacks run on the thread
/// that calls `advance` or `stall`, each at the time it is due (or late, after a stall), so a test
/// decides exactly when everything happens and never waits for the machine.
class ManualTimers final : public Timers {
  public:
    ManualTimers() = default;
    ManualTimers(const ManualTimers&) = delete;
    ManualTimers& operator=(const ManualTimers&) = delete;

    Clock::time_point now() const override;
    std::uint32_t setEvent(Clock::time_point deadline, Callback callback) override;
    bool killEvent(std::uint32_t id) override;
    void shutdown() override;
    /// True inside a callback that `advance` or `stall` runs.
    bool onTimerThread() const override;
    std::uint32_t timeGetTime() const override;

    /// Moves the clock forward by `duration`, running on the way every timer due by then (those
    /// the callbacks arm included) in deadline order, each with the clock at its deadline.
    void advance(Clock::duration duration);
    /// Moves the clock forward by `duration` at once and then runs what is due, as a timer thread
    /// held up for that long would: every callback finds itself late.
    void stall(Clock::duration duration);
    /// Advances to each next deadline until no timer is pending, at most by `limit`; returns
    /// whether none is left.
    bool runUntilIdle(Clock::duration limit);
    /// The earliest pending deadline, if any.
    std::optional<Clock::time_point> nextDeadline() const;

  private:
    /// Runs the earliest timer when it is due at `until` or before; returns whether one ran.
    bool runNextDue(Clock::time_point until);

    // An arbitrary fixed origin, well clear of the clock's epoch.
    const Clock::time_point started_ = Clock::time_point{} + std::chrono::hours(1);
    mutable std::mutex mutex_;
    std::condition_variable finished_;  // a callback has returned
    Clock::time_point now_ = started_;
    std::multimap<Clock::time_point, std::uint32_t> byDeadline_;
    std::map<std::uint32_t, Callback> pending_;
    std::uint32_t lastId_ = 0;
    std::uint32_t running_ = 0;  // id of the callback running now, 0 for none
    std::thread::id runningOn_;
    bool stopped_ = false;
};

}  // namespace qz
